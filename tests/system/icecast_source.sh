#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The beacon as the source of a real Icecast server (Debian's icecast2) on
# loopback, run as nobody as it must be. Two listeners through the server
# each decode (mpg123) to the beacon's own recording, every tone; the stream's
# title follows what is on the air. The server is killed for 20 s and started
# again: the loss and the return are each said once in the log, the stream
# comes back by itself, and the beacon's recording is still the offline render
# of the same station. A password file others may read is refused at the start.
# Arguments: the program, the source directory.
set -euo pipefail
source "$2/tests/lib/fixture.bash" "$@"
keep_going

need icecast2 icecast2
need curl curl
need mpg123 mpg123
need python3 python3
need_pulse
pactl set-default-sink nul > /dev/null
keep_sink_awake 500
make_station
cd "$work/station"
: > "$work/empty.conf"

# The server's directory: its user, nobody, must write its logs there.
ice=$(mktemp -d -t cwstation-icecast.XXXXXX)
on_exit 'rm -rf "$ice"'
chmod 777 "$ice"
ice_port=$(free_port)
password="source-$RANDOM-$RANDOM"
cat > "$ice/icecast.xml" << EOF2
<icecast>
  <limits><clients>20</clients><sources>2</sources><source-timeout>10</source-timeout><burst-size>16384</burst-size></limits>
  <authentication><source-password>$password</source-password><admin-user>admin</admin-user>
    <admin-password>admin-$RANDOM$RANDOM</admin-password></authentication>
  <hostname>127.0.0.1</hostname>
  <listen-socket><port>$ice_port</port><bind-address>127.0.0.1</bind-address></listen-socket>
  <fileserve>1</fileserve>
  <paths><logdir>$ice</logdir><webroot>/usr/share/icecast2/web</webroot><adminroot>/usr/share/icecast2/admin</adminroot></paths>
  <logging><accesslog>access.log</accesslog><errorlog>error.log</errorlog><loglevel>3</loglevel></logging>
  <security><chroot>0</chroot><changeowner><user>nobody</user><group>nogroup</group></changeowner></security>
</icecast>
EOF2
chmod 644 "$ice/icecast.xml"
ice_pid=""
start_icecast() {
  icecast2 -c "$ice/icecast.xml" >> "$ice/stdout.log" 2>&1 &
  ice_pid=$!
  # A static file: the status pages run libxslt, which is no probe to hammer.
  wait_until 10 curl -sf -o /dev/null "http://127.0.0.1:$ice_port/style.css" ||
    fail "icecast2 does not answer: $(tail -5 "$ice/error.log" "$ice/stdout.log" 2>&1)"
}
on_exit 'stop_process "$ice_pid"'
start_icecast

printf '%s\n' "$password" > "$work/password"
chmod 644 "$work/password"
status=0
"$bin" --unattended --config "$work/empty.conf" --audio-api none --icecast "http://127.0.0.1:$ice_port/cw" \
  --icecast-password-file "$work/password" > /dev/null 2> "$work/open.err" || status=$?
[ "$status" = 2 ] && grep -q "group or others" "$work/open.err" ||
  fail "a password file others may read: status $status, $(cat "$work/open.err")"
chmod 600 "$work/password"
echo "ok   a password file others may read is refused with status 2"

"$bin" --unattended --offline 140 --edge-ms 0 --record "$work/offline.wav" > /dev/null || fail "the offline render failed"
"$bin" --unattended --config "$work/empty.conf" --audio-api pulse --edge-ms 0 --record "$work/beacon.wav" \
  --log "$work/log.txt" --icecast "http://127.0.0.1:$ice_port/cw" --icecast-password-file "$work/password" \
  > "$work/beacon.out" 2> "$work/beacon.err" &
beacon_pid=$!
track "$beacon_pid"
# The server lists the mount while a source feeds it. Asked twice a second at
# most: icecast 2.4's status page runs libxslt, which is known to crash the
# server under a stream of requests.
mount_up() {
  sleep 0.5
  curl -s --max-time 2 "http://127.0.0.1:$ice_port/status-json.xsl" | grep -q '"listenurl":"[^"]*/cw"'
}
# wait_mount SECONDS: until the mount is up. A server that ended by itself
# meanwhile (not the station's doing: it is a client) is said and started
# again, once; the station then comes back to it by itself.
wait_mount() {
  wait_until "$1" mount_up && return 0
  kill -0 "$ice_pid" 2> /dev/null && return 1
  echo "note icecast2 ended by itself: $(tail -2 "$ice/stdout.log" "$ice/error.log" 2>&1 | tr '\n' ' ')"
  start_icecast
  wait_until 30 mount_up
}
wait_mount 15 || fail "the mount never comes up: $(tail -5 "$ice/error.log")"

# listen NAME SECONDS: a listener through the server, decoded and compared.
listen() {
  curl -s -N --max-time "$2" "http://127.0.0.1:$ice_port/cw" -o "$work/$1.mp3" || true
}
compare() {
  mpg123 -q -m -r 48000 -w "$work/$1.wav" "$work/$1.mp3" 2> "$work/$1.err" || fail "$1: mpg123 cannot decode: $(cat "$work/$1.err")"
  if python3 "$lib/stream_runs.py" runs "$work/beacon.wav" "$work/$1.wav" 2 > "$work/$1.runs"; then
    echo "ok   $1 through the server: $(head -1 "$work/$1.runs")"
  else
    fail "$1: not the recording: $(cat "$work/$1.runs")"
  fi
}
listen first 20 &
first_pid=$!
listen second 20 &
second_pid=$!
sleep 10
title=$(curl -s "http://127.0.0.1:$ice_port/status-json.xsl" |
  python3 -c 'import json, sys; s = json.load(sys.stdin)["icestats"]["source"]; s = s[0] if isinstance(s, list) else s; print(s.get("title", ""))')
case $title in "band noise" | "DE TEST" | "13 WPM QSO" | "20 WPM QSO") echo "ok   the stream's title: $title" ;;
  *) fail "the stream's title: '$title'" ;; esac
wait "$first_pid" "$second_pid"

# --- the server goes away for 20 s, and comes back --------------------------------
kill -KILL "$ice_pid"
wait "$ice_pid" 2> /dev/null || true
ice_pid=""
wait_until 10 grep -q "is gone" "$work/log.txt" || fail "the loss is not in the log: $(tail -3 "$work/log.txt")"
sleep 20
start_icecast
restarted=$SECONDS
wait_until 30 grep -q "is back" "$work/log.txt" || fail "the stream does not come back by itself: $(tail -3 "$work/log.txt")"
echo "ok   the stream came back by itself $((SECONDS - restarted)) s after the server (tried again at most 10 s apart)"
wait_mount 10 || fail "the mount is not up again: $(tail -5 "$ice/error.log")"
listen again 15
kill -TERM "$beacon_pid"
status=0
wait "$beacon_pid" || status=$?
[ "$status" = 0 ] || fail "the beacon ended with status $status: $(cat "$work/beacon.err")"
compare first
compare second
compare again
[ "$(grep -c "is gone" "$work/log.txt")" = 1 ] || fail "the loss said $(grep -c "is gone" "$work/log.txt") times: $(grep Icecast "$work/log.txt")"
[ "$(grep -c "is back" "$work/log.txt")" = 1 ] || fail "the return said $(grep -c "is back" "$work/log.txt") times"
echo "     $(grep -h "Icecast" "$work/log.txt" | cut -c1-160)"
python3 "$lib/wav-notes.py" runs "$work/beacon.wav" "$work/offline.wav" > "$work/offline.runs" ||
  fail "the beacon's recording is not the offline render: $(cat "$work/offline.runs")"
echo "ok   the beacon's recording is the offline render: $(head -1 "$work/offline.runs")"
pass "ok: the beacon as an Icecast source, through a server lost and back"
