# shellcheck shell=bash disable=SC2034
# Shared helpers for bench/run and bench/scenarios/*.sh (sourced, bash only).
#
# Scenario contract
#   bench/run NAME builds the Release server, starts a fresh private stack, creates database
#   "pos" with db/schema.sql applied, starts build/pos-server (port 4000, ENV_MODE=local, cwd
#   $BENCH_WORK with a generated infra/local.yaml) and waits for /health.
#   It then sources bench/scenarios/NAME.sh in the same shell (set -euo pipefail in force).
#   A scenario:
#     - prints its figures on stdout and diagnostics on stderr (bench_log);
#     - prints as its LAST stdout line exactly:  NAME: ratio X.XX (target ≥ T)
#       (bench_ratio_line does this); nothing is printed on stdout after it;
#     - registers anything it starts with bench_on_exit, so it is stopped however the run ends;
#     - sends traffic only to 127.0.0.1.
#   The server runs as shipped: the pool settings and log level of the committed
#   infra/local.yaml. An optional bench/scenarios/NAME.env is sourced before the server starts;
#   a scenario that states otherwise may set BENCH_PG_MAX_OPEN / BENCH_PG_MAX_IDLE / BENCH_LOG_LEVEL.
#   Available to scenarios:
#     REPO_ROOT BENCH_NAME BENCH_DIR BENCH_WORK      paths (BENCH_DIR is wiped at the next run)
#     BENCH_PG_PORT BENCH_S3_PORT BENCH_DB=pos       stack: PostgreSQL user pos/pos, S3RVER/S3RVER
#     BENCH_S3_BUCKET BENCH_URL=http://127.0.0.1:4000  BENCH_SERVER_PID
#     BENCH_DURATION (10)  BENCH_WARMUP (2)  BENCH_WRK_THREADS (min(4, cores))  BENCH_WRK_CONNECTIONS (128)
#   Functions:
#     bench_wrk URL [wrk args...]       sets BENCH_RPS, BENCH_P99_MS, BENCH_NON2XX; fails on non-2xx
#                                       unless BENCH_ALLOW_NON2XX=1 (e.g. add -s script.lua for POSTs);
#                                       also the CPU figures below for BENCH_CPU_PID (default: the server)
#     bench_cpu_begin / bench_cpu_end REQUESTS   CPU time of BENCH_CPU_PID and of PostgreSQL (postmaster
#                                       and backends, exited ones included) between the two calls:
#                                       sets BENCH_CPU_SERVER_US and BENCH_CPU_PG_US per request
#     bench_shipped_config DEST         infra/local.yaml as committed, with this run's addresses
#     bench_us TICKS COUNT              CPU microseconds per item, from clock ticks (_bench_ticks PID,
#                                       _bench_pg_ticks: the server's and PostgreSQL's)
#     bench_cpu_line LABEL              prints "LABEL CPU per request: server X us, PostgreSQL Y us"
#     bench_pg_sessions                 sessions PostgreSQL has established on BENCH_DB so far
#     bench_peer_start PORT             starts the Go comparison peer (bench/peers/go-gin) on PORT with
#                                       the server's database, secret and pool size, plus BENCH_PEER_ARGS
#                                       (-handler-logs=false: the request line only); sets BENCH_PEER_PID
#     bench_same_reply PATH URL_A URL_B [curl args...]  fails unless both answer PATH with one body
#     bench_pgbench FILE CLIENTS SECS [pgbench args...]
#                                       custom script, -M prepared, against BENCH_DB (BENCH_PGOPTIONS:
#                                       the sessions' PGOPTIONS, e.g. -c plan_cache_mode=force_custom_plan);
#                                       sets BENCH_TPS, BENCH_P99_MS (from the per-transaction log)
#     bench_psql [psql args...]         psql on BENCH_DB, ON_ERROR_STOP
#     bench_statements LABEL COUNT      with BENCH_PG_STATEMENTS=1: PostgreSQL's statements since the
#                                       last call, per item, to stderr and .local/bench-statements-*
#     bench_rss_mib PID                 resident memory in MiB (integer)
#     bench_idle_connections PORT COUNT PID   opens COUNT idle keep-alive connections; sets BENCH_IDLE_RSS_MIB
#     bench_nginx_start PORT SERVER_BLOCK_BODY  starts nginx on 127.0.0.1:PORT (stopped on exit)
#     bench_start_server / bench_stop_server   (re)start or stop pos-server
#     bench_free_ports N  bench_port_free PORT  bench_wait_http URL [SECS]
#     bench_ratio A B                   A/B with 2 decimals
#     bench_ratio_line VALUE TARGET     prints "$BENCH_NAME: ratio VALUE (target ≥ TARGET)" and appends
#                                       the run's figures as one JSON line to BENCH_RESULTS
#                                       (default .local/bench-results.jsonl); bench/compare A B
#     bench_figure NAME VALUE           one more figure for that line; bench_wrk and bench_pgbench
#                                       record theirs as LABEL.rps, LABEL.p99_ms, LABEL.server_cpu_us,
#                                       LABEL.pg_cpu_us / LABEL.tps (LABEL: BENCH_LABEL, else wrkN, pgbenchN)
#     bench_on_exit 'command'           run at exit, last registered first
#     bench_log MESSAGE                 to stderr

BENCH_PG_BIN=/usr/lib/postgresql/15/bin
BENCH_URL="${BENCH_URL:-http://127.0.0.1:4000}"
BENCH_DB="${BENCH_DB:-pos}"
BENCH_DURATION="${BENCH_DURATION:-10}"
BENCH_WARMUP="${BENCH_WARMUP:-2}"
BENCH_WRK_CONNECTIONS="${BENCH_WRK_CONNECTIONS:-128}"
if [[ -z "${BENCH_WRK_THREADS:-}" ]]; then
    BENCH_WRK_THREADS="$(nproc)"
    if ((BENCH_WRK_THREADS > 4)); then BENCH_WRK_THREADS=4; fi
fi
BENCH_SERVER_PID=""
_bench_exit_hooks=()

bench_log() { echo "bench: $*" >&2; }

bench_on_exit() { _bench_exit_hooks+=("$1"); }

_bench_run_exit_hooks() {
    local i
    for ((i = ${#_bench_exit_hooks[@]} - 1; i >= 0; i--)); do
        eval "${_bench_exit_hooks[i]}" || true
    done
    _bench_exit_hooks=()
}

bench_port_free() {
    python3 -c '
import socket, sys
s = socket.socket()
# As the server binds: connections of the previous run still in TIME_WAIT do not count.
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
try:
    s.bind(("127.0.0.1", int(sys.argv[1])))
except OSError:
    sys.exit(1)
' "$1"
}

# Ports below the ephemeral range, so outgoing connections cannot take them meanwhile.
bench_free_ports() {
    python3 - "$1" <<'PY'
import random, socket, sys
ports = []
while len(ports) < int(sys.argv[1]):
    p = random.randint(20000, 32000)
    if p in ports:
        continue
    s = socket.socket()
    try:
        s.bind(("127.0.0.1", p))
        ports.append(p)
    except OSError:
        pass
    finally:
        s.close()
print(*ports)
PY
}

bench_wait_http() {
    local url="$1" secs="${2:-60}" i
    for ((i = 0; i < secs * 4; i++)); do
        curl -fsS -o /dev/null --max-time 2 "$url" 2>/dev/null && return 0
        sleep 0.25
    done
    return 1
}

bench_start_server() {
    bench_stop_server
    local i
    # A run of another checkout that does not take the lock may hold the port for a while.
    for ((i = 0; i < 120; i++)); do
        bench_port_free 4000 && break
        sleep 1
    done
    bench_port_free 4000 || { bench_log "port 4000 is busy (scripts/run running?)"; return 1; }
    # Own session: stray terminal signals must not reach it; env undoes bash's SIGINT ignore.
    (cd "$BENCH_WORK" && ENV_MODE=local exec setsid env --default-signal=INT,TERM \
        "${BENCH_SERVER_BIN:-$REPO_ROOT/build/pos-server}" </dev/null >>"$BENCH_DIR/server.log" 2>&1) &
    BENCH_SERVER_PID=$!
    if ! bench_wait_http "$BENCH_URL/health" 60; then
        bench_log "server did not answer $BENCH_URL/health; last log lines:"
        tail -n 30 "$BENCH_DIR/server.log" >&2 || true
        return 1
    fi
}

bench_stop_server() {
    [[ -n "$BENCH_SERVER_PID" ]] || return 0
    local i
    if kill -0 "$BENCH_SERVER_PID" 2>/dev/null; then
        kill -TERM "$BENCH_SERVER_PID" 2>/dev/null || true
        for ((i = 0; i < 60; i++)); do
            kill -0 "$BENCH_SERVER_PID" 2>/dev/null || break
            sleep 0.25
        done
        kill -KILL "$BENCH_SERVER_PID" 2>/dev/null || true
    fi
    wait "$BENCH_SERVER_PID" 2>/dev/null || true
    BENCH_SERVER_PID=""
}

bench_psql() {
    PGPASSWORD=pos psql -X -q -v ON_ERROR_STOP=1 -h 127.0.0.1 -p "$BENCH_PG_PORT" -U pos -d "$BENCH_DB" "$@"
}

# With BENCH_PG_STATEMENTS=1: what PostgreSQL ran since the last call, per COUNT items (a sale, a
# request), most time first, written to .local/bench-statements-NAME-LABEL.txt and to stderr;
# then the counts start again. Without it: nothing.
bench_statements() {  # LABEL COUNT
    [[ "${BENCH_PG_STATEMENTS:-0}" == 1 ]] || return 0
    local out="$REPO_ROOT/.local/bench-statements-$BENCH_NAME-$1.txt"
    bench_psql -P pager=off -c "
SELECT round(calls::numeric / greatest($2, 1), 2) AS per_item,
    round(((total_exec_time + total_plan_time) * 1000 / greatest($2, 1))::numeric, 1) AS us_per_item,
    round(((total_exec_time + total_plan_time) * 1000 / greatest(calls, 1))::numeric, 1) AS us_per_call,
    round((total_plan_time * 1000 / greatest(calls, 1))::numeric, 1) AS plan_us, toplevel AS top,
    left(regexp_replace(query, '\s+', ' ', 'g'), 160) AS statement
FROM pg_stat_statements WHERE calls >= $2 / 20 ORDER BY total_exec_time + total_plan_time DESC LIMIT 40" >"$out"
    bench_psql -At -c "SELECT pg_stat_statements_reset()" >/dev/null
    bench_log "statements ($1, per item of $2):"
    cat "$out" >&2
}

bench_rss_mib() {
    awk '/^VmRSS:/ { printf "%d\n", ($2 + 1023) / 1024 }' "/proc/$1/status"
}

bench_ratio() {
    python3 -c 'import sys; a, b = float(sys.argv[1]), float(sys.argv[2]); print(f"{a / b:.2f}" if b else "0.00")' "$1" "$2"
}

# Figures of this run, in the order first recorded, for the results line.
_bench_fig_keys=()
declare -A _bench_fig=()
_bench_wrk_n=0
_bench_pgbench_n=0
bench_figure() {
    [[ -v "_bench_fig[$1]" ]] || _bench_fig_keys+=("$1")
    _bench_fig[$1]="$2"
}

bench_ratio_line() {
    bench_figure ratio "$1"
    bench_figure target "$2"
    local results="${BENCH_RESULTS:-$REPO_ROOT/.local/bench-results.jsonl}" k args=()
    mkdir -p "$(dirname "$results")"
    for k in "${_bench_fig_keys[@]}"; do args+=("$k" "${_bench_fig[$k]}"); done
    python3 - "$BENCH_NAME" "$(git -C "$REPO_ROOT" rev-parse --short HEAD 2>/dev/null || echo unknown)" \
        "$(nproc)" "$BENCH_DURATION" "${args[@]}" >>"$results" <<'PY'
import datetime, json, sys
name, commit, cores, duration, *kv = sys.argv[1:]
def value(v):
    try:
        return float(v) if any(c in v for c in ".eE") else int(v)
    except ValueError:
        return v
figures = {kv[i]: value(kv[i + 1]) for i in range(0, len(kv) - 1, 2)}
print(json.dumps({"scenario": name, "at": datetime.datetime.now(datetime.timezone.utc).isoformat(timespec="seconds"),
                  "commit": commit, "cores": int(cores), "duration_s": int(duration), "figures": figures}))
PY
    bench_log "figures appended to $results"
    echo "$BENCH_NAME: ratio $1 (target ≥ $2)"
}

# wrk with the shared settings; a short warm-up run first.
bench_wrk() {
    local url="$1" out
    shift
    out="$(mktemp "$BENCH_DIR/wrk.XXXXXX")"
    if ((BENCH_WARMUP > 0)); then
        wrk -t"$BENCH_WRK_THREADS" -c"$BENCH_WRK_CONNECTIONS" -d"${BENCH_WARMUP}s" "$@" "$url" >/dev/null
    fi
    bench_cpu_begin
    # bench/profile: the server sampled by perf during the first measured load of the run.
    local perf_pid=""
    if [[ -n "${BENCH_PROFILE_OUT:-}" && ! -e "$BENCH_PROFILE_OUT" ]]; then
        perf record -e cpu-clock -F 1999 -p "${BENCH_CPU_PID:-$BENCH_SERVER_PID}" -o "$BENCH_PROFILE_OUT" \
            -- sleep "$BENCH_DURATION" 2>"$BENCH_PROFILE_OUT.log" &
        perf_pid=$!
    fi
    wrk -t"$BENCH_WRK_THREADS" -c"$BENCH_WRK_CONNECTIONS" -d"${BENCH_DURATION}s" --latency "$@" "$url" >"$out"
    [[ -z "$perf_pid" ]] || wait "$perf_pid" || bench_log "perf record failed: $(tail -n 3 "$BENCH_PROFILE_OUT.log")"
    cat "$out" >&2
    BENCH_RPS="$(awk '/^Requests\/sec:/ { print $2 }' "$out")"
    BENCH_NON2XX="$(awk '/Non-2xx or 3xx responses:/ { print $NF }' "$out")"
    BENCH_NON2XX="${BENCH_NON2XX:-0}"
    # wrk prints e.g. "99%    1.23ms"; normalise to milliseconds.
    BENCH_P99_MS="$(awk '$1 == "99%" {
        v = $2; unit = v; sub(/[0-9.]+/, "", unit); sub(/[a-z]+$/, "", v)
        f = (unit == "us") ? 0.001 : (unit == "s") ? 1000 : (unit == "m") ? 60000 : 1
        printf "%.3f\n", v * f }' "$out")"
    bench_cpu_end "$(awk '/requests in/ { print $1; exit }' "$out")"
    rm -f "$out"
    [[ -n "$BENCH_RPS" ]] || { bench_log "could not parse wrk output"; return 1; }
    local label="${BENCH_LABEL:-wrk$((++_bench_wrk_n))}"
    bench_figure "$label.rps" "$BENCH_RPS"
    bench_figure "$label.p99_ms" "$BENCH_P99_MS"
    bench_figure "$label.server_cpu_us" "$BENCH_CPU_SERVER_US"
    bench_figure "$label.pg_cpu_us" "$BENCH_CPU_PG_US"
    if ((BENCH_NON2XX > 0)) && [[ -z "${BENCH_ALLOW_NON2XX:-}" ]]; then
        bench_log "$url answered $BENCH_NON2XX non-2xx responses"
        return 1
    fi
}

bench_pgbench() {
    local file="$1" clients="$2" secs="$3" logdir out
    shift 3
    logdir="$(mktemp -d "$BENCH_DIR/pgbench.XXXXXX")"
    out="$logdir/stdout"
    PGPASSWORD=pos PGOPTIONS="${BENCH_PGOPTIONS:-}" "$BENCH_PG_BIN/pgbench" -n -h 127.0.0.1 -p "$BENCH_PG_PORT" -U pos \
        -f "$file" -c "$clients" -j "$clients" -T "$secs" -M prepared \
        --log --log-prefix="$logdir/tx" "$@" "$BENCH_DB" >"$out"
    cat "$out" >&2
    BENCH_TPS="$(awk '/^tps = / { print $3; exit }' "$out")"
    # Per-transaction log: column 3 is the latency in microseconds.
    BENCH_P99_MS="$(cat "$logdir"/tx.* | awk '{ print $3 }' | sort -n | awk '
        { v[NR] = $1 } END { if (NR == 0) { print "0"; exit } i = int(NR * 0.99); if (i < 1) i = 1; printf "%.3f\n", v[i] / 1000 }')"
    rm -rf "$logdir"
    [[ -n "$BENCH_TPS" ]] || { bench_log "could not parse pgbench output"; return 1; }
    local label="${BENCH_LABEL:-pgbench$((++_bench_pgbench_n))}"
    bench_figure "$label.tps" "$BENCH_TPS"
    bench_figure "$label.p99_ms" "$BENCH_P99_MS"
}

bench_idle_connections() {
    local port="$1" count="$2" pid="$3" out
    out="$(python3 "$REPO_ROOT/bench/idle_connections.py" --port "$port" --count "$count" --pid "$pid" --hold 3)"
    echo "$out" >&2
    BENCH_IDLE_RSS_MIB="$(awk -F= '$1 == "rss_mib" { print $2 }' <<<"$out")"
    [[ -n "$BENCH_IDLE_RSS_MIB" ]]
}

bench_nginx_start() {
    local port="$1" body="$2" dir="$BENCH_DIR/nginx-$1" pid user_line=""
    mkdir -p "$dir/tmp"
    [[ $(id -u) -eq 0 ]] && user_line="user root;"
    cat >"$dir/nginx.conf" <<CONF
$user_line
worker_processes auto;
daemon off;
pid $dir/nginx.pid;
error_log $dir/error.log warn;
events { worker_connections 4096; }
http {
    access_log off;
    keepalive_requests 1000000;
    client_body_temp_path $dir/tmp/body;
    proxy_temp_path $dir/tmp/proxy;
    fastcgi_temp_path $dir/tmp/fastcgi;
    uwsgi_temp_path $dir/tmp/uwsgi;
    scgi_temp_path $dir/tmp/scgi;
    server {
        listen 127.0.0.1:$port;
$body
    }
}
CONF
    nginx -e "$dir/error.log" -p "$dir" -c "$dir/nginx.conf" </dev/null >>"$dir/stdout.log" 2>&1 &
    pid=$!
    bench_on_exit "kill $pid 2>/dev/null; wait $pid 2>/dev/null"
    local i
    for ((i = 0; i < 40; i++)); do
        (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && return 0
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.25
    done
    bench_log "nginx did not start:"
    cat "$dir/error.log" "$dir/stdout.log" >&2 || true
    return 1
}

# ---- CPU time in clock ticks: a process's own, and PostgreSQL's (the postmaster and every
# backend, those that have exited included through the postmaster's reaped-children times)
_bench_ticks() {  # PID [with-children]
    awk -v kids="${2:-}" '{ sub(/^.*\) /, ""); t = $12 + $13; if (kids) t += $14 + $15; print t }' \
        "/proc/$1/stat" 2>/dev/null || echo 0
}

_bench_pg_ticks() {
    local postmaster total pid
    postmaster="$(head -n 1 "$BENCH_DIR/pg/data/postmaster.pid" 2>/dev/null || true)"
    [[ -n "$postmaster" ]] || { echo 0; return; }
    total="$(_bench_ticks "$postmaster" kids)"
    for pid in $(pgrep -P "$postmaster"); do
        total=$((total + $(_bench_ticks "$pid")))
    done
    echo "$total"
}

bench_cpu_begin() {
    _bench_cpu_pid="${BENCH_CPU_PID:-$BENCH_SERVER_PID}"
    _bench_cpu_server="$(_bench_ticks "$_bench_cpu_pid")"
    _bench_cpu_pg="$(_bench_pg_ticks)"
}

bench_cpu_end() {
    local requests="${1:-0}" server pg
    server=$(($(_bench_ticks "$_bench_cpu_pid") - _bench_cpu_server))
    pg=$(($(_bench_pg_ticks) - _bench_cpu_pg))
    read -r BENCH_CPU_SERVER_US BENCH_CPU_PG_US < <(python3 -c '
import sys
s, p, n, hz = map(float, sys.argv[1:])
print(*(f"{t / hz * 1e6 / n:.0f}" if n else "0" for t in (s, p)))' "$server" "$pg" "$requests" "$(getconf CLK_TCK)")
}

# The committed infra/local.yaml with only this run's addresses (BENCH_PG_PORT, BENCH_DB,
# BENCH_S3_PORT, BENCH_S3_BUCKET) and a scenario's stated overrides (BENCH_PG_MAX_OPEN,
# BENCH_PG_MAX_IDLE, BENCH_LOG_LEVEL), written to DEST: benchmarks run as shipped.
bench_shipped_config() {  # DEST
    python3 - "$REPO_ROOT/infra/local.yaml" "$1" <<PY
import re, sys
text = open(sys.argv[1]).read()
def put(key, value):
    global text
    text, n = re.subn(r"(?m)^(\s+" + re.escape(key) + r":).*$", lambda m: m.group(1) + " " + value, text, count=1)
    assert n == 1, key
put("port", '"4000"')
text = re.sub(r'(?m)^(postgresql:(?:\n  .*)*?\n  port:).*$', r'\1 "$BENCH_PG_PORT"', text)
put("db", "$BENCH_DB")
put("endpoint", "http://127.0.0.1:$BENCH_S3_PORT")
put("bucket_name", "$BENCH_S3_BUCKET")
put("host_url", "http://127.0.0.1:$BENCH_S3_PORT/$BENCH_S3_BUCKET")
for key, value in (("max-open-connections-in-second", "${BENCH_PG_MAX_OPEN:-}"),
                   ("max-idle-connections-in-second", "${BENCH_PG_MAX_IDLE:-}"), ("log_level", "${BENCH_LOG_LEVEL:-}")):
    if value:
        put(key, value)
# Metrics start off (as in production); BENCH_METRICS=1 or a scenario adds its own section.
text = re.sub(r"(?m)^metrics:\n(?:[ \t]+.*\n|[ \t]*\n)*", "", text)
open(sys.argv[2], "w").write("# Generated from infra/local.yaml for this run's stack.\n" + text)
PY
}
bench_us() {  # TICKS COUNT: microseconds of CPU per item
    python3 -c 'import sys; t, n, hz = map(float, sys.argv[1:]); print(f"{t / hz * 1e6 / n:.0f}" if n else "0")' \
        "$1" "$2" "$(getconf CLK_TCK)"
}
bench_cpu_line() {
    echo "$1 CPU per request: server $BENCH_CPU_SERVER_US us, PostgreSQL $BENCH_CPU_PG_US us"
}

bench_pg_sessions() {
    bench_psql -At -c "SELECT pg_stat_clear_snapshot(); SELECT sessions FROM pg_stat_database WHERE datname = current_database()" |
        tail -n 1
}

# The comparison peer, built offline from Debian's Go packages (scripts/deps --bench).
bench_peer_start() {
    local port="$1" bin="$REPO_ROOT/build/peers/go-gin-peer" i
    local dsn="host=127.0.0.1 port=$BENCH_PG_PORT dbname=$BENCH_DB user=pos password=pos sslmode=disable"
    "$bin" -addr "127.0.0.1:$port" -dsn "$dsn" -secret "$BENCH_JWT_SECRET" -max-conns "$BENCH_PG_MAX_OPEN" \
        -max-conn-lifetime "${BENCH_PG_LIFETIME}s" ${BENCH_PEER_ARGS:-} </dev/null >>"$BENCH_DIR/peer.log" 2>&1 &
    BENCH_PEER_PID=$!
    bench_on_exit "kill $BENCH_PEER_PID 2>/dev/null; wait $BENCH_PEER_PID 2>/dev/null"
    for ((i = 0; i < 80; i++)); do
        curl -fsS -o /dev/null --max-time 1 "http://127.0.0.1:$port/health" 2>/dev/null && return 0
        kill -0 "$BENCH_PEER_PID" 2>/dev/null || break
        sleep 0.25
    done
    bench_log "peer did not start:"
    tail -n 20 "$BENCH_DIR/peer.log" >&2 || true
    return 1
}

bench_same_reply() {
    local path="$1" a="$2" b="$3" ra rb
    shift 3
    ra="$(curl -fsS "$@" "$a$path")"
    rb="$(curl -fsS "$@" "$b$path")"
    if [[ "$ra" != "$rb" ]]; then
        bench_log "the peer answers $path differently:"
        diff <(python3 -m json.tool <<<"$ra" 2>/dev/null || echo "$ra") \
            <(python3 -m json.tool <<<"$rb" 2>/dev/null || echo "$rb") | head -n 20 >&2 || true
        return 1
    fi
}

# Runs the same wrk against the peer as against the server (whose figures are in POS_RPS and
# the CPU line under LABEL), after checking both answer PATH alike; prints the peer's figures
# and "vs-peer: X (target ≥ T)". Arguments after the first four go to curl and wrk both.
bench_vs_peer() {  # LABEL PATH POS_RPS TARGET [-H header ...] [-- wrk-only args...]
    local label="$1" path="$2" pos_rps="$3" target="$4" port
    shift 4
    local curl_args=() wrk_args=()
    while (($#)); do
        if [[ "$1" == "--" ]]; then
            shift
            wrk_args+=("$@")
            break
        fi
        curl_args+=("$1")
        wrk_args+=("$1")
        shift
    done
    if [[ -z "${BENCH_PEER_PID:-}" ]]; then
        port="$(bench_free_ports 1)"
        bench_peer_start "$port"
        BENCH_PEER_URL="http://127.0.0.1:$port"
    fi
    bench_same_reply "$path" "$BENCH_URL" "$BENCH_PEER_URL" "${curl_args[@]}"
    bench_log "same wrk against the Go peer (gin, pgx pool of $BENCH_PG_MAX_OPEN, logrus at info)"
    BENCH_CPU_PID="$BENCH_PEER_PID" bench_wrk "$BENCH_PEER_URL$path" "${wrk_args[@]}"
    echo "go peer: $BENCH_RPS requests/s (p99 $BENCH_P99_MS ms)"
    bench_cpu_line "go peer"
    echo "vs-peer: $(bench_ratio "$pos_rps" "$BENCH_RPS") (target ≥ $target)"
}
