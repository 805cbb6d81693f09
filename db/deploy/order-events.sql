-- Deploy pos:order-events to pg
--
-- What happened to each order, in the order it happened: written by the service in the same
-- transaction as the change it records, and never changed or removed afterwards. The database
-- refuses UPDATE, DELETE and TRUNCATE itself, so no code path (nor a hand-typed statement) can
-- rewrite the history. The order and organization references have no ON DELETE action, so an
-- order with history cannot be deleted. The acting user is recorded by id only: the history must
-- not stop a user from being deleted, and keeps naming who acted afterwards.

BEGIN;

CREATE TABLE order_events (
    id              uuid        NOT NULL DEFAULT gen_random_uuid(),
    -- the total order of the history (created_at ties within a transaction); unique as only the
    -- identity writes it
    seq             bigint      GENERATED ALWAYS AS IDENTITY,
    organization_id uuid        NOT NULL REFERENCES organizations (id),
    order_id        uuid        NOT NULL REFERENCES orders (id),
    -- the acting user (no reference, see above); null only for a change no user made
    user_id         uuid,
    event_type      text        NOT NULL,
    payload         jsonb       NOT NULL DEFAULT '{}'::jsonb,
    created_at      timestamptz NOT NULL DEFAULT now(),
    CONSTRAINT order_events_pkey PRIMARY KEY (id),
    CONSTRAINT order_events_payload_object CHECK (jsonb_typeof(payload) = 'object')
);
CREATE INDEX idx_order_events_order_seq ON order_events (order_id, seq);

CREATE FUNCTION order_events_refuse_change() RETURNS trigger
    LANGUAGE plpgsql AS $$
BEGIN
    RAISE EXCEPTION 'order_events is append-only: % refused', TG_OP
        USING ERRCODE = 'insufficient_privilege';
END;
$$;

CREATE TRIGGER order_events_no_update_delete
    BEFORE UPDATE OR DELETE ON order_events
    FOR EACH ROW EXECUTE FUNCTION order_events_refuse_change();
-- TRUNCATE fires no row triggers.
CREATE TRIGGER order_events_no_truncate
    BEFORE TRUNCATE ON order_events
    FOR EACH STATEMENT EXECUTE FUNCTION order_events_refuse_change();

COMMIT;
