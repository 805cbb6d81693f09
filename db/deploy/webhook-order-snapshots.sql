-- Deploy pos:webhook-order-snapshots to pg
--
-- A webhook's body carries the order as it stood right after the change. The history entry's
-- insert has that picture taken in the change's own transaction, at its COMMIT (a deferred
-- trigger: some changes write their entry before their last row, so only the commit sees the
-- order as the change left it), and only when the organization has an active subscription
-- that wants the entry's type. Without one it costs one index probe. The picture is the rows
-- themselves (the order, its lines with their product and variant names), which the fan-out
-- reads back into the same records `GET /api/v1/orders/:id` answers from, then deletes.

BEGIN;

CREATE TABLE webhook_order_snapshots (
    event_id    uuid  NOT NULL,
    order_row   jsonb NOT NULL,
    order_items jsonb NOT NULL,
    CONSTRAINT webhook_order_snapshots_pkey PRIMARY KEY (event_id)
);

-- The order an entry's body carries: its own, or the one whose settlement took the stock low.
CREATE FUNCTION webhook_order_of(order_id uuid, event_type text, payload jsonb) RETURNS uuid
    LANGUAGE sql IMMUTABLE AS $$
    SELECT COALESCE(order_id, CASE WHEN event_type = 'inventory.low_stock'
                                    AND payload->>'order_id' ~ '^[0-9a-f]{8}-([0-9a-f]{4}-){3}[0-9a-f]{12}$'
                               THEN (payload->>'order_id')::uuid END)
$$;

CREATE FUNCTION order_events_webhook_snapshot() RETURNS trigger
    LANGUAGE plpgsql AS $$
DECLARE
    pictured uuid := webhook_order_of(NEW.order_id, NEW.event_type, NEW.payload);
BEGIN
    IF pictured IS NOT NULL AND EXISTS (SELECT 1 FROM webhook_subscriptions s
               WHERE s.organization_id = NEW.organization_id AND s.is_active
                 AND (NEW.event_type = ANY (s.event_types) OR '*' = ANY (s.event_types))) THEN
        INSERT INTO webhook_order_snapshots (event_id, order_row, order_items)
        SELECT NEW.id, to_jsonb(o), COALESCE((
                   SELECT jsonb_agg(to_jsonb(i) || jsonb_build_object('product_name', p.name,
                                                                      'product_variant_name', v.name)
                                    ORDER BY i.created_at, i.id)
                   FROM order_items i
                   LEFT JOIN products p ON p.id = i.product_id
                   LEFT JOIN product_variants v ON v.id = i.product_variant_id
                   WHERE i.order_id = o.id), '[]'::jsonb)
        FROM orders o
        WHERE o.id = pictured AND o.organization_id = NEW.organization_id
        ON CONFLICT (event_id) DO NOTHING;
    END IF;
    RETURN NULL;
END
$$;

CREATE CONSTRAINT TRIGGER order_events_webhook_snapshot AFTER INSERT ON order_events
    DEFERRABLE INITIALLY DEFERRED FOR EACH ROW
    WHEN (NEW.order_id IS NOT NULL OR NEW.event_type = 'inventory.low_stock')
    EXECUTE FUNCTION order_events_webhook_snapshot();

COMMIT;
