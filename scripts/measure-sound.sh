#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Figures of the sound path through a private PulseAudio server's null sink,
# each the min/median/max of RUNS runs:
#   - CPU of the program and of the server, in percent of one core, at the idle
#     menu, in the run mode, as a beacon and as a beacon keying a rigctld's PTT
#     (the server alone first: the last column is both less its own share);
#   - the writes a second to the server, in the run mode of a beacon;
#   - SIGTERM to silence at the sink's monitor (the beacon), F10 to silence, and
#     Escape and F2 from the run mode to silence (the interactive program), ms;
#   - the server killed under the running beacon and started again: ms from
#     its return to the first sound at the monitor;
#   - how many of RUNS runs of menu A, to past the first QSO, equal the offline
#     render of the same station (every tone run within 2 sound periods), and
#     hold at the monitor what --record holds;
#   - the longest stop of the process (SIGSTOP and SIGCONT every 1.5 s, as a
#     busy machine holds it back) after which what the monitor holds is still
#     what --record holds, through the native PulseAudio stream and through
#     ALSA (RtAudio, into the server through ALSA's PulseAudio plugin).
#   scripts/measure-sound.sh [PROGRAM] [RUNS] [IDLE_SECONDS] [RUN_SECONDS]
# With CPU_ONLY=1 it stops after the CPU and write figures.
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

# less BASE A B: A + B - BASE
less() { awk -v b="$1" -v x="$2" -v y="$3" 'BEGIN {printf "%.3f", x + y - b}'; }

# The program's writes to the server, counted by a library loaded before libpulse.
cc -shared -fPIC -O2 -o "$work/count_pa_writes.so" "$src/scripts/count_pa_writes.c" -ldl

echo "program: $bin; $runs runs"
server_idle=()
idle_prog=() idle_srv=() idle_net=() run_prog=() run_srv=() run_net=()
beacon_prog=() beacon_srv=() beacon_net=() ptt_prog=() ptt_srv=() ptt_net=() writes=()
have_rigctld=no
command -v rigctld > /dev/null && start_rigctld && have_rigctld=yes
for ((r = 0; r < runs; r++)); do
  base=$(percents "$idle" "$pulse_pid")
  server_idle+=("$base")
  start_program main "$bin" --audio-api pulse
  wait_for main "Make your selection NOW !" || { echo "the menu never came" >&2; exit 1; }
  sleep 6  # the start-up's last sounds, then the stream rests
  pid=$(program_pid main)
  mapfile -t both < <(percents "$idle" "$pid" "$pulse_pid")
  idle_prog+=("${both[0]}") idle_srv+=("${both[1]}") idle_net+=("$(less "$base" "${both[@]}")")
  send_keys main a
  sleep 3
  mapfile -t both < <(percents "$run" "$pid" "$pulse_pid")
  run_prog+=("${both[0]}") run_srv+=("${both[1]}") run_net+=("$(less "$base" "${both[@]}")")
  send_keys main F10
  wait_exit main > /dev/null
  end_session main
  # The beacon: its start-up, then the run mode; its writes counted over its run.
  rm -f "$work/writes.txt"
  CW_COUNT_WRITES="$work/writes.txt" LD_PRELOAD="$work/count_pa_writes.so" \
    "$bin" --unattended --audio-api pulse > /dev/null 2>&1 &
  beacon=$!
  track "$beacon"
  sleep 8
  mapfile -t both < <(percents "$run" "$beacon" "$pulse_pid")
  beacon_prog+=("${both[0]}") beacon_srv+=("${both[1]}") beacon_net+=("$(less "$base" "${both[@]}")")
  kill -TERM "$beacon"
  wait "$beacon" || true
  writes+=("$(awk '{printf "%.2f", $1 / $2}' "$work/writes.txt")")
  if [ "$have_rigctld" = yes ]; then
    "$bin" --unattended --audio-api pulse --ptt rigctld --ptt-port "127.0.0.1:$rig_port" > /dev/null 2>&1 &
    beacon=$!
    track "$beacon"
    sleep 8
    mapfile -t both < <(percents "$run" "$beacon" "$pulse_pid")
    ptt_prog+=("${both[0]}") ptt_srv+=("${both[1]}") ptt_net+=("$(less "$base" "${both[@]}")")
    kill -TERM "$beacon"
    wait "$beacon" || true
  fi
done
echo "CPU % of one core       program              server               both less the server alone"
echo "  server alone          -                    $(stats "${server_idle[@]}")"
echo "  idle menu (${idle} s)     $(stats "${idle_prog[@]}")    $(stats "${idle_srv[@]}")    $(stats "${idle_net[@]}")"
echo "  run mode (${run} s)      $(stats "${run_prog[@]}")    $(stats "${run_srv[@]}")    $(stats "${run_net[@]}")"
echo "  beacon (${run} s)        $(stats "${beacon_prog[@]}")    $(stats "${beacon_srv[@]}")    $(stats "${beacon_net[@]}")"
if [ "$have_rigctld" = yes ]; then
  echo "  beacon, PTT (${run} s)   $(stats "${ptt_prog[@]}")    $(stats "${ptt_srv[@]}")    $(stats "${ptt_net[@]}")"
fi
echo "writes a second to the server, beacon: $(stats "${writes[@]}")"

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
escape=() f2=()
for ((r = 0; r < runs; r++)); do
  for key in Escape F2; do
    t=$(python3 "$src/scripts/monitor_silence.py" silence nul \
      "start_program keys '$bin' --audio-api pulse && wait_for keys 'selection NOW' 10 && send_keys keys a && sleep 2" \
      "send_keys keys $key")
    if [ "$key" = Escape ]; then escape+=("$t"); else f2+=("$t"); fi
    end_session keys
    sleep 1
  done
done
echo "to silence at the monitor, ms"
echo "  SIGTERM               $(stats "${term[@]}")"
echo "  F10                   $(stats "${f10[@]}")"
echo "  Escape (run mode)     $(stats "${escape[@]}")"
echo "  F2 (run mode)         $(stats "${f2[@]}")"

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

# menu_a NAME API [SINK]: menu A recorded with hard edges, F10 once the first
# QSO's line has its time stamp; true when the program ended as it should.
menu_a() {
  local name=$1 api=$2 sink=${3:-nul}
  start_program "$name" env PULSE_SINK="$sink" "$bin" --audio-api "$api" --record "$work/$name.wav" --edge-ms 0
  wait_for "$name" "Make your selection NOW !" || return 1
  send_keys "$name" a
  wait_for "$name" "QSO B5 K  -  " 240 || return 1
  send_keys "$name" F10
  [ "$(wait_exit "$name")" = 0 ]
}
"$bin" --unattended --offline 200 --record "$work/offline.wav" --edge-ms 0 > /dev/null
same_schedule=0 same_monitor=0
for ((r = 0; r < runs; r++)); do
  start_monitor_recording "$work/mon.wav" nul
  menu_a run pulse || true
  stop_monitor_recording
  end_session run
  python3 "$lib/wav-notes.py" runs "$work/run.wav" "$work/offline.wav" > /dev/null && same_schedule=$((same_schedule + 1))
  python3 "$lib/wav-notes.py" same "$work/mon.wav" "$work/run.wav" 0.5 > /dev/null && same_monitor=$((same_monitor + 1))
done
echo "runs of menu A through the null sink, to past the first QSO: $same_schedule of $runs the offline render's schedule,"
echo "  $same_monitor of $runs at the monitor what --record holds"

# stopped_runs API SINK MS: menu A's run mode for RUN_SECONDS with the process
# stopped MS every 1.5 s; true when the monitor holds what --record holds.
stopped_run() {
  local api=$1 sink=$2 ms=$3
  start_monitor_recording "$work/mon.wav" "$sink" || return 1
  start_program stop env PULSE_SINK="$sink" "$bin" --audio-api "$api" --record "$work/stop.wav" --edge-ms 0
  wait_for stop "Make your selection NOW !" || return 1
  send_keys stop a
  sleep 1
  local pid end
  pid=$(program_pid stop)
  end=$((SECONDS + run))
  while [ $SECONDS -lt $end ]; do
    kill -STOP "$pid"
    sleep "$(awk -v m="$ms" 'BEGIN {print m / 1000}')"
    kill -CONT "$pid"
    sleep 1.5
  done
  send_keys stop F10
  wait_exit stop > /dev/null
  end_session stop
  stop_monitor_recording
  python3 "$lib/wav-notes.py" same "$work/mon.wav" "$work/stop.wav" 0.5 > /dev/null
}
paths=("pulse nul")
if [ -f /usr/share/alsa/alsa.conf.d/pulse.conf ] || [ -f /usr/share/alsa/alsa.conf.d/50-pulseaudio.conf ]; then
  pactl load-module module-null-sink sink_name=alsa rate=48000 channels=1 > /dev/null && paths+=("alsa alsa")
fi
echo "the longest stop of the process after which the monitor still holds what --record holds"
for p in "${paths[@]}"; do
  read -r api sink <<< "$p"
  longest=none
  for ms in 25 50 100 150 200 250 300 400; do
    stopped_run "$api" "$sink" "$ms" || break
    longest=$ms
  done
  echo "  $api: $longest ms"
done
