#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The web switch and the file that keeps it across a restart, through curl and
# a beacon: where INHIBIT.TXT cannot be written (the station's directory on a
# full tmpfs, on a read-only bind mount) the switch is thrown, but the answer
# is no 200: it says why and that it holds only until a restart, which a
# restart then shows; a symbolic link named INHIBIT.TXT that leads nowhere
# holds the switch at the start, as an unreadable file does; and raw bytes in
# INHIBIT.TXT reach /status.json and the JSON log escaped, as valid UTF-8.
# Arguments: the program, the source directory.
set -euo pipefail
source "$2/tests/lib/fixture.bash" "$@"
keep_going
need curl curl
need python3 python3
: > "$work/empty.conf"
make_token "$work/token"
token=$(cat "$work/token")
client=(curl -s --max-time 10)

http_port="" beacon_pid=""
# beacon NAME DIR: the beacon of DIR in the background, once its page answers.
beacon() {
  http_port=$(free_port)
  (cd "$2" && exec "$bin" --unattended --config "$work/empty.conf" --audio-api none --http "$http_port" \
    --http-token-file "$work/token" --log "$work/$1.log" --log-format json > "$work/$1.out" 2> "$work/$1.err") &
  beacon_pid=$!
  track "$beacon_pid"
  wait_until 10 "${client[@]}" -f -o /dev/null "http://127.0.0.1:$http_port/status.json" ||
    fail "$1: the page never answers: $(cat "$work/$1.err")"
}
stop_beacon() {
  kill -TERM "$beacon_pid"
  wait "$beacon_pid" || fail "$1: the beacon ended with status $?: $(cat "$work/$1.err")"
}
url() { echo "http://127.0.0.1:$http_port$1"; }
inhibited() { "${client[@]}" "$(url /status.json)" | python3 -c 'import json, sys; print(json.load(sys.stdin)["inhibited"])'; }
post() {  # PATH: prints the status, the answer in $work/answer
  "${client[@]}" -o "$work/answer" -w '%{http_code}' -X POST -H "Authorization: Bearer $token" "$(url "$1")"
}

# --- INHIBIT.TXT cannot be written: thrown, but said to hold until a restart only --------
# mounted NAME: a fresh station in a directory of its own on what NAME makes of it.
mounted() {
  local dir=$work/$1
  mkdir -p "$dir"
  case $1 in
    full)
      mount -t tmpfs -o size=64k,mode=0755 tmpfs "$dir" 2>/dev/null || return 1
      on_exit "umount -l '$dir'"
      make_station "$dir"
      cat /dev/zero > "$dir/filler" 2>/dev/null || true
      ;;
    readonly)
      make_station "$work/readonly-source"
      mount --bind "$work/readonly-source" "$dir" 2>/dev/null || return 1
      on_exit "umount -l '$dir'"
      mount -o remount,bind,ro "$dir" || return 1
      ;;
  esac
}
# NAME, the path said (the file, or the directory where it cannot be made), why.
while read -r name at why; do
  at=${at#.}
  mounted "$name" || { skip_part "$name: no mount may be made here"; continue; }
  beacon "$name" "$work/$name"
  [ "$(inhibited)" = False ] || fail "$name: inhibited at the start"
  got=$(post /transmitter/inhibit)
  [ "$got" = 507 ] || fail "$name: the inhibit answered $got: $(cat "$work/answer")"
  grep -qF "inhibited until a restart only: INHIBIT.TXT not written ($work/$name$at: $why)" "$work/answer" ||
    fail "$name: the inhibit answered: $(cat "$work/answer")"
  grep -qF "so a restart comes up released" "$work/answer" || fail "$name: the answer: $(cat "$work/answer")"
  [ "$(inhibited)" = True ] || fail "$name: the switch was not thrown"
  # Asked again, the file is tried again: still not kept, still said.
  [ "$(post /transmitter/inhibit)" = 507 ] || fail "$name: a second inhibit answered: $(cat "$work/answer")"
  grep -q "\"kind\":\"NOTICE\",\"text\":\"Transmitter inhibited by the control operator at 127.0.0.1: .* INHIBIT.TXT not written" \
    "$work/$name.log" || fail "$name: no NOTICE of the file: $(cat "$work/$name.log")"
  stop_beacon "$name"
  # As the answer said: a restart comes up released.
  beacon "$name-again" "$work/$name"
  [ "$(inhibited)" = False ] || fail "$name: the restart came up inhibited"
  [ "$(post /transmitter/release)" = 200 ] || fail "$name: the release answered: $(cat "$work/answer")"
  stop_beacon "$name-again"
  echo "ok   $name: 507 and why, the switch holding until a restart"
done << 'EOF'
full /INHIBIT.TXT No space left on device
readonly . Read-only file system
EOF

# --- a link to nothing, and an unreadable file, hold the switch at the start --------------
while read -r name; do
  make_station "$work/$name"
  case $name in
    dangling) ln -s "$work/nowhere/INHIBIT.TXT" "$work/$name/INHIBIT.TXT" ;;
    directory) mkdir "$work/$name/INHIBIT.TXT" ;;
  esac
  beacon "$name" "$work/$name"
  [ "$(inhibited)" = True ] || fail "$name: released at the start"
  grep -q '"text":"Transmitter inhibited (mark unreadable)' "$work/$name.log" ||
    fail "$name: the start does not say it is inhibited: $(cat "$work/$name.log")"
  stop_beacon "$name"
  echo "ok   $name: inhibited from the start"
done << 'EOF'
dangling
directory
EOF

# --- raw bytes in the mark: escaped, valid UTF-8 in the JSON and the log -----------------
make_station "$work/bytes"
printf 'by \xff\xfe\x1b[31m the shell \xc3\xa9\r\n' > "$work/bytes/INHIBIT.TXT"
beacon bytes "$work/bytes"
"${client[@]}" "$(url /status.json)" > "$work/bytes.json"
stop_beacon bytes
python3 - "$work/bytes.json" "$work/bytes.log" <<'PY' || fail "raw bytes of INHIBIT.TXT: not escaped"
import json, sys
facts = json.loads(open(sys.argv[1], "rb").read().decode("utf-8"))  # strict: invalid UTF-8 raises
want = "by \\xff\\xfe\\e[31m the shell \u00e9"
assert facts["inhibitedBy"] == want, facts["inhibitedBy"]
lines = open(sys.argv[2], "rb").read().decode("utf-8").splitlines()
records = [json.loads(l) for l in lines]
assert any(want in r["text"] for r in records if r["kind"] == "NOTICE"), records
print("ok   raw bytes of INHIBIT.TXT, escaped:", want)
PY

pass "ok: the web switch says when INHIBIT.TXT does not keep it"
