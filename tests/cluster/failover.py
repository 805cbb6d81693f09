#!/usr/bin/env python3
"""Failover tests against a running `scripts/cluster up`: keyed sales through HAProxy while the
primary is killed, a service instance is killed, the primary is partitioned off; report reads on
the replica and off it. Each test checks afterwards, in the database, that every sale answered 2xx
is there and every intended sale was applied exactly once.

usage: failover.py [TEST...]   (tests: primary-kill instance-kill partition replica-reads)
"""
import http.client
import json
import os
import re
import subprocess
import sys
import threading
import time
import urllib.parse
import uuid

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
CLUSTER = os.path.join(REPO, "scripts", "cluster")
WORKERS = int(os.environ.get("POS_CLUSTER_WORKERS", "8"))
RUN = uuid.uuid4().hex[:8]


def log(msg):
    print(f"[{time.strftime('%H:%M:%S')}] {msg}", flush=True)


def cluster(*args, quiet=False):
    out = subprocess.run([CLUSTER, *args], check=True, stdout=subprocess.PIPE, text=True,
                         stderr=subprocess.DEVNULL if quiet else None).stdout
    return out.strip()


ENV = dict(line.split("=", 1) for line in cluster("env").splitlines() if "=" in line)


def sql(query, dsn=None):
    out = subprocess.run(["psql", "-X", "-At", "-v", "ON_ERROR_STOP=1", "-d", dsn or ENV["PRIMARY_DSN"],
                          "-c", query], check=True, stdout=subprocess.PIPE, text=True, timeout=60).stdout
    return [line.split("|") for line in out.splitlines() if line]


def request(base, method, path, body=None, headers=None, timeout=15):
    """(status, parsed body or None); status 0 for a connection that failed or was cut."""
    u = urllib.parse.urlparse(base)
    conn = http.client.HTTPConnection(u.hostname, u.port, timeout=timeout)
    try:
        h = {"Content-Type": "application/json", **(headers or {})}
        conn.request(method, path, body=json.dumps(body) if body is not None else None, headers=h)
        res = conn.getresponse()
        data = res.read()
        try:
            parsed = json.loads(data) if data else None
        except ValueError:
            parsed = None
        return res.status, parsed
    except (OSError, http.client.HTTPException):
        return 0, None
    finally:
        conn.close()


class Tenant:
    """An organization of its own for one test: outlet, product with stock, cash method."""

    STOCK = 1_000_000

    def __init__(self, name):
        api = ENV["API_URL"]
        email = f"{name}-{RUN}@cluster.example"
        st, body = self._until_ok(api, "POST", "/api/v1/organizations", {
            "organization_name": f"{name} {RUN}", "plan_type": "basic", "admin_name": "Owner",
            "admin_email": email, "admin_password": "cluster-pass-1", "outlet_name": "Main",
            "outlet_currency": "GBP"})
        self.org = body["data"]["organization"]["id"]
        self.outlet = body["data"]["default_outlet"]["id"]
        st, body = self._until_ok(api, "POST", "/api/v1/auth/login",
                                  {"email": email, "password": "cluster-pass-1"})
        self.auth = {"Authorization": f"Bearer {body['token']}"}
        st, body = self._until_ok(api, "POST", "/api/v1/categories", {"name": "Drinks"}, self.auth)
        category = body["data"]["id"]
        st, body = self._until_ok(api, "POST", "/api/v1/products", {
            "category_id": category, "name": "Latte", "sku": f"L-{RUN}", "price": 4.5, "cost": 1.2},
            self.auth)
        self.product = body["data"]["id"]
        st, body = self._until_ok(api, "POST", "/api/v1/payment-methods", {
            "organization_id": self.org, "name": "Cash", "type": "cash"}, self.auth)
        self.method = body["data"]["id"]
        sql(f"INSERT INTO inventory (outlet_id, product_id, quantity) VALUES "
            f"('{self.outlet}', '{self.product}', {self.STOCK}) ON CONFLICT (outlet_id, product_id) "
            f"DO UPDATE SET quantity = {self.STOCK}")

    @staticmethod
    def _until_ok(base, method, path, body, headers=None):
        for _ in range(60):
            st, parsed = request(base, method, path, body, headers)
            if 200 <= st < 300:
                return st, parsed
            time.sleep(1)
        raise RuntimeError(f"{method} {path}: {st} {parsed}")


class Load:
    """WORKERS clients each selling one latte after another through HAProxy: a keyed order create,
    then a keyed payment of its total, each retried with the same key on 5xx, 409 and connection
    errors until it succeeds."""

    def __init__(self, tenant, base=None):
        self.t = tenant
        self.base = base or ENV["API_URL"]
        self.stop = threading.Event()
        self.lock = threading.Lock()
        self.acked = []        # (order id, payment id) answered 2xx
        self.intended = 0      # sales begun
        self.failures = []     # (time, status) of every non-2xx answer and connection error
        self.successes = []    # (sent, answered) of every 2xx
        self.errors = []       # answers that no retry can mend (4xx other than 409)
        self.threads = [threading.Thread(target=self._worker, args=(w,), daemon=True)
                        for w in range(WORKERS)]

    def _call(self, path, body, key):
        deadline = time.monotonic() + 180
        while time.monotonic() < deadline:
            sent = time.monotonic()
            st, parsed = request(self.base, "POST", path, body, {**self.t.auth, "Idempotency-Key": key})
            now = time.monotonic()
            with self.lock:
                if 200 <= st < 300:
                    self.successes.append((sent, now))
                    return parsed
                self.failures.append((now, st))
                if 400 <= st < 500 and st != 409:
                    self.errors.append((path, st, parsed))
                    return None
            time.sleep(0.2)
        with self.lock:
            self.errors.append((path, "gave up", None))
        return None

    def _worker(self, w):
        k = 0
        while not self.stop.is_set():
            k += 1
            with self.lock:
                self.intended += 1
            order = self._call("/api/v1/orders", {
                "outlet_id": self.t.outlet, "order_type": "takeout",
                "order_items": [{"product_id": self.t.product, "quantity": 1}]}, f"{RUN}-{w}-{k}-order")
            if not order:
                continue
            pay = self._call("/api/v1/payments", {
                "order_id": order["data"]["id"], "payment_method_id": self.t.method,
                "amount": order["data"]["total_amount"]}, f"{RUN}-{w}-{k}-pay")
            if pay:
                with self.lock:
                    self.acked.append((order["data"]["id"], pay["data"]["id"]))

    def start(self):
        for t in self.threads:
            t.start()
        return self

    def finish(self):
        self.stop.set()
        for t in self.threads:
            t.join(timeout=240)

    def back_after(self, t0):
        """Seconds from t0 to the first 2xx answered after the first failure since t0: how long
        the API was gone (0 when nothing failed)."""
        with self.lock:
            failed = [t for t, _ in self.failures if t >= t0]
            if not failed:
                return 0.0 if any(sent >= t0 for sent, _ in self.successes) else None
            after = [answered for _, answered in self.successes if answered > failed[0]]
        return min(after) - t0 if after else None

    def longest_gap(self):
        with self.lock:
            times = sorted(answered for _, answered in self.successes)
        return max((b - a for a, b in zip(times, times[1:])), default=0)


def check_sales(load, name):
    """The counts after a test; fails on any broken promise."""
    t = load.t
    org = t.org
    acked_orders = {o for o, _ in load.acked}
    acked_payments = {p for _, p in load.acked}
    orders = {r[0] for r in sql(f"SELECT id FROM orders WHERE organization_id = '{org}'")}
    payments = {r[0] for r in sql(
        f"SELECT p.id FROM payments p JOIN orders o ON o.id = p.order_id WHERE o.organization_id = '{org}'")}
    dup_payments = sql(f"SELECT p.order_id FROM payments p JOIN orders o ON o.id = p.order_id "
                       f"WHERE o.organization_id = '{org}' GROUP BY p.order_id HAVING count(*) > 1")
    dup_numbers = sql(f"SELECT outlet_id, order_number FROM orders WHERE organization_id = '{org}' "
                      f"GROUP BY outlet_id, order_number HAVING count(*) > 1")
    overpaid = sql(f"SELECT o.id FROM orders o JOIN payments p ON p.order_id = o.id "
                   f"WHERE o.organization_id = '{org}' GROUP BY o.id, o.total_amount "
                   f"HAVING sum(p.amount) > o.total_amount")
    unpaid = sql(f"SELECT count(*) FROM orders WHERE organization_id = '{org}' AND status <> 'completed'")[0][0]
    stock = int(sql(f"SELECT quantity FROM inventory WHERE outlet_id = '{t.outlet}' "
                    f"AND product_id = '{t.product}'")[0][0])
    sold = int(sql(f"SELECT coalesce(sum(i.quantity), 0) FROM order_items i JOIN orders o ON o.id = i.order_id "
                   f"WHERE o.organization_id = '{org}' AND o.status = 'completed'")[0][0])
    counts = {
        "intended": load.intended, "answered": len(load.acked), "orders": len(orders),
        "payments": len(payments), "answered_missing": len((acked_orders - orders) | (acked_payments - payments)),
        "duplicate_payments": len(dup_payments), "duplicate_numbers": len(dup_numbers),
        "overpaid": len(overpaid), "unpaid": int(unpaid), "units_sold": sold,
        "stock_taken": Tenant.STOCK - stock, "failed_attempts": len(load.failures),
        "unmendable": len(load.errors),
    }
    log(f"{name}: counts {json.dumps(counts)}")
    problems = []
    if counts["answered_missing"]:
        problems.append("a sale answered 2xx is not in the database")
    if counts["answered"] != counts["intended"]:
        problems.append(f"intended sales not all completed: {load.errors[:5]}")
    if counts["orders"] != counts["intended"] or counts["payments"] != counts["intended"]:
        problems.append("orders or payments differ from the sales intended (applied twice or lost)")
    if counts["duplicate_payments"] or counts["duplicate_numbers"] or counts["overpaid"] or counts["unpaid"]:
        problems.append("duplicate payment, duplicate order number, overpaid or unpaid order")
    if counts["units_sold"] != counts["stock_taken"] or counts["units_sold"] != counts["intended"]:
        problems.append("stock taken differs from units sold")
    return counts, problems


def wait_until(what, seconds, fn):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        try:
            if fn():
                return
        except (subprocess.SubprocessError, OSError, KeyError, IndexError, ValueError):
            pass
        time.sleep(0.5)
    raise RuntimeError(f"{what} not within {seconds}s")


def members():
    """{node: role} from Patroni's REST API (through scripts/cluster status)."""
    out = cluster("status", quiet=True)
    return {m.group(1): m.group(3) for m in re.finditer(r"^(pg\d) (\S+) (\S+)$", out, re.M)}


def healthy_cluster():
    roles = members()
    return list(roles.values()).count("primary") == 1 and list(roles.values()).count("replica") == 2


def restore_nodes():
    for node, role in members().items():
        if role == "down":
            cluster("start-node", node)
    wait_until("three healthy members", 120, healthy_cluster)


def test_primary_kill():
    t = Tenant("kill")
    load = Load(t).start()
    time.sleep(8)
    killed = cluster("kill-primary")
    t_kill = time.monotonic()
    log(f"primary-kill: killed {killed}")
    wait_until("a new primary", 90, lambda: any(r == "primary" for n, r in members().items() if n != killed))
    wait_until("sales again", 90, lambda: load.back_after(t_kill) is not None)
    time.sleep(10)
    load.finish()
    back = load.back_after(t_kill)
    log(f"primary-kill: API answered a sale again {back:.1f}s after the kill; longest gap "
        f"{load.longest_gap():.1f}s")
    counts, problems = check_sales(load, "primary-kill")
    if back > 30:
        problems.append(f"API back only after {back:.1f}s (goal 30s)")
    cluster("start-node", killed)
    wait_until("three healthy members", 120, healthy_cluster)
    return problems


def test_instance_kill():
    t = Tenant("inst")
    load = Load(t).start()
    time.sleep(5)
    t_kill = time.monotonic()
    killed = cluster("kill-instance", "1")
    log(f"instance-kill: killed {killed}")
    time.sleep(10)
    load.finish()
    with load.lock:
        failed = [f for f in load.failures if f[0] >= t_kill]
    log(f"instance-kill: {len(failed)} attempts failed after the kill ({WORKERS} clients in flight at most)")
    counts, problems = check_sales(load, "instance-kill")
    # Only requests in flight on the killed instance fail; the health check then takes it out.
    if len(failed) > 2 * WORKERS:
        problems.append(f"{len(failed)} failures after the kill: more than the requests in flight")
    cluster("start-instance", "1")
    return problems


def test_partition():
    t = Tenant("part")
    load = Load(t).start()
    time.sleep(8)
    old = cluster("partition-primary")
    t_cut = time.monotonic()
    log(f"partition: cut {old} off")
    problems = []
    try:
        wait_until("a new primary", 120, lambda: any(r == "primary" for n, r in members().items() if n != old))
        wait_until("sales again", 120, lambda: load.back_after(t_cut) is not None)
        back = load.back_after(t_cut)
        log(f"partition: API answered a sale again {back:.1f}s after the cut")
        time.sleep(10)
        load.finish()
        # Still cut off: what does the old primary hold, and does it still take writes?
        # Patroni restarts it as a standby once its leader lease is gone.
        demoted = True
        try:
            wait_until("the old primary demoted", 90,
                       lambda: cluster("node-sql", old, "SELECT pg_is_in_recovery()", quiet=True) == "t")
        except RuntimeError:
            demoted = False
        log(f"partition: old primary {old} demoted (in recovery): {demoted}")
        if not demoted:
            problems.append(f"old primary {old} was not demoted")
        old_payments = set(cluster("node-sql", old,
                                   f"SELECT p.id FROM payments p JOIN orders o ON o.id = p.order_id "
                                   f"WHERE o.organization_id = '{t.org}'").split())
        new_payments = {r[0] for r in sql(
            f"SELECT p.id FROM payments p JOIN orders o ON o.id = p.order_id WHERE o.organization_id = '{t.org}'")}
        acked = {p for _, p in load.acked}
        only_old = old_payments - new_payments
        log(f"partition: old timeline payments {len(old_payments)}, only there {len(only_old)}, "
            f"of those acknowledged {len(only_old & acked)}")
        if only_old & acked:
            problems.append("split brain: the old primary holds acknowledged sales the new one lacks")
    finally:
        load.finish()
        cluster("heal")
    counts, more = check_sales(load, "partition")
    wait_until("three healthy members", 180, healthy_cluster)
    return problems + more


def metric(url, name, labels=""):
    st, _ = 0, None
    u = urllib.parse.urlparse(url)
    conn = http.client.HTTPConnection(u.hostname, u.port, timeout=5)
    conn.request("GET", u.path)
    text = conn.getresponse().read().decode()
    conn.close()
    m = re.search(rf"^{re.escape(name)}{re.escape(labels)} (\S+)$", text, re.M)
    return float(m.group(1)) if m else None


def test_replica_reads():
    t = Tenant("reports")
    base, metrics = ENV["INSTANCE_1_URL"], ENV["INSTANCE_1_METRICS_URL"]
    day = time.strftime("%d-%m-%Y", time.gmtime())
    tomorrow = time.strftime("%d-%m-%Y", time.gmtime(time.time() + 86400))
    path = f"/api/v1/analytics/dashboard?date_from={day}&date_to={tomorrow}"
    problems = []

    def reads(pool):
        return metric(metrics, "pos_db_report_reads_total", f'{{pool="{pool}"}}') or 0

    def dashboard_ok():
        st, body = request(base, "GET", path, headers=t.auth)
        return st == 200

    wait_until("the replica in use", 30, lambda: metric(metrics, "pos_db_replica_usable") == 1)
    before = reads("replica")
    for _ in range(5):
        if not dashboard_ok():
            problems.append("dashboard failed with the replica healthy")
    log(f"replica-reads: healthy: replica answered {reads('replica') - before:.0f} of 5")
    if reads("replica") - before < 5:
        problems.append("reports were not read from the healthy replica")

    # Lagging: every standby applies WAL 60 s late while the primary writes (Patroni resumes a
    # paused replay by itself, and only its own configuration reaches its nodes).
    standbys = [n for n, r in members().items() if r == "replica"]
    cluster("set", "recovery_min_apply_delay=60s")
    try:
        sql("CREATE TABLE IF NOT EXISTS cluster_lag_probe (at timestamptz)")
        max_lag = float(ENV.get("REPLICA_MAX_LAG", "10"))

        def lagging():
            sql("INSERT INTO cluster_lag_probe VALUES (now())")
            return metric(metrics, "pos_db_replica_usable") == 0

        wait_until("the replica counted as lagging", max_lag + 30, lagging)
        lag = metric(metrics, "pos_db_replica_lag_seconds")
        before = reads("primary")
        for _ in range(5):
            if not dashboard_ok():
                problems.append("dashboard failed with the replica lagging")
        log(f"replica-reads: lagging {lag:.1f}s: primary answered {reads('primary') - before:.0f} of 5")
        if reads("primary") - before < 5 or lag <= max_lag:
            problems.append("reports did not move to the primary while the replica lagged")
    finally:
        cluster("set", "recovery_min_apply_delay=0")
        sql("DROP TABLE IF EXISTS cluster_lag_probe")
    wait_until("the replica caught up", 30, lambda: metric(metrics, "pos_db_replica_usable") == 1)

    # Stopped: both standbys down; the primary answers (synchronous mode lets it go on alone).
    for n in standbys:
        cluster("kill-node", n)
    try:
        before = reads("primary")
        for _ in range(5):
            if not dashboard_ok():
                problems.append("dashboard failed with the replicas stopped")
        log(f"replica-reads: replicas stopped: primary answered {reads('primary') - before:.0f} of 5")
        if reads("primary") - before < 5:
            problems.append("reports were not read from the primary with the replicas stopped")
    finally:
        restore_nodes()
    return problems


TESTS = {
    "primary-kill": test_primary_kill,
    "instance-kill": test_instance_kill,
    "partition": test_partition,
    "replica-reads": test_replica_reads,
}


def main():
    names = sys.argv[1:] or list(TESTS)
    passed = failed = 0
    for name in names:
        log(f"=== {name}")
        start = time.monotonic()
        try:
            problems = TESTS[name]()
        except Exception as e:  # a test that could not run is a failed one
            problems = [f"{type(e).__name__}: {e}"]
        took = time.monotonic() - start
        if problems:
            failed += 1
            log(f"FAIL {name} ({took:.0f}s): " + "; ".join(problems))
        else:
            passed += 1
            log(f"ok {name} ({took:.0f}s)")
    print(f"cluster: {passed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
