#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# PTT timing and cost of the real program, through a rigctld with Hamlib's dummy
# rig and a private PulseAudio null sink (see tests/system/ptt_rigctld.sh):
#   PTT-on to first sound, last sound to PTT-off (the run mode left by Escape),
#   F10 to PTT-off and SIGTERM to PTT-off, in ms, min/median/max of TRIALS;
#   CPU of the run mode with and without --ptt rigctld, % of one core.
#   scripts/ptt-figures.sh [PROGRAM] [TRIALS] [CPU_SECONDS]
# The default lead and tail (50 ms) are used. The sound's times are taken at the
# monitor, which hears a sample some 10 ms after the sink plays it.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
bin=$(realpath "${1:-$src/build/bin/cwstation}")
trials=${2:-5}
cpu_seconds=${3:-30}
source "$src/tests/lib/fixture.bash" "$bin" "$src"
start_pulse || { echo "pulseaudio cannot start here"; exit 1; }
pactl set-default-sink nul >/dev/null
keep_sink_awake 500
start_rigctld || { echo "rigctld does not answer: $(cat "$work/rigctld.log")"; exit 1; }
make_station "$work/station"
cd "$work/station"
ptt=(--ptt rigctld --ptt-port "127.0.0.1:$rig_port")
facts() { python3 "$lib/ptt_facts.py" "$@" || true; }
: > "$work/lead"; : > "$work/tail"; : > "$work/f10"; : > "$work/term"

for i in $(seq "$trials"); do
  # Escape and F10 in the interactive program.
  probe_start "tty$i"
  start_program main "$bin" --audio-api pulse "${ptt[@]}"
  wait_for main "Make your selection NOW !"
  send_keys main a; wait_ptt 1 20; sleep 2
  send_keys main Escape; wait_ptt 0 20; sleep 0.5
  send_keys main a; wait_ptt 1 20; sleep 1.5
  date +%s.%N > "$work/mark"; send_keys main F10
  wait_exit main >/dev/null
  probe_end
  end_session main
  facts "$work/tty$i.json" --end-mark "$work/mark" |
    awk -v l="$work/lead" -v t="$work/tail" '/^stretch 0/{print $4 >> l; print $6 >> t} /^stretch 1/{print $8}' >> "$work/f10"
  # SIGTERM to the beacon.
  probe_start "term$i"
  "$bin" --unattended --audio-api pulse "${ptt[@]}" >/dev/null 2>&1 & pid=$!
  wait_ptt 1 20; sleep 1.5
  date +%s.%N > "$work/mark"; kill -TERM "$pid"; wait "$pid" || true
  probe_end
  facts "$work/term$i.json" --end-mark "$work/mark" | awk '/^stretch 0/{print $8}' >> "$work/term"
  echo "trial $i done" >&2
done 2>&1 | grep -v "^trial" || true
stats() { sort -n "$1" | awk -v name="$2" '{a[NR]=$1} END{if (NR==0) {print name ": no data"; exit}
  printf "%-26s min %6.1f  median %6.1f  max %6.1f ms (%d trials)\n", name, a[1], a[int((NR+1)/2)], a[NR], NR}'; }
stats "$work/lead" "PTT on -> first sound"
stats "$work/tail" "last sound -> PTT off"
stats "$work/f10" "F10 -> PTT off"
stats "$work/term" "SIGTERM -> PTT off"

# CPU of the run mode, program and sound server, with and without PTT.
hz=$(getconf CLK_TCK)
ticks_of() { awk '{print $14 + $15}' "/proc/$1/stat"; }
cpu_case() {
  local label=$1; shift
  start_program main "$bin" --audio-api pulse "$@"
  wait_for main "Make your selection NOW !"
  send_keys main a; sleep 3
  local pid t0 t1 s0 s1
  pid=$(program_pid main)
  t0=$(ticks_of "$pid"); s0=$(ticks_of "$pulse_pid")
  sleep "$cpu_seconds"
  t1=$(ticks_of "$pid"); s1=$(ticks_of "$pulse_pid")
  awk -v p=$((t1 - t0)) -v s=$((s1 - s0)) -v hz="$hz" -v w="$cpu_seconds" -v l="$label" \
    'BEGIN{printf "run mode %-12s program %.2f %%, sound server %.2f %% of one core over %d s\n", l, 100*p/hz/w, 100*s/hz/w, w}'
  send_keys main F10; wait_exit main >/dev/null
  end_session main
}
cpu_case "without PTT"
cpu_case "with PTT" "${ptt[@]}"
