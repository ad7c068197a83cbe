#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# What was handed over sounds to its end when F2 leaves an activity, through a
# real sink: the speed test at PC Timing 400 keys P, a dot of 1.25 s, a gap and
# a dash of 3.74 s. F2 pressed as the dot starts at the sink's monitor is taken
# when the call that waits for room for the dash returns, having handed the dash
# over (or sooner, when the schedule stood further ahead): the menu comes, and
# the dash still sounds whole at the monitor and in --record, which hold the
# same samples. (F10 silences at once: the signals test and the figures measure
# that.)
# Arguments: the program, the source directory.
set -euo pipefail
source "$2/tests/lib/fixture.bash" "$@"
need python3 python3
need_pulse
# Built with a sanitizer the program runs several times slower: a wake-up may
# come later than the margin, and the monitor then has a gap the recording
# does not; the dash is still handed over whole.
sanitized=no
ldd "$bin" | grep -Eq 'lib(asan|tsan)' && sanitized=yes
make_station
start_monitor_recording "$work/monitor.wav" || fail "no samples from the monitor"
start_program main "$bin" --audio-api pulse --record "$work/run.wav" --edge-ms 0
expect_screen main "Make your selection NOW !"
send_keys main d
expect_screen main "Enter PC Timing desired"
send_keys main 400 Enter
expect_screen main "New PC Timing is 400"
send_keys main Enter
expect_screen main "Make your selection NOW !"
send_keys main e
expect_screen main "PC Timing CW Speed Test"

# tone_for SECONDS: the monitor has sounded one tone, unbroken, for SECONDS up
# to the end of what it recorded (10 ms blocks, each with a sample past 200).
tone_for() {
  python3 - "$work/monitor.wav" "$1" <<'EOF'
import sys
with open(sys.argv[1], "rb") as f:
    raw = f.read()
data = memoryview(raw[44:len(raw) - (len(raw) - 44) % 2]).cast("h")
block = 480
blocks = int(float(sys.argv[2]) * 100)
end = len(data) // block
if end < blocks:
    sys.exit(1)
for b in range(end - blocks, end):
    if max(abs(v) for v in data[b * block:(b + 1) * block]) <= 200:
        sys.exit(1)
EOF
}
wait_until 60 tone_for 0.05 || fail "no dot at the monitor"
send_keys main F2
expect_screen main "Make your selection NOW !"
wait_until 10 eval '! tone_for 0.1' || fail "the sound never ended after F2"
sleep 1
send_keys main F10
[ "$(wait_exit main)" = 0 ] || fail "F10 did not end the program with status 0"
stop_monitor_recording

keep_going
# The dash: 66 ticks, 2178 sound periods of 2048/1193180 s.
dash=3.7384
for f in monitor run; do
  longest=$(python3 "$lib/wav-notes.py" notes "$work/$f.wav" | awk '{ if ($7 > m) m = $7 } END { print m / 1000 }')
  awk -v l="$longest" -v d="$dash" 'BEGIN { exit !(l > d - 0.004 && l < d + 0.004) }' ||
    fail "$f: the longest tone lasted $longest s, not the whole dash of $dash s"
done
if [ "$sanitized" = no ]; then
  python3 "$lib/wav-notes.py" same "$work/monitor.wav" "$work/run.wav" 0.5 > "$work/same.txt" ||
    fail "the monitor is not what --record holds: $(cat "$work/same.txt")"
else
  skip_part "the monitor against --record, in a sanitizer's build"
fi
pass "ok: the dash sounded whole after F2 ($dash s), at the monitor as recorded"
