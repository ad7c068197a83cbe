#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The transmitter keyed through real parts: a rigctld with Hamlib's dummy rig on
# a loopback port, the program playing through a private PulseAudio null sink.
# A probe samples the PTT (`t`) while it records the sink's monitor: keyed about
# the lead before the first sound, unkeyed about the tail after the last, at
# once after F10 and SIGTERM, never at the start-up or the menu; the beacon and
# the interactive program, through rigctld and through Hamlib's CAT (its
# network rig, and its dummy rig in the process); a PTT that cannot be opened.
# Arguments: the program, the source directory.
set -euo pipefail
source "$2/tests/lib/fixture.bash" "$@"

need rigctld libhamlib-utils
need_pulse
pactl set-default-sink nul >/dev/null
# A stream of silence keeps the sink awake, so that the station's stream plays at once.
keep_sink_awake 500
start_rigctld || fail "rigctld does not answer on port $rig_port: $(cat "$work/rigctld.log")"
port=$rig_port

make_station "$work/station"
cd "$work/station"
lead=200 tail=300
wait_ptt_or_fail() {  # STATE SECONDS
  wait_ptt "$1" "$2" || fail "PTT never became $1 within $2 s"
}
mark() { date +%s.%N > "$work/$1"; }

# The beacon keyed through rigctld or through Hamlib's CAT, stopped by SIGTERM.
beacon() {
  local name=$1
  shift
  probe_start "$name"
  "$bin" --unattended --audio-api pulse --ptt-lead $lead --ptt-tail $tail "$@" > "$work/$name.out" 2> "$work/$name.err" &
  local pid=$!
  track "$pid"
  wait_ptt_or_fail 1 30
  sleep 2
  mark "$name.term"
  kill -TERM "$pid"
  local status=0
  wait "$pid" || status=$?
  [ "$status" = 0 ] || fail "$name: status $status: $(cat "$work/$name.err")"
  [ "$(ptt_now)" = 0 ] || fail "$name: left keyed"
  probe_end
  python3 "$lib/ptt_facts.py" "$work/$name.json" --stretches 1 --lead $lead --quiet-before 4 \
    --end-mark "$work/$name.term" --end-within 400 || fail "$name: keying off its marks"
  echo "ok   $name"
}
beacon beacon-rigctld --ptt rigctld --ptt-port "127.0.0.1:$port"
beacon beacon-cat --ptt cat --rig-model 2 --rig-port "127.0.0.1:$port"

# The interactive program: nothing keyed at the menu; the run mode keyed, Escape
# unkeys it a tail after its last sound; again, and F10 unkeys it at once.
probe_start tty
start_program tty "$bin" --audio-api pulse --ptt rigctld --ptt-port "127.0.0.1:$port" --ptt-lead $lead --ptt-tail $tail
expect_screen tty "Make your selection NOW !"
sleep 1
[ "$(ptt_now)" = 0 ] || fail "keyed at the menu"
send_keys tty a
wait_ptt_or_fail 1 10
sleep 2
send_keys tty Escape
expect_screen tty "Make your selection NOW !"
wait_ptt_or_fail 0 10
sleep 1
[ "$(ptt_now)" = 0 ] || fail "keyed at the menu after the run mode"
send_keys tty a
wait_ptt_or_fail 1 10
sleep 1
mark tty.f10
send_keys tty F10
status=$(wait_exit tty)
[ "$status" = 0 ] || fail "F10 gave status $status"
[ "$(ptt_now)" = 0 ] || fail "left keyed after F10"
probe_end
python3 "$lib/ptt_facts.py" "$work/tty.json" --stretches 2 --lead $lead --tail $tail --end-mark "$work/tty.f10" \
  --end-within 400 || fail "interactive: keying off its marks"
echo "ok   interactive: menu unkeyed, run mode keyed, Escape and F10"

# Hamlib's dummy rig in the process: its PTT cannot be watched from outside, but
# it opens, keys the run mode through to the first ID, and ends cleanly.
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

# A PTT that cannot be opened: the beacon refuses to start, one line, status 1;
# the interactive program says so on the notice row and runs unkeyed.
closed=$(free_port)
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
