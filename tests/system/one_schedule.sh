#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# One schedule on every sound path: menu A through a private PulseAudio null
# sink, through ALSA (RtAudio) into a second sink of the same server, and with
# no sound device, all at once; and meanwhile through a third sink beside
# CPU-bound processes, twice as many as the CPUs that run it. Each recording
# (--record, hard edges) equals the offline render of the same station from
# its first run-mode sound to past the first QSO, every tone run within 2
# sound periods; through a sink the monitor holds what --record holds, sample
# for sample, but for the moment F10 ends it.
# Arguments: the program, the source directory.
set -euo pipefail
source "$2/tests/lib/fixture.bash" "$@"
need python3 python3
need taskset util-linux

# The CPUs this test may use, in two halves: the loaded run and its CPU-bound
# processes on the first, everything else (the sound server, the other runs,
# the monitors) on the second, so that the paths are compared unloaded while
# the loaded run goes on beside them. With a single CPU the loaded run comes
# after the others instead.
read -r loaded_cpus unloaded_cpus loaded_run < <(python3 -c '
import os
cpus = [str(c) for c in sorted(os.sched_getaffinity(0))]
half = len(cpus) // 2
if half:
    print(",".join(cpus[:half]), ",".join(cpus[half:]), "beside")
else:
    print(cpus[0], cpus[0], "after")')
[ "$loaded_run" = after ] || taskset -p -c "$unloaded_cpus" $$ > /dev/null
need_pulse
pactl load-module module-null-sink sink_name=loaded rate=48000 channels=1 > /dev/null
make_station
cd "$work/station"

# Built with a sanitizer the program runs several times slower: the schedule is
# the same, but a wake-up may come later than the margin, and what is heard
# then has a gap the recording does not. The monitor is compared on the plain
# build only.
sanitized=no
ldd "$bin" | grep -Eq 'lib(asan|tsan)' && sanitized=yes

"$bin" --unattended --offline 200 --record "$work/offline.wav" --edge-ms 0 > "$work/offline.txt" ||
  fail "the offline render failed"
grep -q "QSO B5 K" "$work/offline.txt" || fail "the offline render keys no first QSO: $(cat "$work/offline.txt")"

# The ALSA path reaches the server through ALSA's PulseAudio plugin
# (libasound2-plugins), into a sink of its own.
alsa=no
if [ -f /usr/share/alsa/alsa.conf.d/50-pulseaudio.conf ] || [ -f /usr/share/alsa/alsa.conf.d/pulse.conf ]; then
  pactl load-module module-null-sink sink_name=alsa rate=48000 channels=1 > /dev/null && alsa=yes
fi

# run NAME API [SINK]: menu A, F10 once the first QSO's line has its time stamp.
start_run() {
  local name=$1 api=$2 sink=${3:-}
  if [ -n "$sink" ]; then
    start_program "$name" env PULSE_SINK="$sink" "$bin" --audio-api "$api" --record "$work/$name.wav" --edge-ms 0
  else
    start_program "$name" "$bin" --audio-api "$api" --record "$work/$name.wav" --edge-ms 0
  fi
}
# The run beside the CPU-bound processes, on their CPUs, into the sink "loaded".
start_loaded_run() {
  start_program loaded taskset -c "$loaded_cpus" "$bin" --audio-api pulse --device loaded --record "$work/loaded.wav" --edge-ms 0
}
# Twice as many CPU-bound processes as the loaded run has CPUs, on those CPUs.
hogs=()
start_hogs() {
  local n i
  n=$(taskset -c "$loaded_cpus" nproc)
  for ((i = 0; i < 2 * n; i++)); do
    taskset -c "$loaded_cpus" python3 -c 'while True: pass' &
    hogs+=($!)
    track $!
  done
}
stop_hogs() {
  local p
  for p in "${hogs[@]}"; do stop_process "$p"; done
  hogs=()
}
menu_a() {
  expect_screen "$1" "Make your selection NOW !"
  send_keys "$1" a
}
finish_run() {
  local name=$1
  expect_screen "$name" "QSO B5 K  -  " 240
  send_keys "$name" F10
  [ "$(wait_exit "$name")" = 0 ] || fail "$name: F10 did not end the program with status 0"
}
compare() {
  local name=$1 monitor=${2:-}
  python3 "$lib/wav-notes.py" runs "$work/$name.wav" "$work/offline.wav" > "$work/$name.runs" ||
    fail "$name: not the offline render's schedule: $(cat "$work/$name.runs")"
  echo "$name: $(head -1 "$work/$name.runs")"
  [ -n "$monitor" ] && [ "$sanitized" = no ] || return 0
  python3 "$lib/wav-notes.py" same "$monitor" "$work/$name.wav" 0.5 > "$work/$name.same" ||
    fail "$name: the monitor is not what was recorded: $(cat "$work/$name.same")"
  echo "$name: monitor equals the recording: $(cat "$work/$name.same")"
}

runs=(pulse)
sinks=("$work/pulse.mon.wav" nul)
if [ "$alsa" = yes ]; then
  runs+=(alsa)
  sinks+=("$work/alsa.mon.wav" alsa)
fi
runs+=(silent)
if [ "$loaded_run" = beside ]; then
  runs+=(loaded)
  sinks+=("$work/loaded.mon.wav" loaded)
  start_hogs
fi
start_monitor_recording "${sinks[@]}" || fail "the monitors record nothing"
start_run pulse pulse
[ "$alsa" = yes ] && start_run alsa alsa alsa
start_run silent none
[ "$loaded_run" = after ] || start_loaded_run
for run in "${runs[@]}"; do menu_a "$run"; done
for run in "${runs[@]}"; do finish_run "$run"; done
stop_hogs
stop_monitor_recording
compare pulse "$work/pulse.mon.wav"
if [ "$alsa" = yes ]; then compare alsa "$work/alsa.mon.wav"; fi
compare silent

if [ "$loaded_run" = after ]; then
  start_hogs
  start_monitor_recording "$work/loaded.mon.wav" loaded || fail "the monitor records nothing"
  start_loaded_run
  menu_a loaded
  finish_run loaded
  stop_hogs
  stop_monitor_recording
fi
compare loaded "$work/loaded.mon.wav"
[ "$alsa" = yes ] || skip_part "no ALSA PulseAudio plugin (libasound2-plugins): the ALSA path is not compared"
echo "ok: every run keeps the offline render's schedule"
