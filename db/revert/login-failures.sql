-- Revert pos:login-failures from pg

BEGIN;

DROP TABLE IF EXISTS login_failures;

COMMIT;
