#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Hamlib's dummy rig in the process (--ptt cat --rig-model 1): its PTT cannot be
# watched from outside, but it opens, keys the beacon's run mode through to the
# first ID on a private PulseAudio null sink, and ends cleanly, saying nothing
# of the PTT.
# Arguments: the program, the source directory.
set -euo pipefail
source "$2/tests/lib/fixture.bash" "$@"
need_pulse
pactl set-default-sink nul >/dev/null
make_station "$work/station"
cd "$work/station"

"$bin" --unattended --audio-api pulse --ptt cat --rig-model 1 > "$work/dummy.out" 2> "$work/dummy.err" &
pid=$!
track "$pid"
first_id() {
  kill -0 "$pid" 2>/dev/null || fail "dummy rig: ended early: $(cat "$work/dummy.err")"
  grep -q '^DE TEST' "$work/dummy.out"
}
wait_until 60 first_id || fail "dummy rig: no ID keyed in 60 s: $(cat "$work/dummy.out" "$work/dummy.err")"
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
[ "$status" = 0 ] || fail "dummy rig: status $status: $(cat "$work/dummy.err")"
! grep -q PTT "$work/dummy.err" || fail "dummy rig: $(cat "$work/dummy.err")"
echo "ok   cat through the dummy rig in the process"
