-- Deploy pos:webhooks to pg
--
-- The order history is the outbox: a change's entry commits or rolls back with the change. A
-- worker on every instance reads the history after a cursor and makes one delivery per matching
-- subscription, so a sale's transaction writes nothing for webhooks. Identity values are drawn
-- before commit, so `seq` alone cannot be a cursor (a lower one may commit later); each entry
-- therefore carries the id of the transaction that wrote it, and the worker reads only entries
-- of transactions older than every one still running, in (txid, seq) order.
-- Stock events need not belong to an order, so the order reference becomes optional.

BEGIN;

ALTER TABLE order_events ALTER COLUMN order_id DROP NOT NULL;
ALTER TABLE order_events ADD COLUMN txid xid8 NOT NULL DEFAULT pg_current_xact_id();
CREATE INDEX idx_order_events_txid_seq ON order_events (txid, seq);

CREATE TABLE webhook_subscriptions (
    id                          uuid          NOT NULL DEFAULT gen_random_uuid(),
    organization_id             uuid          NOT NULL REFERENCES organizations (id) ON DELETE CASCADE,
    url                         varchar(2048) NOT NULL,
    event_types                 text[]        NOT NULL,
    description                 text          NOT NULL DEFAULT '',
    is_active                   boolean       NOT NULL DEFAULT true,
    -- AES-256-GCM under the configured key, never the secret itself
    secret_sealed               text          NOT NULL,
    -- the secret before the last rotation, signing alongside until it expires
    previous_secret_sealed      text,
    previous_secret_expires_at  timestamptz,
    created_at                  timestamptz   NOT NULL DEFAULT now(),
    updated_at                  timestamptz   NOT NULL DEFAULT now(),
    CONSTRAINT webhook_subscriptions_pkey PRIMARY KEY (id)
);
CREATE INDEX idx_webhook_subscriptions_organization ON webhook_subscriptions (organization_id);

-- Where the fan-out stands in the history; one row, locked by the instance fanning out.
CREATE TABLE webhook_cursor (
    id   integer NOT NULL,
    txid xid8    NOT NULL,
    seq  bigint  NOT NULL,
    CONSTRAINT webhook_cursor_pkey PRIMARY KEY (id),
    CONSTRAINT webhook_cursor_one_row CHECK (id = 1)
);
-- The history written before webhooks existed is not sent.
INSERT INTO webhook_cursor (id, txid, seq)
SELECT 1, COALESCE(max(txid), '0'::xid8), COALESCE(max(seq), 0) FROM order_events;

-- Each event's body, fixed when it is fanned out: every attempt sends the same bytes.
CREATE TABLE webhook_events (
    id              uuid        NOT NULL,
    organization_id uuid        NOT NULL REFERENCES organizations (id) ON DELETE CASCADE,
    event_type      text        NOT NULL,
    body            text        NOT NULL,
    created_at      timestamptz NOT NULL DEFAULT now(),
    CONSTRAINT webhook_events_pkey PRIMARY KEY (id)
);

CREATE TABLE webhook_deliveries (
    id               uuid        NOT NULL DEFAULT gen_random_uuid(),
    subscription_id  uuid        NOT NULL REFERENCES webhook_subscriptions (id) ON DELETE CASCADE,
    organization_id  uuid        NOT NULL,
    event_id         uuid        NOT NULL REFERENCES webhook_events (id) ON DELETE CASCADE,
    event_type       text        NOT NULL,
    -- events of one order go to one subscription in history order
    order_id         uuid,
    seq              bigint      NOT NULL DEFAULT 0,
    status           text        NOT NULL DEFAULT 'pending',
    attempts         integer     NOT NULL DEFAULT 0,
    next_attempt_at  timestamptz NOT NULL DEFAULT now(),
    -- retries stop this long after it (the retry window), and start again on a redelivery
    window_start     timestamptz NOT NULL DEFAULT now(),
    -- the instance's claim; an expired lease is taken over
    lease_token      uuid,
    lease_until      timestamptz,
    last_attempt_at  timestamptz,
    last_status      integer,
    last_duration_ms integer,
    last_response    varchar(1024),
    last_error       text,
    created_at       timestamptz NOT NULL DEFAULT now(),
    updated_at       timestamptz NOT NULL DEFAULT now(),
    CONSTRAINT webhook_deliveries_pkey PRIMARY KEY (id),
    CONSTRAINT webhook_deliveries_once UNIQUE (subscription_id, event_id),
    CONSTRAINT webhook_deliveries_status CHECK (status IN ('pending', 'succeeded', 'failed'))
);
CREATE INDEX idx_webhook_deliveries_due ON webhook_deliveries (next_attempt_at) WHERE status = 'pending';
CREATE INDEX idx_webhook_deliveries_order_pending ON webhook_deliveries (subscription_id, order_id, seq)
    WHERE status = 'pending';
CREATE INDEX idx_webhook_deliveries_subscription_created
    ON webhook_deliveries (subscription_id, created_at DESC, id);

COMMIT;
