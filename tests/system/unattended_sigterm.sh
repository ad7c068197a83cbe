#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SIGTERM during a real-time unattended run: status 0, and no sound after it,
# neither in the recording nor, when a PulseAudio server can be started, on the
# sound device itself (its output recorded from a private null sink).
set -euo pipefail
source "$2/tests/lib/fixture.bash" "$@"
make_station "$work/st"
cd "$work/st"

# Waits up to $2 seconds for process $1 to end; its status in $status.
wait_end() {
  local pid=$1 limit=$2 i
  for ((i = 0; i < limit * 20; i++)); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  kill -0 "$pid" 2>/dev/null && fail "still running $limit s after the signal"
  status=0
  wait "$pid" || status=$?
}

# 1. No device: the schedule paced by the system clock, recorded exactly.
for sig in TERM INT HUP; do
  start=$(now)
  "$bin" --unattended --audio-api none --record "rt-$sig.wav" > out.txt 2> err.txt &
  pid=$!
  track "$pid"
  # The recording takes what is final in blocks: once it holds 0.9 s, the
  # signature is past its third note (the fourth, 392 Hz, from 1.02 s).
  for ((i = 0; i < 1000; i++)); do
    [ "$(stat -c %s "rt-$sig.wav" 2>/dev/null || echo 0)" -gt $((44 + 2 * 43200)) ] && break
    kill -0 "$pid" 2>/dev/null || fail "SIG$sig: the beacon ended: $(cat err.txt)"
    sleep 0.02
  done
  [ "$i" -lt 1000 ] || fail "SIG$sig: the recording took no samples in 20 s"
  kill -"$sig" "$pid"
  killed=$(now)
  wait_end "$pid" 3
  [ "$status" = 0 ] || fail "SIG$sig: status $status: $(cat err.txt)"
  facts=$(python3 "$here/wav_facts.py" "rt-$sig.wav")
  secs=$(awk '$1=="frames"{f=$2} $1=="rate"{r=$2} END{printf "%.3f", f/r}' <<<"$facts")
  # The recording ends where the signal silenced the station: not with the note
  # queued behind it (the signature runs on to 2.3 s).
  awk -v s="$secs" -v a="$start" -v k="$killed" 'BEGIN{exit !(s > 0.8 && s <= k - a + 0.05)}' ||
    fail "SIG$sig: recording of $secs s for a signal $(awk -v a="$start" -v k="$killed" 'BEGIN{print k-a}') s after the start"
done

# 2. A real device: a private PulseAudio server with a null sink.
command -v parecord > /dev/null || skip "no parecord here (package pulseaudio-utils): the device part did not run"
start_pulse || skip "pulseaudio cannot start here: the device part did not run: $(cat "$work/pulse.log")"
pactl set-default-sink nul > /dev/null
# A stream of silence keeps the sink awake, so that the station's stream plays at once.
keep_sink_awake 10
# The signature's notes: Hz and their full length in seconds (ticks * 33/32).
notes="880 0.2832 988 0.2832 784 0.4531 392 0.4531 587 0.8497"
# One attempt: kill the station inside its signature and tell whether the device
# fell silent in the middle of a note, not at a note's end.
# wait_heard FILE AWK-CONDITION: until the monitor recording's "recorded since"
# seconds meet the condition, at most 20 s.
wait_heard() {
  local i
  for ((i = 0; i < 400; i++)); do
    awk "{ exit !($2) }" <<<"$(recorded "$1" 2>/dev/null)" && return 0
    sleep 0.05
  done
  fail "monitor: never $2: $(recorded "$1")"
}
attempt() {
  rm -f dev.wav
  start_monitor_recording dev.wav || fail "monitor: no samples"
  wait_heard dev.wav '$1 > 0.1'
  "$bin" --unattended --audio-api pulse > out.txt 2> err.txt &
  pid=$!
  track "$pid"
  # 1.15 s of sound heard: inside the 392 Hz note (1.02 s to 1.47 s).
  wait_heard dev.wav '$2 > 1.15'
  kill -TERM "$pid"
  local at
  at=$(recorded dev.wav | cut -d' ' -f1)
  wait_end "$pid" 3
  [ "$status" = 0 ] || fail "device run: status $status: $(cat err.txt)"
  # A second more of the device, for any sound it would still play.
  wait_heard dev.wav "\$1 > $at + 1"
  stop_monitor_recording
  facts=$(python3 "$here/wav_facts.py" dev.wav)
  awk '$1=="sound_end"{exit !($2 > 0.3)}' <<<"$facts" || fail "no sound reached the device: $facts; $(cat err.txt)"
  # Queued notes play to their ends: a note cut short means the device fell silent
  # at the signal. A signal right at a note's end cannot tell; then try again.
  awk -v notes="$notes" '
    $1=="last_tone_hz"{hz=$2} $1=="last_tone_s"{len=$2}
    END{n=split(notes, a, " "); for (i = 1; i < n; i += 2)
          if (hz > a[i] * 0.97 && hz < a[i] * 1.03) exit !(len < a[i + 1] - 0.03)
        exit 2}' <<<"$facts"
}
for try in 1 2; do
  result=0
  attempt || result=$?
  [ "$result" = 0 ] && { echo "ok: the device fell silent inside a note ($(grep last_tone <<<"$facts" | tr '\n' ' '))"; exit 0; }
  [ "$result" = 2 ] && fail "the last tone heard is no note of the signature: $facts"
done
fail "the device played its last note to the end after the signal, twice: $facts"
