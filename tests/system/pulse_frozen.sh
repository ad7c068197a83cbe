#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A sound server that freezes (SIGSTOP) under the running beacon holds nothing
# up: the beacon says the device is lost (it asks where the server stands every
# few seconds), says it is back once the server thaws, and SIGTERM ends it at
# once, with status 0, while the server is frozen again.
# Arguments: the program, the source directory.
set -euo pipefail
source "$2/tests/lib/fixture.bash" "$@"
need_pulse
# The sink kept awake, so that the beacon's stream plays from its start.
keep_sink_awake 100
make_station "$work/st"
cd "$work/st"
pid=""
on_exit 'kill -CONT "$pulse_pid" 2>/dev/null; stop_process "$pid"'

"$bin" --unattended --audio-api pulse > out.txt 2> err.txt &
pid=$!
wait_line() {  # regex, file, seconds
  wait_until "$3" grep -Eq "$1" "$2" || fail "no line like '$1' in $2 after $3 s: $(cat err.txt)"
}
wait_line '^DE TEST' out.txt 60
kill -STOP "$pulse_pid"
frozen=$(now)
wait_line 'Sound device lost' err.txt 20
lost=$(awk -v a="$frozen" -v b="$(now)" 'BEGIN { printf "%.1f", b - a }')
kill -CONT "$pulse_pid"
wait_line 'Sound device back after [0-9]+ s' err.txt 30
kill -STOP "$pulse_pid"
start=$(now)
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
pid=""
took=$(awk -v a="$start" -v b="$(now)" 'BEGIN { printf "%.2f", b - a }')
kill -CONT "$pulse_pid"
[ "$status" = 0 ] || fail "status $status after SIGTERM: $(cat err.txt)"
awk -v t="$took" 'BEGIN { exit !(t < 3) }' || fail "SIGTERM took $took s with the server frozen"
echo "ok: lost $lost s after the freeze, back after the thaw; SIGTERM with the server frozen took $took s"
