#!/usr/bin/env python3
"""Opens COUNT keep-alive connections, makes one GET on each, then holds them idle while the
server's resident memory is read from /proc. Prints key=value lines."""
import argparse
import socket
import sys
import time


def rss_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    raise RuntimeError("no VmRSS")


def read_response(sock):
    buf = b""
    while b"\r\n\r\n" not in buf:
        chunk = sock.recv(4096)
        if not chunk:
            raise ConnectionError("closed before headers")
        buf += chunk
    head, _, body = buf.partition(b"\r\n\r\n")
    lines = head.decode("latin-1").split("\r\n")
    status = int(lines[0].split()[1])
    headers = {k.strip().lower(): v.strip() for k, _, v in (l.partition(":") for l in lines[1:])}
    if "content-length" in headers:
        need = int(headers["content-length"])
        while len(body) < need:
            chunk = sock.recv(4096)
            if not chunk:
                raise ConnectionError("closed in body")
            body += chunk
    elif headers.get("transfer-encoding", "").lower() == "chunked":
        while not body.endswith(b"0\r\n\r\n"):
            chunk = sock.recv(4096)
            if not chunk:
                raise ConnectionError("closed in body")
            body += chunk
    return status, headers


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--host", default="127.0.0.1")
    ap.add_argument("--port", type=int, required=True)
    ap.add_argument("--count", type=int, default=500)
    ap.add_argument("--pid", type=int, required=True)
    ap.add_argument("--hold", type=float, default=3.0)
    ap.add_argument("--path", default="/health")
    a = ap.parse_args()
    if a.host not in ("127.0.0.1", "localhost", "::1"):
        sys.exit("loopback only")

    before = rss_kib(a.pid)
    request = f"GET {a.path} HTTP/1.1\r\nHost: {a.host}:{a.port}\r\n\r\n".encode()
    socks = []
    try:
        for _ in range(a.count):
            s = socket.create_connection((a.host, a.port), timeout=10)
            s.sendall(request)
            status, headers = read_response(s)
            if status != 200:
                sys.exit(f"unexpected status {status}")
            socks.append(s)
        start = time.monotonic()
        time.sleep(min(1.0, a.hold))
        peak = rss_kib(a.pid)
        while time.monotonic() - start < a.hold:
            time.sleep(0.2)
            peak = max(peak, rss_kib(a.pid))
        still_open = 0
        for s in socks:
            s.setblocking(False)
            try:
                still_open += s.recv(1, socket.MSG_PEEK) != b""
            except BlockingIOError:
                still_open += 1
            except OSError:
                pass
    finally:
        for s in socks:
            s.close()
    print(f"connections={len(socks)}")
    print(f"still_open={still_open}")
    print(f"rss_before_mib={before / 1024:.1f}")
    print(f"rss_mib={(peak + 1023) // 1024}")


if __name__ == "__main__":
    main()
