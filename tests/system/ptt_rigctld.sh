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
bin=$(realpath "$1")
src=$(realpath "$2")
here=$src/tests/system
source "$src/scripts/sound-test-lib.bash"
source "$here/station_fixture.bash"

command -v rigctld >/dev/null || { echo "SKIP: no rigctld (libhamlib-utils)"; exit 0; }
start_pulse || skip_without_pulse
extra_pids=()
trap 'for p in "${extra_pids[@]}"; do kill "$p" 2>/dev/null || true; done; cleanup' EXIT
pactl set-default-sink nul >/dev/null
# A stream of silence keeps the sink awake, so that the station's stream plays at once.
pacat --latency-msec=500 --rate=48000 --channels=1 < /dev/zero &
extra_pids+=($!)

free_port() { python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
port=$(free_port)
rigctld -m 1 -P RIG -T 127.0.0.1 -t "$port" > "$work/rigctld.log" 2>&1 &
extra_pids+=($!)
ptt_now() {
  local v
  exec 3<>"/dev/tcp/127.0.0.1/$port" || return 1
  echo t >&3
  read -r v <&3
  exec 3>&-
  echo "$v"
}
for _ in $(seq 100); do ptt_now >/dev/null 2>&1 && break; sleep 0.1; done
[ "$(ptt_now)" = 0 ] || fail "rigctld does not answer on port $port: $(cat "$work/rigctld.log")"

make_station "$work/station"
cd "$work/station"
lead=200 tail=300
probe_pid=""
probe_start() {
  rm -f "$work/stop"
  python3 "$here/ptt_probe.py" "$port" "$work/$1.json" "$work/stop" &
  probe_pid=$!
  extra_pids+=("$probe_pid")
  sleep 0.5
}
probe_end() {
  sleep 0.6  # the device's buffers play out
  touch "$work/stop"
  wait "$probe_pid"
}
wait_ptt() {  # STATE SECONDS
  for _ in $(seq $(($2 * 20))); do
    [ "$(ptt_now)" = "$1" ] && return 0
    sleep 0.05
  done
  fail "PTT never became $1 within $2 s"
}
mark() { date +%s.%N > "$work/$1"; }

# The beacon keyed through rigctld or through Hamlib's CAT, stopped by SIGTERM.
beacon() {
  local name=$1
  shift
  probe_start "$name"
  "$bin" --unattended --audio-api pulse --ptt-lead $lead --ptt-tail $tail "$@" > "$work/$name.out" 2> "$work/$name.err" &
  local pid=$!
  wait_ptt 1 30
  sleep 2
  mark "$name.term"
  kill -TERM "$pid"
  local status=0
  wait "$pid" || status=$?
  [ "$status" = 0 ] || fail "$name: status $status: $(cat "$work/$name.err")"
  [ "$(ptt_now)" = 0 ] || fail "$name: left keyed"
  probe_end
  python3 "$here/ptt_facts.py" "$work/$name.json" --stretches 1 --lead $lead --quiet-before 4 \
    --end-mark "$work/$name.term" --end-within 400 || fail "$name: keying off its marks"
  echo "ok   $name"
}
beacon beacon-rigctld --ptt rigctld --ptt-port "127.0.0.1:$port"
beacon beacon-cat --ptt cat --rig-model 2 --rig-port "127.0.0.1:$port"

# The interactive program: nothing keyed at the menu; the run mode keyed, Escape
# unkeys it a tail after its last sound; again, and F10 unkeys it at once.
probe_start tty
start_program "$bin" --audio-api pulse --ptt rigctld --ptt-port "127.0.0.1:$port" --ptt-lead $lead --ptt-tail $tail
wait_for_screen "Make your selection NOW !"
sleep 1
[ "$(ptt_now)" = 0 ] || fail "keyed at the menu"
send_keys a
wait_ptt 1 10
sleep 2
send_keys Escape
wait_for_screen "Make your selection NOW !"
wait_ptt 0 10
sleep 1
[ "$(ptt_now)" = 0 ] || fail "keyed at the menu after the run mode"
send_keys a
wait_ptt 1 10
sleep 1
mark tty.f10
send_keys F10
status=$(wait_for_exit)
[ "$status" = 0 ] || fail "F10 gave status $status"
[ "$(ptt_now)" = 0 ] || fail "left keyed after F10"
probe_end
python3 "$here/ptt_facts.py" "$work/tty.json" --stretches 2 --lead $lead --tail $tail --end-mark "$work/tty.f10" \
  --end-within 400 || fail "interactive: keying off its marks"
echo "ok   interactive: menu unkeyed, run mode keyed, Escape and F10"

# Hamlib's dummy rig in the process: its PTT cannot be watched from outside, but
# it opens, keys and ends cleanly.
"$bin" --unattended --audio-api pulse --ptt cat --rig-model 1 > "$work/dummy.out" 2> "$work/dummy.err" &
pid=$!
sleep 7  # the start-up and some run mode; a program that failed has ended by now
kill -0 "$pid" 2>/dev/null || fail "dummy rig: ended early: $(cat "$work/dummy.err")"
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
tmux -L "$tmux_socket" kill-server 2>/dev/null || true
rm -f "$work/status"
start_program "$bin" --audio-api pulse --ptt rigctld --ptt-port "127.0.0.1:$closed"
wait_for_screen "PTT: cannot open rigctld at 127.0.0.1:$closed"
# Longer than the row, the notice comes in turns: its end in the last.
wait_for_screen "unkeyed."
wait_for_screen "Make your selection NOW !"
send_keys F10
status=$(wait_for_exit)
[ "$status" = 0 ] || fail "interactive with no rigctld: F10 gave status $status"
echo "ok   a PTT that cannot be opened"
