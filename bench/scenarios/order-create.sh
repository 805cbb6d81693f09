# Order creation: POST /api/v1/orders with 32 connections opening three-line orders on one
# outlet (so every request draws its number from the same counter row), against pgbench running
# the statements such a request cannot do without over 32 clients: the guard's user read, the
# counter draw, the outlet read, one read per product, the order insert and one multi-row line
# insert. Prints the CPU time of the server and of PostgreSQL per order, and checks afterwards
# that no order number was handed out twice.

order_connections=32
order_dir="$BENCH_DIR/order-create"
mkdir -p "$order_dir"

# ---- tenant and catalog
# shellcheck source=bench/seed_user.sh
source "$REPO_ROOT/bench/seed_user.sh"
order_category="$(python3 -c 'import uuid; print(uuid.uuid4())')"
bench_psql -c "
UPDATE outlets SET tax_rate = 0.1 WHERE id = '$SEED_OUTLET';
INSERT INTO categories (id, organization_id, name) VALUES ('$order_category', '$SEED_ORG', 'Bench orders');
INSERT INTO products (id, organization_id, category_id, name, price, cost)
SELECT md5('bench-order-p-' || n)::uuid, '$SEED_ORG', '$order_category', 'Dish ' || n, 4.50 + n, 1.25 * n
FROM generate_series(1, 3) n;"
# A history of orders (numbered in another month) so that the plans PostgreSQL makes on its
# first use of each connection, the foreign-key checks' among them, are those of a table in use:
# planned over empty tables they scan them whole and grow dearer with every order.
bench_psql -c "
INSERT INTO orders (id, organization_id, order_number, outlet_id, user_id, order_type, subtotal, tax_amount,
    total_amount, total_cost)
SELECT md5('bench-order-' || n)::uuid, '$SEED_ORG', 'ORD/200001/' || lpad(n::text, 6, '0'), '$SEED_OUTLET',
    '$SEED_USER', 'dine_in', 41.00, 4.10, 45.10, 17.50
FROM generate_series(1, 20000) n;
INSERT INTO order_items (order_id, product_id, quantity, unit_price, total_price, unit_cost, total_cost)
SELECT md5('bench-order-' || n)::uuid, md5('bench-order-p-' || k)::uuid, k, 4.50 + k, k * (4.50 + k), 1.25 * k,
    k * 1.25 * k
FROM generate_series(1, 20000) n, generate_series(1, 3) k;
ANALYZE;"
read -r order_p1 order_p2 order_p3 < <(bench_psql -At -c "SELECT string_agg(md5('bench-order-p-' || n)::uuid::text, ' '
    ORDER BY n) FROM generate_series(1, 3) n")

order_body="{\"outlet_id\":\"$SEED_OUTLET\",\"order_type\":\"dine_in\",\"table_number\":\"12\",\"order_items\":[
{\"product_id\":\"$order_p1\",\"quantity\":1},{\"product_id\":\"$order_p2\",\"quantity\":2},
{\"product_id\":\"$order_p3\",\"quantity\":3,\"notes\":\"no onions\"}]}"
order_body="$(tr -d '\n' <<<"$order_body")"
curl -fsS -X POST "$BENCH_URL/api/v1/orders" -H "Authorization: Bearer $SEED_TOKEN" \
    -H 'Content-Type: application/json' -d "$order_body" >/dev/null ||
    { bench_log "a first order was refused"; exit 1; }

# ---- what the server made (CPU time comes from bench/lib.sh: _bench_ticks, _bench_pg_ticks, bench_us)
order_count() { bench_psql -At -c "SELECT count(*) FROM orders"; }

# ---- the server
export BENCH_TOKEN="$SEED_TOKEN" BENCH_BODY="$order_body"
if ((BENCH_WARMUP > 0)); then
    wrk -t"$BENCH_WRK_THREADS" -c"$order_connections" -d"${BENCH_WARMUP}s" -s "$REPO_ROOT/bench/lua/post_json.lua" \
        "$BENCH_URL/api/v1/orders" >/dev/null
fi
order_before="$(order_count)"
server_before="$(_bench_ticks "${BENCH_CPU_PID:-$BENCH_SERVER_PID}")"
pg_before="$(_bench_pg_ticks)"
bench_log "pos-server: $order_connections connections creating three-line orders, ${BENCH_DURATION}s"
BENCH_WARMUP=0 bench_wrk "$BENCH_URL/api/v1/orders" -c "$order_connections" -s "$REPO_ROOT/bench/lua/post_json.lua"
pos_rps="$BENCH_RPS"
pos_p99="$BENCH_P99_MS"
server_ticks=$(($(_bench_ticks "${BENCH_CPU_PID:-$BENCH_SERVER_PID}") - server_before))
pg_ticks=$(($(_bench_pg_ticks) - pg_before))
orders_made=$(($(order_count) - order_before))

# ---- the same statements for pgbench, with the server's SQL and parameters in the same places
user_cols="users.id, users.organization_id, users.outlet_id, users.name, users.email, users.password_hash, users.role, users.permissions, users.is_active, users.created_at, users.updated_at"
outlet_cols="outlets.id, outlets.organization_id, outlets.name, outlets.address, outlets.timezone, outlets.currency, outlets.tax_rate, outlets.is_active, outlets.created_at, outlets.updated_at"
product_cols="products.id, products.organization_id, products.category_id, products.sku, products.name, products.description, products.price, products.cost, products.business_type, products.metadata, products.is_active, products.created_at, products.updated_at"
order_cols="id, organization_id, order_number, outlet_id, user_id, customer_id, table_number, order_type, status, subtotal, tax_amount, discount_amount, total_amount, total_cost, payment_status, refund_amount, is_void, is_refund, void_reason, voided_at, voided_by, refund_reason, refunded_at, refunded_by, metadata, created_at, updated_at"
item_cols="id, order_id, product_id, product_variant_id, quantity, unit_price, total_price, unit_cost, total_cost, refund_amount, refund_quantity, is_partially_refunded, is_fully_refunded, refund_reason, refunded_at, refunded_by, modifiers, notes, metadata, status, created_at, updated_at"
item_values() {  # PRODUCT QUANTITY PRICE COST NOTES
    echo "(gen_random_uuid(), :order_id, '$1', NULL, $2, $3, $2 * $3, $4, $2 * $4, 0, 0, false, false, NULL, NULL, NULL, '[]', $5, '{}', 'pending', now(), now())"
}
order_month="$(date +%Y%m)"
cat >"$order_dir/create.sql" <<SQL
SELECT $user_cols FROM users WHERE id = '$SEED_USER' ORDER BY users.id LIMIT 1;
INSERT INTO order_sequences (id, organization_id, outlet_id, year, month, sequence_number, created_at, updated_at) VALUES (gen_random_uuid(), '$SEED_ORG', '$SEED_OUTLET', $(date +%Y), $((10#$(date +%m))), 1, now(), now()) ON CONFLICT (organization_id, outlet_id, year, month) DO UPDATE SET sequence_number = order_sequences.sequence_number + 1, updated_at = EXCLUDED.updated_at RETURNING sequence_number \gset
SELECT $outlet_cols FROM outlets WHERE id = '$SEED_OUTLET' ORDER BY outlets.id LIMIT 1;
SELECT $product_cols FROM products WHERE id = '$order_p1' ORDER BY products.id LIMIT 1;
SELECT $product_cols FROM products WHERE id = '$order_p2' ORDER BY products.id LIMIT 1;
SELECT $product_cols FROM products WHERE id = '$order_p3' ORDER BY products.id LIMIT 1;
INSERT INTO orders ($order_cols) VALUES (gen_random_uuid(), '$SEED_ORG', 'ORD/$order_month/' || lpad(:sequence_number::text, 6, '0'), '$SEED_OUTLET', '$SEED_USER', NULL, '12', 'dine_in', 'pending', 41.00, 4.10, 0, 45.10, 17.50, 'pending', 0, false, false, NULL, NULL, NULL, NULL, NULL, NULL, '{}', now(), now()) RETURNING id AS order_id \gset
INSERT INTO order_items ($item_cols) VALUES $(item_values "$order_p1" 1 5.50 1.25 NULL), $(item_values "$order_p2" 2 6.50 2.50 NULL), $(item_values "$order_p3" 3 7.50 3.75 "'no onions'");
SQL
pg_before="$(_bench_pg_ticks)"
bench_log "pgbench: the same statements, $order_connections clients, ${BENCH_DURATION}s"
bench_pgbench "$order_dir/create.sql" "$order_connections" "$BENCH_DURATION"
pg_tps="$BENCH_TPS"
pg_p99="$BENCH_P99_MS"
pgbench_ticks=$(($(_bench_pg_ticks) - pg_before))
pgbench_count="$(python3 -c 'import sys; print(int(float(sys.argv[1]) * float(sys.argv[2])))' "$pg_tps" "$BENCH_DURATION")"

# ---- every number once, and every order of the server's with its three lines and exact totals
order_duplicates="$(bench_psql -At -c "SELECT count(*) - count(DISTINCT order_number) FROM orders")"
order_wrong="$(bench_psql -At -c "SELECT count(*) FROM orders o WHERE o.total_amount <> 45.10 OR 3 <> (SELECT count(*)
    FROM order_items i WHERE i.order_id = o.id) OR o.subtotal <> (SELECT sum(total_price) FROM order_items i WHERE i.order_id = o.id)")"

echo "pos-server: $pos_rps orders/s (p99 $pos_p99 ms), $order_connections connections, $(nproc) cores"
echo "pgbench:    $pg_tps transactions/s (p99 $pg_p99 ms) of the same 8 statements"
echo "server CPU per order: $(bench_us "$server_ticks" "$orders_made") us; PostgreSQL CPU per order: $(bench_us "$pg_ticks" "$orders_made") us (per pgbench transaction: $(bench_us "$pgbench_ticks" "$pgbench_count") us)"
echo "duplicate order numbers: $order_duplicates"
echo "orders with wrong lines or totals: $order_wrong"
if ((order_duplicates != 0 || order_wrong != 0)); then bench_log "order numbers or totals are wrong"; fi
bench_ratio_line "$(bench_ratio "$pos_rps" "$pg_tps")" 0.75
