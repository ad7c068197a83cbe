#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Listens on a fresh datagram socket as a service manager's NOTIFY_SOCKET and
writes each message received, with the monotonic time it came, one a line:
    notify_listen.py SOCKET_PATH OUT_FILE
It ends when OUT_FILE's directory holds a file named 'stop'."""
import os
import socket
import sys
import time

path, out = sys.argv[1], sys.argv[2]
stop = os.path.join(os.path.dirname(out), "stop")
s = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
s.bind(path)
s.settimeout(0.1)
with open(out, "w", buffering=1) as f:
    while not os.path.exists(stop):
        try:
            data = s.recv(4096)
        except socket.timeout:
            continue
        for line in data.decode(errors="replace").splitlines():
            f.write("%.3f %s\n" % (time.monotonic(), line))
