#!/usr/bin/env python3
"""Load against a running server while its PostgreSQL is stopped and started again.

Runs THREADS clients (guarded list, login, sign-up, health in turn). At --stop-cmd the database
goes down; for OUTAGE seconds a listener on the database port counts the server's connection
attempts (accepting and closing each one, as a database that is not there would refuse it);
then --start-cmd brings it back and the time to the first normal guarded answer is measured.
Prints key=value lines."""
import argparse
import collections
import http.client
import json
import os
import socket
import subprocess
import threading
import time


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--port", type=int, required=True)
    ap.add_argument("--pg-port", type=int, required=True)
    ap.add_argument("--token", required=True)
    ap.add_argument("--email", required=True)
    ap.add_argument("--password", required=True)
    ap.add_argument("--stop-cmd", required=True)
    ap.add_argument("--start-cmd", required=True)
    ap.add_argument("--log", required=True, help="the server's log file, to measure what an outage writes")
    ap.add_argument("--outage", type=float, default=5)
    ap.add_argument("--threads", type=int, default=8)
    args = ap.parse_args()

    stop = threading.Event()
    phase = {"name": "before"}
    seen = collections.defaultdict(collections.Counter)
    first_ok_after = {"t": None}
    up_at = {"t": None}
    lock = threading.Lock()
    seq = [0]

    def client(i):
        conn = http.client.HTTPConnection("127.0.0.1", args.port, timeout=30)
        n = i
        while not stop.is_set():
            kind = ("guarded", "login", "signup", "health")[n % 4]
            n += 1
            headers = {"Content-Type": "application/json"}
            try:
                if kind == "guarded":
                    conn.request("GET", "/api/v1/users", headers={"Authorization": "Bearer " + args.token})
                elif kind == "login":
                    conn.request("POST", "/api/v1/auth/login", headers=headers,
                                 body=json.dumps({"email": args.email, "password": args.password}))
                elif kind == "signup":
                    with lock:
                        seq[0] += 1
                        tag = f"{os.getpid()}-{seq[0]}"
                    conn.request("POST", "/api/v1/organizations", headers=headers, body=json.dumps({
                        "organization_name": "Org " + tag, "plan_type": "basic", "admin_name": "A " + tag,
                        "admin_email": f"a-{tag}@example.com", "admin_password": "secret1",
                        "outlet_name": "Main", "outlet_currency": "USD"}))
                else:
                    conn.request("GET", "/health")
                r = conn.getresponse()
                text = r.read()
                status = r.status
            except Exception:  # noqa: BLE001
                conn.close()
                conn = http.client.HTTPConnection("127.0.0.1", args.port, timeout=30)
                status = "error"
                text = b""
            now = time.time()
            with lock:
                p = phase["name"]
                key = f"{kind} {status}"
                if p == "outage" and status not in (200,) and kind != "health":
                    key += " " + text.decode(errors="replace")[:120]
                seen[p][key] += 1
                if kind == "guarded" and status == 200 and up_at["t"] and now > up_at["t"] and not first_ok_after["t"]:
                    first_ok_after["t"] = now

    threads = [threading.Thread(target=client, args=(i,), daemon=True) for i in range(args.threads)]
    for t in threads:
        t.start()
    time.sleep(2)
    log_before = os.path.getsize(args.log)
    subprocess.run(args.stop_cmd, shell=True, check=True)
    with lock:
        phase["name"] = "outage"
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", args.pg_port))
    listener.listen(1024)
    listener.settimeout(0.05)
    attempts = 0
    began = time.time()
    while time.time() - began < args.outage:
        try:
            c, _ = listener.accept()
            attempts += 1
            c.close()
        except socket.timeout:
            pass
    listener.close()
    took = time.time() - began
    log_outage = os.path.getsize(args.log) - log_before
    subprocess.run(args.start_cmd, shell=True, check=True)
    up_at["t"] = time.time()
    with lock:
        phase["name"] = "after"
    deadline = time.time() + 30
    while not first_ok_after["t"] and time.time() < deadline:
        time.sleep(0.01)
    time.sleep(1)
    stop.set()
    for t in threads:
        t.join(timeout=35)
    print(f"connection_attempts={attempts} in {took:.1f}s rate_per_s={attempts / took:.1f}")
    print(f"log_bytes_during_outage={log_outage}")
    rec = first_ok_after["t"] - up_at["t"] if first_ok_after["t"] else None
    print("recovery_s=" + (f"{rec:.2f}" if rec is not None else "none within 30 s"))
    for p in ("before", "outage", "after"):
        for k, v in sorted(seen[p].items()):
            print(f"{p}: {v} x {k}")


if __name__ == "__main__":
    main()
