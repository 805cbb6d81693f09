-- Revert pos:report-indexes from pg

DROP INDEX CONCURRENTLY IF EXISTS idx_payments_created_at;
DROP INDEX CONCURRENTLY IF EXISTS idx_orders_organization_outlet_created_at;
DROP INDEX CONCURRENTLY IF EXISTS idx_orders_organization_created_at;
