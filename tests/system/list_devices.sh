#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# --list-devices names the output devices the sound systems report, one "api:
# name  (description)" line each, the default marked, with nothing from the sound libraries on
# standard error: first with no sound server reachable, then through a private
# PulseAudio server with two null sinks of its own.
# Arguments: the program, the source directory.
set -euo pipefail
bin=$(realpath "$1")
src=$(realpath "$2")
source "$src/scripts/sound-test-lib.bash"
# Under LeakSanitizer its own summary of the suppressions used is no output of the program's.
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}print_suppressions=0"

# list NAME: runs --list-devices; its lines in $work/NAME.out, all well formed.
list() {
  local status=0
  "$bin" --list-devices > "$work/$1.out" 2> "$work/$1.err" || status=$?
  [ "$status" = 0 ] || { echo "FAIL: $1: status $status"; exit 1; }
  [ ! -s "$work/$1.err" ] || { echo "FAIL: $1: standard error: $(cat "$work/$1.err")"; exit 1; }
  if [ "$(cat "$work/$1.out")" != "No output devices." ]; then
    if grep -vE '^(pulse|alsa|jack): [^ ].*$' "$work/$1.out"; then
      echo "FAIL: $1: lines not of the form 'api: name'"
      exit 1
    fi
  fi
}

# No server: a private runtime directory where none listens.
PULSE_RUNTIME_PATH="$work/none" XDG_RUNTIME_DIR="$work/none" list no_server
if grep -q '^pulse:' "$work/no_server.out"; then
  echo "FAIL: no_server: PulseAudio devices listed without a server: $(cat "$work/no_server.out")"
  exit 1
fi

if ! start_pulse; then
  echo "ok (no PulseAudio here: the server part skipped)"
  exit 0
fi
pactl load-module module-null-sink sink_name=second sink_properties=device.description=Second_Sink > /dev/null
pactl set-default-sink nul
list two_sinks
grep -qx 'pulse: nul  (Null Output) (default)' "$work/two_sinks.out" ||
  { echo "FAIL: the default null sink not listed as the default: $(cat "$work/two_sinks.out")"; exit 1; }
grep -qx 'pulse: second  (Second_Sink)' "$work/two_sinks.out" ||
  { echo "FAIL: the second sink not listed: $(cat "$work/two_sinks.out")"; exit 1; }
echo "ok: $(tr '\n' ';' < "$work/two_sinks.out")"
