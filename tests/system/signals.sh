#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The signals that end the program (SIGTERM, SIGHUP, Ctrl-C as SIGINT) make it
# exit with 128 + the signal itself, the terminal left as it was; a crash still
# dies of its signal once the terminal is restored. A wrapper tells the two
# apart, which a shell's status cannot. While it waits at the menu the program sleeps.
# Args: binary, source dir.
set -u
source "$2/tests/lib/fixture.bash" "$@"
keep_going

# The program under a wrapper that writes how it ended to $work/NAME.how.
start() { start_program "$1" python3 "$here/exit_report.py" "$work/$1.how" "$bin" --audio-api none; }
wait_menu() { wait_for "$1" "Make your selection NOW !" 30; }
# ended_by NAME SECONDS: how the program ended ("exit N" or "signal N"), or "none".
ended_by() {
  [ "$(wait_exit "$1" "$2")" != none ] && cat "$work/$1.how" 2>/dev/null || echo none
}

# in_startup NAME PID SIG: waits until the program is inside its start-up
# signature with its handler for SIG in place and the terminal taken over.
in_startup() {
  local name=$1 pid=$2 sig=$3 end=$((SECONDS + 30))
  while [ $SECONDS -le $end ]; do
    if caught "$pid" "$sig" && [ "$(T display -p -t "$name" '#{alternate_on}')" = 1 ]; then
      # The signature lasts some 5 s; the menu must not be there yet.
      ! pane "$name" | grep -qF "Make your selection NOW !"
      return
    fi
    sleep 0.05
  done
  return 1
}

# signal_case NAME HOW WANT [at-menu|at-start]: the program of session NAME
# (started by `start`) is sent HOW, at the menu or inside its start-up; HOW is
# "kill -SIG" or "keys KEY"; WANT is how the program ends ("exit N" or
# "signal N"), a regular expression.
signal_case() {
  local name=$1 how=$2 want=$3 when=${4:-at-menu}
  local pid
  pid=$(program_pid "$name")
  [ -n "$pid" ] || { fail "$name: program not found"; return; }
  if [ "$when" = at-menu ]; then
    wait_menu "$name" || { fail "$name: menu not shown"; return; }
  else
    in_startup "$name" "$pid" "$(kill -l "${how#kill -}")" ||
      { fail "$name: never caught inside its start-up"; pane "$name"; return; }
  fi
  case $how in
    kill*) kill "${how#kill }" "$pid" ;;
    keys*) send_keys "$name" "${how#keys }" ;;
  esac
  local got
  # A crash may take a while to end: a core dump, or the sanitizer's report.
  got=$(ended_by "$name" 30)
  [[ "$got" =~ ^($want)$ ]] || fail "$name: $how: the program ended by $got, wanted $want"
  check_restored "$name"
  end_session "$name"
}

# The programs to be ended at the menu start together, each in its own
# session, and reach the menu while the start-up cases run.
menu_cases=(
  "term|kill -TERM|exit 143"
  "hup|kill -HUP|exit 129"
  "ctrl_c|keys C-c|exit 130"
  # A crash dies of its signal after the terminal is restored; under
  # AddressSanitizer its own handler takes SIGSEGV and exits with status 1.
  "segv|kill -SEGV|signal 11|exit 1"
  "abrt|kill -ABRT|signal 6"
  "quit|kill -QUIT|signal 3"
)
for c in "${menu_cases[@]}"; do start "${c%%|*}"; done
start idle
for c in "term_in_startup|kill -TERM|exit 143" "int_in_startup|kill -INT|exit 130"; do
  IFS='|' read -r name how want <<< "$c"
  start "$name"
  signal_case "$name" "$how" "$want" at-start
done
for c in "${menu_cases[@]}"; do
  IFS='|' read -r name how want <<< "$c"
  signal_case "$name" "$how" "$want"
done

# Idle at the menu the program sleeps in poll(): CPU time over 3 s of waiting.
if wait_menu idle; then
  pid=$(program_pid idle)
  ticks() { awk '{ print $14 + $15 }' "/proc/$pid/stat"; }
  before=$(ticks)
  sleep 3
  after=$(ticks)
  used=$((after - before))
  hz=$(getconf CLK_TCK)
  echo "idle at the menu: $used clock ticks of CPU in 3 s (CLK_TCK $hz)"
  # A busy wait would use all 3 s; a sleeping program next to nothing.
  [ "$used" -lt "$hz" ] || fail "idle: $used ticks of CPU in 3 s at the menu"
  send_keys idle Escape
  [ "$(ended_by idle 15)" = "exit 0" ] || fail "idle: Escape did not end it"
else
  fail "idle: menu not shown"
fi

pass "all signal cases passed"
