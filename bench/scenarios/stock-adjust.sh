# Stock adjustments: POST /api/v1/inventory/adjust with 32 connections on one hot (product, outlet)
# pair plus 32 connections spread over 256 other pairs, against pgbench running the same eight
# statements (caller lookup, product and outlet checks, the upsert, the reload with its product,
# category and outlet) with the same client counts. Afterwards an exact phase with known deltas
# checks that no adjustment was lost and no pair got a second row.

stock_connections=32
stock_spread_pairs=256
stock_dir="$BENCH_DIR/stock-adjust"
mkdir -p "$stock_dir"

# ---- tenant, catalog and stock rows
# shellcheck source=bench/seed_user.sh
source "$REPO_ROOT/bench/seed_user.sh"
stock_org="$SEED_ORG"
stock_outlet="$SEED_OUTLET"
stock_user="$SEED_USER"
stock_token="$SEED_TOKEN"
stock_category="$(curl -fsS -X POST "$BENCH_URL/api/v1/categories" -H "Authorization: Bearer $stock_token" \
    -H 'Content-Type: application/json' -d '{"name": "Bench stock"}' |
    python3 -c 'import json,sys; print(json.load(sys.stdin)["data"]["id"])')"

# Product n has id md5('bench-p-' || n): pgbench derives the same ids from a random number.
# Product 1 is the hot pair; 2..257 are spread. Stock starts high so no delta is ever clamped.
bench_psql -c "
INSERT INTO products (id, organization_id, category_id, name, price, cost)
SELECT md5('bench-p-' || n)::uuid, '$stock_org', '$stock_category', 'Bench product ' || n, 10, 4
FROM generate_series(1, $((stock_spread_pairs + 1))) n;
INSERT INTO inventory (id, outlet_id, product_id, quantity, reorder_level)
SELECT gen_random_uuid(), '$stock_outlet', md5('bench-p-' || n)::uuid, 1000000000, 5
FROM generate_series(1, $((stock_spread_pairs + 1))) n;
ANALYZE;"
stock_hot="$(bench_psql -At -c "SELECT md5('bench-p-1')::uuid")"
stock_spread_ids="$(bench_psql -At -c "SELECT string_agg('\"' || md5('bench-p-' || n)::uuid || '\"', ',')
    FROM generate_series(2, $((stock_spread_pairs + 1))) n")"

# ---- wrk scripts
cat >"$stock_dir/hot.lua" <<LUA
wrk.method = "POST"
wrk.headers["Content-Type"] = "application/json"
wrk.headers["Authorization"] = "Bearer $stock_token"
wrk.body = '{"product_id":"$stock_hot","outlet_id":"$stock_outlet","delta":1,"reason":"bench"}'
LUA
cat >"$stock_dir/spread.lua" <<LUA
local ids = { $stock_spread_ids }
local n = 0
function setup(thread) n = n + 1; thread:set("seed", n) end
function init(args) math.randomseed(os.time() * 100 + seed) end
wrk.method = "POST"
wrk.headers["Content-Type"] = "application/json"
wrk.headers["Authorization"] = "Bearer $stock_token"
function request()
    local p = ids[math.random(#ids)]
    return wrk.format(nil, nil, nil,
        '{"product_id":"' .. p .. '","outlet_id":"$stock_outlet","delta":1,"reason":"bench"}')
end
LUA

# ---- the same statements for pgbench (the server's SQL, parameters in the same places)
cat >"$stock_dir/adjust.sql" <<'SQL'
SELECT users.id, users.organization_id, users.outlet_id, users.name, users.email, users.password_hash, users.role, users.permissions, users.is_active, users.created_at, users.updated_at FROM users WHERE id = :uid ORDER BY users.id LIMIT 1;
SELECT products.id, products.organization_id, products.category_id, products.sku, products.name, products.description, products.price, products.cost, products.business_type, products.metadata, products.is_active, products.created_at, products.updated_at FROM products WHERE id = md5('bench-p-' || :p)::uuid ORDER BY products.id LIMIT 1;
SELECT outlets.id, outlets.organization_id, outlets.name, outlets.address, outlets.timezone, outlets.currency, outlets.tax_rate, outlets.is_active, outlets.created_at, outlets.updated_at FROM outlets WHERE id = :oid ORDER BY outlets.id LIMIT 1;
INSERT INTO inventory (id, outlet_id, product_id, quantity, reorder_level, updated_at) VALUES (gen_random_uuid(), :oid, md5('bench-p-' || :p)::uuid, GREATEST(1::bigint, 0), 0, now()) ON CONFLICT (product_id, outlet_id) DO UPDATE SET quantity = GREATEST(inventory.quantity + 1::bigint, 0), updated_at = EXCLUDED.updated_at RETURNING id AS inv_id, outlet_id, product_id, quantity, reorder_level, updated_at \gset
SELECT inventory.id, inventory.outlet_id, inventory.product_id, inventory.quantity, inventory.reorder_level, inventory.updated_at FROM inventory WHERE id = :inv_id ORDER BY inventory.id LIMIT 1;
SELECT products.id, products.organization_id, products.category_id, products.sku, products.name, products.description, products.price, products.cost, products.business_type, products.metadata, products.is_active, products.created_at, products.updated_at FROM products WHERE products.id = ANY(ARRAY[md5('bench-p-' || :p)::uuid]);
SELECT categories.id, categories.organization_id, categories.name, categories.description, categories.business_type, categories.metadata, categories.created_at, categories.updated_at FROM categories WHERE categories.id = ANY(ARRAY[:cid::uuid]);
SELECT outlets.id, outlets.organization_id, outlets.name, outlets.address, outlets.timezone, outlets.currency, outlets.tax_rate, outlets.is_active, outlets.created_at, outlets.updated_at FROM outlets WHERE outlets.id = ANY(ARRAY[:oid::uuid]);
SQL
{ echo '\set p 1'; cat "$stock_dir/adjust.sql"; } >"$stock_dir/hot.sql"
{ echo "\\set p random(2, $((stock_spread_pairs + 1)))"; cat "$stock_dir/adjust.sql"; } >"$stock_dir/spread.sql"

# Two load generators at once; prints "<hot> <spread>" per second figures.
stock_wrk_pair() {
    local secs="$1" hot="$stock_dir/wrk-hot.out" spread="$stock_dir/wrk-spread.out" threads
    threads=$((BENCH_WRK_THREADS > 1 ? BENCH_WRK_THREADS / 2 : 1))
    wrk -t"$threads" -c"$stock_connections" -d"${secs}s" --latency -s "$stock_dir/hot.lua" \
        "$BENCH_URL/api/v1/inventory/adjust" >"$hot" &
    local hot_pid=$!
    wrk -t"$threads" -c"$stock_connections" -d"${secs}s" --latency -s "$stock_dir/spread.lua" \
        "$BENCH_URL/api/v1/inventory/adjust" >"$spread"
    wait "$hot_pid"
    cat "$hot" "$spread" >&2
    if grep -q 'Non-2xx' "$hot" "$spread"; then
        bench_log "adjustments answered non-2xx responses"
        return 1
    fi
    echo "$(awk '/^Requests\/sec:/ { print $2 }' "$hot") $(awk '/^Requests\/sec:/ { print $2 }' "$spread")"
}

stock_pgbench_pair() {
    local secs="$1" hot="$stock_dir/pgbench-hot.out" spread="$stock_dir/pgbench-spread.out"
    local args=(-n -h 127.0.0.1 -p "$BENCH_PG_PORT" -U pos -c "$stock_connections" -j "$stock_connections"
        -T "$secs" -M prepared -D "uid=$stock_user" -D "oid=$stock_outlet" -D "cid=$stock_category")
    PGPASSWORD=pos "$BENCH_PG_BIN/pgbench" "${args[@]}" -f "$stock_dir/hot.sql" "$BENCH_DB" >"$hot" 2>&1 &
    local hot_pid=$!
    PGPASSWORD=pos "$BENCH_PG_BIN/pgbench" "${args[@]}" -f "$stock_dir/spread.sql" "$BENCH_DB" >"$spread" 2>&1
    wait "$hot_pid"
    cat "$hot" "$spread" >&2
    echo "$(awk '/^tps = / { print $3; exit }' "$hot") $(awk '/^tps = / { print $3; exit }' "$spread")"
}

bench_log "warm-up ${BENCH_WARMUP}s"
if ((BENCH_WARMUP > 0)); then stock_wrk_pair "$BENCH_WARMUP" >/dev/null; fi
bench_log "pos-server: $stock_connections connections on the hot pair + $stock_connections spread, ${BENCH_DURATION}s"
bench_cpu_begin
read -r pos_hot pos_spread < <(stock_wrk_pair "$BENCH_DURATION")
bench_cpu_end "$(python3 -c 'import sys; print(int((float(sys.argv[1]) + float(sys.argv[2])) * float(sys.argv[3])))' \
    "${pos_hot:-0}" "${pos_spread:-0}" "$BENCH_DURATION")"
bench_log "pgbench: the same statements, $stock_connections + $stock_connections clients, ${BENCH_DURATION}s"
read -r pg_hot pg_spread < <(stock_pgbench_pair "$BENCH_DURATION")
[[ -n "$pos_hot" && -n "$pos_spread" && -n "$pg_hot" && -n "$pg_spread" ]] || { bench_log "could not parse figures"; exit 1; }
pos_total="$(python3 -c 'import sys; print(f"{float(sys.argv[1]) + float(sys.argv[2]):.1f}")' "$pos_hot" "$pos_spread")"
pg_total="$(python3 -c 'import sys; print(f"{float(sys.argv[1]) + float(sys.argv[2]):.1f}")' "$pg_hot" "$pg_spread")"

# ---- exact phase: known deltas through the API, then the stored quantities must match them
bench_psql -At -F, -c "SELECT product_id, quantity FROM inventory WHERE outlet_id = '$stock_outlet'" \
    >"$stock_dir/before.csv"
bench_log "exact phase: $stock_connections + $stock_connections clients with known deltas"
python3 - "$stock_token" "$stock_outlet" "$stock_hot" "$stock_connections" "$stock_spread_ids" \
    >"$stock_dir/expected.json" <<'PY'
import http.client, json, random, sys, threading
token, outlet, hot, conns = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
spread = [s.strip('"') for s in sys.argv[5].split(",")]
per_client = 40
expected, failures, lock = {}, [0], threading.Lock()

def client(products, seed):
    rnd = random.Random(seed)
    conn = http.client.HTTPConnection("127.0.0.1", 4000, timeout=30)
    mine = {}
    for i in range(per_client):
        product = products[rnd.randrange(len(products))]
        delta = 3 if i % 2 == 0 else -2
        body = json.dumps({"product_id": product, "outlet_id": outlet, "delta": delta, "reason": "exact"})
        conn.request("POST", "/api/v1/inventory/adjust", body,
                     {"Authorization": "Bearer " + token, "Content-Type": "application/json"})
        r = conn.getresponse()
        r.read()
        if r.status == 200:
            mine[product] = mine.get(product, 0) + delta
        else:
            with lock:
                failures[0] += 1
    with lock:
        for k, v in mine.items():
            expected[k] = expected.get(k, 0) + v

threads = [threading.Thread(target=client, args=([hot], i)) for i in range(conns)]
threads += [threading.Thread(target=client, args=(spread, 1000 + i)) for i in range(conns)]
for t in threads: t.start()
for t in threads: t.join()
print(json.dumps({"expected": expected, "failures": failures[0], "requests": 2 * conns * per_client}))
PY
bench_psql -At -F, -c "SELECT product_id, count(*), sum(quantity) FROM inventory
    WHERE outlet_id = '$stock_outlet' GROUP BY product_id" >"$stock_dir/after.csv"
# Lost updates: units of stock missing (or extra) against the deltas applied, plus extra rows.
read -r stock_lost stock_failed stock_requests < <(python3 - "$stock_dir" <<'PY'
import json, sys
d = sys.argv[1]
check = json.load(open(d + "/expected.json"))
before = dict((p, int(q)) for p, q in (l.split(",") for l in open(d + "/before.csv").read().split()))
lost = 0
for line in open(d + "/after.csv").read().split():
    pid, n, q = line.split(",")
    lost += int(n) - 1
    lost += abs(int(q) - (before.get(pid, 0) + check["expected"].get(pid, 0)))
print(lost, check["failures"], check["requests"])
PY
)

echo "pos-server: $pos_total adjustments/s (hot pair $pos_hot/s + spread $pos_spread/s)"
echo "pgbench:    $pg_total transactions/s (hot pair $pg_hot/s + spread $pg_spread/s), same 8 statements"
echo "connections: $stock_connections hot + $stock_connections spread over $stock_spread_pairs pairs, ${BENCH_DURATION}s, $(nproc) cores"
bench_cpu_line pos-server
echo "exact phase: $stock_requests adjustments, $stock_failed failed"
echo "lost updates: $stock_lost"
if ((stock_lost != 0 || stock_failed != 0)); then bench_log "stock does not match the deltas applied"; fi
bench_ratio_line "$(bench_ratio "$pos_total" "$pg_total")" 0.70
