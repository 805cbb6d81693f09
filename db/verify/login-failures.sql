-- Verify pos:login-failures on pg

BEGIN;

SELECT scope, subject, client_address, failures, window_started_at FROM login_failures WHERE false;
SELECT 1 / (to_regclass('idx_login_failures_window_started_at') IS NOT NULL)::int;

ROLLBACK;
