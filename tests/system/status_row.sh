#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The operator's status row in a real terminal: on an 80x25 terminal row 25 shows
# the start-up notice for a few seconds, then what the station does; in the run
# mode the bursts to the next ID. On 80x24 there is no status row, and no
# notice covers the station's rows (the log still has it). With
# --no-status-row row 25 keeps the notice alone. A notice longer than the row
# is shown whole, in turns. Without an ID file the row says so, at the menu
# and in the run mode. Each case in a session of its own, all at once.
# Args: binary, source dir.
set -u
source "$2/tests/lib/fixture.bash" "$@"
keep_going
# Each session in a directory of its own: a second station in one would say
# so first, before the notices looked for here.
station() {  # station NAME: its directory, with an ID file
  mkdir -p "$work/$1"
  printf '"DE TEST"\r\n' > "$work/$1/IDERDAT.DAT"
  echo "$work/$1"
}
start() {  # start NAME ROWS [OPTION]
  start_program "$1" -y "$2" -c "$(station "$1")" "$bin" --audio-api none ${3:+"$3"}
}
row() { pane "$1" | sed -n "${2}p" | sed 's/ *$//'; }

tall() {
  wait_for tall "Make your selection NOW" 30 || fail "tall: no menu"
  wait_for tall "Sound off:" 10 || fail "tall: the start-up notice is not shown"
  # The notice gives the row back by itself, while the program sleeps at the menu.
  wait_for tall "Menu | no sound" 20 || fail "tall: the status row did not come back: $(row tall 25)"
  [ "$(row tall 25)" = "Menu | no sound" ] || fail "tall: row 25 is '$(row tall 25)'"
  send_keys tall a
  wait_for tall "13 WPM QSO in" 15 || fail "tall: no run-mode status: $(row tall 25)"
  [[ "$(row tall 25)" =~ ^ID\ in\ [0-9]+\ \ 13\ WPM\ QSO\ in\ [0-9]+\ \ 1000\ Hz\ \ PC\ Timing\ 50\ \|\ no\ sound$ ]] ||
    fail "tall: run-mode status is '$(row tall 25)'"
  [ "$(row tall 1)" = "                Press F2 for Program MENU  or  F10 to Quit." ] || fail "tall: run-mode prompt moved"
  send_keys tall F10
  [ "$(wait_exit tall 15)" = 0 ] || fail "tall: F10 did not end the program"
  check_restored tall
}

# no_status NAME ROWS SHOWN: once SHOWN is on the pane, no status row comes
# for longer than a notice holds the row.
no_status() {
  wait_for "$1" "$3" 30 || fail "$1: '$3' not shown"
  local until=$((SECONDS + 8))
  while [ $SECONDS -lt $until ]; do
    pane "$1" | grep -q "Menu |" && { fail "$1: a status row: $(row "$1" "$2")"; break; }
    sleep 0.2
  done
  send_keys "$1" F10
  [ "$(wait_exit "$1" 15)" = 0 ] || fail "$1: F10 did not end the program"
}
# On 24 rows the station's rows are its own: the start-up's notice is not
# shown over row 24, before the menu or after; the log has it.
short_log() {
  local until=$((SECONDS + 8))
  while [ $SECONDS -lt $until ]; do
    pane short_log | grep -q "Sound off" && { fail "short: a notice over the station's rows: $(row short_log 24)"; break; }
    sleep 0.1
  done
  grep -q "NOTICE Sound off:" "$work/short.log" || fail "short: the log lacks the notice: $(cat "$work/short.log")"
  send_keys short_log F10
  [ "$(wait_exit short_log 15)" = 0 ] || fail "short_log: F10 did not end the program"
}

# A notice longer than the row: its turns one after the other, then the status.
long="$work/a-log-whose-notice-takes-turns.log"
ln -s /dev/full "$long"
long() {
  wait_for long "cannot write the log file ..." 30 || fail "long: the first turn is not shown: $(row long 25)"
  wait_for long "... $long" 10 || fail "long: no turn with the file's name: $(row long 25)"
  wait_for long "logging stopped" 15 || fail "long: the end of the notice never came: $(row long 25)"
  wait_for long "Menu | no sound" 20 || fail "long: the status row did not come back: $(row long 25)"
  send_keys long F10
  wait_exit long 15 > /dev/null
}

# No ID file: the station says that it has none, and that menu B writes one.
noid() {
  wait_for noid "Menu | No station ID: menu B writes one | no sound" 30 || fail "noid: menu: $(row noid 25)"
  send_keys noid a
  wait_for noid "No station ID: menu B writes one  13 WPM QSO in" 15 || fail "noid: run mode: $(row noid 25)"
  send_keys noid F10
  [ "$(wait_exit noid 15)" = 0 ] || fail "noid: F10 did not end the program"
}

start tall 25
start short 24
start_program short_log -y 24 -c "$(station short_log)" "$bin" --audio-api none --log "$work/short.log"
start plain 25 --no-status-row
start_program long -y 25 -c "$(station long)" "$bin" --audio-api none --log "$long"
start_program noid -y 25 -c "$work/noid" "$bin" --audio-api none
tall &
no_status short 24 "Make your selection NOW" &
no_status plain 25 "Sound off:" &
short_log &
long &
noid &
wait

pass "status row: ok"
