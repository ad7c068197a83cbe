#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Clients of the station's web page, for the system tests and the figures.

  web_client.py raw PORT CASE     sends one hand-made request (CASE names it) and
                                  prints the status of the answer, or "closed"
                                  when the server closed the connection without one
  web_client.py load PORT POLLERS LISTENERS SECONDS
                                  POLLERS clients each fetch /status.json once a
                                  second, LISTENERS hold /events open, each from
                                  an address of the loopback of its own among 60
                                  (as clients of many machines); a kept connection
                                  that the server closed is opened again for the
                                  request, as a browser does (counted apart);
                                  prints one JSON object: requests, failures,
                                  latencies (ms), events received, reopened
  web_client.py slowloris PORT CONNECTIONS ADDRESSES SECONDS
                                  holds CONNECTIONS requests that never end, from
                                  ADDRESSES addresses of the loopback, one header
                                  line every 5 s each, each opened again once
                                  the server closes it (at most 200 new ones a
                                  second, as slowloris tools open them); prints
                                  one JSON object: opened, closed by the server
  web_client.py switch PORT TOKEN-FILE TIMES
                                  asks the switch to release (which changes
                                  nothing on a released station) TIMES times, one
                                  a second, each on a new connection; prints one
                                  JSON object: the statuses, latencies (ms)

Python standard library only.
"""
import json
import selectors
import socket
import sys
import threading
import time

CASES = {
    "garbage": b"HELLO WORLD\r\n\r\n",
    "no-host": b"GET / HTTP/1.1\r\n\r\n",
    "bad-header": b"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nNo colon here\r\n\r\n",
    "big-header": b"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Big: " + b"a" * 20000 + b"\r\n\r\n",
    "long-path": b"GET /" + b"a" * 20000 + b" HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
    "big-body": b"POST /transmitter/inhibit HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 5000\r\n\r\n" + b"a" * 5000,
    "chunked-body": b"POST /transmitter/inhibit HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n"
                    + b"1000\r\n" + b"a" * 4096 + b"\r\n0\r\n\r\n",
    "version": b"GET / HTTP/9.9\r\nHost: 127.0.0.1\r\n\r\n",
    "dot-dot": b"GET /../../etc/passwd HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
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


def connect(port, source, timeout):
    """A connection to the page from the loopback address `source`."""
    s = socket.socket()
    s.settimeout(timeout)
    s.bind((source, 0))
    s.connect(("127.0.0.1", port))
    return s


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
    latencies, failures, events, reopened = [], [0], [0], [0]
    end = time.monotonic() + seconds
    start_gate = threading.Barrier(pollers + listeners)

    def poller(k):
        start_gate.wait()
        time.sleep((k % 100) / 100.0)  # spread over the second
        conn = None
        source = "127.0.0.%d" % (2 + k % 50)
        while time.monotonic() < end:
            t = time.monotonic()
            try:
                if conn is None:
                    conn = connect(port, source, 10)
                try:
                    status, keep = get(conn, "/status.json")
                except OSError:
                    # A kept connection the server closed meanwhile: a new one, once.
                    conn.close()
                    conn = connect(port, source, 10)
                    with lock:
                        reopened[0] += 1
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

    def listener(k):
        start_gate.wait()
        try:
            s = connect(port, "127.0.0.%d" % (52 + k % 10), 15)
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
    threads += [threading.Thread(target=listener, args=(k,)) for k in range(listeners)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    latencies.sort()
    pick = lambda q: round(1000 * latencies[min(len(latencies) - 1, int(q * len(latencies)))], 2) if latencies else None
    print(json.dumps({"requests": len(latencies), "failures": failures[0], "p50_ms": pick(0.5),
                      "p99_ms": pick(0.99), "max_ms": pick(1.0), "events": events[0],
                      "reopened": reopened[0]}))


def slowloris(port, connections, addresses, seconds):
    """One thread, no blocking call: partial requests kept open for `seconds`."""
    sel = selectors.DefaultSelector()
    opened, closed = [0], [0]
    end = time.monotonic() + seconds
    again = []  # to be opened again, as the rate allows
    budget, refilled = 0.0, time.monotonic()

    def open_one(k):
        s = socket.socket()
        s.setblocking(False)
        s.bind(("127.0.1.%d" % (1 + k % addresses), 0))
        try:
            s.connect(("127.0.0.1", port))
        except BlockingIOError:
            pass
        sel.register(s, selectors.EVENT_READ, [k, b"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n", 0.0])
        opened[0] += 1

    again = list(range(connections))
    while time.monotonic() < end:
        now = time.monotonic()
        budget = min(200.0, budget + 200.0 * (now - refilled))
        refilled = now
        while again and budget >= 1:
            open_one(again.pop(0))
            budget -= 1
        for key, _ in sel.select(timeout=0.05):
            try:
                gone = not key.fileobj.recv(4096)
            except BlockingIOError:
                gone = False
            except OSError:
                gone = True
            if gone:
                sel.unregister(key.fileobj)
                key.fileobj.close()
                closed[0] += 1
                again.append(key.data[0])
        for key in list(sel.get_map().values()):
            k, pending, last = key.data
            if now - last >= 5.0:
                try:
                    key.fileobj.send(pending or b"X-Slow: %d\r\n" % int(now))
                    key.data[1], key.data[2] = b"", now
                except OSError:
                    pass  # not connected yet, or closed: seen by select
    for key in list(sel.get_map().values()):
        key.fileobj.close()
    print(json.dumps({"opened": opened[0], "closed_by_server": closed[0]}))


def switch(port, token_file, times):
    token = open(token_file).read().split("\n")[0].strip()
    statuses, latencies = [], []
    request = ("POST /transmitter/release HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer %s\r\n"
               "Content-Length: 0\r\nConnection: close\r\n\r\n" % token).encode()
    for _ in range(times):
        t = time.monotonic()
        try:
            s = socket.create_connection(("127.0.0.1", port), timeout=10)
            s.sendall(request)
            answer = b""
            while b"\r\n" not in answer:
                chunk = s.recv(4096)
                if not chunk:
                    break
                answer += chunk
            s.close()
            line = answer.split(b"\r\n")[0].split()
            statuses.append(int(line[1]) if len(line) > 1 else 0)
        except OSError:
            statuses.append(0)
        took = time.monotonic() - t
        latencies.append(round(1000 * took, 1))
        time.sleep(max(0.0, 1.0 - took))
    print(json.dumps({"statuses": statuses, "latencies_ms": latencies, "max_ms": max(latencies)}))


def main(argv):
    if len(argv) >= 3 and argv[0] == "raw":
        raw(int(argv[1]), argv[2])
    elif len(argv) == 5 and argv[0] == "load":
        load(int(argv[1]), int(argv[2]), int(argv[3]), float(argv[4]))
    elif len(argv) == 5 and argv[0] == "slowloris":
        slowloris(int(argv[1]), int(argv[2]), int(argv[3]), float(argv[4]))
    elif len(argv) == 4 and argv[0] == "switch":
        switch(int(argv[1]), argv[2], int(argv[3]))
    else:
        print(__doc__, file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
