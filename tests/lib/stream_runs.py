#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Compares what a listener of the live stream decoded with the station's own
recording of the same run.

  stream_runs.py runs RECORDING STREAM [TOLERANCE-MS]
      RECORDING: the station's --record WAV; STREAM: the listener's MP3 decoded
      to a mono 16-bit WAV at the recording's rate (mpg123 -r RATE -w). The
      stream is lined up with the recording by one offset, found from their
      tone runs. Every tone run of the recording while the stream lasts (but
      the stream's first and last, which the connection may cut) must be in
      the stream at its frequency, rising and falling within TOLERANCE-MS (2;
      for a tone below 1 kHz, two of its cycles: the measure's own window) of where it does in the recording, each measured alike in both (half
      its level at its frequency; an edge that meets a tone of a near
      frequency is not measured); and the stream may hold no tone where the
      recording is silent. Prints the offset, the runs compared and the
      largest difference; status 1 when a run differs.
  stream_runs.py first RECORDING STREAM SECONDS
      prints the offset alone (stream time minus recording time, in seconds)
      of the first tone run of the recording after SECONDS found in the stream:
      the delay a listener hears it with, given when the recording began.

Python standard library only.
"""
import importlib.util
import math
import os
import sys


spec = importlib.util.spec_from_file_location("wav_notes", os.path.join(os.path.dirname(__file__), "wav-notes.py"))
wav_notes = importlib.util.module_from_spec(spec)
spec.loader.exec_module(wav_notes)


# The station's shortest tone is a burst of one tick (56 ms); what the codec
# leaves of a run shorter than this (its noise after a high tone) is no tone.
SHORTEST_RUN = 0.010


def runs_of(path):
    rate, x = wav_notes.read_wav(path)
    return [n for n in wav_notes.find_notes(rate, x, 0.03) if n[2] - n[1] >= SHORTEST_RUN]


def line_up(rec, stream, tolerance):
    """The offset (recording minus stream, seconds) that makes most runs agree."""
    best, best_count = None, -1
    for hz, s, _ in stream[1:12]:
        for hz2, s2, _ in rec:
            if abs(hz - hz2) > 0.01 * hz2:
                continue
            off = s2 - s
            count = sum(1 for h, a, _ in stream[1:40]
                        if any(abs(h - h2) <= 0.01 * h2 and abs(a + off - a2) <= tolerance for h2, a2, _ in rec))
            if count > best_count:
                best, best_count = off, count
    return best


def edges(x, rate, hz, a, b, s, e):
    """Where a tone of `hz` rises through and falls through half its level in
    x[a:b], in samples: its level at `hz` alone (a quadrature detector over
    whole cycles), so that the same measure of two signals compares their
    timing, whatever their shape."""
    a = max(a, 0)
    seg = x[a:b]
    if not seg:
        return None
    w = 2 * math.pi * hz / rate
    re = [v * math.cos(w * k) for k, v in enumerate(seg)]
    im = [-v * math.sin(w * k) for k, v in enumerate(seg)]
    cycles = max(1, round(0.005 * hz))
    n = max(1, int(round(cycles * rate / hz)))
    level = []
    sr = si = 0.0
    for k in range(len(seg)):
        sr += re[k]
        si += im[k]
        if k >= n:
            sr -= re[k - n]
            si -= im[k - n]
        level.append(math.hypot(sr, si))
    # Its level: the middle of the run's, a window after its start to one before its end.
    mid = sorted(level[min(len(level) - 1, s - a + n):max(s - a + n + 1, e - a)])
    top = mid[len(mid) // 2]
    if top <= 0:
        return None
    loud = [k for k, v in enumerate(level) if v >= top / 2 and s - a - n <= k <= e - a + 2 * n]
    if not loud:
        return None
    # The window trails: its level stands for the middle of the window.
    return a + loud[0] - n / 2, a + loud[-1] - n / 2, top


def cmd_runs(rec_path, stream_path, tolerance_ms="2"):
    tolerance = float(tolerance_ms) / 1000
    rate, x = wav_notes.read_wav(rec_path)
    rate_s, y = wav_notes.read_wav(stream_path)
    if rate != rate_s:
        print(f"FAIL: rates {rate} and {rate_s}: decode the stream at the recording's")
        return 1
    rec = [n for n in wav_notes.find_notes(rate, x, 0.03) if n[2] - n[1] >= SHORTEST_RUN]
    stream = [n for n in wav_notes.find_notes(rate, y, 0.03) if n[2] - n[1] >= SHORTEST_RUN]
    if len(stream) < 10:
        print(f"FAIL: only {len(stream)} tone runs in the stream")
        return 1
    off = line_up(rec, stream, 0.005)
    if off is None:
        print("FAIL: no run of the stream is in the recording")
        return 1
    # The stream's runs but its first and last (the connection may cut them).
    lo, hi = stream[1][1] + off, stream[-2][2] + off
    margin = 0.010
    compared, worst, bad, measured, beyond = 0, 0.0, [], [], 0
    for hz, s, e in rec:
        if s < lo - margin or e > hi + margin or e - s < 0.020:
            continue
        a, b = int((s - margin) * rate), int((e + margin) * rate)
        shift = int(round(off * rate))
        si, ei = int(s * rate), int(e * rate)
        r = edges(x, rate, hz, a, b, si, ei)
        q = edges(y, rate, hz, a - shift, b - shift, si - shift, ei - shift)
        # Present at its frequency: at least half the recording's level there.
        if r is None or q is None or q[2] < r[2] / 2:
            bad.append(f"the recording's {hz:.0f} Hz at {s:.4f} s for {(e - s) * 1000:.1f} ms is not in the stream")
            continue
        measured.append((hz, s, e, (q[0] + shift - r[0]) / rate, (q[1] + shift - r[1]) / rate, r, q, shift))
    # The one offset, to the fraction of a sample: the middle of the edges' differences.
    mids = sorted((ds + de) / 2 for _, _, _, ds, de, _, _, _ in measured)
    fine = mids[len(mids) // 2] if mids else 0.0
    # An edge where the tone meets another of a near frequency is no edge the
    # measure can see alone: only edges at silence or a clearly other tone count.
    def alone(k, side):
        hz, s, e = rec_measured[k]
        for h2, s2, e2 in rec:
            near = abs(h2 - hz) < 0.3 * hz and (s2, e2) != (s, e)
            if near and side == 0 and abs(e2 - s) < 0.005 or near and side == 1 and abs(s2 - e) < 0.005:
                return False
        return True
    rec_measured = [(hz, s, e) for hz, s, e, *_ in measured]
    for k, (hz, s, e, ds, de, r, q, shift) in enumerate(measured):
        parts = ([abs(ds - fine)] if alone(k, 0) else []) + ([abs(de - fine)] if alone(k, 1) else [])
        if not parts:
            continue
        d = max(parts)
        compared += 1
        worst = max(worst, d)
        beyond += d > tolerance
        # The measure sees an edge to two cycles of its tone: below 1 kHz that is over 2 ms.
        if d > max(tolerance, 2 / hz):
            bad.append(f"{hz:.0f} Hz at {s:.4f} s for {(e - s) * 1000:.1f} ms: in the stream from "
                       f"{(q[0] + shift) / rate - fine:.4f} s to {(q[1] + shift) / rate - fine:.4f} s, "
                       f"in the recording {r[0] / rate:.4f} s to {r[1] / rate:.4f} s")
    off -= fine
    # Nor has the stream a tone that the recording has not.
    for h, a, b in stream[1:-1]:
        if b - a >= 0.020 and not any(min(e, b + off) - max(s, a + off) > 0 for hz, s, e in rec):
            bad.append(f"the stream's {h:.0f} Hz at {a + off:.4f} s for {(b - a) * 1000:.1f} ms is not in the recording")
    print(f"offset {off:.4f} s; {compared} tone runs compared; largest difference {worst * 1000:.2f} ms; "
          f"{beyond} beyond {tolerance * 1000:g} ms (tones below 1 kHz, within two cycles)")
    for line in bad[:5]:
        print("FAIL:", line)
    return 1 if bad or compared == 0 else 0


def cmd_first(rec_path, stream_path, seconds):
    rec, stream = runs_of(rec_path), runs_of(stream_path)
    off = line_up(rec, stream, 0.002)
    if off is None:
        print("FAIL: no run of the stream is in the recording")
        return 1
    print(f"{-off:.4f}")
    return 0


def main(argv):
    if len(argv) in (4, 5) and argv[1] == "runs":
        return cmd_runs(*argv[2:])
    if len(argv) == 5 and argv[1] == "first":
        return cmd_first(*argv[2:])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
