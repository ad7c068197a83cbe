#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The start-up signature as the sound device really plays it: the program plays
# through a private PulseAudio server's null sink, whose monitor is recorded;
# the five notes must come out at their frequencies and lengths, then silence.
# Arguments: the program, the source directory.
set -euo pipefail
bin=$(realpath "$1")
src=$(realpath "$2")
source "$src/scripts/sound-test-lib.bash"

start_pulse || skip_without_pulse
start_monitor_recording "$work/monitor.wav" || exit 1
start_program "$bin" --audio-api pulse
wait_for_screen "Make your selection NOW !"
# The device plays the last pauses after the menu is up: F10 once the monitor
# has heard all of the signature (a fault keeps it from ever passing; then the
# check below says what came).
for _ in $(seq 300); do
  python3 "$src/scripts/wav-notes.py" signature "$work/monitor.wav" > /dev/null && break
  sleep 0.1
done
screen_text | grep -qi "no sound device\|silent" && { echo "FAIL: the program found no sound device"; screen_text; exit 1; }
send_keys F10
status=$(wait_for_exit)
stop_monitor_recording
[ "$status" = 0 ] || { echo "FAIL: exit status $status after F10"; exit 1; }
python3 "$src/scripts/wav-notes.py" signature "$work/monitor.wav"
