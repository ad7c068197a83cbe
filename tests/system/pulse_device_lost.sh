#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A sound device that goes away while the station runs: the PulseAudio server is
# stopped under the program, F1 plays the start-up again, the station goes on
# silently with the system clock, says so once, and F10 still ends it with 0.
# Arguments: the program, the source directory.
set -euo pipefail
source "$2/tests/lib/fixture.bash" "$@"
need_pulse
start_program main -y 25 "$bin" --audio-api pulse
expect_screen main "Make your selection NOW !"
stop_pulse
send_keys main F1
expect_screen main "Sound device lost: the station runs silent, timing kept by the system clock." 20
expect_screen main "Make your selection NOW !" 20
send_keys main F10
status=$(wait_exit main)
[ "$status" = 0 ] || fail "exit status $status after F10"
echo "ok   device lost: notice shown, start-up finished on the system clock, F10 ended the program"
