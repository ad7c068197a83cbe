#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The transmitter keyed through real parts: a rigctld with Hamlib's dummy rig on
# a loopback port, the program playing through a private PulseAudio null sink.
# A probe samples the PTT (`t`) while it records the sink's monitor: keyed about
# the lead before the first sound, unkeyed about the tail after the last, at
# once after F10 and SIGTERM, never at the start-up or the menu and promptly
# after menu A; the beacon through rigctld and through Hamlib's CAT (its
# network rig), and the interactive program.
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

# The interactive program: nothing keyed at the menu; menu A keys the run mode
# at once, Escape unkeys it a tail after its last sound; again, and F10 unkeys
# it at once.
# unkeyed_for SECONDS: the PTT stays unkeyed throughout, sampled as often as rigctld answers.
unkeyed_for() { ! wait_ptt 1 "$1"; }
probe_start tty
start_program tty "$bin" --audio-api pulse --ptt rigctld --ptt-port "127.0.0.1:$port" --ptt-lead $lead --ptt-tail $tail
expect_screen tty "Make your selection NOW !"
# Past the tail that a keyed start-up would still hold.
unkeyed_for 1 || fail "keyed at the menu"
mark tty.a1
send_keys tty a
wait_ptt_or_fail 1 10
sleep 2
send_keys tty Escape
expect_screen tty "Make your selection NOW !"
wait_ptt_or_fail 0 10
unkeyed_for 1 || fail "keyed at the menu after the run mode"
# F10 once the run mode is heard at the monitor: keyed, and sounding.
mark tty.a2
send_keys tty a
wait_ptt_or_fail 1 10
start_monitor_recording "$work/again.wav" || fail "no samples from the monitor"
heard_for() { awk -v s="$1" '{ exit !($2 >= s) }' <<< "$(recorded "$work/again.wav")"; }
wait_until 10 heard_for 0.3 || fail "the run mode is not heard after menu A: $(recorded "$work/again.wav")"
mark tty.f10
send_keys tty F10
status=$(wait_exit tty)
[ "$status" = 0 ] || fail "F10 gave status $status"
[ "$(ptt_now)" = 0 ] || fail "left keyed after F10"
stop_monitor_recording
probe_end
# Each run mode keyed after its key, and within a second of it.
python3 "$lib/ptt_facts.py" "$work/tty.json" --stretches 2 --lead $lead --tail $tail --end-mark "$work/tty.f10" \
  --end-within 400 --start-marks "$work/tty.a1" "$work/tty.a2" --start-within 1000 || fail "interactive: keying off its marks"
echo "ok   interactive: menu unkeyed, run mode keyed after menu A, Escape and F10"
