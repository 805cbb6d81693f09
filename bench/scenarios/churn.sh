# Connection churn as shipped: 64 clients on GET /api/v1/users/:id for 20 s (more clients than
# the pool's open bound, which is above its idle bound), counting the sessions PostgreSQL saw
# established meanwhile. A pool that closed every connection returned above its idle bound
# would open new ones all the time; this one may open at most its open bound, plus those its
# lifetime retires within the run.
# shellcheck source=bench/seed_user.sh
source "$REPO_ROOT/bench/seed_user.sh"

conns=64
churn_secs=20
export BENCH_TOKEN="$SEED_TOKEN"
sessions_before="$(bench_pg_sessions)"
bench_log "wrk -c$conns GET /api/v1/users/$SEED_USER for ${churn_secs}s"
BENCH_WARMUP=0 BENCH_DURATION="$churn_secs" bench_wrk "$BENCH_URL/api/v1/users/$SEED_USER" -c "$conns" \
    -s "$REPO_ROOT/bench/lua/bearer_get.lua"
sleep 1  # a backend's session is counted once its statistics are flushed
# Less the sessions this count itself needs (one per query).
opened=$(($(bench_pg_sessions) - sessions_before - 1))
# Staggered lifetimes: a connection lives between nine tenths of the lifetime and all of it.
retired="$(python3 -c 'import math, sys; o, l, s = map(int, sys.argv[1:]); print(o * math.ceil(s / (0.9 * l)) if s >= 0.9 * l else 0)' \
    "$BENCH_PG_MAX_OPEN" "$BENCH_PG_LIFETIME" "$churn_secs")"
bound=$((BENCH_PG_MAX_OPEN + retired))

echo "pos-server: $BENCH_RPS requests/s (p99 $BENCH_P99_MS ms), $conns connections, ${churn_secs}s"
bench_cpu_line pos-server
echo "PostgreSQL sessions opened during the run: $opened (bound: open $BENCH_PG_MAX_OPEN + retired by lifetime $retired = $bound)"
if ((opened <= 0)); then
    bench_ratio_line "$bound.00" 1.00
else
    bench_ratio_line "$(bench_ratio "$bound" "$opened")" 1.00
fi
