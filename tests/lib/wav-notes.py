#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Finds the tones in a mono 16-bit WAV recording of cwstation and checks them.

  wav-notes.py notes FILE        prints every tone found: Hz, start and length in ms
  wav-notes.py signature FILE    checks the start-up signature, wherever it starts:
                                 the five notes at their frequencies (2 %) and lengths
                                 (a few ms), then the ten pauses of silence
  wav-notes.py exact FILE        checks a recording made by the program itself with
                                 hard edges: the signature from sample 0, every zero
                                 crossing where the schedule puts it, then silence up
                                 to the end, which lies no earlier than the ninth pause
                                 (where the menu comes up, and F10 may cut)
  wav-notes.py heard FILE        prints the seconds recorded and the seconds of them
                                 since the first sound (0 for none)
  wav-notes.py same A B [S]      checks that two recordings of one run (the sound
                                 server's monitor and the program's own recording)
                                 hold the same samples after one constant offset,
                                 from B's first sound on, to S seconds before its
                                 last (default: to the end); prints the offset and
                                 the samples compared
  wav-notes.py runs A B          compares the tone runs of two recordings made with
                                 hard edges (--edge-ms 0) from the first tone after
                                 the start-up signature on: each run of one tone in
                                 A (but the last, which the end may cut) against B's,
                                 start and end within 2 sound periods, frequency
                                 within 1 %

A file still being recorded reads as far as it is written, whatever its header says.

Python standard library only. Exit status 0 when the check passes, 1 when not.
"""
import array
import math
import sys

TIMER_HZ = 1193180
CYCLES_PER_PERIOD = 2048
SIGNATURE = [(880, 5), (988, 5), (784, 8), (392, 8), (587, 15)]
PAUSES = [(0, 5)] * 10


def periods_of(ticks):
    """Sound periods that a playSound duration lasts (n = ticks * 22, ties to even)."""
    n = min(round(ticks * 22), 65535)
    return min(n + n // 2, 65535)


def sample_at(p, rate):
    num = CYCLES_PER_PERIOD * rate
    return (p // TIMER_HZ) * num + ((p % TIMER_HZ) * num + TIMER_HZ // 2) // TIMER_HZ


def read_wav(path):
    """Rate and samples of a mono 16-bit WAV file, read to the end of the file
    rather than to the size in its header, which a recorder still at work has not
    written yet. A file without its whole header yet reads as no samples."""
    with open(path, "rb") as f:
        raw = f.read()
    rate, data = 0, array.array("h")
    if raw[:4] != b"RIFF" or raw[8:12] != b"WAVE":
        if len(raw) >= 12:
            sys.exit(f"{path}: not a WAV file")
        return rate, data
    at = 12
    while at + 8 <= len(raw):
        kind, size = raw[at:at + 4], int.from_bytes(raw[at + 4:at + 8], "little")
        body = at + 8
        if kind == b"fmt ":
            channels = int.from_bytes(raw[body + 2:body + 4], "little")
            rate = int.from_bytes(raw[body + 4:body + 8], "little")
            bits = int.from_bytes(raw[body + 14:body + 16], "little")
            if channels != 1 or bits != 16:
                sys.exit(f"{path}: not mono 16-bit")
        elif kind == b"data":
            end = len(raw) if size == 0 or body + size > len(raw) else body + size
            end -= (end - body) % 2
            data.frombytes(raw[body:end])
            break
        at = body + size + (size & 1)
    if sys.byteorder == "big":
        data.byteswap()
    return rate, data


def crossings(x, threshold):
    """Zero crossings as fractional sample positions, ignoring values within threshold of 0."""
    out = []
    last_i, last_v = None, 0
    for i, v in enumerate(x):
        if abs(v) <= threshold:
            continue
        if last_i is not None and (v > 0) != (last_v > 0):
            # the crossing between the last loud sample of one sign and this one
            j = i - 1
            while j > last_i and x[j] == 0:
                j -= 1
            a, b = x[j], x[j + 1]
            frac = a / (a - b) if a != b else 0.5
            out.append(j + frac)
        last_i, last_v = i, v
    return out


def find_notes(rate, x, spread=0.12):
    """Groups runs of evenly spaced zero crossings into tones: (hz, start_s, end_s).
    Half cycles within `spread` (and a sample) of the first belong to one tone."""
    peak = max((abs(v) for v in x), default=0)
    if peak == 0:
        return []
    cs = crossings(x, peak * 0.02)
    notes = []
    i = 0
    while i + 1 < len(cs):
        half = cs[i + 1] - cs[i]
        j = i + 1
        while j + 1 < len(cs) and abs((cs[j + 1] - cs[j]) - half) <= spread * half + 1:
            j += 1
        count = j - i  # half cycles
        if count >= 6:
            mean_half = (cs[j] - cs[i]) / count
            hz = rate / (2 * mean_half)
            notes.append([hz, cs[i] / rate, cs[j] / rate])
        i = j
    # a tone starts at one crossing before its first and ends half a cycle after its last
    for n in notes:
        n[2] += 0.5 / n[0]
    return notes


def cmd_notes(path):
    rate, x = read_wav(path)
    for hz, a, b in find_notes(rate, x):
        print(f"{hz:8.1f} Hz  at {a * 1000:9.1f} ms  for {(b - a) * 1000:7.1f} ms")
    return 0


def cmd_signature(path, tolerance_ms=4.0):
    rate, x = read_wav(path)
    notes = find_notes(rate, x)
    ok = True
    # the first run of notes that matches the signature's first frequency
    start = next((k for k, n in enumerate(notes) if abs(n[0] - SIGNATURE[0][0]) < 0.02 * SIGNATURE[0][0]), None)
    if start is None or start + len(SIGNATURE) > len(notes):
        print(f"FAIL: signature not found; tones: {[round(n[0]) for n in notes]}")
        return 1
    first_ms = notes[start][1] * 1000
    expected_at = 0.0
    for k, (hz, ticks) in enumerate(SIGNATURE):
        got_hz, a, b = notes[start + k]
        length_ms = periods_of(ticks) * CYCLES_PER_PERIOD / TIMER_HZ * 1000
        got_len = (b - a) * 1000
        got_at = a * 1000 - first_ms
        good = abs(got_hz - hz) <= 0.02 * hz and abs(got_len - length_ms) <= tolerance_ms \
            and abs(got_at - expected_at) <= tolerance_ms
        ok &= good
        print(f"{'ok  ' if good else 'FAIL'} {hz} Hz: got {got_hz:.1f} Hz, {got_len:.1f} ms "
              f"(want {length_ms:.1f}) at +{got_at:.1f} ms (want +{expected_at:.1f})")
        expected_at += length_ms
    # the ten pauses: nothing sounds after the last note for their length
    pause_s = 10 * periods_of(5) * CYCLES_PER_PERIOD / TIMER_HZ
    last_end = notes[start + len(SIGNATURE) - 1][2]
    a, b = int(last_end * rate) + 2, int((last_end + pause_s) * rate) - 2
    if b > len(x):
        print(f"FAIL: the recording ends {(b - len(x)) / rate:.3f} s before the pauses do")
        ok = False
    else:
        loud = max((abs(v) for v in x[a:b]), default=0)
        good = loud == 0
        ok &= good
        print(f"{'ok  ' if good else 'FAIL'} ten pauses of silence ({pause_s:.3f} s), largest sample {loud}")
    return 0 if ok else 1


def cmd_exact(path):
    rate, x = read_wav(path)
    ok = True
    p = 0
    for hz, ticks in SIGNATURE:
        end = p + periods_of(ticks)
        a, b = sample_at(p, rate), sample_at(end, rate)
        half = rate / (2 * hz)
        # the schedule's crossings: the tone starts at phase 0 on its first sample
        want = []
        k = 1
        while a + k * half < b - 1:
            want.append(a + k * half)
            k += 1
        got = [c + a for c in crossings(x[a:b], 0)]
        worst = max((abs(g - w) for g, w in zip(got, want)), default=math.inf)
        good = x[a] == 0 and len(got) == len(want) and worst < 0.25
        ok &= good
        print(f"{'ok  ' if good else 'FAIL'} {hz} Hz over samples {a}..{b}: {len(got)} crossings "
              f"(want {len(want)}), farthest {worst:.3f} samples from the schedule's")
        p = end
    # The pauses: silence to the end of the recording. F10 at the menu cuts the
    # schedule where it stands, at the earliest where the ninth pause begins: the
    # menu comes up once the last pause is queued, two behind the one playing.
    a = sample_at(p, rate)
    earliest = sample_at(p + sum(periods_of(t) for _, t in PAUSES[:8]) - 1, rate)
    if len(x) < earliest:
        print(f"FAIL: the recording ends at sample {len(x)}, before the menu can come at {earliest}")
        return 1
    loud = max((abs(v) for v in x[a:]), default=0)
    # the last note sounds to its end: its fall leaves small samples there
    tail = list(x[a - 4:a])
    good = loud == 0 and any(tail)
    ok &= good
    print(f"{'ok  ' if good else 'FAIL'} pauses over samples {a}..{len(x)}: largest {loud}; last note ends {tail}")
    return 0 if ok else 1


def cmd_heard(path):
    rate, x = read_wav(path)
    first = next((i for i, v in enumerate(x) if abs(v) > 64), len(x))
    print(f"{len(x) / rate if rate else 0:.3f} {(len(x) - first) / rate if rate else 0:.3f}")
    return 0


def first_sound(x, threshold=64):
    return next((i for i, v in enumerate(x) if abs(v) > threshold), None)


def cmd_same(path_a, path_b, slack="0"):
    rate_a, a = read_wav(path_a)
    rate_b, b = read_wav(path_b)
    if rate_a != rate_b:
        print(f"FAIL: rates {rate_a} and {rate_b}")
        return 1
    # A stretch of B's first sound, found in A sample for sample, gives the offset.
    start = first_sound(b)
    if start is None:
        print(f"FAIL: {path_b} holds no sound")
        return 1
    needle = b[start:start + rate_b // 10].tobytes()
    at = a.tobytes().find(needle)
    while at >= 0 and at % 2:
        at = a.tobytes().find(needle, at + 1)
    if at < 0:
        print(f"FAIL: the first 0.1 s of sound of {path_b} is nowhere in {path_a}")
        return 1
    offset = at // 2 - start  # sample i of B is sample i + offset of A
    hi = min(len(b), len(a) - offset)
    # Compared from B's first sound to where one of them ends, or to `slack`
    # seconds before B's last sound (the moment the program ended it).
    if float(slack) > 0:
        last = max((i for i in range(len(b) - 1, start, -1) if b[i] != 0), default=start)
        hi = min(hi, last - int(float(slack) * rate_b))
    differ = None
    chunk = rate_b
    for i in range(start, hi, chunk):
        j = min(i + chunk, hi)
        if a[i + offset:j + offset] != b[i:j]:
            differ = next(k for k in range(i, j) if a[k + offset] != b[k])
            break
    compared = max(0, hi - start)
    print(f"offset {offset} samples; {compared} samples ({compared / rate_b:.1f} s) compared")
    if differ is not None:
        i = differ
        print(f"FAIL: they differ first at sample {i} of {path_b} ({i / rate_b:.3f} s): "
              f"{b[i - 3:i + 4].tolist()} against {a[i + offset - 3:i + offset + 4].tolist()}")
        return 1
    return 0


def cmd_runs(path_a, path_b):
    rate_a, a = read_wav(path_a)
    rate_b, b = read_wav(path_b)
    if rate_a != rate_b:
        print(f"FAIL: rates {rate_a} and {rate_b}")
        return 1
    # Tone runs: stretches of one frequency, in seconds.
    ra, rb = find_notes(rate_a, a, 0.03), find_notes(rate_b, b, 0.03)
    signature = len(SIGNATURE)
    if len(ra) <= signature + 1 or len(rb) <= signature + 1:
        print(f"FAIL: no sound after the start-up: {len(ra)} and {len(rb)} tone runs")
        return 1
    ra, rb = ra[signature:], rb[signature:]
    # The end of A (F10, a signal) may cut its last run short.
    ra = ra[:-1]
    tolerance = 2 * CYCLES_PER_PERIOD / TIMER_HZ
    base_a, base_b = ra[0][1], rb[0][1]
    same = 0
    first_bad = None
    for k, (hz, s, e) in enumerate(ra):
        if k >= len(rb):
            break
        hz2, s2, e2 = rb[k]
        ok = abs((s - base_a) - (s2 - base_b)) <= tolerance and abs((e - base_a) - (e2 - base_b)) <= tolerance \
            and abs(hz - hz2) <= 0.01 * hz2
        if ok:
            same += 1
        elif first_bad is None:
            first_bad = (k, hz, s - base_a, e - s, hz2, s2 - base_b, e2 - s2)
    print(f"{same} of {len(ra)} tone runs as in {path_b}")
    if first_bad:
        k, hz, s, l, hz2, s2, l2 = first_bad
        print(f"first different: run {k}, {hz:.1f} Hz at +{s:.4f} s for {l:.4f} s; "
              f"against {hz2:.1f} Hz at +{s2:.4f} s for {l2:.4f} s")
    return 0 if same == len(ra) else 1


def main(argv):
    commands = {"notes": cmd_notes, "signature": cmd_signature, "exact": cmd_exact, "heard": cmd_heard}
    pairs = {"same": cmd_same, "runs": cmd_runs}
    if len(argv) == 3 and argv[1] in commands:
        return commands[argv[1]](argv[2])
    if len(argv) in (4, 5) and argv[1] in pairs:
        return pairs[argv[1]](*argv[2:])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv))
    except BrokenPipeError:
        sys.exit(1)
