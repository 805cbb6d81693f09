# Sales (a one-line order opened and paid, 16 connections) alone and then together with a
# continuous dashboard load (4 connections, the whole two-year range) over 1,000,000 orders: once
# with the reports on the primary, once on a streaming standby of it (postgresql-replica). Prints
# sale throughput with and without the report load for each. On one host the standby shares the
# primary's cores and disk, so moving the reports there frees little; where it has cores of its
# own the goal is a ratio of at least 0.9.
offload_dir="$BENCH_DIR/report-offload"
mkdir -p "$offload_dir"

# shellcheck source=bench/seed_user.sh
source "$REPO_ROOT/bench/seed_user.sh"
offload_product="$(python3 -c 'import uuid; print(uuid.uuid4())')"
offload_method="$(python3 -c 'import uuid; print(uuid.uuid4())')"
offload_end="$(date -u -d tomorrow +%Y-%m-%d)"
bench_log "seeding 1,000,000 orders"
bench_psql <<SQL >/dev/null
INSERT INTO categories (id, organization_id, name) VALUES ('$offload_product', '$SEED_ORG', 'Offload');
INSERT INTO products (id, organization_id, category_id, name, price, cost)
    VALUES ('$offload_product', '$SEED_ORG', '$offload_product', 'Latte', 4.50, 1.20);
INSERT INTO inventory (outlet_id, product_id, quantity) VALUES ('$SEED_OUTLET', '$offload_product', 1000000000);
INSERT INTO payment_methods (id, organization_id, name, type) VALUES ('$offload_method', '$SEED_ORG', 'Cash', 'cash');
INSERT INTO orders (id, organization_id, order_number, outlet_id, user_id, order_type, status, subtotal, tax_amount,
    total_amount, total_cost, payment_status, created_at, updated_at)
SELECT md5('off-' || n)::uuid, '$SEED_ORG', 'ORD/2000' || lpad((n / 100000)::text, 2, '0') || '/' || lpad(n::text, 7, '0'),
    '$SEED_OUTLET', '$SEED_USER', 'takeout', 'completed', 4.50, 0, 4.50, 1.20, 'completed',
    '$offload_end'::timestamptz - n * interval '63 seconds', '$offload_end'::timestamptz - n * interval '63 seconds'
FROM generate_series(1, 1000000) n;
INSERT INTO order_items (order_id, product_id, quantity, unit_price, total_price, unit_cost, total_cost)
SELECT md5('off-' || n)::uuid, '$offload_product', 1, 4.50, 4.50, 1.20, 1.20 FROM generate_series(1, 1000000) n;
INSERT INTO payments (order_id, payment_method_id, amount, status)
SELECT md5('off-' || n)::uuid, '$offload_method', 4.50, 'completed' FROM generate_series(1, 1000000) n;
ANALYZE;
SQL

# ---- a streaming standby of the bench's PostgreSQL, on a port of its own
read -r offload_standby_port < <(bench_free_ports 1)
# A directory of the cluster's OS user's own: its data and its log.
rm -rf "$offload_dir/pg"
install -d -m 700 "$offload_dir/pg"
offload_standby="$offload_dir/pg/data"
offload_as_pg() { if [[ $(id -u) -eq 0 ]]; then runuser -u postgres -- "$@"; else "$@"; fi; }
[[ $(id -u) -ne 0 ]] || chown postgres: "$offload_dir/pg"
PGPASSWORD=pos offload_as_pg "$BENCH_PG_BIN/pg_basebackup" -h 127.0.0.1 -p "$BENCH_PG_PORT" -U pos \
    -D "$offload_standby" -R -X stream --checkpoint=fast
offload_as_pg "$BENCH_PG_BIN/pg_ctl" -D "$offload_standby" -l "$offload_dir/pg/standby.log" -w \
    -o "-p $offload_standby_port -c hot_standby=on -c hot_standby_feedback=on" start >/dev/null
bench_on_exit "$(declare -f offload_as_pg); offload_as_pg $BENCH_PG_BIN/pg_ctl -D $offload_standby -m fast stop >/dev/null"

export BENCH_TOKEN="$SEED_TOKEN" BENCH_METHOD="$offload_method" BENCH_AMOUNT=4.50
export BENCH_BODY="{\"outlet_id\":\"$SEED_OUTLET\",\"order_type\":\"takeout\",\"order_items\":[{\"product_id\":\"$offload_product\",\"quantity\":1}]}"
offload_sale=(-t16 -c16 -s "$REPO_ROOT/bench/lua/sale.lua")
offload_dash="$BENCH_URL/api/v1/analytics/dashboard?date_from=01-01-2000&date_to=$(date -u -d tomorrow +%d-%m-%Y)"

offload_run() { # LABEL: sets offload_alone and offload_loaded (sales requests/s)
    BENCH_WRK_THREADS=16 bench_wrk "$BENCH_URL/" "${offload_sale[@]}"
    offload_alone="$BENCH_RPS"
    wrk -t4 -c4 -d"$((BENCH_DURATION + BENCH_WARMUP + 2))s" -s "$REPO_ROOT/bench/lua/bearer_get.lua" \
        --timeout 30s "$offload_dash" >"$offload_dir/dashboard-$1.txt" 2>&1 &
    local dash=$!
    sleep 1
    BENCH_WRK_THREADS=16 bench_wrk "$BENCH_URL/" "${offload_sale[@]}"
    offload_loaded="$BENCH_RPS"
    wait "$dash" || true
    local dashes
    dashes="$(awk '/Requests\/sec:/ { print $2 }' "$offload_dir/dashboard-$1.txt")"
    bench_log "$1: sale requests alone $offload_alone/s, with the dashboard load $offload_loaded/s (dashboards $dashes/s)"
}

# Reports on the primary: the shipped configuration.
offload_run primary
primary_alone="$offload_alone" primary_loaded="$offload_loaded"

# Reports on the standby: the same server with a postgresql-replica section.
python3 - "$BENCH_WORK/infra/local.yaml" "$offload_standby_port" <<'PY'
import re, sys
path, port = sys.argv[1], sys.argv[2]
text = open(path).read()
pg = re.search(r"(?m)^postgresql:\n((?:  .*\n)+)", text).group(1)
pg = re.sub(r'(?m)^  port: .*$', f'  port: "{port}"', pg)
text = re.sub(r"(?m)^postgresql-replica:\n(?:  .*\n)*", "", text)
text += "\npostgresql-replica:\n" + pg + "  max-lag-in-second: 10\n"
open(path, "w").write(text)
PY
bench_start_server
sleep 3  # the first lag check
offload_run replica
replica_alone="$offload_alone" replica_loaded="$offload_loaded"

rp="$(bench_ratio "$primary_loaded" "$primary_alone")"
rr="$(bench_ratio "$replica_loaded" "$replica_alone")"
echo "reports on the primary: sale requests $primary_alone/s alone, $primary_loaded/s with reports (ratio $rp)"
echo "reports on the replica: sale requests $replica_alone/s alone, $replica_loaded/s with reports (ratio $rr)"
echo "one host: primary and standby share its cores and disk"
bench_ratio_line "$rr" 0.90
