#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A bounded loopback load on the web page leaves the beacon's schedule alone:
# a beacon through a private PulseAudio null sink, recording (--record, hard
# edges), with 200 clients polling /status.json once a second and 50 holding
# /events open for most of its run, beside a slowloris (512 requests that never
# end, from 16 addresses, a header line every 5 s each, opened again as the
# server closes them); its recording equals the offline render of the same
# station, every tone run within 2 sound periods, every request was answered,
# the slowloris' requests were closed, and the control operator's switch
# answered each time, its time printed. scripts/web-figures.sh prints the CPU
# the load adds.
# Arguments: the program, the source directory.
set -euo pipefail
source "$2/tests/lib/fixture.bash" "$@"
need python3 python3
need curl curl
need_pulse
pactl set-default-sink nul > /dev/null
keep_sink_awake 500
make_station
cd "$work/station"
: > "$work/empty.conf"
seconds=${WEB_LOAD_SECONDS:-40}

"$bin" --unattended --config "$work/empty.conf" --offline $((seconds + 30)) --record "$work/offline.wav" --edge-ms 0 \
  > "$work/offline.txt" || fail "the offline render failed"

port=$(free_port)
make_token "$work/token"
"$bin" --unattended --config "$work/empty.conf" --audio-api pulse --record "$work/live.wav" --edge-ms 0 \
  --http "$port" --http-token-file "$work/token" > "$work/live.txt" 2> "$work/live.err" &
pid=$!
track "$pid"
wait_until 10 curl -sf -o /dev/null "http://127.0.0.1:$port/status.json" || fail "the page never answers: $(cat "$work/live.err")"
python3 "$lib/web_client.py" slowloris "$port" 512 16 "$seconds" > "$work/slowloris.json" &
slowloris_pid=$!
track "$slowloris_pid"
python3 "$lib/web_client.py" load "$port" 200 50 "$seconds" > "$work/load.json" &
load_pid=$!
track "$load_pid"
# The switch, once the slowloris holds what it can: a release, which changes
# nothing on a released station, so that the schedule stays the render's.
sleep 8
python3 "$lib/web_client.py" switch "$port" "$work/token" 10 > "$work/switch.json" || fail "the switch failed"
wait "$load_pid" || fail "the load failed"
wait "$slowloris_pid" || fail "the slowloris failed"
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
[ "$status" = 0 ] || fail "the beacon ended with status $status: $(cat "$work/live.err")"
echo "load: $(cat "$work/load.json")"
echo "slowloris: $(cat "$work/slowloris.json")"
echo "switch under the load and the slowloris: $(cat "$work/switch.json")"
python3 - "$work/load.json" "$seconds" "$work/slowloris.json" "$work/switch.json" <<'PY' || fail "not every request was answered"
import json, sys
r = json.load(open(sys.argv[1]))
seconds = float(sys.argv[2])
assert r["failures"] == 0, r
assert r["requests"] >= 200 * (seconds - 2) * 0.9, r
assert r["events"] > 0, r
slow = json.load(open(sys.argv[3]))
# Each of the 512 lives at most the request's deadline (5 s): most are closed many times over.
assert slow["closed_by_server"] >= 512 * (seconds / 5 - 2), slow
switch = json.load(open(sys.argv[4]))
assert switch["statuses"] == [200] * 10, switch
# Aimed at within a second; a shared machine is given room.
assert switch["max_ms"] < 3000, switch
PY
python3 "$lib/wav-notes.py" runs "$work/live.wav" "$work/offline.wav" > "$work/runs.txt" ||
  fail "under load, not the offline render's schedule: $(cat "$work/runs.txt")"
echo "under load: $(head -1 "$work/runs.txt")"
grep -q "DE TEST" "$work/live.txt" || fail "no ID keyed under load: $(cat "$work/live.txt")"
echo "ok: the schedule under 200 pollers, 50 listeners and a slowloris is the offline render's; the switch answered"
