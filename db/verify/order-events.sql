-- Verify pos:order-events on pg

BEGIN;

SELECT id, seq, organization_id, order_id, user_id, event_type, payload, created_at
    FROM order_events WHERE false;
SELECT 1 / (to_regclass('idx_order_events_order_seq') IS NOT NULL)::int;
SELECT 1 / count(*)::int FROM pg_trigger
    WHERE tgrelid = 'order_events'::regclass AND tgname = 'order_events_no_update_delete';
SELECT 1 / count(*)::int FROM pg_trigger
    WHERE tgrelid = 'order_events'::regclass AND tgname = 'order_events_no_truncate';

ROLLBACK;
