-- Deploy pos:idempotency-keys to pg
--
-- A keyed write (Idempotency-Key header) that succeeded, with its answer: a retry with the same
-- key gets that answer again instead of running twice. The row is written in the operation's own
-- transaction, so it exists exactly when the operation's writes do. Keys are the caller's
-- organization's; rows live until expires_at and are then deleted in small batches, hence the
-- index. No foreign key to organizations: the rows are short-lived, and each insert would
-- otherwise also lock the organization's row.

BEGIN;

CREATE TABLE idempotency_keys (
    organization_id uuid         NOT NULL,
    idempotency_key varchar(255) NOT NULL,
    -- SHA-256 of the request: method, path and body
    fingerprint     bytea        NOT NULL,
    status_code     smallint     NOT NULL,
    response_body   text         NOT NULL,
    created_at      timestamptz  NOT NULL DEFAULT now(),
    expires_at      timestamptz  NOT NULL,
    CONSTRAINT idempotency_keys_pkey PRIMARY KEY (organization_id, idempotency_key)
);

CREATE INDEX idx_idempotency_keys_expires_at ON idempotency_keys (expires_at);

COMMIT;
