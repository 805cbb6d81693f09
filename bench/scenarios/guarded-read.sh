# GET /api/v1/users/:id with a valid token at 64 connections, as shipped (pool and log level of
# infra/local.yaml), against pgbench running the statements that request issues (the guard's
# user load and the handler's user load) over 64 connections, and against the Go peer.
# shellcheck source=bench/seed_user.sh
source "$REPO_ROOT/bench/seed_user.sh"

conns=64
export BENCH_TOKEN="$SEED_TOKEN"
bench_log "wrk -c$conns GET /api/v1/users/$SEED_USER"
bench_wrk "$BENCH_URL/api/v1/users/$SEED_USER" -c "$conns" -s "$REPO_ROOT/bench/lua/bearer_get.lua"
pos_rps="$BENCH_RPS"
pos_p99="$BENCH_P99_MS"
pos_cpu="$(bench_cpu_line pos-server)"

cols="users.id, users.organization_id, users.outlet_id, users.name, users.email, users.password_hash, users.role, users.permissions, users.is_active, users.created_at, users.updated_at"
script="$BENCH_DIR/guarded-read.sql"
cat >"$script" <<SQL
SELECT $cols FROM users WHERE id = '$SEED_USER' ORDER BY users.id LIMIT 1;
SELECT $cols FROM users WHERE id = '$SEED_USER' ORDER BY users.id LIMIT 1;
SQL
bench_log "pgbench -c$conns with the same two statements per transaction"
bench_pgbench "$script" "$conns" "$BENCH_DURATION"
pg_tps="$BENCH_TPS"
pg_p99="$BENCH_P99_MS"

echo "pos-server: $pos_rps requests/s (p99 $pos_p99 ms)"
echo "$pos_cpu"
echo "pgbench:    $pg_tps transactions/s of the same two statements (p99 $pg_p99 ms)"
bench_vs_peer guarded-read "/api/v1/users/$SEED_USER" "$pos_rps" 1.5 -H "Authorization: Bearer $SEED_TOKEN" -- -c "$conns"
bench_ratio_line "$(bench_ratio "$pos_rps" "$pg_tps")" 0.75
