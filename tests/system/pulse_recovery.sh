#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The sound server killed under a running beacon and started again: the beacon
# says the device is lost, keeps its schedule on the system clock, opens the
# server's sink again and is heard at its monitor within 5 s of the server's
# return, says "Sound device back after N s", and the ID after the loss comes
# as long after the start as a beacon started with it, without a sound
# device, on the system clock alone, has it.
set -euo pipefail
source "$2/tests/lib/fixture.bash" "$@"
need python3 python3
need_pulse
pid=""
on_exit 'stop_process "$pid"'
# A new stream on a sink that slept may stall up to 2 s before it plays; a
# stream of silence keeps the sink awake, as a desktop's sounds do.
keep_sink_awake 100
make_station "$work/st"
cd "$work/st"

# The schedule of the station, its time stamps counted from its start. The first stamp is the ID's.
stamps() {  # file, start (seconds since the epoch, to the nanosecond): each stamp's seconds after the start
  local day
  day=$(date -d "$(date -d "@$2" +%F)" +%s)
  grep -oE '[0-2][0-9]:[0-5][0-9]:[0-5][0-9]' "$1" |
    awk -F: -v s="$2" -v d="$day" '{t = d + $1 * 3600 + $2 * 60 + $3; if (t < s - 43200) t += 86400; printf "%.2f\n", t - s}'
}
# The beacon tells a socket of the test's when its start-up is over; the
# silent one beside it keeps the schedule by the system clock throughout.
listen_notify "$work/notify"
t0=$(now)
NOTIFY_SOCKET=$work/notify/notify.sock "$bin" --unattended --audio-api pulse --device nul > out.txt 2> err.txt &
pid=$!
ref_t0=$(now)
"$bin" --unattended --audio-api none > ref.txt 2> ref.err &
track $!
wait_line() {  # regex, file, seconds
  for ((i = 0; i < $3 * 10; i++)); do
    grep -Eq "$1" "$2" && return 0
    kill -0 "$pid" 2>/dev/null || fail "the beacon ended: $(cat err.txt)"
    sleep 0.1
  done
  fail "no line like '$1' in $2 after $3 s: $(cat err.txt)"
}
# The server goes away as soon as the run mode plays, long before the first ID.
wait_line ' READY=1$' "$work/notify/messages" 30
stop_keep_awake
stop_pulse
wait_line 'Sound device lost' err.txt 10
# Away for longer than the cadence below allows, so that a schedule that stood
# still meanwhile would show.
sleep 4
start_pulse || fail "the server would not start again"
keep_sink_awake 100
start_monitor_recording "$work/back.wav" || fail "no samples from the monitor after the server's return"
wait_line 'Sound device back after [0-9]+ s' err.txt 6
# Recorded until the first sound, or for 5 s when none comes.
heard_or_over() { awk '{ exit !($2 > 0 || $1 >= 5) }' <<< "$(recorded "$work/back.wav")"; }
wait_until 30 heard_or_over || fail "the monitor recording stalled: $(recorded "$work/back.wav")"
stop_monitor_recording
facts=$(python3 "$here/wav_facts.py" "$work/back.wav")
# The recording began about 0.3 s after the server answered again.
start=$(awk '$1=="sound_start"{print $2}' <<<"$facts")
[ -n "$start" ] || fail "nothing heard at the monitor after the server's return: $facts"
awk -v s="$start" 'BEGIN{exit !(s + 0.3 < 5)}' || fail "first sound at the monitor $start s after the recording began"

# The cadence: the ID after the loss comes as long after the start as the
# silent beacon's. Whole-second stamps, each rounded, counted from starts taken
# to the nanosecond, give a second either way; a stream that the server starts
# late holds the schedule by as much (under a second here, more on a loaded
# machine). A schedule that stood still while the device was away would be 5 s late.
wait_line '^DE TEST  -  ' out.txt 60
wait_until 10 grep -q '^DE TEST  -  ' ref.txt || fail "the silent beacon keyed no ID: $(cat ref.err)"
mapfile -t got < <(stamps out.txt "$t0")
mapfile -t ref < <(stamps ref.txt "$ref_t0")
# A sanitizer's build runs many times slower: its streams start later still,
# and only the rest of the test is taken from it.
sanitized=no
ldd "$bin" 2>/dev/null | grep -Eq 'lib[at]san' && sanitized=yes
if [ "$sanitized" = no ]; then
  awk -v g="${got[0]}" -v r="${ref[0]}" 'BEGIN { d = g - r; exit !(d >= -1 && d <= 3) }' ||
    fail "the ID $(printf %.1f "${got[0]}") s after the start, the silent beacon's $(printf %.1f "${ref[0]}") s after: $(cat out.txt) $(cat err.txt)"
fi
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
pid=""
[ "$status" = 0 ] || fail "status $status after SIGTERM"
[ "$(grep -c 'Sound device lost' err.txt)" = 1 ] || fail "the loss was said more than once: $(cat err.txt)"
echo "ok: $(grep -o 'Sound device back after [0-9]* s' err.txt), heard $start s into the monitor recording;" \
  "the ID at +${got[0]} s, the silent beacon's at +${ref[0]} s"
