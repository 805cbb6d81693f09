-- Revert pos:idempotency-keys from pg

BEGIN;

DROP TABLE IF EXISTS idempotency_keys;

COMMIT;
