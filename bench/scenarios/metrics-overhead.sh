# GET /health throughput with /metrics off and on (scraped every 2 s), alternating server restarts
# so that both see the same machine; the ratio is the median over the rounds of on/off within a
# round (a loaded machine drifts more between rounds than within one).
# BENCH_ROUNDS (5) pairs of runs.

rounds="${BENCH_ROUNDS:-5}"
config="$BENCH_WORK/infra/local.yaml"
cp "$config" "$config.base"
metrics_port="$(bench_free_ports 1)"
metrics_url="http://127.0.0.1:$metrics_port/metrics"

run_with_metrics() {  # 0 or 1; sets BENCH_RPS
    cp "$config.base" "$config"
    if [[ "$1" == 1 ]]; then
        printf 'metrics:\n  listen-address: 127.0.0.1:%s\n' "$metrics_port" >>"$config"
    fi
    bench_start_server
    local scraper=""
    if [[ "$1" == 1 ]]; then
        curl -fsS --max-time 5 "$metrics_url" | grep -q '^pos_build_info' ||
            { bench_log "metrics on, but $metrics_url does not answer"; return 1; }
        (while sleep 2; do curl -fsS -o /dev/null --max-time 5 "$metrics_url" || true; done) &
        scraper=$!
    fi
    bench_wrk "$BENCH_URL/health"
    if [[ -n "$scraper" ]]; then kill "$scraper" 2>/dev/null || true; wait "$scraper" 2>/dev/null || true; fi
}

off=()
on=()
for ((r = 1; r <= rounds; r++)); do
    run_with_metrics 0
    off+=("$BENCH_RPS")
    run_with_metrics 1
    on+=("$BENCH_RPS")
    bench_log "round $r: off ${off[-1]}, on ${on[-1]} requests/s"
done
cp "$config.base" "$config"

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
off_median="$(median "${off[@]}")"
on_median="$(median "${on[@]}")"
echo "metrics off: ${off[*]} requests/s (median $off_median)"
echo "metrics on:  ${on[*]} requests/s (median $on_median)"
echo "wrk: -t$BENCH_WRK_THREADS -c$BENCH_WRK_CONNECTIONS -d${BENCH_DURATION}s, keep-alive, $(nproc) cores, $rounds rounds"
ratios=()
for ((i = 0; i < rounds; i++)); do
    ratios+=("$(python3 -c 'import sys; print(f"{float(sys.argv[1]) / float(sys.argv[2]):.3f}")' "${on[i]}" "${off[i]}")")
done
echo "on/off per round: ${ratios[*]}"
bench_ratio_line "$(median "${ratios[@]}")" 0.97
