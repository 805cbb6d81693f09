# A sale: 32 connections, each opening a three-line order (POST /api/v1/orders) and paying it in
# full (POST /api/v1/payments), which completes the order and takes its units from the outlet's
# stock: every sale takes the same three stock rows. Against the tightest floor: pgbench running,
# per sale over 32 clients, the statements the two requests cannot do without, each one
# autocommitted, so every row (the outlet's counter, the three stock rows) is locked for one
# statement only: the creation's eight (as in order-create), then the guard's user read, the
# order's locking read, the method read, the sum paid, the lines, the payment insert, the status
# update and one stock upsert per product. Prints the CPU time of the server and of PostgreSQL per
# sale, and checks afterwards that no order is paid past its total and that the units taken from
# stock are the units sold. BENCH_SALE_KEYS=both runs the same load a second time with an
# Idempotency-Key of its own on each request, and prints what the keys cost. BENCH_SALE_WEBHOOK=both runs it a
# second time with one active webhook subscription of the organization (every event type, to an
# nginx on loopback answering 204) against the same load without it, each on a freshly started
# server, counts what was sent during the load and how long the rest took, then makes a backlog
# with the instance not delivering and times how fast it works it off.

sale_connections=32
sale_dir="$BENCH_DIR/sale"
mkdir -p "$sale_dir"

# ---- tenant, catalog, stock and a payment method
# shellcheck source=bench/seed_user.sh
source "$REPO_ROOT/bench/seed_user.sh"
sale_category="$(python3 -c 'import uuid; print(uuid.uuid4())')"
sale_method="$(python3 -c 'import uuid; print(uuid.uuid4())')"
sale_stock=1000000000
bench_psql -c "
UPDATE outlets SET tax_rate = 0.1 WHERE id = '$SEED_OUTLET';
INSERT INTO categories (id, organization_id, name) VALUES ('$sale_category', '$SEED_ORG', 'Bench sales');
INSERT INTO products (id, organization_id, category_id, name, price, cost)
SELECT md5('bench-sale-p-' || n)::uuid, '$SEED_ORG', '$sale_category', 'Dish ' || n, 4.50 + n, 1.25 * n
FROM generate_series(1, 3) n;
INSERT INTO inventory (outlet_id, product_id, quantity)
SELECT '$SEED_OUTLET', md5('bench-sale-p-' || n)::uuid, $sale_stock FROM generate_series(1, 3) n;
INSERT INTO payment_methods (id, organization_id, name, type) VALUES ('$sale_method', '$SEED_ORG', 'Cash', 'cash');"
# A history of paid orders (numbered in another month), so that the plans PostgreSQL makes on
# the first use of each connection are those of tables in use.
bench_psql -c "
INSERT INTO orders (id, organization_id, order_number, outlet_id, user_id, order_type, status, subtotal, tax_amount,
    total_amount, total_cost, payment_status)
SELECT md5('bench-sale-' || n)::uuid, '$SEED_ORG', 'ORD/200001/' || lpad(n::text, 6, '0'), '$SEED_OUTLET',
    '$SEED_USER', 'dine_in', 'completed', 41.00, 4.10, 45.10, 17.50, 'completed'
FROM generate_series(1, 20000) n;
INSERT INTO order_items (order_id, product_id, quantity, unit_price, total_price, unit_cost, total_cost)
SELECT md5('bench-sale-' || n)::uuid, md5('bench-sale-p-' || k)::uuid, k, 4.50 + k, k * (4.50 + k), 1.25 * k,
    k * 1.25 * k
FROM generate_series(1, 20000) n, generate_series(1, 3) k;
INSERT INTO payments (order_id, payment_method_id, amount, status)
SELECT md5('bench-sale-' || n)::uuid, '$sale_method', 45.10, 'completed' FROM generate_series(1, 20000) n;
ANALYZE;"
read -r sale_p1 sale_p2 sale_p3 < <(bench_psql -At -c "SELECT string_agg(md5('bench-sale-p-' || n)::uuid::text, ' '
    ORDER BY n) FROM generate_series(1, 3) n")

sale_body="{\"outlet_id\":\"$SEED_OUTLET\",\"order_type\":\"dine_in\",\"table_number\":\"12\",\"order_items\":[
{\"product_id\":\"$sale_p1\",\"quantity\":1},{\"product_id\":\"$sale_p2\",\"quantity\":2},
{\"product_id\":\"$sale_p3\",\"quantity\":3,\"notes\":\"no onions\"}]}"
sale_body="$(tr -d '\n' <<<"$sale_body")"
sale_amount=45.10
sale_first="$(curl -fsS -X POST "$BENCH_URL/api/v1/orders" -H "Authorization: Bearer $SEED_TOKEN" \
    -H 'Content-Type: application/json' -d "$sale_body" | python3 -c 'import json,sys; print(json.load(sys.stdin)["data"]["id"])')" ||
    { bench_log "a first order was refused"; exit 1; }
curl -fsS -X POST "$BENCH_URL/api/v1/payments" -H "Authorization: Bearer $SEED_TOKEN" -H 'Content-Type: application/json' \
    -d "{\"order_id\":\"$sale_first\",\"payment_method_id\":\"$sale_method\",\"amount\":$sale_amount}" >/dev/null ||
    { bench_log "a first payment was refused"; exit 1; }

# ---- what the server made (CPU time comes from bench/lib.sh: _bench_ticks, _bench_pg_ticks, bench_us)
sale_paid_count() { bench_psql -At -c "SELECT count(*) FROM payments"; }

# ---- the server: one connection per wrk thread, so each thread's script follows its own sale
export BENCH_TOKEN="$SEED_TOKEN" BENCH_BODY="$sale_body" BENCH_METHOD="$sale_method" BENCH_AMOUNT="$sale_amount"
sale_wrk=(-t"$sale_connections" -c"$sale_connections" -s "$REPO_ROOT/bench/lua/sale.lua")
if ((BENCH_WARMUP > 0)); then
    wrk "${sale_wrk[@]}" -d"${BENCH_WARMUP}s" "$BENCH_URL/" >/dev/null
fi
bench_statements warmup 1 >/dev/null 2>&1
sales_before="$(sale_paid_count)"
server_before="$(_bench_ticks "${BENCH_CPU_PID:-$BENCH_SERVER_PID}")"
pg_before="$(_bench_pg_ticks)"
bench_log "pos-server: $sale_connections connections each opening and paying three-line orders, ${BENCH_DURATION}s"
BENCH_WARMUP=0 BENCH_WRK_THREADS="$sale_connections" bench_wrk "$BENCH_URL/" "${sale_wrk[@]}"
server_ticks=$(($(_bench_ticks "${BENCH_CPU_PID:-$BENCH_SERVER_PID}") - server_before))
pg_ticks=$(($(_bench_pg_ticks) - pg_before))
sales_made=$(($(sale_paid_count) - sales_before))
pos_sps="$(python3 -c 'import sys; print(f"{int(sys.argv[1]) / float(sys.argv[2]):.2f}")' "$sales_made" "$BENCH_DURATION")"
pos_p99="$BENCH_P99_MS"
bench_statements server "$sales_made"

# ---- the same again with one active webhook subscription
sale_webhook="${BENCH_SALE_WEBHOOK:-off}"
if [[ "$sale_webhook" == both ]]; then
    read -r hook_port < <(bench_free_ports 1)
    bench_nginx_start "$hook_port" "        location / { return 204; }" || exit 1
    hook_id="$(curl -fsS -X POST "$BENCH_URL/api/v1/webhooks" -H "Authorization: Bearer $SEED_TOKEN" \
        -H 'Content-Type: application/json' -d "{\"url\":\"http://127.0.0.1:$hook_port/hook\",\"event_types\":[\"*\"]}" |
        python3 -c 'import json,sys; print(json.load(sys.stdin)["data"]["id"])')" ||
        { bench_log "the webhook subscription was refused"; exit 1; }
    curl -fsS -X PUT "$BENCH_URL/api/v1/webhooks/$hook_id" -H "Authorization: Bearer $SEED_TOKEN" \
        -H 'Content-Type: application/json' -d '{"is_active":false}' >/dev/null ||
        { bench_log "the webhook subscription could not be turned off"; exit 1; }
    hook_count() { bench_psql -At -c "SELECT count(*) FROM webhook_deliveries WHERE status = '$1'"; }
    # Nothing is left to send once the fan-out has reached the end of the history and no
    # delivery is pending.
    hook_idle() {
        bench_psql -At -c "SELECT NOT EXISTS (SELECT 1 FROM webhook_deliveries WHERE status = 'pending')
            AND NOT EXISTS (SELECT 1 FROM order_events e, webhook_cursor c WHERE (e.txid, e.seq) > (c.txid, c.seq))"
    }
    # Waits (at most SECS) until nothing is left to send; sets hook_took (s) and hook_sent, since
    # hook_mark.
    hook_mark() { hook_t0="$(date +%s.%N)"; hook_s0="$(hook_count succeeded)"; }
    hook_work_off() {  # SECS
        local i
        for ((i = 0; i < $1 * 10; i++)); do
            [[ "$(hook_idle)" == t ]] && break
            sleep 0.1
        done
        hook_took="$(python3 -c 'import sys, time; print(f"{time.time() - float(sys.argv[1]):.2f}")' "$hook_t0")"
        hook_sent=$(($(hook_count succeeded) - hook_s0))
    }
    hook_rate() { python3 -c 'import sys; n, t = map(float, sys.argv[1:]); print(f"{n / t:.0f}" if t else "0")' "$1" "$2"; }
    # Both sides of the comparison run alike, one after the other: a freshly started server, the
    # warm-up, then the load. (A second load on the same server runs slower than the first even
    # with no subscription at all, so comparing with the plain run above would charge that to
    # the webhooks.) HOOK_LOAD NAME: sets NAME_sps, NAME_p99, NAME_made, NAME_server_ticks and
    # NAME_pg_ticks.
    hook_load() {
        local before server_before pg_before
        bench_stop_server
        bench_start_server || exit 1
        if ((BENCH_WARMUP > 0)); then wrk "${sale_wrk[@]}" -d"${BENCH_WARMUP}s" "$BENCH_URL/" >/dev/null; fi
        bench_statements "$1-warmup" 1 >/dev/null 2>&1
        before="$(sale_paid_count)"
        server_before="$(_bench_ticks "${BENCH_CPU_PID:-$BENCH_SERVER_PID}")"
        pg_before="$(_bench_pg_ticks)"
        BENCH_WARMUP=0 BENCH_WRK_THREADS="$sale_connections" BENCH_LABEL="$1" bench_wrk "$BENCH_URL/" "${sale_wrk[@]}"
        printf -v "$1_server_ticks" %s $(($(_bench_ticks "${BENCH_CPU_PID:-$BENCH_SERVER_PID}") - server_before))
        printf -v "$1_pg_ticks" %s $(($(_bench_pg_ticks) - pg_before))
        printf -v "$1_made" %s $(($(sale_paid_count) - before))
        printf -v "$1_sps" %s "$(python3 -c 'import sys; print(f"{int(sys.argv[1]) / float(sys.argv[2]):.2f}")' \
            "$(($(sale_paid_count) - before))" "$BENCH_DURATION")"
        printf -v "$1_p99" %s "$BENCH_P99_MS"
        bench_statements "$1" "$(($(sale_paid_count) - before))"
    }
    bench_log "pos-server: restarted, no active subscription, ${BENCH_DURATION}s"
    hook_load unhooked
    curl -fsS -X PUT "$BENCH_URL/api/v1/webhooks/$hook_id" -H "Authorization: Bearer $SEED_TOKEN" \
        -H 'Content-Type: application/json' -d '{"is_active":true}' >/dev/null ||
        { bench_log "the webhook subscription could not be turned on"; exit 1; }
    hook_sent_before="$(hook_count succeeded)"
    bench_log "pos-server: restarted, one active webhook subscription, ${BENCH_DURATION}s"
    hook_load hook
    # Sent while the sales ran, then what the load left, worked off with no load beside it.
    hook_during=$(($(hook_count succeeded) - hook_sent_before))
    hook_left_after_load="$(hook_count pending)"
    hook_mark
    hook_work_off 120
    hook_tail_took="$hook_took" hook_tail_sent="$hook_sent"
    # What one instance sustains: a backlog made while it sends nothing (webhooks.deliver false,
    # the same load for half the time), then timed from its restart until nothing is left.
    bench_stop_server
    sed -i 's/^  deliver: true$/  deliver: false/' "$BENCH_WORK/infra/local.yaml"
    grep -q '^  deliver: false$' "$BENCH_WORK/infra/local.yaml" || { bench_log "could not turn webhooks.deliver off"; exit 1; }
    bench_start_server || exit 1
    BENCH_WARMUP=0 BENCH_WRK_THREADS="$sale_connections" BENCH_DURATION=$(((BENCH_DURATION + 1) / 2)) \
        BENCH_LABEL=webhook_backlog bench_wrk "$BENCH_URL/" "${sale_wrk[@]}" >/dev/null 2>&1
    bench_stop_server
    sed -i 's/^  deliver: false$/  deliver: true/' "$BENCH_WORK/infra/local.yaml"
    hook_backlog="$(bench_psql -At -c "SELECT count(*) FROM order_events e, webhook_cursor c
        WHERE (e.txid, e.seq) > (c.txid, c.seq)")"
    hook_mark
    bench_start_server || exit 1
    hook_work_off 300
    hook_dps="$(hook_rate "$hook_sent" "$hook_took")"
    hook_left="$(hook_count pending)"
    hook_failed="$(hook_count failed)"
    # The next runs go without the subscription.
    curl -fsS -X PUT "$BENCH_URL/api/v1/webhooks/$hook_id" \
        -H "Authorization: Bearer $SEED_TOKEN" -H 'Content-Type: application/json' -d '{"is_active":false}' >/dev/null || true
fi

# ---- the same again, each request with a key of its own
sale_keys="${BENCH_SALE_KEYS:-off}"
if [[ "$sale_keys" == both ]]; then
    sales_before="$(sale_paid_count)"
    keyed_server_before="$(_bench_ticks "${BENCH_CPU_PID:-$BENCH_SERVER_PID}")"
    keyed_pg_before="$(_bench_pg_ticks)"
    bench_log "pos-server: the same with an Idempotency-Key on every request, ${BENCH_DURATION}s"
    BENCH_KEYS=1 BENCH_WARMUP=0 BENCH_WRK_THREADS="$sale_connections" bench_wrk "$BENCH_URL/" "${sale_wrk[@]}"
    keyed_server_ticks=$(($(_bench_ticks "${BENCH_CPU_PID:-$BENCH_SERVER_PID}") - keyed_server_before))
    keyed_pg_ticks=$(($(_bench_pg_ticks) - keyed_pg_before))
    keyed_made=$(($(sale_paid_count) - sales_before))
    keyed_sps="$(python3 -c 'import sys; print(f"{int(sys.argv[1]) / float(sys.argv[2]):.2f}")' "$keyed_made" "$BENCH_DURATION")"
    keyed_p99="$BENCH_P99_MS"
    keyed_rows="$(bench_psql -At -c "SELECT count(*) FROM idempotency_keys")"
    # Per keyed request (two per sale): CPU per keyed sale less CPU per plain sale, halved.
    keyed_extra() {  # PLAIN_TICKS PLAIN_SALES KEYED_TICKS KEYED_SALES
        python3 -c 'import sys; a, n, b, m, hz = map(float, sys.argv[1:]); print(f"{(b / m - a / n) / hz * 1e6 / 2:.0f}" if n and m else "0")' \
            "$1" "$2" "$3" "$4" "$(getconf CLK_TCK)"
    }
fi

# ---- every paid order within its total, and the units taken from stock the units sold
sale_overpaid="$(bench_psql -At -c "SELECT count(*) FROM orders o WHERE (SELECT coalesce(sum(amount), 0)
    FROM payments p WHERE p.order_id = o.id AND p.status = 'completed') > o.total_amount")"
sale_taken="$(bench_psql -At -c "SELECT coalesce(sum($sale_stock - quantity), 0) FROM inventory
    WHERE outlet_id = '$SEED_OUTLET'")"
sale_sold="$(bench_psql -At -c "SELECT coalesce(sum(i.quantity - i.refund_quantity), 0) FROM order_items i
    JOIN orders o ON o.id = i.order_id WHERE o.payment_status = 'completed' AND o.order_number NOT LIKE 'ORD/200001/%'")"
sale_wrong="$(bench_psql -At -c "SELECT count(*) FROM orders o WHERE o.order_number NOT LIKE 'ORD/200001/%' AND
    (o.total_amount <> 45.10 OR (o.payment_status = 'completed') <> (o.status = 'completed'))")"

# ---- the same statements for pgbench, with the server's SQL and parameters in the same places
cols() { bench_psql -At -c "SELECT string_agg('$1.' || column_name, ', ' ORDER BY ordinal_position)
    FROM information_schema.columns WHERE table_name = '$1'"; }
user_cols="$(cols users)"
outlet_cols="$(cols outlets)"
product_cols="$(cols products)"
method_cols="$(cols payment_methods)"
order_cols="id, organization_id, order_number, outlet_id, user_id, customer_id, table_number, order_type, status, subtotal, tax_amount, discount_amount, total_amount, total_cost, payment_status, refund_amount, is_void, is_refund, void_reason, voided_at, voided_by, refund_reason, refunded_at, refunded_by, metadata, created_at, updated_at"
item_cols="id, order_id, product_id, product_variant_id, quantity, unit_price, total_price, unit_cost, total_cost, refund_amount, refund_quantity, is_partially_refunded, is_fully_refunded, refund_reason, refunded_at, refunded_by, modifiers, notes, metadata, status, created_at, updated_at"
payment_cols="id, order_id, payment_method_id, amount, status, transaction_id, split_number, split_total, split_description, refund_amount, refund_reason, refunded_at, refunded_by, metadata, created_at, updated_at"
item_values() {  # PRODUCT QUANTITY PRICE COST NOTES
    echo "(gen_random_uuid(), :order_id, '$1', NULL, $2, $3, $2 * $3, $4, $2 * $4, 0, 0, false, false, NULL, NULL, NULL, '[]', $5, '{}', 'pending', now(), now())"
}
stock_upsert() {  # PRODUCT QUANTITY
    echo "INSERT INTO inventory (id, outlet_id, product_id, quantity, reorder_level, updated_at) VALUES (gen_random_uuid(), '$SEED_OUTLET', '$1', GREATEST(-$2::bigint, 0), 0, now()) ON CONFLICT (product_id, outlet_id) DO UPDATE SET quantity = GREATEST(inventory.quantity + -$2::bigint, 0), updated_at = EXCLUDED.updated_at RETURNING id, outlet_id, product_id, quantity, reorder_level, updated_at;"
}
sale_month="$(date +%Y%m)"
cat >"$sale_dir/sale.sql" <<SQL
SELECT $user_cols FROM users WHERE id = '$SEED_USER' ORDER BY users.id LIMIT 1;
INSERT INTO order_sequences (id, organization_id, outlet_id, year, month, sequence_number, created_at, updated_at) VALUES (gen_random_uuid(), '$SEED_ORG', '$SEED_OUTLET', $(date +%Y), $((10#$(date +%m))), 1, now(), now()) ON CONFLICT (organization_id, outlet_id, year, month) DO UPDATE SET sequence_number = order_sequences.sequence_number + 1, updated_at = EXCLUDED.updated_at RETURNING sequence_number \gset
SELECT $outlet_cols FROM outlets WHERE id = '$SEED_OUTLET' ORDER BY outlets.id LIMIT 1;
SELECT $product_cols FROM products WHERE id = '$sale_p1' ORDER BY products.id LIMIT 1;
SELECT $product_cols FROM products WHERE id = '$sale_p2' ORDER BY products.id LIMIT 1;
SELECT $product_cols FROM products WHERE id = '$sale_p3' ORDER BY products.id LIMIT 1;
INSERT INTO orders ($order_cols) VALUES (gen_random_uuid(), '$SEED_ORG', 'ORD/$sale_month/P' || lpad(:sequence_number::text, 6, '0'), '$SEED_OUTLET', '$SEED_USER', NULL, '12', 'dine_in', 'pending', 41.00, 4.10, 0, 45.10, 17.50, 'pending', 0, false, false, NULL, NULL, NULL, NULL, NULL, NULL, '{}', now(), now()) RETURNING id AS order_id \gset
INSERT INTO order_items ($item_cols) VALUES $(item_values "$sale_p1" 1 5.50 1.25 NULL), $(item_values "$sale_p2" 2 6.50 2.50 NULL), $(item_values "$sale_p3" 3 7.50 3.75 "'no onions'");
SELECT $user_cols FROM users WHERE id = '$SEED_USER' ORDER BY users.id LIMIT 1;
SELECT $order_cols FROM orders WHERE id = :order_id FOR UPDATE;
SELECT $method_cols FROM payment_methods WHERE id = '$sale_method' ORDER BY payment_methods.id LIMIT 1;
SELECT COALESCE(SUM(amount), 0) FROM payments WHERE order_id = :order_id AND status = 'completed';
SELECT product_id, quantity, refund_quantity FROM order_items WHERE order_id = :order_id;
INSERT INTO payments ($payment_cols) VALUES (gen_random_uuid(), :order_id, '$sale_method', 45.10, 'completed', NULL, 1, 1, NULL, 0, NULL, NULL, NULL, '{}', now(), now());
UPDATE orders SET payment_status = 'completed', status = 'completed', updated_at = now() WHERE id = :order_id;
$(for p in "$sale_p1 1" "$sale_p2 2" "$sale_p3 3"; do echo "$p"; done | sort | while read -r id q; do stock_upsert "$id" "$q"; done)
SQL
bench_statements checks 1 >/dev/null 2>&1
pg_before="$(_bench_pg_ticks)"
bench_log "pgbench: the same statements, $sale_connections clients, ${BENCH_DURATION}s"
bench_pgbench "$sale_dir/sale.sql" "$sale_connections" "$BENCH_DURATION"
pg_tps="$BENCH_TPS"
pg_p99="$BENCH_P99_MS"
pgbench_ticks=$(($(_bench_pg_ticks) - pg_before))
pgbench_count="$(python3 -c 'import sys; print(int(float(sys.argv[1]) * float(sys.argv[2])))' "$pg_tps" "$BENCH_DURATION")"
bench_statements pgbench "$pgbench_count"

echo "pos-server: $pos_sps sales/s (two requests each; request p99 $pos_p99 ms), $sale_connections connections, $(nproc) cores"
echo "pgbench:    $pg_tps sales/s (p99 $pg_p99 ms) of the same 19 statements, each autocommitted"
echo "server CPU per sale: $(bench_us "$server_ticks" "$sales_made") us; PostgreSQL CPU per sale: $(bench_us "$pg_ticks" "$sales_made") us (per pgbench sale: $(bench_us "$pgbench_ticks" "$pgbench_count") us)"
if [[ "$sale_keys" == both ]]; then
    echo "pos-server with keys: $keyed_sps sales/s (request p99 $keyed_p99 ms); $keyed_rows keys stored"
    echo "server CPU per keyed sale: $(bench_us "$keyed_server_ticks" "$keyed_made") us; PostgreSQL CPU per keyed sale: $(bench_us "$keyed_pg_ticks" "$keyed_made") us"
    echo "extra CPU per keyed request: server $(keyed_extra "$server_ticks" "$sales_made" "$keyed_server_ticks" "$keyed_made") us, PostgreSQL $(keyed_extra "$pg_ticks" "$sales_made" "$keyed_pg_ticks" "$keyed_made") us"
fi
if [[ "$sale_webhook" == both ]]; then
    hook_ratio="$(python3 -c 'import sys; print(f"{float(sys.argv[1]) / float(sys.argv[2]):.3f}")' "$hook_sps" "$unhooked_sps")"
    echo "pos-server restarted, no active subscription: $unhooked_sps sales/s (request p99 $unhooked_p99 ms); server CPU per sale $(bench_us "$unhooked_server_ticks" "$unhooked_made") us, PostgreSQL $(bench_us "$unhooked_pg_ticks" "$unhooked_made") us"
    echo "pos-server restarted, one active subscription: $hook_sps sales/s (request p99 $hook_p99 ms), $hook_ratio of the run without; server CPU per sale $(bench_us "$hook_server_ticks" "$hook_made") us, PostgreSQL $(bench_us "$hook_pg_ticks" "$hook_made") us"
    echo "webhook deliveries during the load: $hook_during ($(hook_rate "$hook_during" "$BENCH_DURATION")/s); $hook_left_after_load pending at its end, worked off in ${hook_tail_took}s ($hook_tail_sent sent)"
    echo "webhook deliveries one instance sustains: $hook_dps/s against nginx on loopback ($hook_sent sent in ${hook_took}s, a backlog of $hook_backlog events made while it did not deliver); $hook_left still pending, $hook_failed failed"
fi
echo "overpaid orders: $sale_overpaid"
echo "stock check: units taken $sale_taken, units sold $sale_sold"
echo "orders with wrong totals or statuses: $sale_wrong"
bench_figure sales_per_s "$pos_sps"
bench_figure floor_sales_per_s "$pg_tps"
bench_figure server_cpu_us_per_sale "$(bench_us "$server_ticks" "$sales_made")"
bench_figure pg_cpu_us_per_sale "$(bench_us "$pg_ticks" "$sales_made")"
if [[ "$sale_webhook" == both ]]; then
    bench_figure webhook_sales_per_s "$hook_sps"
    bench_figure unhooked_sales_per_s "$unhooked_sps"
    bench_figure webhook_ratio "$hook_ratio"
    bench_figure webhook_server_cpu_us_per_sale "$(bench_us "$hook_server_ticks" "$hook_made")"
    bench_figure webhook_pg_cpu_us_per_sale "$(bench_us "$hook_pg_ticks" "$hook_made")"
    bench_figure webhook_deliveries_per_s "$hook_dps"
fi
if ((sale_overpaid != 0 || sale_taken != sale_sold || sale_wrong != 0)); then bench_log "payments or stock are wrong"; fi
bench_ratio_line "$(bench_ratio "$pos_sps" "$pg_tps")" 0.75
