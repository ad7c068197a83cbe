#!/usr/bin/env bash
# The signals that end the program (SIGTERM, SIGHUP, Ctrl-C as SIGINT) give
# 128 + the signal and leave the terminal as it was; so does a crash, which
# still dies of its signal. While it waits at the menu the program sleeps.
# Args: binary, source dir.
set -u
bin=$(readlink -f "$1")
source "$(dirname "$0")/tmux_fixture.bash"

start() {
  local name=$1
  T new-session -d -s "$name" -x 80 -y 24 \
    "cd '$work' && '$bin' --audio-api none; echo EXIT=\$? > '$work/$name.exit'; stty -a > '$work/$name.stty'; exec sleep 600"
}
wait_menu() {
  local end=$((SECONDS + 30))
  while [ $SECONDS -le $end ]; do
    pane "$1" | grep -qF "Make your selection NOW !" && return 0
    sleep 0.1
  done
  return 1
}

# case NAME HOW STATUS [at-menu|at-start]: HOW is "kill -SIG" or "keys KEY".
case_of() {
  local name=$1 how=$2 want=$3 when=${4:-at-menu}
  start "$name"
  if [ "$when" = at-menu ]; then
    wait_menu "$name" || { fail "$name: menu not shown"; return; }
  else
    sleep 1  # inside the start-up signature, waiting on the sound queue
  fi
  local pid
  pid=$(program_pid "$name")
  [ -n "$pid" ] || { fail "$name: program not found"; return; }
  case $how in
    kill*) kill "${how#kill }" "$pid" ;;
    keys*) T send-keys -t "$name" "${how#keys }" ;;
  esac
  local got
  # A crash may take a while to end: a core dump, or the sanitizer's report.
  got=$(wait_exit "$name" 30)
  [[ "$got" =~ ^($want)$ ]] || fail "$name: $how gave status $got, wanted $want"
  check_restored "$name"
  T kill-session -t "$name"
}

case_of term "kill -TERM" 143
case_of hup "kill -HUP" 129
case_of ctrl_c "keys C-c" 130
case_of term_in_startup "kill -TERM" 143 at-start
case_of int_in_startup "kill -INT" 130 at-start
# A crash dies of its signal (128 + 11, 128 + 6, 128 + 3) after the terminal is restored;
# under AddressSanitizer its own handler takes SIGSEGV and ends with status 1.
case_of segv "kill -SEGV" "139|1"
case_of abrt "kill -ABRT" 134
case_of quit "kill -QUIT" 131

# Idle at the menu the program sleeps in poll(): CPU time over 3 s of waiting.
start idle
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
  T send-keys -t idle Escape
  [ "$(wait_exit idle 15)" = 0 ] || fail "idle: Escape did not end it"
else
  fail "idle: menu not shown"
fi

if [ $failures -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "all signal cases passed"
