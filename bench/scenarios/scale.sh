# Sales (a one-line order opened and paid) and guarded reads (GET /api/v1/users/:id) through
# HAProxy on loopback over 1, 2 and 4 instances of the server (each on its own
# server.listen-address, one database), against one instance served directly. On one host the
# instances share the same cores and PostgreSQL: this shows what the balancer and the extra
# instances cost, not scale-out. Prints each throughput and its ratio to the direct one.
command -v haproxy >/dev/null || { bench_log "haproxy missing (scripts/deps)"; exit 1; }
scale_dir="$BENCH_DIR/scale"
mkdir -p "$scale_dir"

# shellcheck source=bench/seed_user.sh
source "$REPO_ROOT/bench/seed_user.sh"
scale_product="$(python3 -c 'import uuid; print(uuid.uuid4())')"
scale_method="$(python3 -c 'import uuid; print(uuid.uuid4())')"
bench_psql -c "
INSERT INTO categories (id, organization_id, name) VALUES ('$scale_product', '$SEED_ORG', 'Scale');
INSERT INTO products (id, organization_id, category_id, name, price, cost)
    VALUES ('$scale_product', '$SEED_ORG', '$scale_product', 'Latte', 4.50, 1.20);
INSERT INTO inventory (outlet_id, product_id, quantity) VALUES ('$SEED_OUTLET', '$scale_product', 1000000000);
INSERT INTO payment_methods (id, organization_id, name, type) VALUES ('$scale_method', '$SEED_ORG', 'Cash', 'cash');" >/dev/null
export BENCH_TOKEN="$SEED_TOKEN" BENCH_METHOD="$scale_method" BENCH_AMOUNT=4.50
export BENCH_BODY="{\"outlet_id\":\"$SEED_OUTLET\",\"order_type\":\"takeout\",\"order_items\":[{\"product_id\":\"$scale_product\",\"quantity\":1}]}"
scale_conns=32
scale_sale=(-t"$scale_conns" -c"$scale_conns" -s "$REPO_ROOT/bench/lua/sale.lua")
scale_read=(-s "$REPO_ROOT/bench/lua/bearer_get.lua")

# Three more instances beside the harness's own on port 4000: the same configuration, another address.
read -r -a scale_ports < <(bench_free_ports 4)
scale_pids=()
for i in 1 2 3; do
    work="$scale_dir/instance$i"
    mkdir -p "$work/infra"
    sed -e "s|^  listen-address: .*|  listen-address: 127.0.0.1:${scale_ports[$i]}|" "$BENCH_WORK/infra/local.yaml" \
        >"$work/infra/local.yaml"
    (cd "$work" && ENV_MODE=local exec setsid "${BENCH_SERVER_BIN:-$REPO_ROOT/build/pos-server}" \
        </dev/null >>"$scale_dir/instance$i.log" 2>&1) &
    scale_pids+=($!)
    bench_on_exit "kill -TERM $! 2>/dev/null; wait $! 2>/dev/null"
done
for i in 1 2 3; do bench_wait_http "http://127.0.0.1:${scale_ports[$i]}/health" 60; done

scale_haproxy() { # N: HAProxy over the first N instances, on scale_ports[0]
    local n="$1" cfg="$scale_dir/haproxy-$1.cfg" i
    {
        printf 'global\n    maxconn 4096\ndefaults\n    mode http\n    timeout connect 2s\n'
        printf '    timeout client 60s\n    timeout server 60s\n    timeout http-keep-alive 10s\n'
        printf 'frontend api\n    bind 127.0.0.1:%s\n    option forwardfor\n    default_backend api\n' "${scale_ports[0]}"
        printf 'backend api\n    balance roundrobin\n    option httpchk GET /ready\n'
        printf '    server s0 127.0.0.1:4000 check\n'
        for ((i = 1; i < n; i++)); do printf '    server s%s 127.0.0.1:%s check\n' "$i" "${scale_ports[$i]}"; done
    } >"$cfg"
    haproxy -D -p "$scale_dir/haproxy.pid" -f "$cfg"
    bench_on_exit "kill \$(cat $scale_dir/haproxy.pid) 2>/dev/null"
    bench_wait_http "http://127.0.0.1:${scale_ports[0]}/health" 30
}

scale_measure() { # URL LABEL: sets scale_sales and scale_reads
    BENCH_WARMUP=1 BENCH_WRK_THREADS="$scale_conns" bench_wrk "$1/" "${scale_sale[@]}"
    scale_sales="$BENCH_RPS"
    bench_wrk "$1/api/v1/users/$SEED_USER" "${scale_read[@]}"
    scale_reads="$BENCH_RPS"
    bench_log "$2: sales $scale_sales requests/s, guarded reads $scale_reads requests/s"
}

scale_measure "$BENCH_URL" "direct, one instance"
direct_sales="$scale_sales" direct_reads="$scale_reads"
echo "direct one instance: sale $direct_sales req/s, guarded-read $direct_reads req/s"
worst=""
for n in 1 2 4; do
    scale_haproxy "$n"
    scale_measure "http://127.0.0.1:${scale_ports[0]}" "HAProxy over $n"
    kill "$(cat "$scale_dir/haproxy.pid")" 2>/dev/null || true
    sleep 1
    rs="$(bench_ratio "$scale_sales" "$direct_sales")"
    rr="$(bench_ratio "$scale_reads" "$direct_reads")"
    echo "haproxy over $n: sale $scale_sales req/s (ratio $rs), guarded-read $scale_reads req/s (ratio $rr)"
    [[ "$n" != 1 ]] || worst="$rr"
done
echo "one host: the instances share its cores and its PostgreSQL; the ratios show overhead, not scale-out"
bench_ratio_line "$worst" 0.80
