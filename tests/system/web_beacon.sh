#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The web page of a beacon through a real client (curl): a beacon on a private
# PulseAudio null sink keying a rigctld dummy rig, with --http and a token.
# The page, /status.json, /events and /metrics agree with the log and with
# the PTT that rigctld tells; a table of bad requests each gets its answer
# and changes nothing; the switch with the token unkeys the PTT and mutes the
# sound, says so in the log with the client's address, holds across a
# restart, and is released again, each answer saying that the station running
# in its directory (its pid) took it; the shell's --inhibit and --release act
# on the same state from any directory, the beacon's configuration file naming
# it, and say what the station did: took it, did not take it in time (the
# beacon stopped), or runs not at all; a second station in the directory runs
# unseen and says so; a token file that others may read, or none, is refused at the
# start; without a token file there is no control at all.
# Arguments: the program, the source directory.
set -euo pipefail
source "$2/tests/lib/fixture.bash" "$@"
keep_going

need curl curl
need rigctld libhamlib-utils
need python3 python3
need_pulse
pactl set-default-sink nul > /dev/null
keep_sink_awake 500
start_rigctld || fail "rigctld does not answer on port $rig_port: $(cat "$work/rigctld.log")"
make_station "$work/station"
cd "$work/station"
dir=$(pwd -P)
: > "$work/empty.conf"
make_token "$work/token"
token=$(cat "$work/token")
client=(curl -s --max-time 10)

http_port="" beacon_pid=""
# beacon NAME [OPTION...]: the beacon in the background on a free port, once its page answers.
beacon() {
  local name=$1
  shift
  http_port=$(free_port)
  "$bin" --unattended --config "$work/empty.conf" --audio-api pulse --ptt rigctld --ptt-port "127.0.0.1:$rig_port" \
    --log "$work/log.json" --log-format json --http "$http_port" "$@" > "$work/$name.out" 2> "$work/$name.err" &
  beacon_pid=$!
  track "$beacon_pid"
  wait_until 10 "${client[@]}" -f -o /dev/null "http://127.0.0.1:$http_port/status.json" ||
    fail "$name: the page never answers: $(cat "$work/$name.err")"
}
stop_beacon() {
  kill -TERM "$beacon_pid"
  local status=0
  wait "$beacon_pid" || status=$?
  [ "$status" = 0 ] || fail "the beacon ended with status $status: $(cat "$work/$1.err")"
}
url() { echo "http://127.0.0.1:$http_port$1"; }
status_json() { "${client[@]}" "$(url /status.json)"; }
fact() { status_json | python3 -c "import json, sys; v = json.load(sys.stdin)$1; print(json.dumps(v) if not isinstance(v, str) else v)"; }
post() {  # PATH [CURL-OPTION...]: prints the status
  local path=$1
  shift
  "${client[@]}" -o "$work/answer" -w '%{http_code}' -X POST "$@" "$(url "$path")"
}

# --- a token file that is not kept secret, or none, is refused at the start ------
chmod 644 "$work/token"
status=0
"$bin" --unattended --config "$work/empty.conf" --audio-api none --http "$(free_port)" --http-token-file "$work/token" \
  > /dev/null 2> "$work/open.err" || status=$?
[ "$status" = 2 ] || fail "a token file others may read: status $status, not 2"
grep -q "group or others" "$work/open.err" || fail "a token file others may read, said as: $(cat "$work/open.err")"
chmod 600 "$work/token"
status=0
"$bin" --unattended --config "$work/empty.conf" --audio-api none --http "$(free_port)" \
  --http-token-file "$work/missing" > /dev/null 2>&1 || status=$?
[ "$status" = 2 ] || fail "a missing token file: status $status, not 2"
echo "ok   a token file others may read, or none, is refused with status 2"

# --- the facts agree with the log and with the PTT ---------------------------------
beacon first --http-token-file "$work/token"
"${client[@]}" -N --max-time 300 "$(url /events)" > "$work/events.txt" &
events_pid=$!
track "$events_pid"
wait_ptt 1 30 || fail "the beacon never keys"
wait_until 90 grep -q '"kind":"ID"' "$work/log.json" || fail "no ID in the log: $(tail -3 "$work/log.json")"
# The ID's echo is heard after its record is written: on the events and the page once it is.
id_echoed() {
  python3 - "$work/events.txt" <(status_json) <<'EOF'
import json, sys
events = open(sys.argv[1]).read().split("\n\n")[:-1]  # whole events: the last may be arriving
echo = "".join(json.loads(e.split("data: ", 1)[1])["text"] for e in events if e.startswith("event: echo"))
facts = json.load(open(sys.argv[2]))
sys.exit(not ("DE TEST  -  " in echo and "DE TEST" in "\n".join(facts["transcript"])))
EOF
}
wait_until 10 id_echoed || fail "the ID's echo never reached the events and the page"
[ "$(fact '["ptt"]')" = keyed ] && [ "$(ptt_now)" = 1 ] || fail "PTT: $(fact '["ptt"]') on the page, $(ptt_now) at rigctld"
[ "$(fact '["state"]')" = "run mode" ] || fail "state: $(fact '["state"]')"
[ "$(fact '["mode"]')" = beacon ] || fail "mode: $(fact '["mode"]')"
[ "$(fact '["soundUp"]')" = true ] || fail "sound: $(fact '["device"]')"
# The sound device as its sound system opened it: the sink, not "default output".
[ "$(fact '["device"]')" = "pulse nul" ] || fail "the device is said as $(fact '["device"]')"
code=$("${client[@]}" -o "$work/health" -w '%{http_code}' "$(url /healthz)")
[ "$code" = 200 ] && grep -q '^ok: On the air, PTT keyed' "$work/health" || fail "/healthz: $code $(cat "$work/health")"
python3 - "$work/log.json" <(status_json) "$work/events.txt" <<'EOF' || fail "the facts differ from the log"
import json, sys
log = [json.loads(l) for l in open(sys.argv[1]) if l.strip()]
facts = json.load(open(sys.argv[2]))
ids = [r for r in log if r["kind"] == "ID"]
shown = [r for r in facts["transmissions"] if r["kind"] == "ID"]
assert shown, "no ID on the page"
assert {k: ids[-1][k] for k in ("time", "kind", "text")} == {k: shown[-1][k] for k in ("time", "kind", "text")}, \
    (ids[-1], shown[-1])
# Past the ID its count waits for the QSO: the next ID comes after it.
assert (facts["burstsToId"] is None and facts["texts"]["next-id"] == "after the next QSO") or \
    (facts["burstsToId"] >= 0 and facts["secondsToId"] is not None), facts
assert facts["onAir"]["kind"] in ("NOISE", "ID", "QSO13"), facts["onAir"]
assert facts["toneHz"] == 1000 and facts["pcTiming"] == 50, facts
events = open(sys.argv[3]).read().split("\n\n")[:-1]
records = [json.loads(e.split("data: ", 1)[1]) for e in events if e.startswith("event: record")]
echo = "".join(json.loads(e.split("data: ", 1)[1])["text"] for e in events if e.startswith("event: echo"))
assert ids[-1] in records, ("the ID's record is not among the events", records[-3:])
assert "DE TEST  -  " in echo, ("the ID is not in the echo", echo[-200:])
assert "DE TEST" in "\n".join(facts["transcript"]), facts["transcript"]
print("ok   the JSON, the events and the transcript agree with the log:", ids[-1]["time"], ids[-1]["text"])
EOF
page=$("${client[@]}" "$(url /)")
grep -q 'PTT keyed' <<< "$page" || fail "the page does not say PTT keyed"
grep -q 'DE TEST' <<< "$page" || fail "the page does not show the ID"
grep -q 'id="inhibit"' <<< "$page" || fail "the page has no switch with a token configured"
metrics=$("${client[@]}" "$(url /metrics)")
ids=$(grep -c '"kind":"ID"' "$work/log.json")
grep -qx "cwstation_transmissions_total{kind=\"ID\"} $ids" <<< "$metrics" ||
  fail "metrics: $(grep 'kind="ID"' <<< "$metrics"), the log has $ids IDs"
for line in "cwstation_ptt_keyed 1" "cwstation_sound_device_up 1" "cwstation_inhibited 0" "cwstation_ptt_failures_total 0"; do
  grep -qx "$line" <<< "$metrics" || fail "metrics lack $line"
done
awk '$1 == "cwstation_keyed_seconds_total" { exit !($2 > 5) }' <<< "$metrics" || fail "metrics: too few seconds keyed"
headers=$("${client[@]}" -D - -o /dev/null "$(url /)")
for h in 'Cache-Control: no-store' "Content-Security-Policy: default-src 'none'" 'X-Content-Type-Options: nosniff'; do
  grep -qi "^$h" <<< "$headers" || fail "no header $h"
done
grep -qi '^Access-Control-Allow' <<< "$headers" && fail "a cross-origin header"
echo "ok   the page, the metrics and the headers"

# --- bad requests: each its answer, the station unchanged ----------------------------
unchanged() {
  [ "$(fact '["inhibited"]')" = false ] && [ "$(ptt_now)" = 1 ] && [ ! -e INHIBIT.TXT ] &&
    kill -0 "$beacon_pid" 2> /dev/null
}
while read -r want how; do
  case $how in
    raw:*) got=$(python3 "$lib/web_client.py" raw "$http_port" "${how#raw:}") ;;
    *) eval "got=\$(\"\${client[@]}\" -o /dev/null -w '%{http_code}' $how)" ;;
  esac
  [[ "|$want|" == *"|$got|"* ]] || fail "$how: $got, not $want"
  unchanged || fail "$how changed the station"
done << EOF
400|closed raw:garbage
400 raw:no-host
400 raw:bad-header
431 raw:big-header
414 raw:long-path
413 raw:big-body
413 raw:chunked-body
505 raw:version
404 raw:dot-dot
421 -H "Host: evil.example:$http_port" "$(url /status.json)"
421 -H "Host: 127.0.0.1.evil.example" "$(url /)"
404 --path-as-is "$(url /../etc/passwd)"
404 "$(url /nowhere)"
404 "$(url /status.json/)"
405 "$(url /transmitter/inhibit)"
405 -X DELETE "$(url /)"
405 -X OPTIONS -H "Origin: http://evil.example" "$(url /transmitter/inhibit)"
401 -X POST "$(url /transmitter/inhibit)"
401 -X POST -H "Authorization: Bearer wrong$token" "$(url /transmitter/inhibit)"
401 -X POST -H "Authorization: Bearer ${token:0:20}" "$(url /transmitter/inhibit)"
401 -X POST -H "Authorization: Basic $token" "$(url /transmitter/inhibit)"
403 -X POST -H "Authorization: Bearer $token" -H "Origin: http://evil.example" "$(url /transmitter/inhibit)"
403 -X POST -H "Authorization: Bearer $token" -H "Sec-Fetch-Site: cross-site" "$(url /transmitter/inhibit)"
EOF
echo "ok   bad requests: 400, 401, 403, 404, 405, 413, 414, 421, 431, 505, the station unchanged"

# --- the switch: unkeyed and muted, said with the client's address --------------------
t0=$(now)
[ "$(post /transmitter/inhibit -H "Authorization: Bearer $token")" = 200 ] || fail "inhibit: $(cat "$work/answer")"
grep -qxF "taken by the station running in $dir (pid $beacon_pid): PTT unkeyed" "$work/answer" ||
  fail "inhibit answered: $(cat "$work/answer")"
wait_ptt 0 2 || fail "PTT still keyed after the switch"
echo "     unkeyed $(awk -v a="$t0" -v b="$(now)" 'BEGIN { printf "%.0f", (b - a) * 1000 }') ms after the request (polled every 50 ms)"
[ "$(fact '["ptt"]')" = inhibited ] && [ "$(fact '["inhibited"]')" = true ] || fail "the page: $(fact '["ptt"]')"
grep -q "127.0.0.1" <<< "$(fact '["inhibitedBy"]')" || fail "inhibitedBy: $(fact '["inhibitedBy"]')"
grep -q '"kind":"NOTICE","text":"Transmitter inhibited by the control operator at 127.0.0.1' "$work/log.json" ||
  fail "no NOTICE of the switch in the log"
[ -f INHIBIT.TXT ] || fail "no INHIBIT.TXT kept"
grep -qx "cwstation_inhibited 1" <<< "$("${client[@]}" "$(url /metrics)")" || fail "metrics: not inhibited"
sleep 0.5
start_monitor_recording "$work/muted.wav" nul || fail "the monitor records nothing"
sleep 4
stop_monitor_recording
[ -z "$(python3 "$lib/wav-notes.py" notes "$work/muted.wav")" ] ||
  fail "sound while inhibited: $(python3 "$lib/wav-notes.py" notes "$work/muted.wav" | head -3)"
[ "$(post /transmitter/inhibit -H "Authorization: Bearer $token")" = 200 ] || fail "a second inhibit"
[ "$(grep -c 'Transmitter inhibited by' "$work/log.json")" = 1 ] || fail "a second inhibit was said again"
bursts_before=$(fact '["burstsToQso"]')
bursts_moved() { [ "$(fact '["burstsToQso"]')" != "$bursts_before" ]; }
wait_until 10 bursts_moved || fail "the schedule stands still while inhibited: $bursts_before bursts to the QSO"
echo "ok   the switch: unkeyed, silent, the schedule going on, said in the log"

# --- across a restart -------------------------------------------------------------------
stop_beacon first
beacon again --http-token-file "$work/token"
restarted=$(status_json)
grep -q '"inhibited":true' <<< "$restarted" || fail "a restart forgot the switch: $restarted"
# Unkeyed through the start-up and for a while into the run mode, where it would key.
keyed_again=no
unkeyed_in_run_mode() {
  [ "$(ptt_now)" = 0 ] || { keyed_again=yes; return 0; }
  [ "$(fact '["state"]')" = "run mode" ]
}
wait_until 30 unkeyed_in_run_mode || fail "the restarted beacon never reached its run mode: $(fact '["state"]')"
if [ "$keyed_again" = no ] && wait_ptt 1 1; then keyed_again=yes; fi
[ "$keyed_again" = no ] || fail "keyed after the restart while inhibited"
grep -q '"text":"Transmitter inhibited (by 127.0.0.1 at ' "$work/log.json" || fail "the restart does not say it is inhibited"
[ "$(post /transmitter/release -H "Authorization: Bearer $token")" = 200 ] || fail "release: $(cat "$work/answer")"
grep -qxF "taken by the station running in $dir (pid $beacon_pid): keying goes on" "$work/answer" ||
  fail "release answered: $(cat "$work/answer")"
wait_ptt 1 10 || fail "not keyed again after the release"
[ ! -e INHIBIT.TXT ] || fail "INHIBIT.TXT left after the release"
grep -q '"kind":"NOTICE","text":"Transmitter released by the control operator at 127.0.0.1' "$work/log.json" ||
  fail "no NOTICE of the release"
echo "ok   the switch holds across a restart and is released"

# --- from the shell, on the same state, from any directory -----------------------------
# shell WANT-STATUS WANT-LINE OPTION...: the switch thrown from /, as the
# beacon's configuration file names the directory.
printf 'dir = %s\n' "$dir" > "$work/beacon-dir.conf"
shell() {
  local want_status=$1 want=$2 status=0
  shift 2
  (cd / && "$bin" --config "$work/beacon-dir.conf" "$@") > "$work/shell.out" 2>&1 || status=$?
  [ "$status" = "$want_status" ] || fail "$*: status $status, not $want_status: $(cat "$work/shell.out")"
  [ "$(cat "$work/shell.out")" = "$want" ] || fail "$*: said '$(cat "$work/shell.out")', not '$want'"
}
shell 0 "taken by the station running in $dir (pid $beacon_pid): PTT unkeyed" --inhibit
wait_ptt 0 2 || fail "--inhibit said the PTT unkeyed, rigctld says $(ptt_now)"
grep -q "the shell" <<< "$(fact '["inhibitedBy"]')" || fail "inhibitedBy: $(fact '["inhibitedBy"]')"
shell 0 "taken by the station running in $dir (pid $beacon_pid): keying goes on" --release
wait_ptt 1 10 || fail "--release does not key the running beacon again"
[ "$(fact '["inhibited"]')" = false ] || fail "still inhibited after --release"
# A second station in the directory runs unseen by the shell's switch, and says so.
"$bin" --unattended --config "$work/empty.conf" --audio-api none > /dev/null 2> "$work/second.err" &
second=$!
track "$second"
wait_until 10 grep -qF "Another station runs here and holds STATION.PID (a station already runs in $dir (pid $beacon_pid))" \
  "$work/second.err" || fail "a second station in the directory said: $(cat "$work/second.err")"
kill -TERM "$second"
status=0
wait "$second" || status=$?
[ "$status" = 0 ] || fail "the second station ended with status $status"
grep -qs "^$beacon_pid\$" "$dir/STATION.PID" || fail "the second station took STATION.PID: $(cat "$dir/STATION.PID")"
# A station that does not take the switch (stopped) is said to, with status 1;
# it takes it once it goes on.
kill -STOP "$beacon_pid"
shell 1 "cwstation: the station in $dir did not take it within 5 s" --inhibit
kill -CONT "$beacon_pid"
wait_ptt 0 5 || fail "the beacon, going on, does not take the switch thrown meanwhile"
shell 0 "taken by the station running in $dir (pid $beacon_pid): keying goes on" --release
stop_beacon again
[ ! -e "$dir/STATION.PID" ] || fail "STATION.PID left behind by a beacon that ended"
shell 0 "no station runs in $dir: it will start inhibited" --inhibit
shell 0 "no station runs in $dir: it will start released" --release
echo "ok   --inhibit and --release from the shell, said as the station took them"

# --- without a token file: no control at all --------------------------------------------
beacon open
[ "$(post /transmitter/inhibit -H "Authorization: Bearer $token")" = 403 ] || fail "control without a token file"
grep -q 'id="inhibit"' <<< "$("${client[@]}" "$(url /)")" && fail "a switch on the page without a token file"
[ "$(fact '["control"]')" = false ] || fail "control: $(fact '["control"]')"
[ ! -e INHIBIT.TXT ] || fail "inhibited without a token"
# A bare port is the loopback address alone.
if command -v ss > /dev/null; then
  ss -ltn | grep -q "127.0.0.1:$http_port " || fail "a bare port does not listen on the loopback address: $(ss -ltn | grep ":$http_port ")"
  ss -ltn | grep -Eq "(0.0.0.0|\*|\[::\]):$http_port " && fail "a bare port listens beyond the loopback address"
fi
stop_beacon open
echo "ok   no control without a token file; a bare port listens on the loopback address"

pass "ok: the web page through curl"
