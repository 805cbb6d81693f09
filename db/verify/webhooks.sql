-- Verify pos:webhooks on pg

BEGIN;

SELECT id, organization_id, url, event_types, description, is_active, secret_sealed,
       previous_secret_sealed, previous_secret_expires_at, created_at, updated_at
FROM webhook_subscriptions WHERE false;
SELECT id, txid, seq FROM webhook_cursor WHERE false;
SELECT id, organization_id, event_type, body, created_at FROM webhook_events WHERE false;
SELECT id, subscription_id, organization_id, event_id, event_type, order_id, seq, status, attempts,
       next_attempt_at, window_start, lease_token, lease_until, last_attempt_at, last_status,
       last_duration_ms, last_response, last_error, created_at, updated_at
FROM webhook_deliveries WHERE false;
SELECT txid FROM order_events WHERE false;

ROLLBACK;
