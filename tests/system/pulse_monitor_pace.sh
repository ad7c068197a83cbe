#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# What a sink sounds is what the program recorded, at the sink's own pace.
# Three stations side by side, each through a null sink of its own whose
# monitor is recorded: a beacon whose monitor is read at 500 ms (the sink then
# runs at the latency the program asks for, rendering in large blocks), a
# beacon whose monitor is read at 10 ms (the sink runs fast), and the
# interactive program, whose run mode starts from the menu once its stream has
# rested (its monitor, read at 500 ms, from then on: the sink went on in real
# time while the stream rested, and the recording in schedule time). Over
# RUN_SECONDS (100) each monitor holds what --record holds, sample for sample,
# and none of them says it was held up.
# Arguments: the program, the source directory.
set -euo pipefail
source "$2/tests/lib/fixture.bash" "$@"
need python3 python3
need_pulse
# Built with a sanitizer the program runs several times slower, and a wake-up
# may come later than the margin: what is heard then is not the point here.
ldd "$bin" | grep -Eq 'lib(asan|tsan)' && skip "a sanitizer's build: wake-ups later than the margin"
make_station
cd "$work/station"
run=${RUN_SECONDS:-100}

for sink in slow fast menu; do
  pactl load-module module-null-sink sink_name=$sink rate=48000 channels=1 > /dev/null ||
    fail "no null sink $sink: $(pactl list short sinks)"
done
# record SINK MS: the sink's monitor, read at MS, into SINK-monitor.wav.
record() {
  parecord --device="$1.monitor" --rate=48000 --channels=1 --format=s16le --file-format=wav \
    --latency-msec="$2" "$work/$1-monitor.wav" &
  monitor_pids+=($!)
}
recording() { awk '{ exit !($1 > 0.5) }' <<< "$(recorded "$work/$1-monitor.wav" 2>/dev/null)"; }
record slow 500
record fast 10
for sink in slow fast; do
  wait_until 10 recording $sink || fail "the monitor of $sink records nothing"
done

beacons=()
on_exit 'for p in "${beacons[@]}"; do stop_process "$p"; done'
for sink in slow fast; do
  "$bin" --unattended --audio-api pulse --device $sink --record "$work/$sink.wav" > "$work/$sink.out" \
    2> "$work/$sink.err" &
  beacons+=($!)
done

# The interactive program: menu A once its stream rests corked at the menu.
start_program menu "$bin" --audio-api pulse --device menu --record "$work/menu.wav" --log "$work/menu.log"
expect_screen menu "Make your selection NOW !"
menu_sink=$(pactl list short sinks | awk '$2 == "menu" {print $1}')
rests() {
  pactl list sink-inputs | awk -v s="$menu_sink" '/^Sink Input/ {on = 0} $1 == "Sink:" {on = ($2 == s)}
    on && /Corked: yes/ {found = 1} END {exit !found}'
}
wait_until 20 rests || fail "the interactive program's stream never rested at the menu: $(pactl list sink-inputs)"
record menu 500
wait_until 10 recording menu || fail "the monitor of menu records nothing"
send_keys menu a
expect_screen menu "Press F2 for Program MENU"

sleep "$run"
send_keys menu F10
[ "$(wait_exit menu)" = 0 ] || fail "F10 did not end the interactive program with status 0"
for p in "${beacons[@]}"; do
  kill -TERM "$p"
  status=0
  wait "$p" || status=$?
  [ "$status" = 0 ] || fail "a beacon ended with status $status"
done
beacons=()
stop_monitor_recording
# The interactive program's recording from its run mode on: from the first
# sound after the rest, the only silence of over a second.
python3 - "$work/menu.wav" "$work/menu-run.wav" <<'EOF' || fail "no run mode after a rest in the recording"
import sys, wave
with wave.open(sys.argv[1]) as w:
    params, data = w.getparams(), w.readframes(w.getnframes())
rate = params.framerate
samples = memoryview(data).cast("h")
quiet, start = 0, None
for i, v in enumerate(samples):
    if v == 0:
        quiet += 1
        continue
    if quiet >= rate and i > quiet:
        start = i
        break
    quiet = 0
if start is None:
    sys.exit(1)
with wave.open(sys.argv[2], "wb") as out:
    out.setparams(params)
    out.writeframes(data[2 * start:])
EOF
mv "$work/menu-run.wav" "$work/menu.wav"

keep_going
for sink in slow fast menu; do
  # The last half second: the end, which F10 and SIGTERM bring at the device
  # and at the recording each in its own way.
  python3 "$lib/wav-notes.py" same "$work/$sink-monitor.wav" "$work/$sink.wav" 0.5 > "$work/$sink.same" ||
    fail "$sink: the monitor is not what --record holds: $(cat "$work/$sink.same")"
  echo "$sink: $(head -1 "$work/$sink.same")"
done
for f in slow.err fast.err menu.log; do
  if grep -i "held up" "$work/$f"; then fail "$f says the station was held up"; fi
done
grep -q "DE TEST" "$work/slow.out" || fail "the beacon keyed no ID in $run s: $(cat "$work/slow.out")"
pass "ok: $run s at each sink's pace, every monitor as recorded, no hold-up"
