-- Verify pos:file-uploads on pg

BEGIN;

SELECT file_name, started_at, failed_at, next_sweep_at, sweeps FROM file_uploads WHERE false;
SELECT 1 / (to_regclass('idx_file_uploads_next_sweep_at') IS NOT NULL)::int;

ROLLBACK;
