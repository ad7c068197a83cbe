#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Watches a transmitter and what it is fed, on one clock.

  ptt_probe.py PORT OUT STOPFILE [READYFILE]

Polls the rigctld on 127.0.0.1:PORT for its PTT state (`t`) every 2 ms while it
records the PulseAudio null sink's monitor (parec), until STOPFILE exists. Writes
OUT as JSON: the PTT changes and the stretches of sound, each at its wall-clock
time (time.time()), so that a test can put them beside the moments it acted.
READYFILE is made once both are watched: the first PTT state read, the first
samples in.
The monitor's samples are paced exactly; the offset of sample 0 is taken from
the chunk that arrived soonest, so a late read does not move the sound.
Python standard library only.
"""
import array
import json
import os
import socket
import subprocess
import sys
import threading
import time

RATE = 48000
THRESHOLD = 300          # of 32767: the station plays at -6 dBFS
GAP = int(RATE * 0.005)  # silences shorter than this join two stretches


def poll_ptt(port, stop, changes, errors):
    sock = socket.create_connection(("127.0.0.1", port), timeout=2)
    f = sock.makefile("rwb", buffering=0)
    last = None
    while not stop.is_set():
        t0 = time.time()
        f.write(b"t\n")
        line = f.readline().strip()
        t1 = time.time()
        if line not in (b"0", b"1"):
            errors.append(line.decode(errors="replace"))
            time.sleep(0.05)
            continue
        state = int(line)
        if state != last:
            changes.append([(t0 + t1) / 2, state])
            last = state
        time.sleep(0.002)
    sock.close()


def main():
    port, out, stopfile = int(sys.argv[1]), sys.argv[2], sys.argv[3]
    readyfile = sys.argv[4] if len(sys.argv) > 4 else None
    rec = subprocess.Popen(
        ["parec", "--device=nul.monitor", "--raw", "--format=s16le", f"--rate={RATE}", "--channels=1",
         "--latency-msec=10"], stdout=subprocess.PIPE)
    stop = threading.Event()
    changes, errors = [], []
    poller = threading.Thread(target=poll_ptt, args=(port, stop, changes, errors), daemon=True)
    poller.start()
    samples = array.array("h")
    offset = None  # wall-clock time of sample 0
    fd = rec.stdout.fileno()
    os.set_blocking(fd, True)
    pending = b""
    while not os.path.exists(stopfile):
        data = os.read(fd, 960)
        now = time.time()
        if not data:
            break
        pending += data
        whole = len(pending) // 2 * 2
        samples.frombytes(pending[:whole])
        pending = pending[whole:]
        start = now - len(samples) / RATE
        offset = start if offset is None else min(offset, start)
        if readyfile and changes:
            open(readyfile, "w").close()
            readyfile = None
    stop.set()
    rec.terminate()
    rec.wait()
    poller.join(timeout=2)
    stretches = []
    begin = end = None
    for i, v in enumerate(samples):
        if abs(v) <= THRESHOLD:
            continue
        if begin is None:
            begin = end = i
        elif i - end > GAP:
            stretches.append([begin, end + 1])
            begin = end = i
        else:
            end = i
    if begin is not None:
        stretches.append([begin, end + 1])
    result = {
        "ptt": changes,
        "sound": [[offset + a / RATE, offset + b / RATE] for a, b in stretches],
        "recorded": [offset, offset + len(samples) / RATE] if offset is not None else None,
        "errors": errors[:5],
    }
    with open(out, "w") as f:
        json.dump(result, f)


if __name__ == "__main__":
    main()
