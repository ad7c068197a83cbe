#!/usr/bin/env bash
# The operator's status row in a real terminal: on an 80x25 terminal row 25 shows
# the start-up notice for a few seconds, then what the station does; in the run
# mode the bursts to the next ID. On 80x24 there is no status row. With
# --no-status-row row 25 keeps the notice alone.
# Args: binary, source dir.
set -u
bin=$(readlink -f "$1")
source "$(dirname "$0")/tmux_fixture.bash"
printf '"DE TEST"\r\n' > "$work/IDERDAT.DAT"

start() {  # start NAME ROWS [OPTION]
  T new-session -d -s "$1" -x 80 -y "$2" \
    "cd '$work' && '$bin' --audio-api none ${3:-}; echo EXIT=\$? > '$work/$1.exit'; stty -a > '$work/$1.stty'; exec sleep 600"
}
row() { pane "$1" | sed -n "${2}p" | sed 's/ *$//'; }

start tall 25
wait_for tall "Make your selection NOW" 30 || fail "tall: no menu"
wait_for tall "Sound off:" 10 || fail "tall: the start-up notice is not shown"
# The notice gives the row back by itself, while the program sleeps at the menu.
wait_for tall "Menu | no sound" 20 || fail "tall: the status row did not come back: $(row tall 25)"
[ "$(row tall 25)" = "Menu | no sound" ] || fail "tall: row 25 is '$(row tall 25)'"
T send-keys -t tall a
wait_for tall "13 WPM QSO in" 15 || fail "tall: no run-mode status: $(row tall 25)"
[[ "$(row tall 25)" =~ ^ID\ in\ [0-9]+\ \ 13\ WPM\ QSO\ in\ [0-9]+\ \ 1000\ Hz\ \ PC\ Timing\ 50\ \|\ no\ sound$ ]] ||
  fail "tall: run-mode status is '$(row tall 25)'"
[ "$(row tall 1)" = "                Press F2 for Program MENU  or  F10 to Quit." ] || fail "tall: run-mode prompt moved"
T send-keys -t tall F10
[ "$(wait_exit tall 15)" = 0 ] || fail "tall: F10 did not end the program"
check_restored tall

start short 24
wait_for short "Make your selection NOW" 30 || fail "short: no menu"
sleep_until=$((SECONDS + 8))
while [ $SECONDS -lt $sleep_until ]; do
  pane short | grep -q "Menu |" && { fail "short: a status row on a 24-row terminal"; break; }
  sleep 0.2
done
T send-keys -t short F10
[ "$(wait_exit short 15)" = 0 ] || fail "short: F10 did not end the program"

start plain 25 --no-status-row
wait_for plain "Sound off:" 30 || fail "plain: no notice"
sleep_until=$((SECONDS + 8))
while [ $SECONDS -lt $sleep_until ]; do
  pane plain | grep -q "Menu |" && { fail "plain: a status row despite --no-status-row"; break; }
  sleep 0.2
done
T send-keys -t plain F10
[ "$(wait_exit plain 15)" = 0 ] || fail "plain: F10 did not end the program"

[ "$failures" -eq 0 ] && echo "status row: ok"
exit $((failures > 0))
