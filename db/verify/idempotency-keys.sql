-- Verify pos:idempotency-keys on pg

BEGIN;

SELECT organization_id, idempotency_key, fingerprint, status_code, response_body, created_at, expires_at
FROM idempotency_keys WHERE false;
SELECT 1 / (to_regclass('idx_idempotency_keys_expires_at') IS NOT NULL)::int;

ROLLBACK;
