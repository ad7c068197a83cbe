#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A PTT that cannot be opened (no rigctld at its port): the beacon refuses to
# start, one line, status 1; the interactive program says so on the notice row
# and runs unkeyed.
# Arguments: the program, the source directory.
set -euo pipefail
source "$2/tests/lib/fixture.bash" "$@"
need_pulse
pactl set-default-sink nul >/dev/null
make_station "$work/station"
cd "$work/station"

# A loopback port of the test's own on which nothing listens: bound and never
# listening, so that no server another test starts meanwhile can take it.
python3 -c '
import socket, sys, time
s = socket.socket()
s.bind(("127.0.0.1", 0))
print(s.getsockname()[1], flush=True)
time.sleep(600)' > "$work/closed.port" &
track $!
wait_until 5 test -s "$work/closed.port" || fail "no port held"
closed=$(cat "$work/closed.port")
status=0
"$bin" --unattended --audio-api pulse --ptt rigctld --ptt-port "127.0.0.1:$closed" > /dev/null 2> "$work/closed.err" || status=$?
[ "$status" = 1 ] || fail "beacon with no rigctld: status $status"
# One line of the program's own (a sanitizer's summary may follow it).
[ "$(grep -vc -e '^Suppressions used' -e '^ *count' -e '^ *[0-9]' -e '^---' -e '^$' "$work/closed.err")" = 1 ] ||
  fail "beacon with no rigctld said: $(cat "$work/closed.err")"
grep -q "^cwstation: PTT: cannot open rigctld at 127.0.0.1:$closed" "$work/closed.err" ||
  fail "beacon with no rigctld said: $(cat "$work/closed.err")"
start_program closed -y 25 "$bin" --audio-api pulse --ptt rigctld --ptt-port "127.0.0.1:$closed"
expect_screen closed "PTT: cannot open rigctld at 127.0.0.1:$closed"
# Longer than the row, the notice comes in turns: its end in the last.
expect_screen closed "unkeyed."
expect_screen closed "Make your selection NOW !"
send_keys closed F10
status=$(wait_exit closed)
[ "$status" = 0 ] || fail "interactive with no rigctld: F10 gave status $status"
echo "ok   a PTT that cannot be opened"
