#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The signals that end the program (SIGTERM, SIGHUP, Ctrl-C as SIGINT) make it
# exit with 128 + the signal itself, the terminal left as it was; a crash still
# dies of its signal once the terminal is restored. Every other signal whose
# default ends a process ends the program as SIGTERM does and then kills it as
# its default would, in the interactive program (the terminal restored) and in
# the beacon (a rigctld's PTT unkeyed, the log's STOP record written). A
# wrapper tells an exit from a death by a signal apart, which a shell's status
# cannot. While it waits at the menu the program sleeps.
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

# Every other signal whose default ends a process, in a table: the program
# dies of it after its orderly end, or (a fault's SIGTRAP and SIGSYS) as a
# crash does. The program set no timer and asked for no I/O signal: none of
# them means anything to it. Each case runs beside the others.
ulimit -c 0  # the crashes and SIGXCPU would dump core
ending_table="USR2 ALRM VTALRM PROF IO PWR STKFLT XCPU RTMIN RTMIN+5 RTMAX TRAP SYS"
# crash SIG: true for the signals that go the crash's way, with no STOP record.
crash() { [ "$1" = TRAP ] || [ "$1" = SYS ]; }

# The interactive program at its menu, on a terminal.
for sig in $ending_table; do start "tty_$sig"; done
for sig in $ending_table; do
  name=tty_$sig
  wait_menu "$name" || { fail "$name: menu not shown"; continue; }
  pid=$(program_pid "$name")
  [ -n "$pid" ] || { fail "$name: program not found"; continue; }
  kill -"$sig" "$pid"
done
for sig in $ending_table; do
  name=tty_$sig
  got=$(ended_by "$name" 30)
  [ "$got" = "signal $(kill -l "$sig")" ] || fail "$name: the program ended by $got, wanted signal $(kill -l "$sig")"
  check_restored "$name"
  end_session "$name"
done
echo "ok   interactive: $ending_table end it, the terminal restored"

# The beacon keying a rigctld of its own, each: unkeyed when it ends.
if ! command -v rigctld > /dev/null; then
  skip_part "no rigctld here (package libhamlib-utils) for the beacon's cases"
elif ! command -v pactl > /dev/null || ! start_pulse; then
  skip_part "no PulseAudio server here for the beacon's cases"
else
  pactl set-default-sink nul > /dev/null
  keep_sink_awake 500
  make_station "$work/beacon"
  declare -A port_of pid_of
  for sig in $ending_table; do
    start_rigctld || { fail "rigctld does not answer: $(cat "$work/rigctld.log")"; continue; }
    track "$rigctld_pid"
    port_of[$sig]=$rig_port
    (cd "$work/beacon" && exec python3 "$here/exit_report.py" "$work/beacon_$sig.how" "$bin" --unattended \
      --audio-api pulse --ptt rigctld --ptt-port "127.0.0.1:$rig_port" --log "$work/beacon_$sig.log" \
      > "$work/beacon_$sig.out" 2> "$work/beacon_$sig.err") &
    pid_of[$sig]=$!
    track "${pid_of[$sig]}"
  done
  ptt_of() { local rig_port=$1; ptt_now; }
  wait_ptt_of() { local rig_port=$1; wait_ptt "$2" "$3"; }
  for sig in $ending_table; do
    [ -n "${port_of[$sig]:-}" ] || continue
    wait_ptt_of "${port_of[$sig]}" 1 30 || { fail "beacon $sig: never keyed: $(cat "$work/beacon_$sig.err")"; continue; }
    # The program itself, below its wrapper.
    beacon=$(ps -o pid= --ppid "${pid_of[$sig]}" | tr -d ' ')
    [ "$(ptt_of "${port_of[$sig]}")" = 1 ] || fail "beacon $sig: unkeyed before the signal"
    kill -"$sig" "$beacon"
  done
  for sig in $ending_table; do
    [ -n "${port_of[$sig]:-}" ] || continue
    n=$(kill -l "$sig")
    wait_ptt_of "${port_of[$sig]}" 0 2 || fail "beacon $sig: still keyed 2 s after the signal"
    wait "${pid_of[$sig]}" || true
    got=$(cat "$work/beacon_$sig.how" 2> /dev/null || echo none)
    [ "$got" = "signal $n" ] || fail "beacon $sig: ended by $got, wanted signal $n: $(cat "$work/beacon_$sig.err")"
    if crash "$sig"; then
      grep -q ' STOP ' "$work/beacon_$sig.log" && fail "beacon $sig: a crash wrote a STOP record"
    else
      grep -q " STOP SIG$sig, exit status $((128 + n))$" "$work/beacon_$sig.log" ||
        fail "beacon $sig: log: $(tail -2 "$work/beacon_$sig.log")"
    fi
  done
  echo "ok   beacon: $ending_table end it unkeyed"
fi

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
