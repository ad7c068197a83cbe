#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The system tests' fixture itself (tests/lib/fixture.bash), run by scripts of
# its own: a failed check fails the run, in a subshell too, and a skip is 77,
# never 0, nor 77 after a failure; and whichever way a run ends (passed, failed,
# skipped, stopped by SIGTERM as ctest's time-out stops it), nothing it started
# outlives it: no program, tmux server, sound server, rigctld or background
# process, and no scratch directory.
set -euo pipefail
source "$2/tests/lib/fixture.bash" "$@"
keep_going
need rigctld libhamlib-utils
need parecord pulseaudio-utils
need pulseaudio pulseaudio

# A run: starts everything, notes what it started in $work/NAME.started, then
# does what CASE says.
cat > "$work/run.sh" <<'EOF'
set -euo pipefail
name=$3 case=$4 notes=$5
source "$2/tests/lib/fixture.bash" "$1" "$2"
echo "work $work" > "$notes"
start_pulse || { echo "no pulseaudio"; exit 3; }
start_rigctld || { echo "no rigctld"; exit 3; }
make_station
start_program tty "$bin" --audio-api pulse
sleep 600 &
track $!
{
  echo "pid $(program_pid tty)"
  echo "pid $(T display -p -t tty '#{pid}')"
  echo "pid $pulse_pid"
  echo "pid $rigctld_pid"
  echo "pid $!"
} >> "$notes"
echo started >> "$notes"
case $case in
  pass) echo "all held" ;;
  fail) fail "on purpose"; echo "went on after a failure" ;;
  keep-going) keep_going; fail "on purpose"; pass "all held" ;;
  fail-in-subshell) x=$(fail "in a subshell") || true; echo "all held" ;;
  skip) skip "on purpose" ;;
  fail-then-skip) keep_going; fail "on purpose"; skip "on purpose" ;;
  skip-part) skip_part "on purpose"; echo "the rest passed" ;;
  sigterm) sleep 600 & track $!; wait $! ;;
esac
EOF

# run CASE STATUS [OUTPUT]: the run ends with STATUS (and prints OUTPUT), and
# leaves nothing behind.
run() {
  local case=$1 want=$2 output=${3:-} notes=$work/$1.started status=0
  if [ "$case" = sigterm ]; then
    bash "$work/run.sh" "$bin" "$src" "$case" "$case" "$notes" > "$work/$case.out" 2>&1 &
    local runner=$!
    wait_until 60 grep -sqx started "$notes" || fail "$case: never started: $(cat "$work/$case.out")"
    kill -TERM "$runner"
    wait "$runner" || status=$?
  else
    bash "$work/run.sh" "$bin" "$src" "$case" "$case" "$notes" > "$work/$case.out" 2>&1 || status=$?
  fi
  grep -sqx started "$notes" || { fail "$case: did not start: $(cat "$work/$case.out")"; return; }
  [ "$status" = "$want" ] || fail "$case: status $status, not $want: $(cat "$work/$case.out")"
  [ -z "$output" ] || grep -qF -- "$output" "$work/$case.out" || fail "$case: no '$output' in: $(cat "$work/$case.out")"
  local dir pid
  dir=$(sed -n 's/^work //p' "$notes")
  [ -n "$dir" ] && [ ! -e "$dir" ] || fail "$case: its scratch directory $dir is left"
  echo "$case $dir" >> "$work/dirs"
  for pid in $(sed -n 's/^pid //p' "$notes"); do
    wait_until 10 ended "$pid" || fail "$case: process $pid is left: $(ps -o pid=,args= -p "$pid")"
  done
  [ "$(sed -n 's/^pid //p' "$notes" | wc -w)" = 5 ] || fail "$case: not all started: $(cat "$notes")"
}

run pass 0 "all held"
run fail 1 "FAIL: on purpose"
grep -q "went on" "$work/fail.out" && fail "fail: the run went on after a failure"
run keep-going 1 "1 failure(s)"
run fail-in-subshell 1 "all held"
run skip 77 "SKIP: on purpose"
run fail-then-skip 1 "FAIL: on purpose"
run skip-part 77 "the rest passed"
run sigterm 143
# Nor made anew afterwards, by a program that outlived its run.
while read -r case dir; do
  [ ! -e "$dir" ] || fail "$case: its scratch directory $dir came back: $(ls -A "$dir")"
done < "$work/dirs"
pass "ok: failures fail, skips skip, nothing is left behind"
