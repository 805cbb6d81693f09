# Keep-alive throughput of GET /health against nginx serving the same fixed answer with its
# access log on (as our server logs the health check), and against the Go peer, with identical
# wrk settings, plus resident memory while 500 idle connections are open.

nginx_port="$(bench_free_ports 1)"
bench_nginx_start "$nginx_port" "        access_log $BENCH_DIR/nginx-access.log;
        location = /health {
            default_type application/json;
            return 200 '{\"status\":\"Healthy!!\"}';
        }"

bench_log "wrk -t$BENCH_WRK_THREADS -c$BENCH_WRK_CONNECTIONS -d${BENCH_DURATION}s against pos-server"
bench_wrk "$BENCH_URL/health"
pos_rps="$BENCH_RPS"
pos_p99="$BENCH_P99_MS"
pos_cpu="$(bench_cpu_line pos-server)"

bench_log "same wrk against nginx on 127.0.0.1:$nginx_port"
bench_wrk "http://127.0.0.1:$nginx_port/health"
nginx_rps="$BENCH_RPS"
nginx_p99="$BENCH_P99_MS"

bench_idle_connections 4000 500 "$BENCH_SERVER_PID"

echo "pos-server: $pos_rps requests/s (p99 $pos_p99 ms)"
echo "$pos_cpu"
echo "nginx:      $nginx_rps requests/s (p99 $nginx_p99 ms), access log on"
echo "wrk: -t$BENCH_WRK_THREADS -c$BENCH_WRK_CONNECTIONS -d${BENCH_DURATION}s, keep-alive, $(nproc) cores"
echo "memory with 500 idle connections: $BENCH_IDLE_RSS_MIB MiB (target ≤ 64 MiB)"
bench_vs_peer health /health "$pos_rps" 1.5
bench_ratio_line "$(bench_ratio "$pos_rps" "$nginx_rps")" 0.80
