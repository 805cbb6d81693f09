#!/usr/bin/env python3
"""Sends CONCURRENCY authenticated creates at once, each with a body of SIZE bytes, and reads the
server's resident memory from /proc while they run and for 10 s after. Prints key=value lines:
idle, peak and settled (10 s after) resident memory in MiB, and the statuses answered."""
import argparse
import collections
import http.client
import json
import threading
import time


def rss_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    raise RuntimeError("no VmRSS")


def body(size, shape):
    # A create whose metadata is what makes it large: an array where an object belongs (refused),
    # or a real object of many small keys (kept).
    head = '{"name":"Big","price":1,"metadata":'
    tail = "}"
    room = size - len(head) - len(tail) - 2
    if shape == "array":
        items = ",".join(["1"] * (room // 2))
        meta = "[" + items + "]"
    else:
        n, parts, used = 0, [], 0
        while True:
            part = f'"k{n}":0'
            if used + len(part) + 1 > room:
                break
            parts.append(part)
            used += len(part) + 1
            n += 1
        meta = "{" + ",".join(parts) + "}"
    text = head + meta + tail
    return text.encode()[:size] if len(text) > size else text.encode()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--port", type=int, required=True)
    ap.add_argument("--pid", type=int, required=True)
    ap.add_argument("--token", required=True)
    ap.add_argument("--concurrency", type=int, default=64)
    ap.add_argument("--size", type=int, default=1 << 20)
    ap.add_argument("--shape", choices=["array", "object"], default="array")
    ap.add_argument("--path", default="/api/v1/products")
    args = ap.parse_args()

    payload = body(args.size, args.shape)
    idle = rss_kib(args.pid)
    statuses = collections.Counter()
    lock = threading.Lock()
    start = threading.Barrier(args.concurrency + 1)

    def one():
        conn = http.client.HTTPConnection("127.0.0.1", args.port, timeout=120)
        start.wait()
        try:
            conn.request("POST", args.path, body=payload,
                         headers={"Authorization": "Bearer " + args.token, "Content-Type": "application/json"})
            status = conn.getresponse().status
        except Exception as e:  # noqa: BLE001 - any failure is a figure too
            status = type(e).__name__
        with lock:
            statuses[status] += 1
        conn.close()

    threads = [threading.Thread(target=one) for _ in range(args.concurrency)]
    for t in threads:
        t.start()
    peak = idle
    start.wait()
    while any(t.is_alive() for t in threads):
        peak = max(peak, rss_kib(args.pid))
        time.sleep(0.01)
    done = time.time()
    while time.time() - done < 10:
        peak = max(peak, rss_kib(args.pid))
        time.sleep(0.1)
    settled = rss_kib(args.pid)
    print(f"body_bytes={len(payload)} shape={args.shape} concurrency={args.concurrency}")
    print(f"idle_mib={idle / 1024:.1f} peak_mib={peak / 1024:.1f} after_10s_mib={settled / 1024:.1f}")
    print("statuses=" + json.dumps({str(k): v for k, v in sorted(statuses.items(), key=str)}))


if __name__ == "__main__":
    main()
