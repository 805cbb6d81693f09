-- Verify pos:webhook-order-snapshots on pg

BEGIN;

SELECT event_id, order_row, order_items FROM webhook_order_snapshots WHERE false;
SELECT 1 / count(*) FROM pg_trigger WHERE tgname = 'order_events_webhook_snapshot';

ROLLBACK;
