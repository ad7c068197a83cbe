#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Figures of the sound path through a private PulseAudio server's null sink,
# each the min/median/max of RUNS runs:
#   - CPU of the program and of the server, in percent of one core, at the idle
#     menu and in the run mode (the server alone first, for its own share);
#   - SIGTERM to silence at the sink's monitor (the beacon) and F10 to silence
#     (the interactive program), in ms;
#   - the server killed under the running beacon and started again: ms from
#     its return to the first sound at the monitor.
#   scripts/measure-sound.sh [PROGRAM] [RUNS] [IDLE_SECONDS] [RUN_SECONDS]
# With CPU_ONLY=1 it stops after the CPU figures.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
bin=$(realpath "${1:-$src/build/bin/cwstation}")
runs=${2:-3}
idle=${3:-20}
run=${4:-30}
source "$src/tests/lib/fixture.bash" "$bin" "$src"
start_pulse || { echo "pulseaudio cannot start here"; exit 1; }
make_station "$work/station"
cd "$work/station"

# Nanoseconds on a CPU, all threads of a process together.
cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{s += $1} END {print s + 0}'; }
# percents SECONDS PID...: percent of one core each PID used over the same SECONDS
percents() {
  local secs=$1 p
  shift
  local before=()
  for p in "$@"; do before+=("$(cpu_ns "$p")"); done
  sleep "$secs"
  local i=0
  for p in "$@"; do
    awk -v d="$(($(cpu_ns "$p") - before[i]))" -v s="$secs" 'BEGIN {printf "%.3f\n", 100 * d / (s * 1e9)}'
    i=$((i + 1))
  done
}
# stats VALUES...: min/median/max
stats() { printf '%s\n' "$@" | sort -g | awk '{v[NR] = $1} END {printf "%s/%s/%s", v[1], v[int((NR + 1) / 2)], v[NR]}'; }

echo "program: $bin; $runs runs"
server_idle=()
idle_prog=() idle_srv=() run_prog=() run_srv=()
for ((r = 0; r < runs; r++)); do
  server_idle+=("$(percents "$idle" "$pulse_pid")")
  start_program main "$bin" --audio-api pulse
  wait_for main "Make your selection NOW !" || { echo "the menu never came" >&2; exit 1; }
  sleep 6  # the start-up's last sounds, then the stream rests
  pid=$(program_pid main)
  mapfile -t both < <(percents "$idle" "$pid" "$pulse_pid")
  idle_prog+=("${both[0]}") idle_srv+=("${both[1]}")
  send_keys main a
  sleep 3
  mapfile -t both < <(percents "$run" "$pid" "$pulse_pid")
  run_prog+=("${both[0]}") run_srv+=("${both[1]}")
  send_keys main F10
  wait_exit main > /dev/null
  end_session main
done
echo "CPU % of one core       program              server"
echo "  server alone          -                    $(stats "${server_idle[@]}")"
echo "  idle menu (${idle} s)     $(stats "${idle_prog[@]}")    $(stats "${idle_srv[@]}")"
echo "  run mode (${run} s)      $(stats "${run_prog[@]}")    $(stats "${run_srv[@]}")"

[ -n "${CPU_ONLY:-}" ] && exit 0
term=() f10=()
# The trials' command lines run in a bash of their own, which needs these.
export work bin
export -f T start_program need skip wait_for screen_text send_keys
for ((r = 0; r < runs; r++)); do
  term+=("$(python3 "$src/scripts/monitor_silence.py" silence nul \
    "exec '$bin' --unattended --audio-api pulse > /dev/null 2>&1 & echo \$! > '$work/beacon.pid'" \
    "kill -TERM \$(cat '$work/beacon.pid')")")
  sleep 1
  # F10 is a hot key once the start-up has armed it: it is pressed inside the
  # start-up signature that F1 plays again.
  f10+=("$(python3 "$src/scripts/monitor_silence.py" silence nul \
    "start_program f10 '$bin' --audio-api pulse && wait_for f10 'selection NOW' 10 && sleep 6 && send_keys f10 F1" \
    "send_keys f10 F10")")
  end_session f10
  sleep 1
done
echo "to silence at the monitor, ms"
echo "  SIGTERM               $(stats "${term[@]}")"
echo "  F10                   $(stats "${f10[@]}")"

back=()
for ((r = 0; r < runs; r++)); do
  "$bin" --unattended --audio-api pulse > /dev/null 2>&1 &
  beacon=$!
  track "$beacon"
  sleep 8
  stop_pulse
  sleep 3
  start_pulse
  back+=("$(python3 "$src/scripts/monitor_silence.py" sound nul)")
  kill -TERM "$beacon"
  wait "$beacon" || true
done
echo "server's return to sound at the monitor, ms"
echo "  (the server answering) $(stats "${back[@]}")"
