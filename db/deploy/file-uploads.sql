-- Deploy pos:file-uploads to pg
--
-- One row per object key whose upload has not been seen through: written with the file's record
-- before the object is stored, deleted once it is (the upload then answers 201). An upload that
-- fails deletes its record and marks the row failed; so does the sweep, for a row whose request
-- ended long ago without either (a crash, the database gone at the wrong moment). Every server
-- sweeps failed rows: it deletes the object at the key (a store that hung may still write it after
-- the upload gave up), again and again with growing pauses, and drops the row once it is
-- `orphan-retention` old. Until then the key stays taken, so a late write never lands on a newer
-- file's object. Sweepers lease rows by moving next_sweep_at (FOR UPDATE SKIP LOCKED), so several
-- servers never sweep one row at once.

BEGIN;

CREATE TABLE file_uploads (
    file_name     varchar(255) NOT NULL,
    started_at    timestamptz  NOT NULL DEFAULT now(),
    failed_at     timestamptz,
    next_sweep_at timestamptz  NOT NULL DEFAULT now(),
    sweeps        integer      NOT NULL DEFAULT 0,
    CONSTRAINT file_uploads_pkey PRIMARY KEY (file_name)
);

CREATE INDEX idx_file_uploads_next_sweep_at ON file_uploads (next_sweep_at);

COMMIT;
