#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A beacon that falls behind its sound server (stopped with SIGSTOP, twice, for
# longer than it writes the schedule ahead, while the run mode plays): the
# server runs dry while sound is scheduled, and the beacon says so once. A
# beacon that keeps up says nothing.
set -euo pipefail
source "$2/tests/lib/fixture.bash" "$@"
need_pulse
# The sink kept awake, so that only the stops starve the stream.
keep_sink_awake 100
pid=""
on_exit 'stop_process "$pid"'
sleep 1
make_station "$work/st"
cd "$work/st"

# The beacon writes its sound up to about 2.2 s ahead of what is heard.
stop=3
run_beacon() {  # stops: how many times the beacon is stopped for $stop s
  "$bin" --unattended --audio-api pulse > out.txt 2> err.txt &
  pid=$!
  sleep 7  # inside the run mode
  for ((k = 0; k < $1; k++)); do
    kill -STOP "$pid"
    sleep "$stop"
    kill -CONT "$pid"
    sleep 1.5
  done
  sleep 1
  kill -TERM "$pid"
  status=0
  wait "$pid" || status=$?
  pid=""
  [ "$status" = 0 ] || fail "status $status: $(cat err.txt)"
}
run_beacon 0
grep -q 'ran dry' err.txt && fail "a beacon that kept up said it ran dry: $(cat err.txt)"
run_beacon 2
[ "$(grep -c 'Sound device ran dry while sound was scheduled' err.txt)" = 1 ] ||
  fail "not said exactly once: $(cat err.txt)"
echo "ok: $(cat err.txt)"
