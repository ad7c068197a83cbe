#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Facts of a mono 16-bit WAV file for the system tests, one per line:
frames, rate, peak (0..1 of full scale) and, for a window given in seconds, the
frequency counted from its rising zero crossings."""
import sys
import wave
from array import array


def main():
    path = sys.argv[1]
    with wave.open(path, "rb") as w:
        rate = w.getframerate()
        frames = w.getnframes()
        assert w.getnchannels() == 1 and w.getsampwidth() == 2, "expected mono 16-bit"
        data = array("h", w.readframes(frames))
    if sys.byteorder == "big":
        data.byteswap()
    print("frames", frames)
    print("rate", rate)
    print("peak", "%.4f" % (max((abs(s) for s in data), default=0) / 32768.0))
    if len(sys.argv) >= 4:
        a, b = int(float(sys.argv[2]) * rate), int(float(sys.argv[3]) * rate)
        seg = data[a:b]
        ups = [i for i in range(1, len(seg)) if seg[i - 1] < 0 <= seg[i]]
        hz = (len(ups) - 1) * rate / (ups[-1] - ups[0]) if len(ups) > 1 else 0.0
        print("hz", "%.1f" % hz)
        print("window_peak", "%.4f" % (max((abs(s) for s in seg), default=0) / 32768.0))
    # The first sample that is not silent, and the first tone: the run of rising
    # zero crossings from there whose spacing stays that of its first period.
    first = 0
    while first < len(data) and abs(data[first]) < 16:
        first += 1
    if first < len(data):
        print("sound_start", "%.4f" % (first / rate))
        ups = [i for i in range(max(1, first), min(len(data), first + 10 * rate)) if data[i - 1] < 0 <= data[i]]
        if len(ups) >= 3:
            period = ups[1] - ups[0]
            k = 1
            while k + 1 < len(ups) and abs((ups[k + 1] - ups[k]) - period) <= max(2, period * 0.03):
                k += 1
            # From the tone's first sample to the end of its last full period.
            end = ups[k] + period
            print("first_tone_hz", "%.1f" % (rate / period))
            print("first_tone_s", "%.4f" % ((end - first) / rate))
    # The last sample that is not silent, in seconds: where the sound ended.
    last = len(data)
    while last > 0 and data[last - 1] == 0:
        last -= 1
    print("sound_end", "%.4f" % (last / rate))
    # The last tone: the run of rising zero crossings before the end whose spacing
    # stays that of the final period; its frequency and how long it sounded.
    ups = [i for i in range(max(1, last - 10 * rate), last) if data[i - 1] < 0 <= data[i]]
    if len(ups) >= 3:
        period = ups[-1] - ups[-2]
        k = len(ups) - 2
        while k > 0 and abs((ups[k] - ups[k - 1]) - period) <= max(2, period * 0.03):
            k -= 1
        print("last_tone_hz", "%.1f" % (rate / period))
        print("last_tone_s", "%.4f" % ((last - ups[k]) / rate))


main()
