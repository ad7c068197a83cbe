#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Clients of the station's web page, for the system tests and the figures.

  web_client.py raw PORT CASE     sends one hand-made request (CASE names it) and
                                  prints the status of the answer, or "closed"
                                  when the server closed the connection without one
  web_client.py load PORT POLLERS LISTENERS SECONDS
                                  POLLERS clients each fetch /status.json once a
                                  second, LISTENERS hold /events open; prints one
                                  JSON object: requests, failures, latencies (ms),
                                  events received

Python standard library only.
"""
import json
import socket
import sys
import threading
import time

CASES = {
    "garbage": b"HELLO WORLD\r\n\r\n",
    "no-host": b"GET / HTTP/1.1\r\n\r\n",
    "bad-header": b"GET / HTTP/1.1\r\nHost: x\r\nNo colon here\r\n\r\n",
    "big-header": b"GET / HTTP/1.1\r\nHost: x\r\nX-Big: " + b"a" * 20000 + b"\r\n\r\n",
    "long-path": b"GET /" + b"a" * 20000 + b" HTTP/1.1\r\nHost: x\r\n\r\n",
    "big-body": b"POST /transmitter/inhibit HTTP/1.1\r\nHost: x\r\nContent-Length: 5000\r\n\r\n" + b"a" * 5000,
    "chunked-body": b"POST /transmitter/inhibit HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"
                    + b"1000\r\n" + b"a" * 4096 + b"\r\n0\r\n\r\n",
    "version": b"GET / HTTP/9.9\r\nHost: x\r\n\r\n",
    "dot-dot": b"GET /../../etc/passwd HTTP/1.1\r\nHost: x\r\n\r\n",
}


def raw(port, case):
    s = socket.create_connection(("127.0.0.1", port), timeout=5)
    try:
        s.sendall(CASES[case])
        answer = s.recv(200)
    except (ConnectionResetError, BrokenPipeError):
        answer = b""
    finally:
        s.close()
    line = answer.split(b"\r\n")[0].split()
    print(line[1].decode() if len(line) > 1 else "closed")


def get(conn, path):
    conn.sendall(f"GET {path} HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n".encode())
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = conn.recv(65536)
        if not chunk:
            raise ConnectionError("closed")
        data += chunk
    head, _, body = data.partition(b"\r\n\r\n")
    length = 0
    for line in head.split(b"\r\n")[1:]:
        name, _, value = line.partition(b":")
        if name.strip().lower() == b"content-length":
            length = int(value)
    while len(body) < length:
        chunk = conn.recv(65536)
        if not chunk:
            raise ConnectionError("closed")
        body += chunk
    status = int(head.split()[1])
    keep = b"connection: close" not in head.lower()
    return status, keep


def load(port, pollers, listeners, seconds):
    lock = threading.Lock()
    latencies, failures, events = [], [0], [0]
    end = time.monotonic() + seconds
    start_gate = threading.Barrier(pollers + listeners)

    def poller(k):
        start_gate.wait()
        time.sleep((k % 100) / 100.0)  # spread over the second
        conn = None
        while time.monotonic() < end:
            t = time.monotonic()
            try:
                if conn is None:
                    conn = socket.create_connection(("127.0.0.1", port), timeout=10)
                status, keep = get(conn, "/status.json")
                ok = status == 200
                if not keep:
                    conn.close()
                    conn = None
            except OSError:
                ok = False
                if conn:
                    conn.close()
                conn = None
            took = time.monotonic() - t
            with lock:
                if ok:
                    latencies.append(took)
                else:
                    failures[0] += 1
            time.sleep(max(0.0, 1.0 - took))
        if conn:
            conn.close()

    def listener():
        start_gate.wait()
        try:
            s = socket.create_connection(("127.0.0.1", port), timeout=15)
            s.sendall(b"GET /events HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
            while time.monotonic() < end:
                chunk = s.recv(65536)
                if not chunk:
                    break
                with lock:
                    events[0] += chunk.count(b"\nid: ")
            s.close()
        except OSError:
            with lock:
                failures[0] += 1

    threads = [threading.Thread(target=poller, args=(k,)) for k in range(pollers)]
    threads += [threading.Thread(target=listener) for _ in range(listeners)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    latencies.sort()
    pick = lambda q: round(1000 * latencies[min(len(latencies) - 1, int(q * len(latencies)))], 2) if latencies else None
    print(json.dumps({"requests": len(latencies), "failures": failures[0], "p50_ms": pick(0.5),
                      "p99_ms": pick(0.99), "max_ms": pick(1.0), "events": events[0]}))


def main(argv):
    if len(argv) >= 3 and argv[0] == "raw":
        raw(int(argv[1]), argv[2])
    elif len(argv) == 5 and argv[0] == "load":
        load(int(argv[1]), int(argv[2]), int(argv[3]), float(argv[4]))
    else:
        print(__doc__, file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
