-- Deploy pos:report-indexes to pg
--
-- The reports read one organization (optionally one outlet) over a range of creation times;
-- these keep their cost to the rows in the range rather than the organization's whole history.
-- Payments are ranged on their own time. Built CONCURRENTLY (so outside a transaction) because
-- on a live shop the orders table must keep taking sales while they build.

CREATE INDEX CONCURRENTLY IF NOT EXISTS idx_orders_organization_created_at
    ON orders (organization_id, created_at);
CREATE INDEX CONCURRENTLY IF NOT EXISTS idx_orders_organization_outlet_created_at
    ON orders (organization_id, outlet_id, created_at);
CREATE INDEX CONCURRENTLY IF NOT EXISTS idx_payments_created_at ON payments (created_at);
