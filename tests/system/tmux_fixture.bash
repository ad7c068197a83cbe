# SPDX-License-Identifier: GPL-3.0-or-later
# Shared by the system tests that run the real program in tmux: a private tmux
# server in a scratch directory, waits on the pane and on the program's end,
# and the check that the terminal was left as it was.
# The caller sets `bin` before sourcing; `work` is the scratch directory.
work=$(mktemp -d)
sock=$work/tmux.sock
failures=0
T() { tmux -f /dev/null -S "$sock" "$@"; }
cleanup() { T kill-server >/dev/null 2>&1; rm -rf "$work"; }
trap cleanup EXIT

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

pane() { T capture-pane -p -t "$1"; }

# wait_for NAME TEXT SECONDS: true once the pane shows TEXT.
wait_for() {
  local end=$((SECONDS + $3))
  while [ $SECONDS -le $end ]; do
    pane "$1" | grep -qF -- "$2" && return 0
    sleep 0.1
  done
  return 1
}

# wait_exit NAME SECONDS: prints the exit status the session wrote, or "none".
wait_exit() {
  local end=$((SECONDS + $2))
  while [ $SECONDS -le $end ]; do
    if [ -s "$work/$1.exit" ]; then sed 's/EXIT=//' "$work/$1.exit"; return; fi
    sleep 0.1
  done
  echo none
}

# The program: the process under the pane running $bin (the shell's child, or
# a wrapper's); on a busy machine it may take a moment to appear.
program_pid() {
  local end=$((SECONDS + 10)) pids pid
  while [ $SECONDS -le $end ]; do
    pids=$(T display -p -t "$1" '#{pane_pid}')
    while [ -n "$pids" ]; do
      for pid in $pids; do
        [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" = "$bin" ] && { echo "$pid"; return; }
      done
      pids=$(for pid in $pids; do ps -o pid= --ppid "$pid"; done | tr -d ' ')
    done
    sleep 0.1
  done
}

# caught PID SIG: true once process PID has a handler for signal SIG (a number).
caught() {
  local mask
  mask=$(awk '/^SigCgt:/ { print $2 }' "/proc/$1/status" 2>/dev/null) || return 1
  [ -n "$mask" ] && (( (16#$mask >> ($2 - 1)) & 1 ))
}

# After the program: the shell's terminal modes back (written by the session
# into NAME.stty), the normal screen with a visible cursor.
check_restored() {
  local name=$1 end=$((SECONDS + 10))
  # The session writes them right after the exit status.
  while [ ! -s "$work/$name.stty" ] && [ $SECONDS -le $end ]; do sleep 0.1; done
  [ -s "$work/$name.stty" ] || { fail "$name: no terminal modes after exit"; return; }
  for mode in icanon echo isig ixon icrnl; do
    grep -qE "(^| )$mode( |$)" "$work/$name.stty" || fail "$name: mode $mode not restored: $(tr '\n' ' ' < "$work/$name.stty")"
  done
  [ "$(T display -p -t "$name" '#{alternate_on}')" = 0 ] || fail "$name: still on the alternate screen"
  [ "$(T display -p -t "$name" '#{cursor_flag}')" = 1 ] || fail "$name: cursor left hidden"
}
