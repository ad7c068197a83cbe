#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The idle menu through PulseAudio: once the start-up has sounded, the station's
# stream rests corked and the sink may suspend; the first element after the rest
# (F1's start-up signature, its 880 Hz note of 5 ticks) reaches the monitor at
# full length, not clipped by the stream's start.
set -euo pipefail
source "$2/tests/lib/fixture.bash" "$@"
need_pulse
pactl load-module module-suspend-on-idle timeout=1 > /dev/null
start_program main "$bin" --audio-api pulse
expect_screen main "Make your selection NOW !"

corked() { pactl list sink-inputs | grep -q 'Corked: yes'; }
for ((i = 0; i < 150; i++)); do corked && break; sleep 0.1; done
corked || fail "the stream never rested: $(pactl list sink-inputs)"
for ((i = 0; i < 50; i++)); do pactl list short sinks | grep -q 'nul.*SUSPENDED' && break; sleep 0.1; done
pactl list short sinks | grep -q 'nul.*SUSPENDED' || fail "the sink never suspended: $(pactl list short sinks)"
sleep 2  # a long rest, sink asleep

# The monitor's recording wakes the sink; the station's stream stays corked.
start_monitor_recording "$work/first.wav" || fail "no samples from the monitor"
sleep 0.5
corked || fail "the stream woke with the monitor"
send_keys main F1
# Until the monitor has heard the first element and more: 0.6 s of sound.
since_first_sound() { awk -v s="$1" '{ exit !($2 >= s) }' <<< "$(recorded "$work/first.wav")"; }
wait_until 15 since_first_sound 0.6 || fail "no start-up at the monitor after F1: $(recorded "$work/first.wav")"
stop_monitor_recording
facts=$(python3 "$here/wav_facts.py" "$work/first.wav")
hz=$(awk '$1=="first_tone_hz"{print $2}' <<<"$facts")
len=$(awk '$1=="first_tone_s"{print $2}' <<<"$facts")
[ -n "$hz" ] || fail "no tone at the monitor: $facts"
awk -v h="$hz" 'BEGIN{exit !(h > 870 && h < 890)}' || fail "first tone at $hz Hz, not the signature's 880 Hz: $facts"
# 5 ticks: 110 sound periods and half again, 165 periods of 2048/1193180 s.
awk -v l="$len" 'BEGIN{exit !(l > 0.2832 - 0.004 && l < 0.2832 + 0.004)}' ||
  fail "the first element lasted $len s at the monitor, not 0.2832 s: $facts"
send_keys main F10
status=$(wait_exit main)
[ "$status" = 0 ] || fail "exit status $status after F10"
echo "ok: corked at the menu, the sink suspended; first element $hz Hz for $len s"
