# What request logging costs: guarded-read (GET /api/v1/users/:id, 64 connections) as shipped at
# log level info, then the same server at level warn, in one run. Target: info keeps at least
# 85 % of the warn throughput.
# shellcheck source=bench/seed_user.sh
source "$REPO_ROOT/bench/seed_user.sh"

conns=64
export BENCH_TOKEN="$SEED_TOKEN"
yaml="$BENCH_WORK/infra/local.yaml"

run_at() {  # LEVEL
    # Only the key under log: (the object store has a log_level of its own).
    sed -i -E "/^log:/,/^[^ ]/ s/^(  log_level:).*/\1 $1/" "$yaml"
    bench_start_server
    bench_log "log level $1: wrk -c$conns GET /api/v1/users/$SEED_USER"
    bench_wrk "$BENCH_URL/api/v1/users/$SEED_USER" -c "$conns" -s "$REPO_ROOT/bench/lua/bearer_get.lua"
}

run_at info
info_rps="$BENCH_RPS"
info_cpu="$(bench_cpu_line "level info:")"
info_bytes="$(stat -c %s "$BENCH_DIR/server.log")"
run_at warn
warn_rps="$BENCH_RPS"
warn_cpu="$(bench_cpu_line "level warn:")"

echo "level info: $info_rps requests/s; log so far $((info_bytes / 1048576)) MiB"
echo "$info_cpu"
echo "level warn: $warn_rps requests/s"
echo "$warn_cpu"
bench_ratio_line "$(bench_ratio "$info_rps" "$warn_rps")" 0.85
