-- Deploy pos:user-token-version to pg
--
-- Every token carries the version its user had when it was issued, and the guard, which reads
-- the user's row anyway, refuses a token whose version is not the row's. Changing the password
-- or the role, or deactivating the user, raises the version: every token issued before then
-- stops working, while one issued right after (even within the same second) carries the new
-- version and works. Existing rows start at 0, which is also what a token without the claim
-- counts as.

BEGIN;

ALTER TABLE users ADD COLUMN token_version bigint NOT NULL DEFAULT 0;

COMMIT;
