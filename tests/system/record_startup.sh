#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# --record writes the start-up exactly as scheduled: the five notes at the
# schedule's own sample positions from sample 0, every zero crossing of every
# note where the schedule puts it, then the pauses silent until F10 cuts them.
# Arguments: the program, the source directory.
set -euo pipefail
source "$2/tests/lib/fixture.bash" "$@"

start_program main "$bin" --audio-api none --record "$work/startup.wav"
expect_screen main "Make your selection NOW !"
send_keys main F10
status=$(wait_exit main)
[ "$status" = 0 ] || fail "exit status $status after F10"
[ -s "$work/startup.wav" ] || fail "no recording"
python3 "$lib/wav-notes.py" exact "$work/startup.wav"
