-- Revert pos:file-uploads from pg

BEGIN;

DROP TABLE IF EXISTS file_uploads;

COMMIT;
