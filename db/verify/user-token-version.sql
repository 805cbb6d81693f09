-- Verify pos:user-token-version on pg

BEGIN;

SELECT token_version FROM users WHERE false;

ROLLBACK;
