#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A sound device that goes away while the station runs: the PulseAudio server is
# stopped under the program, F1 plays the start-up again, the station goes on
# silently with the system clock, says so once, and F10 still ends it with 0.
# Arguments: the program, the source directory.
set -euo pipefail
bin=$(realpath "$1")
src=$(realpath "$2")
source "$src/scripts/sound-test-lib.bash"

start_pulse || skip_without_pulse
start_program "$bin" --audio-api pulse
wait_for_screen "Make your selection NOW !"
kill "$pulse_pid"
wait "$pulse_pid" 2>/dev/null || true
pulse_pid=""
send_keys F1
wait_for_screen "Sound device lost: the station runs silent, timing kept by the system clock." 20
wait_for_screen "Make your selection NOW !" 20
send_keys F10
status=$(wait_for_exit)
[ "$status" = 0 ] || { echo "FAIL: exit status $status after F10"; exit 1; }
echo "ok   device lost: notice shown, start-up finished on the system clock, F10 ended the program"
