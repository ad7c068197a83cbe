#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Reads what ptt_probe.py saw and checks or prints the PTT's timing.

  ptt_facts.py FILE [--stretches N] [--lead MS] [--tail MS] [--tol MS]
               [--end-mark FILE] [--end-within MS] [--quiet-before S]
               [--start-marks FILE...] [--start-within MS]

--stretches: exactly N keyed stretches. --lead: the first stretch is keyed MS
before the first sound that follows (within --tol); the run mode's first burst
after the start is always heard, a later run mode may begin with a silent one. --tail: each stretch but one ended
by --end-mark is unkeyed MS after the last sound before it. --end-mark: a file
holding the wall-clock time of F10 or a signal; the last stretch ends within
--end-within MS of it. --quiet-before: nothing keyed in the first S seconds of
sound (the start-up signature). --start-marks: files holding the wall-clock
times of the keys that start the keyed stretches, one each, in order; each
stretch begins after its mark, within --start-within MS of it, so that neither
a keying before the key nor a late one passes. Prints one line per stretch:
lead_ms, tail_ms, start_ms; exit status 1 and a FAIL line when a check fails.
"""
import argparse
import json
import sys


def main():
    a = argparse.ArgumentParser()
    a.add_argument("file")
    a.add_argument("--stretches", type=int)
    a.add_argument("--lead", type=float)
    a.add_argument("--tail", type=float)
    a.add_argument("--tol", type=float, default=40)
    a.add_argument("--end-mark")
    a.add_argument("--end-within", type=float, default=400)
    a.add_argument("--quiet-before", type=float)
    a.add_argument("--start-marks", nargs="+", default=[])
    a.add_argument("--start-within", type=float, default=1000)
    o = a.parse_args()
    d = json.load(open(o.file))
    fails = []
    if d["errors"]:
        fails.append(f"rigctld answered {d['errors']}")
    stretches = []
    for t, v in d["ptt"]:
        if v == 1:
            stretches.append([t, None])
        elif stretches and stretches[-1][1] is None:
            stretches[-1][1] = t
    sound = d["sound"]
    end_mark = float(open(o.end_mark).read()) if o.end_mark else None
    start_marks = [float(open(m).read()) for m in o.start_marks]
    if o.stretches is not None and len(stretches) != o.stretches:
        fails.append(f"{len(stretches)} keyed stretches, wanted {o.stretches}")
    if o.quiet_before is not None and sound and stretches and stretches[0][0] < sound[0][0] + o.quiet_before:
        fails.append(f"keyed {stretches[0][0] - sound[0][0]:.3f} s after the first sound (the start-up)")
    for i, (on, off) in enumerate(stretches):
        after = [s for s, e in sound if s > on - 0.2]
        lead = (after[0] - on) * 1000 if after else None
        ended = off if off is not None else float("inf")
        before = [e for s, e in sound if s < ended and e > on]
        last = max(before) if before else None
        by_mark = end_mark is not None and i == len(stretches) - 1
        tail = (off - last) * 1000 if off is not None and last is not None else None
        line = f"stretch {i}: lead_ms {lead:.1f}" if lead is not None else f"stretch {i}: no sound after it"
        if tail is not None:
            line += f" tail_ms {tail:.1f}"
        if by_mark and off is not None:
            line += f" end_to_off_ms {(off - end_mark) * 1000:.1f}"
        if i < len(start_marks):
            start_ms = (on - start_marks[i]) * 1000
            line += f" start_ms {start_ms:.1f}"
            if not 0 <= start_ms <= o.start_within:
                fails.append(f"stretch {i}: keyed {start_ms:.0f} ms after its key, wanted 0 to {o.start_within:.0f}")
        print(line)
        if i == 0 and o.lead is not None and (lead is None or abs(lead - o.lead) > o.tol):
            fails.append(f"stretch {i}: keyed {lead} ms before the first sound, wanted {o.lead}")
        if by_mark:
            if off is None or not (0 <= (off - end_mark) * 1000 <= o.end_within):
                fails.append(f"stretch {i}: unkeyed at {off}, the end came at {end_mark}")
        elif o.tail is not None and (tail is None or abs(tail - o.tail) > o.tol):
            fails.append(f"stretch {i}: unkeyed {tail} ms after the last sound, wanted {o.tail}")
    if stretches and stretches[-1][1] is None:
        fails.append("left keyed")
    for f in fails:
        print("FAIL: " + f)
    sys.exit(1 if fails else 0)


if __name__ == "__main__":
    main()
