#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Listeners of the live stream that misbehave, for the system tests and the
figures: each holds one connection to PORT's /listen open for SECONDS.

  listeners.py PORT SECONDS KIND...
      KIND: "never" (reads nothing after the headers, then what the kernel
      kept for it, to see whether its stream ended), "slow" (reads 1000 bytes
      a second, a few times too slow), "good" (reads all, as a player does).
      Prints one JSON object: per listener its kind, the HTTP status, the bytes
      read, and whether the station ended its stream ("ended") before SECONDS.

Python standard library only.
"""
import json
import socket
import sys
import threading
import time


def listen(port, seconds, kind, out):
    s = socket.socket()
    # Little room in the kernel: a listener that does not read shows at once.
    s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    s.settimeout(10)
    s.connect(("127.0.0.1", port))
    s.sendall(b"GET /listen HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
    head = b""
    while b"\r\n\r\n" not in head:
        chunk = s.recv(1)
        if not chunk:
            break
        head += chunk
    line = head.split(b"\r\n")[0].split()
    out.update(kind=kind, status=int(line[1]) if len(line) > 1 else 0, bytes=0, ended=False)
    if out["status"] != 200:
        s.close()
        return
    end = time.monotonic() + seconds
    s.settimeout(1)
    while time.monotonic() < end:
        if kind == "never":
            time.sleep(0.2)
            continue
        try:
            data = s.recv(100 if kind == "slow" else 65536)
        except socket.timeout:
            continue
        except OSError:
            out["ended"] = True
            break
        if not data:
            out["ended"] = True
            break
        out["bytes"] += len(data)
        if kind == "slow":
            time.sleep(0.1)
    if kind == "never":
        # What the kernel kept for it is read now: then the end, if the station
        # ended its stream; a stream still going would go on past 3 s.
        s.settimeout(3)
        try:
            while True:
                data = s.recv(65536)
                if not data:
                    out["ended"] = True
                    break
        except OSError:
            pass
    s.close()


def main(argv):
    if len(argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    port, seconds, kinds = int(argv[0]), float(argv[1]), argv[2:]
    results = [{} for _ in kinds]
    threads = [threading.Thread(target=listen, args=(port, seconds, k, r)) for k, r in zip(kinds, results)]
    for t in threads:
        t.start()
        time.sleep(0.05)
    for t in threads:
        t.join()
    print(json.dumps(results))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
