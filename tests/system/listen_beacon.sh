#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The live stream of a beacon (--listen) on a private PulseAudio null sink,
# through real listeners. One listener reads /listen for 60 s with curl; its
# MP3 decodes (mpg123) and every tone in it rises and falls within 2 ms of the
# beacon's own recording of the same run, after one offset. Meanwhile the
# others misbehave: one never reads, one reads a few times too slowly, and more
# than the bound ask: those past the bound are refused, the two that fall
# behind are dropped and told why, and the beacon's recording stays the
# offline render of the same station, every tone run. It compares timing (the
# tones' edges), not CPU: run it beside others, but not on a machine so loaded
# that the beacon is held up.
# Arguments: the program, the source directory.
set -euo pipefail
source "$2/tests/lib/fixture.bash" "$@"
keep_going

need curl curl
need mpg123 mpg123
need python3 python3
need_pulse
pactl set-default-sink nul > /dev/null
keep_sink_awake 500
make_station
cd "$work/station"
: > "$work/empty.conf"

"$bin" --unattended --offline 100 --edge-ms 0 --record "$work/offline.wav" > /dev/null || fail "the offline render failed"

http_port=$(free_port)
"$bin" --unattended --config "$work/empty.conf" --audio-api pulse --edge-ms 0 --record "$work/beacon.wav" \
  --http "$http_port" --listen --listen-max 4 > "$work/beacon.out" 2> "$work/beacon.err" &
beacon_pid=$!
track "$beacon_pid"
url() { echo "http://127.0.0.1:$http_port$1"; }
wait_until 10 curl -sf -o /dev/null "$(url /status.json)" || fail "the page never answers: $(cat "$work/beacon.err")"

# The listener that decodes, and three that misbehave: with the bound at 4,
# the fifth and sixth are refused.
curl -s -N --max-time 60 "$(url /listen)" -o "$work/listener.mp3" &
listener_pid=$!
track "$listener_pid"
sleep 0.5
python3 "$lib/listeners.py" "$http_port" 50 never slow good refused1 refused2 > "$work/others.json" &
others_pid=$!
track "$others_pid"
wait "$listener_pid" || [ $? = 28 ] || fail "curl could not read /listen"  # 28: its time was up
wait "$others_pid" || fail "the misbehaving listeners failed: $(cat "$work/others.json")"
metrics=$(curl -s "$(url /metrics)")
kill -TERM "$beacon_pid"
status=0
wait "$beacon_pid" || status=$?
[ "$status" = 0 ] || fail "the beacon ended with status $status: $(cat "$work/beacon.err")"

# --- the listener's stream: decoded, the recording's tones -----------------------
bytes=$(stat -c %s "$work/listener.mp3")
echo "     the listener read $bytes bytes in 60 s ($((bytes / 60)) bytes a second)"
mpg123 -q -m -r 48000 -w "$work/listener.wav" "$work/listener.mp3" 2> "$work/mpg123.err" ||
  fail "mpg123 cannot decode the stream: $(cat "$work/mpg123.err")"
if python3 "$lib/stream_runs.py" runs "$work/beacon.wav" "$work/listener.wav" 2 > "$work/runs.txt"; then
  echo "ok   the stream decodes to the recording's tones: $(head -1 "$work/runs.txt")"
else
  fail "the stream is not the recording: $(cat "$work/runs.txt")"
fi

# --- the misbehaving listeners ---------------------------------------------------
python3 - "$work/others.json" <<'PY' || fail "the listeners: $(cat "$work/others.json")"
import json, sys
never, slow, good, r1, r2 = json.load(open(sys.argv[1]))
assert [never["status"], slow["status"], good["status"], r1["status"], r2["status"]] == [200, 200, 200, 503, 503], \
    "the bound of 4 listeners"
assert never["ended"] and slow["ended"], "the listeners that fell behind were not dropped"
assert not good["ended"] and good["bytes"] > 40 * 7000, "a good listener was dropped or starved"
print(f"ok   past the bound refused; never-reading and slow listeners dropped (the slow one after {slow['bytes']} "
      f"bytes), a good one kept ({good['bytes']} bytes)")
PY
grep -qx "cwstation_listeners_dropped_total 2" <<< "$metrics" || fail "metrics: $(grep listeners <<< "$metrics")"
grep -qx "cwstation_listeners_refused_total 2" <<< "$metrics" || fail "metrics: $(grep refused <<< "$metrics")"

# --- the beacon never waited for them ---------------------------------------------
python3 "$lib/wav-notes.py" runs "$work/beacon.wav" "$work/offline.wav" > "$work/offline.runs" ||
  fail "the beacon's recording is not the offline render: $(cat "$work/offline.runs")"
echo "ok   the beacon's recording is the offline render: $(head -1 "$work/offline.runs")"
# Built with a sanitizer the program runs several times slower and may be held up by itself.
if ! ldd "$bin" | grep -Eq 'lib(asan|tsan)'; then
  grep -q "held up" "$work/beacon.out" "$work/beacon.err" && fail "the beacon was held up: $(grep 'held up' "$work/beacon.err")"
fi
pass "ok: the live stream through real listeners"
