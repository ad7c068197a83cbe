#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# --record writes the start-up exactly as scheduled: the five notes at the
# schedule's own sample positions from sample 0, every zero crossing of every
# note where the schedule puts it, then the pauses silent until F10 cuts them.
# Arguments: the program, the source directory.
set -euo pipefail
bin=$(realpath "$1")
src=$(realpath "$2")
source "$src/scripts/sound-test-lib.bash"

start_program "$bin" --audio-api none --record "$work/startup.wav"
wait_for_screen "Make your selection NOW !"
send_keys F10
status=$(wait_for_exit)
[ "$status" = 0 ] || { echo "FAIL: exit status $status after F10"; exit 1; }
[ -s "$work/startup.wav" ] || { echo "FAIL: no recording"; exit 1; }
python3 "$src/scripts/wav-notes.py" exact "$work/startup.wav"
