#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# --list-devices names the output devices the sound systems report, one "api:
# name  (description)" line each, the default marked, with nothing from the sound libraries on
# standard error: first with no sound server reachable, then through a private
# PulseAudio server with two null sinks of its own.
# Arguments: the program, the source directory.
set -euo pipefail
source "$2/tests/lib/fixture.bash" "$@"
# Under LeakSanitizer its own summary of the suppressions used is no output of the program's.
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}print_suppressions=0"

# list NAME: runs --list-devices; its lines in $work/NAME.out, all well formed.
list() {
  local status=0
  "$bin" --list-devices > "$work/$1.out" 2> "$work/$1.err" || status=$?
  [ "$status" = 0 ] || fail "$1: status $status"
  [ ! -s "$work/$1.err" ] || fail "$1: standard error: $(cat "$work/$1.err")"
  if [ "$(cat "$work/$1.out")" != "No output devices." ]; then
    if grep -vE '^(pulse|alsa|jack): [^ ].*$' "$work/$1.out"; then
      fail "$1: lines not of the form 'api: name'"
    fi
  fi
}

# No server: a private runtime directory where none listens.
PULSE_RUNTIME_PATH="$work/none" XDG_RUNTIME_DIR="$work/none" list no_server
if grep -q '^pulse:' "$work/no_server.out"; then
  fail "no_server: PulseAudio devices listed without a server: $(cat "$work/no_server.out")"
fi

start_pulse || skip "pulseaudio cannot start here: the part without a server passed: $(cat "$work/pulse.log")"
pactl load-module module-null-sink sink_name=second sink_properties=device.description=Second_Sink > /dev/null
pactl set-default-sink nul
list two_sinks
grep -qx 'pulse: nul  (Null Output) (default)' "$work/two_sinks.out" ||
  fail "the default null sink not listed as the default: $(cat "$work/two_sinks.out")"
grep -qx 'pulse: second  (Second_Sink)' "$work/two_sinks.out" ||
  fail "the second sink not listed: $(cat "$work/two_sinks.out")"
echo "ok: $(tr '\n' ';' < "$work/two_sinks.out")"
