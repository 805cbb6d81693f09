-- Revert pos:user-token-version from pg

BEGIN;

ALTER TABLE users DROP COLUMN IF EXISTS token_version;

COMMIT;
