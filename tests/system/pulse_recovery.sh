#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The sound server killed under a running beacon and started again: the beacon
# says the device is lost, keeps its schedule on the system clock, opens the
# server's sink again and is heard at its monitor within 5 s of the server's
# return, says "Sound device back after N s", and the QSO after the loss keeps
# the distance from the ID before it that an offline render of the station gives.
set -euo pipefail
source "$2/tests/lib/fixture.bash" "$@"
need_pulse
pid=""
on_exit 'stop_process "$pid"'
# A new stream on a sink that slept may stall up to 2 s before it plays; a
# stream of silence keeps the sink awake, as a desktop's sounds do.
keep_sink_awake 100
make_station "$work/st"
cd "$work/st"

# The schedule of the station: rendered offline, as fast as it goes, its time
# stamps counted from its start. Stamps: the ID, the QSO header's time, the QSO line.
stamps() {  # file, start (seconds since the epoch): each stamp's seconds after the start
  local day
  day=$(date -d "@$2" +%s -d "$(date -d "@$2" +%F)")
  grep -oE '[0-2][0-9]:[0-5][0-9]:[0-5][0-9]' "$1" |
    awk -F: -v s="$2" -v d="$day" '{t = d + $1 * 3600 + $2 * 60 + $3; if (t < s - 43200) t += 86400; print t - s}'
}
t0=$(date +%s)
"$bin" --unattended --offline 90 --record ref.wav > ref.txt 2> ref.err || fail "offline render: $(cat ref.err)"
mapfile -t ref < <(stamps ref.txt "$t0")
[ "${#ref[@]}" -ge 3 ] || fail "the offline render stamped ${#ref[@]} lines in 90 s: $(cat ref.txt)"

t0=$(date +%s)
"$bin" --unattended --audio-api pulse --device nul > out.txt 2> err.txt &
pid=$!
wait_line() {  # regex, file, seconds
  for ((i = 0; i < $3 * 10; i++)); do
    grep -Eq "$1" "$2" && return 0
    kill -0 "$pid" 2>/dev/null || fail "the beacon ended: $(cat err.txt)"
    sleep 0.1
  done
  fail "no line like '$1' in $2 after $3 s: $(cat err.txt)"
}
# The server goes away in the run mode as soon as the first ID is out (its line
# comes as its last sounds are queued), long before the QSO that follows.
wait_line '^DE TEST' out.txt 60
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

# The cadence: the QSO after the loss comes as long after the ID before it as
# the offline schedule has it. Whole-second stamps, each rounded, give a second
# either way; a stream that the server starts late holds the schedule by as
# much (under a second here, more on a loaded machine). A schedule that stood
# still while the device was away would be 5 s late.
for ((i = 0; i < 900; i++)); do
  [ "$(grep -c '  -  ' out.txt)" -ge 2 ] && break
  kill -0 "$pid" 2>/dev/null || fail "the beacon ended: $(cat err.txt)"
  sleep 0.1
done
mapfile -t got < <(stamps out.txt "$t0")
[ "${#got[@]}" -ge 3 ] || fail "only ${#got[@]} stamps: $(cat out.txt)"
# A sanitizer's build runs many times slower: its streams start later still,
# and only the rest of the test is taken from it.
sanitized=no
ldd "$bin" 2>/dev/null | grep -Eq 'lib[at]san' && sanitized=yes
for k in 1 2; do
  [ "$sanitized" = yes ] && break
  d=$(((got[k] - got[0]) - (ref[k] - ref[0])))
  [ "$d" -ge -1 ] && [ "$d" -le 3 ] ||
    fail "stamp $((k + 1)) $((got[k] - got[0])) s after the ID, the schedule has it $((ref[k] - ref[0])) s after: $(cat out.txt) $(cat err.txt)"
done
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
pid=""
[ "$status" = 0 ] || fail "status $status after SIGTERM"
[ "$(grep -c 'Sound device lost' err.txt)" = 1 ] || fail "the loss was said more than once: $(cat err.txt)"
echo "ok: $(grep -o 'Sound device back after [0-9]* s' err.txt), heard $start s into the monitor recording;" \
  "stamps at +${got[0]} +${got[1]} +${got[2]} s, the schedule's at +${ref[0]} +${ref[1]} +${ref[2]} s"
