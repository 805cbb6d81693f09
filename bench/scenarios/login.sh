# POST /api/v1/auth/login throughput against the bcrypt bound of this machine: cores divided
# by the time of one cost-10 comparison, measured in the same run.
# shellcheck source=bench/seed_user.sh
source "$REPO_ROOT/bench/seed_user.sh"

cores="$(nproc)"
compare_s="$(/usr/bin/python3 -W ignore -c "
import crypt, time
h = crypt.crypt('$SEED_PASSWORD', crypt.mksalt(crypt.METHOD_BLOWFISH, rounds=1024))
crypt.crypt('$SEED_PASSWORD', h)
n = 20
t = time.perf_counter()
for _ in range(n):
    crypt.crypt('$SEED_PASSWORD', h)
print((time.perf_counter() - t) / n)")"
bound="$(awk -v c="$cores" -v s="$compare_s" 'BEGIN { printf "%.1f", c / s }')"

export BENCH_BODY="{\"email\":\"$SEED_EMAIL\",\"password\":\"$SEED_PASSWORD\"}"
conns=$((cores * 2))
bench_log "wrk -c$conns POST /api/v1/auth/login"
bench_wrk "$BENCH_URL/api/v1/auth/login" -c "$conns" -s "$REPO_ROOT/bench/lua/post_json.lua"

echo "login: $BENCH_RPS requests/s (p99 $BENCH_P99_MS ms) over $conns connections"
bench_cpu_line pos-server
# Wrong passwords one at a time, for a registered e-mail and for one nobody has: the two must take
# as long, or the answer's timing tells which e-mails are registered.
# Throttling would answer most of them 429 without a password check: lifted for this part.
sed -i -E "/^auth:/,/^[^ ]/ s/^(  login-failures-per-(account|address):).*/\1 1000000/" "$BENCH_WORK/infra/local.yaml"
bench_start_server
read -r known_ms unknown_ms < <(/usr/bin/python3 - "$BENCH_URL/api/v1/auth/login" "$SEED_EMAIL" <<'PY'
import json, statistics, sys, time, urllib.error, urllib.request
url, email = sys.argv[1], sys.argv[2]
def median_ms(who, n=40):
    times = []
    for _ in range(n):
        body = json.dumps({"email": who, "password": "not-the-password"}).encode()
        request = urllib.request.Request(url, body, {"Content-Type": "application/json"})
        t = time.perf_counter()
        try:
            urllib.request.urlopen(request).read()
        except urllib.error.HTTPError as refused:
            refused.read()
        times.append(time.perf_counter() - t)
    return statistics.median(times) * 1000
print(f"{median_ms(email):.1f} {median_ms('nobody-' + email):.1f}")
PY
)
echo "wrong password, median of 40 one at a time: registered e-mail $known_ms ms, unknown e-mail $unknown_ms ms"
echo "bcrypt bound: $bound comparisons/s ($cores cores, one cost-10 comparison $(awk -v s="$compare_s" 'BEGIN { printf "%.1f", s * 1000 }') ms)"
bench_ratio_line "$(bench_ratio "$BENCH_RPS" "$bound")" 0.85
