#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The start-up signature as the sound device really plays it: the program plays
# through a private PulseAudio server's null sink, whose monitor is recorded;
# the five notes must come out at their frequencies and lengths, then silence.
# Arguments: the program, the source directory.
set -euo pipefail
source "$2/tests/lib/fixture.bash" "$@"

need_pulse
start_monitor_recording "$work/monitor.wav" || fail "no samples from the monitor"
start_program main "$bin" --audio-api pulse
expect_screen main "Make your selection NOW !"
# The device plays the last pauses after the menu is up: F10 once the monitor
# has heard all of the signature (a fault keeps it from ever passing; then the
# check below says what came).
for _ in $(seq 300); do
  python3 "$lib/wav-notes.py" signature "$work/monitor.wav" > /dev/null && break
  sleep 0.1
done
screen_text main | grep -qi "no sound device\|silent" && fail "the program found no sound device: $(screen_text main)"
send_keys main F10
status=$(wait_exit main)
stop_monitor_recording
[ "$status" = 0 ] || fail "exit status $status after F10"
python3 "$lib/wav-notes.py" signature "$work/monitor.wav"
