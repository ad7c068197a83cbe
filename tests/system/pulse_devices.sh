#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Choosing the sink: --list-devices prints each sink's stable name and its
# description; --device takes the name as pactl prints it, or the description,
# and the sound then reaches that sink alone; a name that matches nothing gets
# one line naming what was asked and the choices, and the beacon runs silent.
set -euo pipefail
source "$2/tests/lib/fixture.bash" "$@"
need_pulse
pactl load-module module-null-sink sink_name=second rate=48000 channels=1 \
  sink_properties=device.description=Transmitter_Two > /dev/null
make_station "$work/st"
cd "$work/st"

"$bin" --list-devices > list.txt
grep -qx "  nul (Null Output) (default)" list.txt || fail "list: $(cat list.txt)"
grep -qx "  second (Transmitter_Two)" list.txt || fail "list: $(cat list.txt)"

# run_with SINK OPTION...: the beacon with OPTION..., both monitors recorded
# from before it starts, until SINK's monitor (one or two) has heard 1 s of
# it; with SINK none, until it has said that it runs silent, and 1.5 s more,
# in which the start-up's first notes would have been heard.
run_with() {
  local sink=$1 pid
  shift
  rm -f one.wav two.wav
  start_monitor_recording one.wav nul two.wav second || fail "no samples from the sinks' monitors"
  "$bin" --unattended --audio-api pulse "$@" > out.txt 2> err.txt &
  pid=$!
  if [ "$sink" = none ]; then
    wait_until 10 grep -q 'runs silent' err.txt || fail "$*: never said it runs silent: $(cat err.txt)"
    sleep 1.5
  else
    wait_until 10 heard_for "$sink.wav" 1 || fail "$*: the sink $sink heard nothing: $(cat err.txt)"
  fi
  kill -TERM "$pid"
  wait "$pid" || fail "status $? with $*: $(cat err.txt)"
  sleep 0.3
  stop_monitor_recording
}
heard_for() { awk -v s="$2" '{ exit !($2 >= s) }' <<< "$(recorded "$1")"; }
peak() { python3 "$here/wav_facts.py" "$1" | awk '$1=="peak"{print $2}'; }
heard() { awk -v p="$(peak "$1")" 'BEGIN{exit !(p > 0.1)}'; }

for choice in "second" "Transmitter_Two" "Two"; do
  run_with two --device "$choice"
  heard two.wav || fail "--device $choice: the second sink heard nothing: $(cat err.txt)"
  heard one.wav && fail "--device $choice: the default sink heard it too"
  [ -s err.txt ] && fail "--device $choice: $(cat err.txt)"
done
for choice in "nul" "Null Output"; do
  run_with one --device "$choice"
  heard one.wav || fail "--device $choice: the first sink heard nothing: $(cat err.txt)"
  heard two.wav && fail "--device $choice: the second sink heard it too"
done

run_with none --device "USB Speaker"
heard one.wav && fail "a name that matches nothing played on the default sink"
heard two.wav && fail "a name that matches nothing played on the second sink"
[ "$(grep -c . err.txt)" = 1 ] || fail "not one line: $(cat err.txt)"
for part in '"USB Speaker"' 'nul (Null Output)' 'second (Transmitter_Two)'; do
  grep -qF "$part" err.txt || fail "the line does not name $part: $(cat err.txt)"
done
echo "ok: by name, by description, by part of it; $(cat err.txt)"
