#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# --list-devices lists each sound system under a heading of its own that says
# whether the beacon's systemd unit can reach it, its outputs one a line as
# "  name (description)", the default marked, with nothing from the sound
# libraries on standard error; --audio-api keeps it to one system (none: no
# sound system); a system that offers nothing says why. First with no sound
# server reachable, then through a private PulseAudio server with two null
# sinks of its own.
# Arguments: the program, the source directory.
set -euo pipefail
source "$2/tests/lib/fixture.bash" "$@"
keep_going
# Under LeakSanitizer its own summary of the suppressions used is no output of the program's.
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}print_suppressions=0"

# list NAME [OPTION...]: runs --list-devices; its lines in $work/NAME.out.
list() {
  local name=$1 status=0
  shift
  "$bin" --list-devices "$@" > "$work/$name.out" 2> "$work/$name.err" || status=$?
  [ "$status" = 0 ] || fail "$name: status $status"
  [ ! -s "$work/$name.err" ] || fail "$name: standard error: $(cat "$work/$name.err")"
  ! grep -q '  (' "$work/$name.out" || fail "$name: a double blank: $(grep '  (' "$work/$name.out")"
}
has() { grep -qxF -- "$2" "$work/$1.out" || fail "$1 lacks '$2': $(cat "$work/$1.out")"; }
lacks() { ! grep -q -- "$2" "$work/$1.out" || fail "$1 has '$2': $(cat "$work/$1.out")"; }

pulse_none="pulse: no PulseAudio server answers this login (PULSE_SERVER, or the socket in XDG_RUNTIME_DIR)"
pulse_head="pulse: PulseAudio (or PipeWire's PulseAudio service), the sound server of this login; a systemd unit cannot reach it"
none_line="none: no sound system; the station runs silent, timing kept by the system clock."

# No server: a private runtime directory where none listens.
export PULSE_RUNTIME_PATH="$work/none" XDG_RUNTIME_DIR="$work/none"
list no_server
has no_server "$pulse_none"
list no_server_pulse --audio-api pulse
has no_server_pulse "$pulse_none"
list no_server_none --audio-api none
has no_server_none "$none_line"
lacks no_server '^pulse: PulseAudio'
lacks no_server_pulse '^alsa'
lacks no_server_none '^pulse\|^alsa\|^jack'
if [ ! -e /dev/snd ]; then
  has no_server "alsa: no sound card (the kernel has none)"
  has no_server "No output devices: the station would run silent, timed by the system clock."
fi
list no_server_jack --audio-api jack
lacks no_server_jack '^pulse\|^alsa'
echo "ok   without a server: $(tr '\n' '|' < "$work/no_server.out")"

start_pulse || skip "pulseaudio cannot start here: the part without a server passed: $(cat "$work/pulse.log")"
pactl load-module module-null-sink sink_name=second sink_properties=device.description=Second_Sink > /dev/null
pactl set-default-sink nul
list two_sinks
has two_sinks "$pulse_head"
has two_sinks "  nul (Null Output) (default)"
has two_sinks "  second (Second_Sink)"
# ALSA's own default, where it plays through the server, is said out of a unit's reach.
if grep -q '^alsa: ALSA' "$work/two_sinks.out"; then
  sed -n '/^alsa:/,/^[a-zA-Z]/p' "$work/two_sinks.out" | grep '^  ' | while read -r line; do
    case $line in
      *": a sound card; a systemd unit reaches it" | *": through the sound server of this login; a systemd unit cannot reach it") ;;
      *) fail "an ALSA output that does not say whether a unit reaches it: $line" ;;
    esac
  done
fi
list only_alsa --audio-api alsa
lacks only_alsa '^pulse'
lacks only_alsa 'Null Output'
list only_pulse --audio-api pulse
has only_pulse "  nul (Null Output) (default)"
lacks only_pulse '^alsa\|^jack'
list with_server_none --audio-api none
[ "$(cat "$work/with_server_none.out")" = "$none_line" ] || fail "--audio-api none: $(cat "$work/with_server_none.out")"
pass "ok: $(tr '\n' '|' < "$work/two_sinks.out")"
