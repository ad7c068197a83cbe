#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Figures of the signal that feeds a transmitter, from the program's own renders.

For the square and the sine waveform at 2 and 5 ms edges it renders the
beacon offline with the ID "PARIS PARIS ..." (keyed at the ID's speed, at the
beacon's tone), finds the ID in the recording and prints
  - the 2nd to 5th harmonics of the keyed ID in dB below its fundamental (dBc),
    the keying sidebands at those frequencies included: what reaches the air;
  - the keyed signal's bandwidth at -26 and -40 dB (spectrum at 10 Hz
    resolution), over the whole band and around the fundamental (f0 +- f0/2);
and then, as a model computed here rather than rendered, the same bandwidths
for other edge shapes (Blackman-Harris, the integral of Blackman-Harris, an
error function) at the same edge time and at the same 10-90 % rise time.

Usage: scripts/signal-figures.py [BINARY] [--tone HZ] [--pc-timing N]
Needs numpy (Debian python3-numpy; scripts/install-deps.sh --test installs it).
"""
import argparse
import os
import subprocess
import sys
import tempfile
import wave

try:
    import numpy as np
except ImportError:
    sys.exit("signal-figures: needs numpy (apt-get install python3-numpy)")

RATE = 48000
ID = "PARIS PARIS PARIS PARIS PARIS PARIS"
ELEMENTS = 6 * (4 + 2 + 3 + 2 + 3)  # the tones of six PARIS


def render(binary, station, args, name):
    path = os.path.join(station, name)
    subprocess.run([binary, "--unattended", "--offline", "60", *args, "--record", path],
                   cwd=station, check=True, stdout=subprocess.DEVNULL)
    with wave.open(path, "rb") as w:
        assert w.getframerate() == RATE and w.getnchannels() == 1 and w.getsampwidth() == 2
        return np.frombuffer(w.readframes(w.getnframes()), dtype="<i2").astype(np.float64) / 32768.0


def sounds_of(x):
    """The sounds: runs of samples apart by no more than 1 ms of zeros (a
    tone's own samples round to 0 near its zero crossings and at its edges'
    feet), as (first, end) pairs."""
    on = np.concatenate(([False], x != 0, [False]))
    edges = np.flatnonzero(on[1:] != on[:-1])
    runs = []
    for a, b in zip(edges[0::2], edges[1::2]):
        if runs and a - runs[-1][1] <= RATE // 1000:
            runs[-1] = (runs[-1][0], b)
        else:
            runs.append((a, b))
    return runs


def frequency(x, a, b):
    seg = x[a:b]
    ups = np.flatnonzero((seg[:-1] < 0) & (seg[1:] >= 0))
    return 0.0 if len(ups) < 3 else (len(ups) - 1) * RATE / (ups[-1] - ups[0])


def find_id(x, tone):
    """The samples of the keyed ID: the longest row of tones at `tone` with only
    silence between them."""
    best, row = [], []
    for a, b in sounds_of(x):
        if abs(frequency(x, a, b) - tone) < tone * 0.02:
            if row and any(x[row[-1][1]:a]):
                row = []
            row.append((a, b))
            if len(row) > len(best):
                best = list(row)
        else:
            row = []
    if len(best) != ELEMENTS:
        sys.exit("signal-figures: found %d tones of the ID, expected %d" % (len(best), ELEMENTS))
    return best[0][0], best[-1][1]


def spectrum(x):
    """Power spectrum at 10 Hz resolution (Blackman window, then a 10 Hz
    moving average), normalized to its peak, and its frequencies."""
    n = len(x)
    p = np.abs(np.fft.rfft(x * np.blackman(n))) ** 2
    f = np.fft.rfftfreq(n, 1.0 / RATE)
    k = max(1, int(round(10.0 / f[1])))
    p = np.convolve(p, np.ones(k) / k, "same")
    return p / p.max(), f


def db(v):
    return 10 * np.log10(max(v, 1e-30))


def harmonics(p, f, tone):
    return [db(p[(f > k * tone - 30) & (f < k * tone + 30)].max()) for k in (2, 3, 4, 5)]


def bandwidth(p, f, level_db, lo=0.0, hi=None):
    sel = (f >= lo) & (f <= (hi if hi is not None else f[-1]))
    above = np.flatnonzero(p[sel] >= 10 ** (level_db / 10))
    return f[sel][above[-1]] - f[sel][above[0]]


# --- edge shapes, modelled -----------------------------------------------------
BH = (0.35875, 0.48829, 0.14128, 0.01168)


def rise(shape, n):
    t = np.arange(n) / n
    if shape == "raised cosine":
        return 0.5 - 0.5 * np.cos(np.pi * t)
    if shape == "Blackman-Harris":  # the rising half of the window
        w = BH[0] - BH[1] * np.cos(np.pi * t) + BH[2] * np.cos(2 * np.pi * t) - BH[3] * np.cos(3 * np.pi * t)
        w0 = BH[0] - BH[1] + BH[2] - BH[3]
        return (w - w0) / (1 - w0)
    if shape == "integral of Blackman-Harris":
        u = 2 * np.pi * t
        F = BH[0] * u - BH[1] * np.sin(u) + BH[2] * np.sin(2 * u) / 2 - BH[3] * np.sin(3 * u) / 3
        return F / (BH[0] * 2 * np.pi)
    if shape == "error function":  # +-2.5 sigma over the edge
        from math import erf
        s = np.array([erf(v) for v in (t - 0.5) * 5])
        return (s - s[0]) / (s[-1] - s[0])
    raise ValueError(shape)


def rise_10_90(shape):
    r = rise(shape, 100000)
    return (np.argmax(r >= 0.9) - np.argmax(r >= 0.1)) / 100000


def keyed(envelope_runs, edge, shape, tone):
    parts = []
    r = rise(shape, edge)
    for on, n in envelope_runs:
        e = np.zeros(n)
        if on:
            e[:] = 1
            k = min(edge, n // 2)
            rr = r if k == edge else rise(shape, k)
            e[:k] = rr
            if k > 1:
                e[n - k + 1:] = rr[1:][::-1]
        parts.append(e)
    env = np.concatenate(parts)
    return env * np.sin(2 * np.pi * tone * np.arange(len(env)) / RATE)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("binary", nargs="?", default=os.path.join(os.path.dirname(__file__), "..", "build", "bin", "cwstation"))
    ap.add_argument("--tone", type=int, default=1000)
    ap.add_argument("--pc-timing", type=int, default=50)
    o = ap.parse_args()
    binary = os.path.realpath(o.binary)
    with tempfile.TemporaryDirectory() as station:
        subprocess.run([binary, "--init", station], check=True, stdout=subprocess.DEVNULL)
        with open(os.path.join(station, "IDERDAT.DAT"), "wb") as f:
            f.write(('"%s"\r\n' % ID).encode())
        keying = ["--tone", str(o.tone), "--pc-timing", str(o.pc_timing)]
        renders = {}
        for waveform in ("square", "sine"):
            for edge in (2, 5):
                renders[waveform, edge] = render(binary, station, keying + ["--waveform", waveform, "--edge-ms", str(edge)],
                                                 "%s-%d.wav" % (waveform, edge))
        # The schedule is the same whatever the waveform and edges: the ID is
        # where the sine's tones are.
        a, b = find_id(renders["sine", 5], o.tone)
        runs = []
        for (s0, e0), (s1, _) in zip(sounds_of(renders["sine", 5][a:b]), sounds_of(renders["sine", 5][a:b])[1:] + [(b - a, 0)]):
            runs += [(True, e0 - s0), (False, s1 - e0)]
        print("Keyed ID, %s, at %d Hz and PC Timing %d: %.2f s from %.2f s of the render" %
              (ID, o.tone, o.pc_timing, (b - a) / RATE, a / RATE))
        print()
        print("%-8s %5s | %7s %7s %7s %7s | %9s %9s | %9s %9s" %
              ("waveform", "edge", "H2 dBc", "H3 dBc", "H4 dBc", "H5 dBc", "BW-26 Hz", "BW-40 Hz", "f0 -26", "f0 -40"))
        for (waveform, edge), x in renders.items():
            p, f = spectrum(x[a:b])
            h = harmonics(p, f, o.tone)
            full = [bandwidth(p, f, d) for d in (-26, -40)]
            near = [bandwidth(p, f, d, o.tone / 2, o.tone * 1.5) for d in (-26, -40)]
            print("%-8s %3d ms | %7.1f %7.1f %7.1f %7.1f | %9.0f %9.0f | %9.0f %9.0f" %
                  (waveform, edge, *h, *full, *near))
        print()
        print("Edge shapes, modelled here (pure sine keyed with the ID's own on and off times):")
        print("%-28s %8s %8s | %9s %9s %9s" % ("shape", "edge ms", "10-90 ms", "BW-26 Hz", "BW-40 Hz", "BW-60 Hz"))
        rc = rise_10_90("raised cosine")
        for edge_ms in (2.0, 5.0):
            for shape in ("raised cosine", "Blackman-Harris", "integral of Blackman-Harris", "error function"):
                for ms in sorted({edge_ms, edge_ms * rc / rise_10_90(shape)}):
                    p, f = spectrum(keyed(runs, int(round(ms * RATE / 1000)), shape, o.tone))
                    print("%-28s %8.1f %8.2f | %9.0f %9.0f %9.0f" % (shape, ms, ms * rise_10_90(shape),
                          *[bandwidth(p, f, d) for d in (-26, -40, -60)]))


main()
