#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# CPU use and wake-ups of the real program: idling at the main menu with
# --audio-api none and through a PulseAudio null sink, and in the run mode
# (menu A) through the null sink, with and without a PTT (rigctld's dummy rig).
# CPU is in percent of one core, all threads; wake-ups are context switches a
# second, all threads and the station's flow alone. Through the sink the
# server's own share is given beside it, and the server's idle baseline.
#   scripts/measure-cpu.sh [PROGRAM] [IDLE_SECONDS] [RUN_SECONDS]
# RUN_SECONDS 0 leaves the run mode out.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
bin=$(realpath "${1:-$src/build/bin/cwstation}")
idle=${2:-10}
run=${3:-60}
source "$src/tests/lib/fixture.bash" "$bin" "$src"

# cpu_ns PID: CPU time of every thread so far, in nanoseconds.
cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{s += $1} END {print s + 0}'; }
# switches PID [TID]: context switches so far, of every thread or of one.
switches() {
  local files=/proc/$1/task/*/status
  [ -n "${2:-}" ] && files=/proc/$1/task/$2/status
  cat $files 2>/dev/null | awk '/ctxt_switches/ {s += $2} END {print s + 0}'
}

# measure SECONDS PID...: "cpu% wakes/s flow-wakes/s" of each PID over that time
measure() {
  local seconds=$1 pid
  shift
  local -a c0 s0 f0
  for pid in "$@"; do c0+=("$(cpu_ns "$pid")"); s0+=("$(switches "$pid")"); f0+=("$(switches "$pid" "$pid")"); done
  local w0 w1 i=0
  w0=$(date +%s.%N)
  sleep "$seconds"
  w1=$(date +%s.%N)
  for pid in "$@"; do
    awk -v c="$(( $(cpu_ns "$pid") - c0[i] ))" -v s="$(( $(switches "$pid") - s0[i] ))" \
        -v f="$(( $(switches "$pid" "$pid") - f0[i] ))" -v w="$(echo "$w1 - $w0" | bc)" \
        'BEGIN {printf "%.3f %.1f %.1f\n", 100 * c / 1e9 / w, s / w, f / w}'
    i=$((i + 1))
  done
}

say() {  # label, seconds, then the figures of the program and, with a server, the server
  local label=$1 seconds=$2
  shift 2
  local figures
  figures=$(measure "$seconds" "$@")
  local p s
  p=$(sed -n 1p <<< "$figures")
  set -- $p
  printf '%s, %s s: program %s %% of one core, %s wake-ups/s (the flow %s)' "$label" "$seconds" "$1" "$2" "$3"
  if [ -n "$pulse_pid" ]; then
    s=$(sed -n 2p <<< "$figures")
    set -- $s
    printf '; server %s %%, %s wake-ups/s' "$1" "$2"
  fi
  printf '\n'
}

stop_program() {
  send_keys main F10
  wait_exit main >/dev/null
  end_session main
}

run_case() {  # label, then the program's options
  local label=$1 pid
  shift
  start_program main "$bin" "$@"
  wait_for main "Make your selection NOW !" || { echo "the menu never came" >&2; exit 1; }
  sleep 1.5
  pid=$(program_pid main)
  say "$label, menu" "$idle" "$pid" ${pulse_pid:+"$pulse_pid"}
  if [ "$run" != 0 ] && [ "$label" != "none" ]; then
    send_keys main a
    sleep 3
    say "$label, run mode" "$run" "$pid" ${pulse_pid:+"$pulse_pid"}
  fi
  stop_program
}

echo "program: $bin"
mkdir -p "$work/station"
printf '"CPU TEST DE N0CALL"\r\n' > "$work/station/IDERDAT.DAT"
run_case none --audio-api none
if start_pulse; then
  sleep 2
  base=$(measure "$idle" "$pulse_pid")
  set -- $base
  echo "server alone, ${idle} s: $1 % of one core, $2 wake-ups/s"
  run_case pulse --audio-api pulse
  if start_rigctld 2>/dev/null; then
    run_case "pulse with PTT" --audio-api pulse --ptt rigctld --ptt-port "127.0.0.1:$rig_port"
  else
    echo "pulse with PTT: skipped, rigctld cannot start here"
  fi
else
  echo "pulse: skipped, pulseaudio cannot start here"
fi
