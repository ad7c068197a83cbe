#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""One trial of how fast the station falls silent at a PulseAudio sink's monitor,
or how soon it is heard there again:
    monitor_silence.py silence SINK START_CMD STOP_CMD
        runs START_CMD (through bash, so that it can call the functions its
        caller exported), waits until it has returned and a tone has then
        sounded at the monitor for a second, runs STOP_CMD and prints the
        milliseconds from just before it to the arrival of the last sounding
        samples;
    monitor_silence.py sound SINK
        prints the milliseconds from its start to the arrival of the first
        sounding samples.
The monitor is read through parec in chunks of 5 ms, each stamped on arrival."""
import array
import os
import subprocess
import sys
import time

RATE = 48000
CHUNK = 240  # 5 ms
LOUD = 200   # of 32767


def reader(sink):
    return subprocess.Popen(
        ["parec", "--raw", "--device=%s.monitor" % sink, "--rate=%d" % RATE, "--channels=1",
         "--format=s16le", "--latency-msec=5"], stdout=subprocess.PIPE, bufsize=0)


def chunks(p):
    while True:
        data = b""
        while len(data) < 2 * CHUNK:
            more = p.stdout.read(2 * CHUNK - len(data))
            if not more:
                return
            data += more
        a = array.array("h", data)
        yield time.monotonic(), max(abs(x) for x in a) > LOUD


def main():
    mode, sink = sys.argv[1], sys.argv[2]
    p = reader(sink)
    try:
        if mode == "sound":
            t0 = time.monotonic()
            for t, loud in chunks(p):
                if loud:
                    print("%.0f" % ((t - t0) * 1000))
                    return
                if t - t0 > 30:
                    print("none")
                    return
        start, stop = sys.argv[3], sys.argv[4]
        time.sleep(0.3)
        starter = subprocess.Popen(["bash", "-c", start])
        first = None
        for t, loud in chunks(p):
            if starter.poll() is None:
                continue  # what sounds before the start command is done does not count
            if loud and first is None:
                first = t
            if first is not None and t - first > 1.0:
                break
        t_stop = time.monotonic()
        subprocess.Popen(["bash", "-c", stop])
        last = t_stop
        # Watched long enough for what a key that lets the queue play out
        # leaves sounding (the schedule stands up to 3 s ahead): a second and
        # a half of silence after the last sound ends the watch.
        for t, loud in chunks(p):
            if loud:
                last = t
            if t - last > 1.5 and t - t_stop > 1.5:
                break
            if t - t_stop > 10:
                break
        print("%.0f" % ((last - t_stop) * 1000))
    finally:
        p.kill()
        p.wait()


main()
