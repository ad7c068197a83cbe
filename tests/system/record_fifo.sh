#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# --record on a FIFO: with no process reading it the program ends at its start,
# at once, with one line and status 1 (a file that cannot be written), the
# beacon and the interactive program alike, and never sits deaf to SIGTERM,
# SIGHUP and SIGINT in the open; with a reader it streams the recording.
# Arguments: the program, the source directory.
set -euo pipefail
source "$2/tests/lib/fixture.bash" "$@"

make_station
cd "$work/station"
mkfifo live.flac

# ended_within PID SECONDS: true when PID ends within SECONDS.
ended_within() { wait_until "$2" ended "$1"; }

# 1. The beacon: refused at once. A program that waits in the open instead is
# sent every quit signal in turn, then killed.
"$bin" --unattended --audio-api none --record live.flac > beacon.out 2> beacon.err &
pid=$!
track "$pid"
if ! ended_within "$pid" 10; then
  for sig in TERM HUP INT; do
    kill -"$sig" "$pid" 2>/dev/null || true
    ended_within "$pid" 2 && fail "the beacon waited in the open of a FIFO without a reader until SIG$sig"
  done
  kill -KILL "$pid"
  fail "the beacon waited in the open of a FIFO without a reader, deaf to SIGTERM, SIGHUP and SIGINT"
fi
status=0
wait "$pid" || status=$?
[ "$status" = 1 ] || fail "beacon: status $status: $(cat beacon.err)"
[ "$(cat beacon.err)" = "cwstation: cannot record to live.flac: no process reads this FIFO" ] ||
  fail "beacon said: $(cat beacon.err)"
[ ! -s beacon.out ] || fail "beacon ran: $(cat beacon.out)"
echo "ok   beacon: a FIFO without a reader refused at once"

# 2. The interactive program, on its terminal before it takes the screen.
start_program main "$bin" --audio-api none --record live.flac
status=$(wait_exit main)
[ "$status" = 1 ] || fail "interactive: status $status: $(screen_text main)"
screen_text main | grep -qxF "cwstation: cannot record to live.flac: no process reads this FIFO" ||
  fail "interactive said: $(screen_text main)"
echo "ok   interactive: a FIFO without a reader refused at once"

# 3. With a reader the recording streams through the FIFO, and SIGTERM ends it.
cat live.flac > streamed.flac &
reader=$!
track "$reader"
"$bin" --unattended --audio-api none --record live.flac > streamed.out 2> streamed.err &
pid=$!
track "$pid"
# Ended once frames of sound have come through, past the stream's header.
streamed() { [ "$(stat -c %s streamed.flac)" -gt 8192 ]; }
wait_until 20 streamed || fail "streaming beacon: only $(stat -c %s streamed.flac) bytes came through the FIFO"
kill -TERM "$pid"
ended_within "$pid" 10 || fail "streaming beacon: SIGTERM did not end it"
status=0
wait "$pid" || status=$?
[ "$status" = 0 ] || fail "streaming beacon: status $status: $(cat streamed.err)"
ended_within "$reader" 5 || fail "the reader never saw the recording end"
[ "$(head -c 4 streamed.flac)" = fLaC ] || fail "the stream is no FLAC: $(head -c 16 streamed.flac | od -c | head -2)"
echo "ok   a FIFO with a reader: $(stat -c %s streamed.flac) bytes of FLAC streamed"
