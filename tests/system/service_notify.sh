#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A beacon under a service manager's watch: through a NOTIFY_SOCKET the test made
# itself, it says READY=1 after its start-up, a STATUS= line of what it does, and
# WATCHDOG=1 within the interval asked; a stopped main loop (SIGSTOP) stops the
# pings, SIGCONT brings them back; without NOTIFY_SOCKET it runs as before.
set -euo pipefail
source "$2/tests/lib/fixture.bash" "$@"
tmp=$work/notify
mkdir -p "$tmp"
pid=""
on_exit 'stop_process "$pid"'
make_station "$work/st"
cd "$work/st"
listen_notify "$tmp"

# Waits up to $2 seconds for a message matching the regex $1.
wait_message() {
  for ((i = 0; i < $2 * 20; i++)); do
    grep -Eq "$1" "$tmp/messages" && return 0
    sleep 0.05
  done
  fail "no message like '$1' in $2 s: $(cat "$tmp/messages")"
}
count() { grep -c "$1" "$tmp/messages" || true; }

NOTIFY_SOCKET=$tmp/notify.sock WATCHDOG_USEC=1000000 "$bin" --unattended --audio-api none > out.txt 2> err.txt &
pid=$!
wait_message ' STATUS=start-up' 5
# The start-up signature and its pauses take about 5 s; READY comes after them.
wait_message ' READY=1' 15
ready=$(awk '/ READY=1/{print $1; exit}' "$tmp/messages")
first=$(awk '{print $1; exit}' "$tmp/messages")
awk -v r="$ready" -v f="$first" 'BEGIN{exit !(r - f > 3)}' || fail "READY=1 came before the start-up was over"
wait_message ' STATUS=run mode, next ID (in about [0-9]+ s|after [0-9]+ bursts), no sound' 10
# Pings at half the watchdog's interval while the loop runs: at least 3 of them
# stamped in the 2 s from the run mode's status, counted on the listener's clock
# once a message stamped later has come (or, when none comes, 10 s on).
from=$(awk '/ STATUS=run mode/{print $1; exit}' "$tmp/messages")
later_than() { awk -v w="$1" '$1 > w {found = 1} END {exit !found}' "$tmp/messages"; }
wait_until 10 later_than "$(awk -v f="$from" 'BEGIN{print f + 2}')" || true
during=$(awk -v f="$from" '$2 == "WATCHDOG=1" && $1 > f && $1 <= f + 2' "$tmp/messages" | wc -l)
[ "$during" -ge 3 ] || fail "$during pings in 2 s with a 1 s watchdog: $(cat "$tmp/messages")"
# Never further apart than half the interval, as systemd advises.
gap=$(awk '/ WATCHDOG=1/{ if (last) { d = $1 - last; if (d > m) m = d } last = $1 } END{printf "%.3f", m}' "$tmp/messages")
awk -v g="$gap" 'BEGIN{exit !(g <= 0.5)}' || fail "pings $gap s apart with a 1 s watchdog: $(cat "$tmp/messages")"

kill -STOP "$pid"
sleep 0.3  # a ping already on its way may still land
stopped=$(count WATCHDOG=1)
sleep 2
[ "$(count WATCHDOG=1)" = "$stopped" ] || fail "pings went on while the program was stopped"
kill -CONT "$pid"
wait_message "$(printf ' WATCHDOG=1')" 2
for ((i = 0; i < 40; i++)); do [ "$(count WATCHDOG=1)" -gt "$stopped" ] && break; sleep 0.05; done
[ "$(count WATCHDOG=1)" -gt "$stopped" ] || fail "no ping after SIGCONT"

kill -TERM "$pid"
status=0
wait "$pid" || status=$?
pid=""
[ "$status" = 0 ] || fail "status $status after SIGTERM: $(cat err.txt)"
grep -q ' STOPPING=1' "$tmp/messages" || fail "no STOPPING=1 at the end"

# Without NOTIFY_SOCKET: nothing sent, the beacon runs and stops as before.
: > "$tmp/messages.before"
cp "$tmp/messages" "$tmp/messages.before"
"$bin" --unattended --audio-api none --record quiet.wav > out2.txt 2> err2.txt &
pid=$!
# As far as READY=1 came above: past the start-up, which the recording holds.
startup_over() { awk '{ exit !($1 >= 5) }' <<< "$(recorded quiet.wav 2>/dev/null)"; }
wait_until 30 startup_over || fail "the beacon without NOTIFY_SOCKET never got past its start-up: $(cat err2.txt)"
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
pid=""
[ "$status" = 0 ] || fail "status $status without NOTIFY_SOCKET"
cmp -s "$tmp/messages" "$tmp/messages.before" || fail "messages arrived without NOTIFY_SOCKET"
echo "ok: READY after $(awk -v r="$ready" -v f="$first" 'BEGIN{printf "%.1f", r - f}') s, $during pings in 2 s (at most $gap s apart), none while stopped"
