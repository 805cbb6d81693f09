-- Database schema of the point-of-sale service.
--
-- The service never creates or migrates tables; apply this file once to an
-- empty PostgreSQL (13 or later, for the built-in gen_random_uuid()) database:
--
--   psql -v ON_ERROR_STOP=1 -d <database> -f db/schema.sql
--
-- Conventions:
--   * The service assigns ids itself; the uuid defaults only serve rows
--     written by hand.
--   * created_at / updated_at are written by the service on every insert and
--     save; the now() defaults are for hand-written rows.
--   * JSON object columns must be written as JSON text ('{}' or 'null'),
--     never as SQL NULL, except files.metadata and order_items.modifiers.
--   * References keep the default NO ACTION rule: deleting a row that is
--     still referenced fails, and the processors report the database error.
--     The one exception is product_variants, which go with their product.
--   * The unique keys below are what keeps concurrent writers from creating
--     duplicate rows (stock per product and outlet, order counters, outlet
--     settings, object keys, default customers); the service relies on them.

BEGIN;

-- Tenants ------------------------------------------------------------------

CREATE TABLE organizations (
    id              uuid         NOT NULL DEFAULT gen_random_uuid(),
    name            varchar(255) NOT NULL,
    email           varchar(255),
    phone_number    varchar(20),
    plan_type       varchar(50)  NOT NULL,
    created_at      timestamptz  NOT NULL DEFAULT now(),
    updated_at      timestamptz  NOT NULL DEFAULT now(),
    CONSTRAINT organizations_pkey PRIMARY KEY (id)
);

CREATE TABLE outlets (
    id              uuid          NOT NULL DEFAULT gen_random_uuid(),
    organization_id uuid          NOT NULL REFERENCES organizations (id),
    name            varchar(255)  NOT NULL,
    address         text,
    timezone        varchar(50),
    currency        varchar(3)    NOT NULL DEFAULT 'USD',
    -- a fraction: 0.1000 is 10 %
    tax_rate        decimal(5,4)  NOT NULL DEFAULT 0.0000,
    is_active       boolean       NOT NULL DEFAULT true,
    created_at      timestamptz   NOT NULL DEFAULT now(),
    updated_at      timestamptz   NOT NULL DEFAULT now(),
    CONSTRAINT outlets_pkey PRIMARY KEY (id)
);
CREATE INDEX idx_outlets_organization_id ON outlets (organization_id);

CREATE TABLE users (
    id              uuid         NOT NULL DEFAULT gen_random_uuid(),
    organization_id uuid         NOT NULL REFERENCES organizations (id),
    -- null for organization-wide users
    outlet_id       uuid         REFERENCES outlets (id),
    name            varchar(255) NOT NULL,
    email           varchar(255) NOT NULL,
    password_hash   varchar(255) NOT NULL,
    role            varchar(50)  NOT NULL,
    permissions     jsonb        NOT NULL DEFAULT '{}'::jsonb,
    is_active       boolean      NOT NULL DEFAULT true,
    created_at      timestamptz  NOT NULL DEFAULT now(),
    updated_at      timestamptz  NOT NULL DEFAULT now(),
    CONSTRAINT users_pkey PRIMARY KEY (id)
);
CREATE INDEX idx_users_organization_id ON users (organization_id);
CREATE INDEX idx_users_outlet_id ON users (outlet_id);
-- Log-in looks users up by e-mail across all tenants; exact, case-sensitive.
CREATE UNIQUE INDEX idx_users_email ON users (email);

CREATE TABLE outlet_settings (
    id              uuid         NOT NULL DEFAULT gen_random_uuid(),
    outlet_id       uuid         NOT NULL REFERENCES outlets (id),
    key             varchar(255) NOT NULL,
    value           text,
    created_at      timestamptz  NOT NULL DEFAULT now(),
    updated_at      timestamptz  NOT NULL DEFAULT now(),
    CONSTRAINT outlet_settings_pkey PRIMARY KEY (id),
    -- two concurrent first writes of a key must not leave two rows
    CONSTRAINT uq_outlet_settings_outlet_key UNIQUE (outlet_id, key)
);
CREATE INDEX idx_outlet_settings_outlet_id ON outlet_settings (outlet_id);
CREATE INDEX idx_outlet_settings_key ON outlet_settings (key);

-- Catalog ------------------------------------------------------------------

CREATE TABLE categories (
    id              uuid         NOT NULL DEFAULT gen_random_uuid(),
    organization_id uuid         NOT NULL REFERENCES organizations (id),
    name            varchar(255) NOT NULL,
    description     text,
    business_type   varchar(50)  NOT NULL DEFAULT 'restaurant',
    metadata        jsonb        NOT NULL DEFAULT '{}'::jsonb,
    created_at      timestamptz  NOT NULL DEFAULT now(),
    updated_at      timestamptz  NOT NULL DEFAULT now(),
    CONSTRAINT categories_pkey PRIMARY KEY (id)
);
CREATE INDEX idx_categories_organization_id ON categories (organization_id);

CREATE TABLE products (
    id              uuid          NOT NULL DEFAULT gen_random_uuid(),
    organization_id uuid          NOT NULL REFERENCES organizations (id),
    -- a category with products cannot be deleted
    category_id     uuid          NOT NULL REFERENCES categories (id),
    -- unique per organization by rule only, so not a unique index
    sku             varchar(100),
    name            varchar(255)  NOT NULL,
    description     text,
    price           decimal(10,2) NOT NULL,
    cost            decimal(10,2) NOT NULL DEFAULT 0.00,
    business_type   varchar(50)   NOT NULL DEFAULT 'restaurant',
    metadata        jsonb         NOT NULL DEFAULT '{}'::jsonb,
    is_active       boolean       NOT NULL DEFAULT true,
    created_at      timestamptz   NOT NULL DEFAULT now(),
    updated_at      timestamptz   NOT NULL DEFAULT now(),
    CONSTRAINT products_pkey PRIMARY KEY (id)
);
CREATE INDEX idx_products_organization_id ON products (organization_id);
CREATE INDEX idx_products_category_id ON products (category_id);
CREATE INDEX idx_products_sku ON products (sku);

CREATE TABLE product_variants (
    id              uuid          NOT NULL DEFAULT gen_random_uuid(),
    -- product delete does not look at variants; they go with the product
    product_id      uuid          NOT NULL REFERENCES products (id) ON DELETE CASCADE,
    name            varchar(255)  NOT NULL,
    price_modifier  decimal(10,2) NOT NULL DEFAULT 0.00,
    cost            decimal(10,2) NOT NULL DEFAULT 0.00,
    metadata        jsonb         NOT NULL DEFAULT '{}'::jsonb,
    created_at      timestamptz   NOT NULL DEFAULT now(),
    updated_at      timestamptz   NOT NULL DEFAULT now(),
    CONSTRAINT product_variants_pkey PRIMARY KEY (id)
);
CREATE INDEX idx_product_variants_product_id ON product_variants (product_id);

-- Stock of one product in one outlet. No created_at by design.
CREATE TABLE inventory (
    id              uuid         NOT NULL DEFAULT gen_random_uuid(),
    outlet_id       uuid         NOT NULL REFERENCES outlets (id),
    -- product delete refuses while stock rows exist, so no cascade here
    product_id      uuid         NOT NULL REFERENCES products (id),
    quantity        bigint       NOT NULL DEFAULT 0,
    reorder_level   bigint       NOT NULL DEFAULT 0,
    updated_at      timestamptz  NOT NULL DEFAULT now(),
    CONSTRAINT inventory_pkey PRIMARY KEY (id),
    -- concurrent adjustments that find no row must not create a second one
    CONSTRAINT uq_inventory_product_outlet UNIQUE (product_id, outlet_id)
);
CREATE INDEX idx_inventory_outlet_id ON inventory (outlet_id);
CREATE INDEX idx_inventory_product_id ON inventory (product_id);

-- Sales parties ------------------------------------------------------------

CREATE TABLE customers (
    id              uuid         NOT NULL DEFAULT gen_random_uuid(),
    organization_id uuid         NOT NULL REFERENCES organizations (id),
    name            varchar(255) NOT NULL,
    email           varchar(255),
    phone           varchar(20),
    address         varchar(500),
    is_default      boolean      NOT NULL DEFAULT false,
    is_active       boolean      NOT NULL DEFAULT true,
    metadata        jsonb        NOT NULL DEFAULT '{}'::jsonb,
    created_at      timestamptz  NOT NULL DEFAULT now(),
    updated_at      timestamptz  NOT NULL DEFAULT now(),
    CONSTRAINT customers_pkey PRIMARY KEY (id)
);
CREATE INDEX idx_customers_organization_id ON customers (organization_id);
-- Tenants are independent: the same address may be a customer of several
-- organizations. Null e-mails do not collide.
CREATE UNIQUE INDEX idx_customers_organization_email ON customers (organization_id, email);
-- Two concurrent set-default calls must not leave two defaults.
CREATE UNIQUE INDEX idx_customers_one_default ON customers (organization_id) WHERE is_default;

CREATE TABLE payment_methods (
    id              uuid         NOT NULL DEFAULT gen_random_uuid(),
    organization_id uuid         NOT NULL REFERENCES organizations (id),
    -- unique per organization by rule only
    name            varchar(100) NOT NULL,
    type            varchar(50)  NOT NULL,
    processor       varchar(100),
    configuration   jsonb        NOT NULL DEFAULT '{}'::jsonb,
    is_active       boolean      NOT NULL DEFAULT true,
    created_at      timestamptz  NOT NULL DEFAULT now(),
    updated_at      timestamptz  NOT NULL DEFAULT now(),
    CONSTRAINT payment_methods_pkey PRIMARY KEY (id)
);
CREATE INDEX idx_payment_methods_organization_id ON payment_methods (organization_id);

-- Sales --------------------------------------------------------------------

-- Monthly order counter per outlet; sequence_number is the last number
-- handed out. outlet_id has no reference on purpose: the number is drawn
-- before the order's outlet is read, and an unknown outlet must be reported
-- as "outlet not found", not as a failed counter insert.
CREATE TABLE order_sequences (
    id              uuid         NOT NULL DEFAULT gen_random_uuid(),
    organization_id uuid         NOT NULL REFERENCES organizations (id),
    outlet_id       uuid         NOT NULL,
    year            integer      NOT NULL,
    month           integer      NOT NULL CHECK (month BETWEEN 1 AND 12),
    sequence_number integer      NOT NULL DEFAULT 0,
    created_at      timestamptz  NOT NULL DEFAULT now(),
    updated_at      timestamptz  NOT NULL DEFAULT now(),
    CONSTRAINT order_sequences_pkey PRIMARY KEY (id),
    -- two first orders of a month must not create two counters
    CONSTRAINT uq_order_sequences_period UNIQUE (organization_id, outlet_id, year, month)
);
CREATE INDEX idx_order_sequences_organization_id ON order_sequences (organization_id);
CREATE INDEX idx_order_sequences_outlet_id ON order_sequences (outlet_id);

CREATE TABLE orders (
    id              uuid          NOT NULL DEFAULT gen_random_uuid(),
    organization_id uuid          NOT NULL REFERENCES organizations (id),
    outlet_id       uuid          NOT NULL REFERENCES outlets (id),
    user_id         uuid          NOT NULL REFERENCES users (id),
    customer_id     uuid          REFERENCES customers (id),
    order_number    varchar(50)   NOT NULL,
    table_number    varchar(20),
    order_type      varchar(50)   NOT NULL,
    status          varchar(50)   NOT NULL DEFAULT 'pending',
    subtotal        decimal(10,2) NOT NULL,
    tax_amount      decimal(10,2) NOT NULL,
    discount_amount decimal(10,2) NOT NULL DEFAULT 0.00,
    total_amount    decimal(10,2) NOT NULL,
    total_cost      decimal(10,2) NOT NULL DEFAULT 0.00,
    payment_status  varchar(50)   NOT NULL DEFAULT 'pending',
    refund_amount   decimal(10,2) NOT NULL DEFAULT 0.00,
    is_void         boolean       NOT NULL DEFAULT false,
    is_refund       boolean       NOT NULL DEFAULT false,
    void_reason     varchar(255),
    voided_at       timestamptz,
    -- user ids kept as plain values: an audit trail, not a relation
    voided_by       uuid,
    refund_reason   varchar(255),
    refunded_at     timestamptz,
    refunded_by     uuid,
    metadata        jsonb         NOT NULL DEFAULT '{}'::jsonb,
    created_at      timestamptz   NOT NULL DEFAULT now(),
    updated_at      timestamptz   NOT NULL DEFAULT now(),
    CONSTRAINT orders_pkey PRIMARY KEY (id)
);
CREATE INDEX idx_orders_organization_id ON orders (organization_id);
CREATE INDEX idx_orders_outlet_id ON orders (outlet_id);
CREATE INDEX idx_orders_user_id ON orders (user_id);
CREATE INDEX idx_orders_customer_id ON orders (customer_id);
-- last guard against a number handed out twice; numbers count per organization and outlet,
-- so two outlets' first orders of a month share a number
CREATE UNIQUE INDEX idx_orders_order_number ON orders (organization_id, outlet_id, order_number);

CREATE TABLE order_items (
    id                    uuid          NOT NULL DEFAULT gen_random_uuid(),
    order_id              uuid          NOT NULL REFERENCES orders (id),
    product_id            uuid          NOT NULL REFERENCES products (id),
    product_variant_id    uuid          REFERENCES product_variants (id),
    quantity              integer       NOT NULL,
    unit_price            decimal(10,2) NOT NULL,
    total_price           decimal(10,2) NOT NULL,
    unit_cost             decimal(10,2) NOT NULL DEFAULT 0.00,
    total_cost            decimal(10,2) NOT NULL DEFAULT 0.00,
    -- voids and refunds both accumulate here
    refund_amount         decimal(10,2) NOT NULL DEFAULT 0.00,
    refund_quantity       integer       NOT NULL DEFAULT 0,
    is_partially_refunded boolean       NOT NULL DEFAULT false,
    is_fully_refunded     boolean       NOT NULL DEFAULT false,
    refund_reason         varchar(255),
    refunded_at           timestamptz,
    refunded_by           uuid,
    -- nullable: readers treat a null column as an empty list
    modifiers             jsonb         DEFAULT '[]'::jsonb,
    notes                 varchar(500),
    metadata              jsonb         NOT NULL DEFAULT '{}'::jsonb,
    status                varchar(50)   NOT NULL DEFAULT 'pending',
    created_at            timestamptz   NOT NULL DEFAULT now(),
    updated_at            timestamptz   NOT NULL DEFAULT now(),
    CONSTRAINT order_items_pkey PRIMARY KEY (id)
);
CREATE INDEX idx_order_items_order_id ON order_items (order_id);
CREATE INDEX idx_order_items_product_id ON order_items (product_id);
CREATE INDEX idx_order_items_product_variant_id ON order_items (product_variant_id);

CREATE TABLE payments (
    id                uuid          NOT NULL DEFAULT gen_random_uuid(),
    order_id          uuid          NOT NULL REFERENCES orders (id),
    -- a method that payments name cannot be deleted
    payment_method_id uuid          NOT NULL REFERENCES payment_methods (id),
    amount            decimal(10,2) NOT NULL,
    status            varchar(50)   NOT NULL DEFAULT 'pending',
    transaction_id    varchar(255),
    split_number      integer       NOT NULL DEFAULT 1,
    split_total       integer       NOT NULL DEFAULT 1,
    split_description varchar(255),
    refund_amount     decimal(10,2) NOT NULL DEFAULT 0.00,
    refund_reason     varchar(255),
    refunded_at       timestamptz,
    refunded_by       uuid,
    metadata          jsonb         NOT NULL DEFAULT '{}'::jsonb,
    created_at        timestamptz   NOT NULL DEFAULT now(),
    updated_at        timestamptz   NOT NULL DEFAULT now(),
    CONSTRAINT payments_pkey PRIMARY KEY (id)
);
CREATE INDEX idx_payments_order_id ON payments (order_id);
CREATE INDEX idx_payments_payment_method_id ON payments (payment_method_id);

-- The part of a payment assigned to one order line.
CREATE TABLE payment_order_items (
    id              uuid          NOT NULL DEFAULT gen_random_uuid(),
    payment_id      uuid          NOT NULL REFERENCES payments (id),
    order_item_id   uuid          NOT NULL REFERENCES order_items (id),
    amount          decimal(10,2) NOT NULL,
    created_at      timestamptz   NOT NULL DEFAULT now(),
    updated_at      timestamptz   NOT NULL DEFAULT now(),
    CONSTRAINT payment_order_items_pkey PRIMARY KEY (id)
);
CREATE INDEX idx_payment_order_items_payment_id ON payment_order_items (payment_id);
CREATE INDEX idx_payment_order_items_order_item_id ON payment_order_items (order_item_id);

-- Reports ------------------------------------------------------------------
-- The reports read one organization (optionally one outlet) over a range of
-- creation times; these keep their cost to the rows in the range rather than
-- the organization's whole history. Payments are ranged on their own time.
CREATE INDEX idx_orders_organization_created_at ON orders (organization_id, created_at);
CREATE INDEX idx_orders_organization_outlet_created_at ON orders (organization_id, outlet_id, created_at);
CREATE INDEX idx_payments_created_at ON payments (created_at);

-- Files --------------------------------------------------------------------

-- Uploaded objects. The record declares no relations, so no references.
CREATE TABLE files (
    id              uuid         NOT NULL DEFAULT gen_random_uuid(),
    organization_id uuid         NOT NULL,
    user_id         uuid         NOT NULL,
    -- the object key
    file_name       varchar(255) NOT NULL,
    original_name   varchar(255) NOT NULL,
    file_url        varchar(500) NOT NULL,
    file_size       bigint       NOT NULL,
    mime_type       varchar(100) NOT NULL,
    file_type       varchar(50)  NOT NULL,
    upload_path     varchar(500) NOT NULL,
    is_public       boolean      NOT NULL DEFAULT true,
    -- null until an update sets it
    metadata        jsonb,
    created_at      timestamptz  NOT NULL DEFAULT now(),
    updated_at      timestamptz  NOT NULL DEFAULT now(),
    CONSTRAINT files_pkey PRIMARY KEY (id),
    -- two concurrent uploads of one name must not end up sharing an object
    -- key: the second insert fails instead
    CONSTRAINT uq_files_file_name UNIQUE (file_name)
);

COMMIT;
