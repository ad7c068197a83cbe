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
source "$src/scripts/sound-test-lib.bash"
source "$src/tests/system/station_fixture.bash" "$bin" "$src"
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
  start_program "$bin" --audio-api pulse
  wait_for_screen "Make your selection NOW !" > /dev/null
  sleep 6  # the start-up's last sounds, then the stream rests
  pid=$(program_pid "$bin")
  mapfile -t both < <(percents "$idle" "$pid" "$pulse_pid")
  idle_prog+=("${both[0]}") idle_srv+=("${both[1]}")
  send_keys a
  sleep 3
  mapfile -t both < <(percents "$run" "$pid" "$pulse_pid")
  run_prog+=("${both[0]}") run_srv+=("${both[1]}")
  send_keys F10
  wait_for_exit > /dev/null
  tmux -L "$tmux_socket" kill-server 2> /dev/null || true
  rm -f "$work/status"
done
echo "CPU % of one core       program              server"
echo "  server alone          -                    $(stats "${server_idle[@]}")"
echo "  idle menu (${idle} s)     $(stats "${idle_prog[@]}")    $(stats "${idle_srv[@]}")"
echo "  run mode (${run} s)      $(stats "${run_prog[@]}")    $(stats "${run_srv[@]}")"

[ -n "${CPU_ONLY:-}" ] && exit 0
term=() f10=()
for ((r = 0; r < runs; r++)); do
  term+=("$(python3 "$src/scripts/monitor_silence.py" silence nul \
    "exec '$bin' --unattended --audio-api pulse > /dev/null 2>&1 & echo \$! > '$work/beacon.pid'" \
    "kill -TERM \$(cat '$work/beacon.pid')")")
  sleep 1
  # F10 is a hot key once the start-up has armed it: it is pressed inside the
  # start-up signature that F1 plays again.
  f10+=("$(python3 "$src/scripts/monitor_silence.py" silence nul \
    "tmux -L '$tmux_socket' -f /dev/null new-session -d -x 80 -y 24 -c '$work/station' \
       -e PULSE_RUNTIME_PATH=$PULSE_RUNTIME_PATH -e XDG_RUNTIME_DIR=$XDG_RUNTIME_DIR \
       '$bin --audio-api pulse; sleep 600' &&
     for i in \$(seq 100); do tmux -L '$tmux_socket' capture-pane -p | grep -q 'selection NOW' && break; sleep 0.1; done &&
     sleep 6 && tmux -L '$tmux_socket' send-keys F1" \
    "tmux -L '$tmux_socket' send-keys F10")")
  tmux -L "$tmux_socket" kill-server 2> /dev/null || true
  sleep 1
done
echo "to silence at the monitor, ms"
echo "  SIGTERM               $(stats "${term[@]}")"
echo "  F10                   $(stats "${f10[@]}")"

back=()
for ((r = 0; r < runs; r++)); do
  "$bin" --unattended --audio-api pulse > /dev/null 2>&1 &
  beacon=$!
  sleep 8
  kill "$pulse_pid"
  wait "$pulse_pid" 2> /dev/null || true
  sleep 3
  start_pulse
  back+=("$(python3 "$src/scripts/monitor_silence.py" sound nul)")
  kill -TERM "$beacon"
  wait "$beacon" || true
done
echo "server's return to sound at the monitor, ms"
echo "  (the server answering) $(stats "${back[@]}")"
