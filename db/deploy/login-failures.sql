-- Deploy pos:login-failures to pg
--
-- Failed password guesses, counted in fixed windows that start at the first failure: per e-mail
-- and client address ('login'), per client address across e-mails ('address'), and per target
-- user and client address for the current password of a password change ('password'). In the
-- database, so every instance behind a load balancer sees the same counts. The subject is a
-- SHA-256 of the lower-cased e-mail or of the user id (empty for 'address'): no typed text is
-- kept. Expired windows are deleted in small batches, hence the index.

BEGIN;

CREATE TABLE login_failures (
    scope             text        NOT NULL,
    subject           bytea       NOT NULL,
    client_address    text        NOT NULL,
    failures          integer     NOT NULL,
    window_started_at timestamptz NOT NULL,
    CONSTRAINT login_failures_pkey PRIMARY KEY (scope, subject, client_address),
    CONSTRAINT login_failures_scope_check CHECK (scope IN ('login', 'address', 'password'))
);

CREATE INDEX idx_login_failures_window_started_at ON login_failures (window_started_at);

COMMIT;
