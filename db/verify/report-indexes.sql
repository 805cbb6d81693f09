-- Verify pos:report-indexes on pg

BEGIN;

SELECT 1 / (to_regclass('idx_orders_organization_created_at') IS NOT NULL)::int;
SELECT 1 / (to_regclass('idx_orders_organization_outlet_created_at') IS NOT NULL)::int;
SELECT 1 / (to_regclass('idx_payments_created_at') IS NOT NULL)::int;

ROLLBACK;
