-- Revert pos:baseline from pg

BEGIN;

DROP TABLE files;
DROP TABLE payment_order_items;
DROP TABLE payments;
DROP TABLE order_items;
DROP TABLE orders;
DROP TABLE order_sequences;
DROP TABLE payment_methods;
DROP TABLE customers;
DROP TABLE inventory;
DROP TABLE product_variants;
DROP TABLE products;
DROP TABLE categories;
DROP TABLE outlet_settings;
DROP TABLE users;
DROP TABLE outlets;
DROP TABLE organizations;

COMMIT;
