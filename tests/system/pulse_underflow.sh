#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A beacon that falls behind its sound server (stopped with SIGSTOP, twice, for
# longer than it writes the schedule ahead, while the run mode plays): the
# server runs dry while sound is scheduled, and the beacon says so once. A
# beacon that keeps up, beside it, says nothing.
set -euo pipefail
source "$2/tests/lib/fixture.bash" "$@"
need python3 python3
need_pulse
# The sink kept awake, so that only the stops starve the stream.
keep_sink_awake 100
make_station "$work/st"
cd "$work/st"

# The stopped beacon tells a service manager's socket (the test's) when its
# start-up is over, and pings it from its main loop every 0.25 s.
listen_notify "$work/notify"
pings() { grep -c ' WATCHDOG=1$' "$work/notify/messages" || true; }
# until_pinged N: until N more pings than now have come: the beacon's main loop
# has run for N quarter seconds since.
until_pinged() {
  local want=$(($(pings) + $1))
  wait_until 30 eval '[ "$(pings)" -ge '"$want"' ]' || fail "the stopped beacon's loop stands: $(tail -3 "$work/notify/messages")"
}

"$bin" --unattended --audio-api pulse > kept.out 2> kept.err &
kept=$!
track $kept
NOTIFY_SOCKET=$work/notify/notify.sock WATCHDOG_USEC=1000000 "$bin" --unattended --audio-api pulse > stopped.out 2> stopped.err &
stopped=$!
track $stopped
wait_until 30 grep -q ' READY=1$' "$work/notify/messages" || fail "the beacon's start-up never ended: $(cat stopped.err)"
until_pinged 4  # inside the run mode
# The beacon writes its sound up to about 2.2 s ahead of what is heard.
stop=3
for k in 1 2; do
  kill -STOP "$stopped"
  sleep $stop
  kill -CONT "$stopped"
  if [ "$k" = 1 ]; then
    wait_until 10 grep -q 'ran dry' stopped.err || fail "a beacon stopped for $stop s never said it ran dry: $(cat stopped.err)"
    until_pinged 6
  else
    # Long enough for a second saying, which would come as soon as the first did.
    until_pinged 10
  fi
done
for pid in $stopped $kept; do
  kill -TERM "$pid"
  status=0
  wait "$pid" || status=$?
  [ "$status" = 0 ] || fail "status $status: $(cat stopped.err kept.err)"
done
grep -q 'ran dry' kept.err && fail "a beacon that kept up said it ran dry: $(cat kept.err)"
[ "$(grep -c 'Sound device ran dry while sound was scheduled' stopped.err)" = 1 ] ||
  fail "not said exactly once: $(cat stopped.err)"
echo "ok: $(cat stopped.err)"
