#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The web page of the interactive program in a real terminal (tmux, 80x25):
# /status.json says the menu, then the run mode after menu A; the switch
# thrown through the page mutes the station and row 25 says INHIBITED, the
# log has its NOTICE; released, row 25 says so no more; the shell's --inhibit
# and --release are taken at the idle menu and said with the program's pid;
# F10 ends the program with status 0 and the terminal restored.
# Args: binary, source dir.
set -u
source "$2/tests/lib/fixture.bash" "$@"
keep_going
need curl curl
need python3 python3
make_station
make_token "$work/token"
port=$(free_port)
start_program tty -y 25 "$bin" --audio-api none --http "$port" --http-token-file "$work/token" \
  --log "$work/log.txt"
row() { pane tty | sed -n "${1}p" | sed 's/ *$//'; }
fact() { curl -s "http://127.0.0.1:$port/status.json" | python3 -c "import json, sys; print(json.load(sys.stdin)$1)"; }
post() { curl -s -o /dev/null -w '%{http_code}' -X POST -H "Authorization: Bearer $(cat "$work/token")" \
  "http://127.0.0.1:$port/transmitter/$1"; }

wait_for tty "Make your selection NOW" 30 || fail "no menu"
wait_until 10 sh -c "[ \"\$(curl -s http://127.0.0.1:$port/status.json | python3 -c 'import json, sys; print(json.load(sys.stdin)[\"state\"])')\" = menu ]" ||
  fail "the page does not say the menu: $(fact '["state"]')"
[ "$(fact '["mode"]')" = interactive ] || fail "mode: $(fact '["mode"]')"
# The shell's switch at the idle menu: taken, though no key and no sound wakes the program.
dir=$(cd "$work/station" && pwd -P)
pid=$(program_pid tty)
: > "$work/empty.conf"
shell() { (cd / && "$bin" --config "$work/empty.conf" --dir "$dir" "$1" 2>&1); }
sleep 2  # well into the idle menu's sleep
said=$(shell --inhibit)
[ "$said" = "taken by the station running in $dir (pid $pid): PTT unkeyed" ] || fail "--inhibit at the menu said: $said"
wait_for tty "Transmitter inhibited (by the shell" 10 || fail "row 25 does not say the switch after --inhibit: $(row 25)"
said=$(shell --release)
[ "$said" = "taken by the station running in $dir (pid $pid): keying goes on" ] || fail "--release at the menu said: $said"
send_keys tty a
wait_until 10 sh -c "curl -s http://127.0.0.1:$port/status.json | grep -q '\"state\":\"run mode\"'" ||
  fail "the page does not say the run mode: $(fact '["state"]')"
[ "$(post inhibit)" = 200 ] || fail "inhibit refused"
wait_for tty "INHIBITED" 40 || fail "row 25 does not say INHIBITED: $(row 25)"
[ "$(fact '["inhibited"]')" = True ] || fail "the page does not say inhibited"
grep -q 'NOTICE Transmitter inhibited by the control operator at 127.0.0.1' "$work/log.txt" || fail "no NOTICE in the log"
[ -f "$work/station/INHIBIT.TXT" ] || fail "no INHIBIT.TXT in the working directory"
[ "$(post release)" = 200 ] || fail "release refused"
wait_until 40 sh -c "! tmux -f /dev/null -S '$work/tmux.sock' capture-pane -p -t tty | grep -q INHIBITED" ||
  fail "row 25 still says INHIBITED: $(row 25)"
[ ! -e "$work/station/INHIBIT.TXT" ] || fail "INHIBIT.TXT left after the release"
send_keys tty F10
[ "$(wait_exit tty 15)" = 0 ] || fail "F10 did not end the program"
check_restored tty
pass "ok: the interactive program's page, its switch on row 25"
