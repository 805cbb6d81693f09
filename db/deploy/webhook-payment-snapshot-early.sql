-- Deploy pos:webhook-payment-snapshot-early to pg
--
-- What a subscription costs a sale, made smaller:
-- - A payment writes its history entry after its last change to the order and its lines; only
--   its stock changes follow, at COMMIT, on rows every sale of the outlet takes. Its picture is
--   therefore taken at the entry's insert (an ordinary AFTER trigger), before those rows are
--   locked, rather than at COMMIT while the sale holds them. Every other entry keeps its picture
--   at COMMIT.
-- - Pictures and bodies (a few KiB each, written once, read once) stay in their rows
--   uncompressed, instead of being compressed into the TOAST table on every write.
-- - A delivery's event is written with it by the same fan-out and goes only with its
--   organization, as the delivery does (through its subscription): the per-row foreign key
--   check on it is dropped.

BEGIN;

DROP TRIGGER order_events_webhook_snapshot ON order_events;

CREATE CONSTRAINT TRIGGER order_events_webhook_snapshot AFTER INSERT ON order_events
    DEFERRABLE INITIALLY DEFERRED FOR EACH ROW
    WHEN ((NEW.order_id IS NOT NULL AND NEW.event_type <> 'payment.created')
          OR NEW.event_type = 'inventory.low_stock')
    EXECUTE FUNCTION order_events_webhook_snapshot();

CREATE TRIGGER order_events_webhook_snapshot_payment AFTER INSERT ON order_events
    FOR EACH ROW
    WHEN (NEW.order_id IS NOT NULL AND NEW.event_type = 'payment.created')
    EXECUTE FUNCTION order_events_webhook_snapshot();

ALTER TABLE webhook_order_snapshots SET (toast_tuple_target = 8160);
ALTER TABLE webhook_order_snapshots ALTER COLUMN order_row SET STORAGE MAIN,
    ALTER COLUMN order_items SET STORAGE MAIN;
ALTER TABLE webhook_events SET (toast_tuple_target = 8160);
ALTER TABLE webhook_events ALTER COLUMN body SET STORAGE MAIN;

ALTER TABLE webhook_deliveries DROP CONSTRAINT webhook_deliveries_event_id_fkey;

COMMIT;
