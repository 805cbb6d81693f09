-- Revert pos:webhook-order-snapshots from pg

BEGIN;

DROP TRIGGER IF EXISTS order_events_webhook_snapshot ON order_events;
DROP FUNCTION IF EXISTS order_events_webhook_snapshot();
DROP FUNCTION IF EXISTS webhook_order_of(uuid, text, jsonb);
DROP TABLE IF EXISTS webhook_order_snapshots;

COMMIT;
