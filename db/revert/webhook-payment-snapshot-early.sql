-- Revert pos:webhook-payment-snapshot-early from pg

BEGIN;

ALTER TABLE webhook_deliveries ADD CONSTRAINT webhook_deliveries_event_id_fkey
    FOREIGN KEY (event_id) REFERENCES webhook_events (id) ON DELETE CASCADE;

ALTER TABLE webhook_events ALTER COLUMN body SET STORAGE EXTENDED;
ALTER TABLE webhook_events RESET (toast_tuple_target);
ALTER TABLE webhook_order_snapshots ALTER COLUMN order_row SET STORAGE EXTENDED,
    ALTER COLUMN order_items SET STORAGE EXTENDED;
ALTER TABLE webhook_order_snapshots RESET (toast_tuple_target);

DROP TRIGGER order_events_webhook_snapshot_payment ON order_events;
DROP TRIGGER order_events_webhook_snapshot ON order_events;

CREATE CONSTRAINT TRIGGER order_events_webhook_snapshot AFTER INSERT ON order_events
    DEFERRABLE INITIALLY DEFERRED FOR EACH ROW
    WHEN (NEW.order_id IS NOT NULL OR NEW.event_type = 'inventory.low_stock')
    EXECUTE FUNCTION order_events_webhook_snapshot();

COMMIT;
