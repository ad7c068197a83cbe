#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# CPU use of the real program, in percent of one core: idling at the main menu
# for 10 s with --audio-api none and through a PulseAudio null sink, and in the
# run mode (menu A) for 60 s through the null sink.
#   scripts/measure-cpu.sh [PROGRAM] [IDLE_SECONDS] [RUN_SECONDS]
# RUN_SECONDS 0 leaves the run mode out.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
bin=$(realpath "${1:-$src/build/bin/cwstation}")
idle=${2:-10}
run=${3:-60}
source "$src/tests/lib/fixture.bash" "$bin" "$src"
hz=$(getconf CLK_TCK)

cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }

# measure SECONDS: percent of one core the program used over that time
measure() {
  local pid t0 t1 w0 w1
  pid=$(program_pid main)
  t0=$(cpu_ticks "$pid"); w0=$(date +%s.%N)
  sleep "$1"
  t1=$(cpu_ticks "$pid"); w1=$(date +%s.%N)
  awk -v d="$((t1 - t0))" -v hz="$hz" -v w0="$w0" -v w1="$w1" 'BEGIN {printf "%.2f", 100 * d / hz / (w1 - w0)}'
}

stop_program() {
  send_keys main F10
  wait_exit main >/dev/null
  end_session main
}

run_case() {  # label, then the program's options
  local label=$1
  shift
  start_program main "$bin" "$@"
  wait_for main "Make your selection NOW !" || { echo "the menu never came" >&2; exit 1; }
  sleep 1.5
  echo "$label, menu, ${idle} s: $(measure "$idle") % of one core"
  if [ "$run" != 0 ] && [ "$label" != "none" ]; then
    send_keys main a
    sleep 3
    echo "$label, run mode, ${run} s: $(measure "$run") % of one core"
  fi
  stop_program
}

echo "program: $bin"
run_case none --audio-api none
if start_pulse; then
  mkdir -p "$work/station"
  printf '"CPU TEST DE N0CALL"\r\n' > "$work/station/IDERDAT.DAT"
  server_t0=$(cpu_ticks "$pulse_pid")
  run_case pulse --audio-api pulse
  server_t1=$(cpu_ticks "$pulse_pid")
  echo "(the PulseAudio server itself used $(((server_t1 - server_t0) * 100 / hz)) centiseconds of CPU meanwhile)"
else
  echo "pulse: skipped, pulseaudio cannot start here"
fi
