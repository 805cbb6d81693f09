# Reports over a long history: 1,000,000 orders of four organizations over two years up to today
# (two lines and, unless voided, one payment each), seeded with SQL. Then each report, over the
# last 1 % of the history and over all of it, against pgbench running the very statements the
# server sent (read back from PostgreSQL's statement log, with the guard's user read) at the same
# concurrency, each planned for its own values (plan_cache_mode=force_custom_plan); and the
# dashboard over the last 1 % against the whole history one request at a time, whose times
# should differ about as the rows do. Prints which index each report's statements use.

reports_connections="${BENCH_REPORTS_CONNECTIONS:-8}"
reports_dir="$BENCH_DIR/reports"
mkdir -p "$reports_dir"

# shellcheck source=bench/seed_user.sh
source "$REPO_ROOT/bench/seed_user.sh"

reports_orders=1000000
reports_days=730
reports_end="$(date -u +%Y-%m-%d)"  # today's midnight: the dashboard's recent sales end there

# ---- organizations, outlets, users, catalog, payment methods and customers: organization 0 is
# the one we log in to, 1 to 3 are others sharing the tables
bench_log "seeding $reports_orders orders over $reports_days days"
reports_seed_start="$(date +%s.%N)"
bench_psql <<SQL
CREATE TABLE bench_orgs (k int PRIMARY KEY, org uuid, outlet1 uuid, outlet2 uuid, usr uuid);
INSERT INTO bench_orgs VALUES (0, '$SEED_ORG', '$SEED_OUTLET', md5('rep-outlet-0')::uuid, '$SEED_USER');
INSERT INTO bench_orgs SELECT k, md5('rep-org-' || k)::uuid, md5('rep-outlet1-' || k)::uuid,
    md5('rep-outlet-' || k)::uuid, md5('rep-user-' || k)::uuid FROM generate_series(1, 3) k;
INSERT INTO organizations (id, name, email, plan_type)
    SELECT org, 'Reports ' || k, 'reports' || k || '@example.com', 'basic' FROM bench_orgs WHERE k > 0;
INSERT INTO outlets (id, organization_id, name) SELECT outlet1, org, 'Main' FROM bench_orgs WHERE k > 0;
INSERT INTO outlets (id, organization_id, name) SELECT outlet2, org, 'Second' FROM bench_orgs;
INSERT INTO users (id, organization_id, name, email, password_hash, role)
    SELECT usr, org, 'Reports', 'reports-user' || k || '@example.com', 'x', 'admin' FROM bench_orgs WHERE k > 0;
INSERT INTO categories (id, organization_id, name)
    SELECT md5('rep-cat-' || k || '-' || c)::uuid, org, 'Category ' || c FROM bench_orgs, generate_series(0, 1) c;
INSERT INTO products (id, organization_id, category_id, name, price, cost)
    SELECT md5('rep-p-' || k || '-' || p)::uuid, org, md5('rep-cat-' || k || '-' || p % 2)::uuid, 'Product ' || p,
        2 + p, 1 + p * 0.5 FROM bench_orgs, generate_series(0, 9) p;
INSERT INTO payment_methods (id, organization_id, name, type)
    SELECT md5('rep-pm-' || k || '-' || m)::uuid, org, (ARRAY['Cash', 'Card'])[m + 1], (ARRAY['cash', 'card'])[m + 1]
    FROM bench_orgs, generate_series(0, 1) m;
INSERT INTO customers (id, organization_id, name)
    SELECT md5('rep-c-' || k || '-' || c)::uuid, org, 'Customer ' || c FROM bench_orgs, generate_series(0, 499) c;
-- Order n: organization n % 4, outlet by (n / 4) % 2, created 63 s after order n - 1 so the last
-- is at today's midnight; lines of products n % 10 (1 to 3 units) and (n + 3) % 10; every 37th
-- voided, every 53rd refunded, every 5th without a customer.
CREATE FUNCTION bench_at(n bigint) RETURNS timestamptz LANGUAGE sql IMMUTABLE
    AS \$\$ SELECT '$reports_end 00:00:00+00'::timestamptz - ($reports_orders - n) * interval '63 seconds' \$\$;
-- Order ids look random, as the service's are (the reports join on them); the ids of lines and
-- payments, which no report reads, come in creation order, which loads faster.
CREATE FUNCTION bench_id(kind text, n bigint) RETURNS uuid LANGUAGE sql IMMUTABLE
    AS \$\$ SELECT CASE kind WHEN 'order' THEN md5('rep-o-' || n)::uuid
        ELSE (kind || lpad(to_hex(n), 30, '0'))::uuid END \$\$;
CREATE FUNCTION bench_sub(n bigint) RETURNS numeric LANGUAGE sql IMMUTABLE
    AS \$\$ SELECT (1 + n % 3) * (2 + n % 10) + (2 + (n + 3) % 10)::numeric \$\$;
CREATE FUNCTION bench_cost(n bigint) RETURNS numeric LANGUAGE sql IMMUTABLE
    AS \$\$ SELECT (1 + n % 3) * (1 + n % 10 * 0.5) + (1 + (n + 3) % 10 * 0.5) \$\$;
CREATE FUNCTION bench_total(n bigint) RETURNS numeric LANGUAGE sql IMMUTABLE
    AS \$\$ SELECT round(bench_sub(n) * 1.1, 2) \$\$;
SQL

# Secondary indexes are built once after the load, from their definitions in the schema: far
# quicker than keeping them up to date row by row.
reports_indexes="$reports_dir/indexes.sql"
bench_psql -At -c "SELECT indexdef || ';' FROM pg_indexes WHERE tablename IN ('orders', 'order_items', 'payments')
    AND indexname NOT LIKE '%_pkey'" >"$reports_indexes"
bench_psql -At -c "SELECT 'DROP INDEX ' || indexname || ';' FROM pg_indexes
    WHERE tablename IN ('orders', 'order_items', 'payments') AND indexname NOT LIKE '%_pkey'" | bench_psql -q

# Twelve sessions at once. The rows are consistent by construction, so the foreign-key triggers
# (which would check each of 4 million rows one by one) are skipped for the load.
reports_load() {  # SQL
    bench_psql -c "SET session_replication_role = replica" -c "SET synchronous_commit = off" -c "$1"
}
reports_order_rows() {  # FIRST LAST
    echo "INSERT INTO orders (id, organization_id, outlet_id, user_id, customer_id, order_number, order_type, status,
        payment_status, subtotal, tax_amount, discount_amount, total_amount, total_cost, is_void, is_refund,
        created_at, updated_at)
    SELECT bench_id('order', n), r.org, CASE WHEN (n / 4) % 2 = 0 THEN r.outlet1 ELSE r.outlet2 END, r.usr,
        CASE WHEN n % 5 = 0 THEN NULL ELSE md5('rep-c-' || r.k || '-' || n % 500)::uuid END, 'R' || n, 'dine_in',
        CASE WHEN n % 37 = 0 THEN 'cancelled' ELSE 'completed' END,
        CASE WHEN n % 37 = 0 THEN 'pending' ELSE 'completed' END,
        bench_sub(n), bench_total(n) - bench_sub(n), 0, bench_total(n), bench_cost(n), n % 37 = 0, n % 53 = 0,
        bench_at(n), bench_at(n)
    FROM generate_series($1, $2) n JOIN bench_orgs r ON r.k = n % 4"
}
reports_item_rows() {  # FIRST LAST
    echo "INSERT INTO order_items (id, order_id, product_id, quantity, unit_price, total_price, unit_cost,
        total_cost, created_at, updated_at)
    SELECT bench_id('0b', 2 * n + l.i), bench_id('order', n), md5('rep-p-' || n % 4 || '-' || p)::uuid, q, 2 + p,
        q * (2 + p), 1 + p * 0.5, q * (1 + p * 0.5), bench_at(n), bench_at(n)
    FROM generate_series($1, $2) n,
        LATERAL (VALUES (0, n % 10, 1 + n % 3), (1, (n + 3) % 10, 1)) l(i, p, q)"
}
reports_payment_rows() {  # FIRST LAST
    echo "INSERT INTO payments (id, order_id, payment_method_id, amount, status, created_at, updated_at)
    SELECT bench_id('0c', n), bench_id('order', n), md5('rep-pm-' || n % 4 || '-' || n % 2)::uuid, bench_total(n),
        'completed', bench_at(n) + interval '1 minute', bench_at(n) + interval '1 minute'
    FROM generate_series($1, $2) n WHERE n % 37 <> 0"
}
reports_pids=()
reports_parts=4
for ((part = 0; part < reports_parts; part++)); do
    first=$((part * reports_orders / reports_parts + 1))
    last=$(((part + 1) * reports_orders / reports_parts))
    for rows in reports_order_rows reports_item_rows reports_payment_rows; do
        reports_load "$($rows "$first" "$last")" &
        reports_pids+=($!)
    done
done
bench_on_exit "kill ${reports_pids[*]} 2>/dev/null"
for pid in "${reports_pids[@]}"; do wait "$pid"; done
reports_loaded="$(date +%s.%N)"
reports_builds=()
while IFS= read -r reports_def; do
    bench_psql -c "SET maintenance_work_mem = '128MB'" -c "$reports_def" &
    reports_builds+=($!)
done <"$reports_indexes"
for pid in "${reports_builds[@]}"; do wait "$pid"; done
reports_indexed="$(date +%s.%N)"
bench_psql -c "VACUUM ANALYZE orders" -c "VACUUM ANALYZE order_items" -c "VACUUM ANALYZE payments" -c "ANALYZE"
reports_seed_end="$(date +%s.%N)"
reports_seed_secs="$(python3 -c 'import sys; a, b, c, d = map(float, sys.argv[1:]); print(f"{d - a:.1f} s ({b - a:.1f} s rows, {c - b:.1f} s indexes, {d - c:.1f} s vacuum and analyze)")' \
    "$reports_seed_start" "$reports_loaded" "$reports_indexed" "$reports_seed_end")"
bench_log "seeded: $reports_seed_secs; $(bench_psql -At -c "SELECT (SELECT count(*) FROM orders) || ' orders, ' ||
    (SELECT count(*) FROM order_items) || ' lines, ' || (SELECT count(*) FROM payments) || ' payments'")"

# ---- ranges, DD-MM-YYYY: the last 1 % of the history, and all of it
reports_dmy() { date -u -d "$reports_end $1 days" +%d-%m-%Y; }
reports_recent="date_from=$(reports_dmy -7)&date_to=$(reports_dmy 0)"
reports_full="date_from=$(reports_dmy -$reports_days)&date_to=$(reports_dmy 0)"

# ---- the server's statements, as PostgreSQL logged them for one request of each report
reports_pg_log="$(readlink -f "$BENCH_DIR/pg")/postgresql.log"
reports_capture() {  # NAME PATH -> $reports_dir/NAME.sql and NAME.vars (pgbench -D arguments)
    local before
    bench_psql -c "ALTER SYSTEM SET log_min_duration_statement = 0" -c "SELECT pg_reload_conf()" >/dev/null
    sleep 0.5
    before="$(stat -c %s "$reports_pg_log")"
    curl -fsS -o "$reports_dir/$1.json" "$BENCH_URL$2" -H "Authorization: Bearer $SEED_TOKEN" ||
        { bench_log "$2 failed"; return 1; }
    sleep 0.5
    bench_psql -c "ALTER SYSTEM RESET log_min_duration_statement" -c "SELECT pg_reload_conf()" >/dev/null
    tail -c +"$((before + 1))" "$reports_pg_log" | python3 -c '
import re, sys
name = sys.argv[1]
lines = sys.stdin.read().splitlines()
statements = []
for i, line in enumerate(lines):
    m = re.search(r"duration: [0-9.]+ ms  execute [^:]*: (.*)$", line)
    if not m or "log_min_duration_statement" in line or "pg_reload_conf" in line:
        continue
    params = {}
    if i + 1 < len(lines):
        d = re.search(r"DETAIL:  [Pp]arameters: (.*)$", lines[i + 1])
        if d:
            for k, v in re.findall(r"\$(\d+) = (?:\x27([^\x27]*)\x27|NULL)", d.group(1)):
                params[k] = v
    statements.append((m.group(1), params))
if len(statements) < 2:
    sys.exit(f"{name}: statements not found in the log")
out, defs = [], []
pipelined = len(statements) > 2  # the guard read, then the report: several statements go together
for n, (sql, params) in enumerate(statements):
    if n == 1 and pipelined:
        out.append("\\startpipeline")
    def var(m):
        return f":s{n}p{m.group(1)}"
    out.append(re.sub(r"\$(\d+)", var, sql) + ";")
    defs += [f"-Ds{n}p{k}={v}" for k, v in params.items()]
if pipelined:
    out.append("\\endpipeline")
open(f"{sys.argv[2]}/{name}.sql", "w").write("\n".join(out) + "\n")
open(f"{sys.argv[2]}/{name}.vars", "w").write("\n".join(defs) + "\n")
' "$1" "$reports_dir"
}

reports_explain() {  # NAME -> one line: the indexes its statements use
    python3 - "$reports_dir/$1.sql" "$reports_dir/$1.vars" <<'PY' | bench_psql -At 2>/dev/null |
import re, sys
sql = [l for l in open(sys.argv[1]).read().splitlines() if not l.startswith("\\")][1:]  # not the guard read
defs = dict(l[2:].split("=", 1) for l in open(sys.argv[2]).read().splitlines() if l)
for s in sql:
    print("EXPLAIN " + re.sub(r":(s\d+p\d+)", lambda m: "'" + defs[m.group(1)] + "'", s))
PY
        grep -oE '(Index Scan|Index Only Scan|Bitmap Index Scan)( Backward)? (using|on) [a-z_]+' | awk '{ print $NF }' |
        sort | uniq -c | awk '{ printf "%s%s x%d", (NR > 1 ? ", " : ""), $2, $1 } END { print "" }'
}

# ---- each report against its own statements, at the same concurrency
export BENCH_TOKEN="$SEED_TOKEN"
BENCH_WRK_CONNECTIONS="$reports_connections"
reports_worst=""
reports_run() {  # NAME PATH
    local name="$1" path="$2" vars=()
    reports_capture "$name" "$path"
    mapfile -t vars <"$reports_dir/$name.vars"
    bench_log "$name: wrk -c$reports_connections $path"
    # A whole-history dashboard takes seconds: wrk would count it as timed out after its default 2 s.
    BENCH_LABEL="$name" bench_wrk "$BENCH_URL$path" -s "$REPO_ROOT/bench/lua/bearer_get.lua" --timeout 30s
    local rps="$BENCH_RPS" p99="$BENCH_P99_MS"
    bench_log "$name: pgbench -c$reports_connections with the same statements"
    BENCH_LABEL="$name-pgbench" BENCH_PGOPTIONS="-c plan_cache_mode=force_custom_plan" \
        bench_pgbench "$reports_dir/$name.sql" "$reports_connections" "$BENCH_DURATION" "${vars[@]}"
    local ratio
    ratio="$(bench_ratio "$rps" "$BENCH_TPS")"
    printf '%-22s pos-server %8.1f req/s (p99 %8.1f ms)  pgbench %8.1f tx/s (p99 %8.1f ms)  ratio %s\n' \
        "$name" "$rps" "$p99" "$BENCH_TPS" "$BENCH_P99_MS" "$ratio"
    echo "  indexes: $(reports_explain "$name")"
    if [[ -z "$reports_worst" ]] || python3 -c 'import sys; sys.exit(0 if float(sys.argv[1]) < float(sys.argv[2]) else 1)' \
        "$ratio" "$reports_worst"; then
        reports_worst="$ratio"
    fi
    eval "reports_rps_${name//-/_}=$rps"
    bench_figure "$name.ratio" "$ratio"
}

echo "history: $reports_orders orders of 4 organizations over $reports_days days (1/4 ours); seeded in $reports_seed_secs"
echo "last 1 % ($reports_recent), $reports_connections connections, ${BENCH_DURATION}s each, $(nproc) cores:"
reports_run sales "/api/v1/analytics/sales?$reports_recent"
reports_run products "/api/v1/analytics/products?$reports_recent&limit=10"
reports_run payment-methods "/api/v1/analytics/payment-methods?$reports_recent"
reports_run profit-loss "/api/v1/analytics/profit-loss?$reports_recent&group_by=day"
reports_run dashboard "/api/v1/analytics/dashboard?$reports_recent"
# Requests of seconds each: wrk drops those still running when it stops, so a short run counts
# a good part of them as never done. A longer run makes that loss small.
reports_duration="$BENCH_DURATION"
((BENCH_DURATION >= 30)) || BENCH_DURATION=30
echo "whole history ($reports_full), ${BENCH_DURATION}s:"
# A request past the server's deadline is answered 500; count those rather than stop.
for reports_name in sales products payment-methods profit-loss dashboard; do
    reports_path="/api/v1/analytics/$reports_name?$reports_full"
    [[ "$reports_name" == products ]] && reports_path+="&limit=10"
    [[ "$reports_name" == profit-loss ]] && reports_path+="&group_by=day"
    BENCH_ALLOW_NON2XX=1 reports_run "$reports_name-full" "$reports_path"
    echo "  answered other than 200: $BENCH_NON2XX"
done
BENCH_DURATION="$reports_duration"

# One request at a time, so the times compare the work and not the queueing.
reports_time() {  # PATH -> median milliseconds of 5 requests
    local i
    for ((i = 0; i < 5; i++)); do
        curl -fsS -o /dev/null -w '%{time_total}\n' "$BENCH_URL$1" -H "Authorization: Bearer $SEED_TOKEN"
    done | sort -n | sed -n 3p | awk '{ printf "%.1f\n", $1 * 1000 }'
}
reports_rows() {  # DAYS -> our orders in the last DAYS days
    bench_psql -At -c "SELECT count(*) FROM orders WHERE organization_id = '$SEED_ORG'
        AND created_at >= '$reports_end'::timestamptz - interval '$1 days' AND created_at <= '$reports_end'::timestamptz"
}
reports_t_recent="$(reports_time "/api/v1/analytics/dashboard?$reports_recent")"
reports_t_full="$(reports_time "/api/v1/analytics/dashboard?$reports_full")"
reports_n_recent="$(reports_rows 7)"
reports_n_full="$(reports_rows "$reports_days")"
echo "dashboard, one request at a time: last 1 % $reports_t_recent ms ($reports_n_recent orders), whole history $reports_t_full ms ($reports_n_full orders)"
echo "  time ratio $(bench_ratio "$reports_t_full" "$reports_t_recent"), row ratio $(bench_ratio "$reports_n_full" "$reports_n_recent")"
# The web application's dashboard over the same last 1 %: in chromium, from navigation to the figures.
if command -v chromium >/dev/null 2>&1; then
    node "$REPO_ROOT/bench/web_dashboard.mjs" "$BENCH_URL" "$SEED_TOKEN" "$(date -u -d "$reports_end -7 days" +%F)" \
        "$(date -u -d "$reports_end -1 days" +%F)" 5 | sed 's/^/web dashboard, first render: /'
fi
bench_ratio_line "$reports_worst" 0.90
