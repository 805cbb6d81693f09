-- Revert pos:webhooks from pg

BEGIN;

DROP TABLE webhook_deliveries;
DROP TABLE webhook_events;
DROP TABLE webhook_cursor;
DROP TABLE webhook_subscriptions;
DROP INDEX idx_order_events_txid_seq;
ALTER TABLE order_events DROP COLUMN txid;
-- Entries without an order cannot stay in a history that requires one.
ALTER TABLE order_events DISABLE TRIGGER USER;
DELETE FROM order_events WHERE order_id IS NULL;
ALTER TABLE order_events ENABLE TRIGGER USER;
ALTER TABLE order_events ALTER COLUMN order_id SET NOT NULL;

COMMIT;
