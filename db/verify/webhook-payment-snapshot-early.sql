-- Verify pos:webhook-payment-snapshot-early on pg

BEGIN;

SELECT 1 / count(*) FROM pg_trigger WHERE tgname = 'order_events_webhook_snapshot_payment';

ROLLBACK;
