-- Verify pos:baseline on pg
--
-- Every column of every table, and the unique keys the service relies on.

BEGIN;

SELECT id, name, email, phone_number, plan_type, created_at, updated_at
  FROM organizations WHERE false;
SELECT id, organization_id, name, address, timezone, currency, tax_rate, is_active, created_at, updated_at
  FROM outlets WHERE false;
SELECT id, organization_id, outlet_id, name, email, password_hash, role, permissions, is_active, created_at, updated_at
  FROM users WHERE false;
SELECT id, outlet_id, key, value, created_at, updated_at
  FROM outlet_settings WHERE false;
SELECT id, organization_id, name, description, business_type, metadata, created_at, updated_at
  FROM categories WHERE false;
SELECT id, organization_id, category_id, sku, name, description, price, cost, business_type, metadata, is_active, created_at, updated_at
  FROM products WHERE false;
SELECT id, product_id, name, price_modifier, cost, metadata, created_at, updated_at
  FROM product_variants WHERE false;
SELECT id, outlet_id, product_id, quantity, reorder_level, updated_at
  FROM inventory WHERE false;
SELECT id, organization_id, name, email, phone, address, is_default, is_active, metadata, created_at, updated_at
  FROM customers WHERE false;
SELECT id, organization_id, name, type, processor, configuration, is_active, created_at, updated_at
  FROM payment_methods WHERE false;
SELECT id, organization_id, outlet_id, year, month, sequence_number, created_at, updated_at
  FROM order_sequences WHERE false;
SELECT id, organization_id, outlet_id, user_id, customer_id, order_number, table_number, order_type, status, subtotal, tax_amount, discount_amount, total_amount, total_cost, payment_status, refund_amount, is_void, is_refund, void_reason, voided_at, voided_by, refund_reason, refunded_at, refunded_by, metadata, created_at, updated_at
  FROM orders WHERE false;
SELECT id, order_id, product_id, product_variant_id, quantity, unit_price, total_price, unit_cost, total_cost, refund_amount, refund_quantity, is_partially_refunded, is_fully_refunded, refund_reason, refunded_at, refunded_by, modifiers, notes, metadata, status, created_at, updated_at
  FROM order_items WHERE false;
SELECT id, order_id, payment_method_id, amount, status, transaction_id, split_number, split_total, split_description, refund_amount, refund_reason, refunded_at, refunded_by, metadata, created_at, updated_at
  FROM payments WHERE false;
SELECT id, payment_id, order_item_id, amount, created_at, updated_at
  FROM payment_order_items WHERE false;
SELECT id, organization_id, user_id, file_name, original_name, file_url, file_size, mime_type, file_type, upload_path, is_public, metadata, created_at, updated_at
  FROM files WHERE false;

-- A missing key divides by zero.
SELECT 1 / (to_regclass('uq_outlet_settings_outlet_key') IS NOT NULL)::int;
SELECT 1 / (to_regclass('uq_inventory_product_outlet') IS NOT NULL)::int;
SELECT 1 / (to_regclass('uq_order_sequences_period') IS NOT NULL)::int;
SELECT 1 / (to_regclass('uq_files_file_name') IS NOT NULL)::int;
SELECT 1 / (to_regclass('idx_users_email') IS NOT NULL)::int;
SELECT 1 / (to_regclass('idx_customers_organization_email') IS NOT NULL)::int;
SELECT 1 / (to_regclass('idx_customers_one_default') IS NOT NULL)::int;
SELECT 1 / (to_regclass('idx_orders_order_number') IS NOT NULL)::int;

ROLLBACK;
