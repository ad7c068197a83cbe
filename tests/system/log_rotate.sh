#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The log rotated, removed or replaced while a real-time beacon runs: the
# records that follow go to the file the path names, the first of them saying
# that the path was opened again; SIGUSR1 opens it again at once, ends nothing,
# and the logrotate file that the install ships rotates a running beacon's log
# with it (run against a copy that names this test's log and beacon).
set -euo pipefail
source "$2/tests/lib/fixture.bash" "$@"
make_station "$work/st"
cd "$work/st"

# Waits up to $2 s for the regex $1 in file $3.
wait_line() {
  local i
  for ((i = 0; i < $2 * 20; i++)); do
    grep -Eq "$1" "$3" 2>/dev/null && return 0
    sleep 0.05
  done
  fail "no line like '$1' in $3 after $2 s: $(cat "$3" 2>/dev/null)"
}
start_beacon() {
  "$bin" --unattended --audio-api none --log "$1" > out.txt 2> err.txt &
  pid=$!
  track "$pid"
  wait_line ' START cwstation ' 10 "$1"
  wait_line ' NOTICE Sound off' 10 "$1"  # the first records are in before the file moves
}
stop_beacon() {
  kill -TERM "$pid"
  status=0
  wait "$pid" || status=$?
  [ "$status" = 0 ] || fail "$1: status $status: $(cat err.txt)"
  grep -q 'log' err.txt && fail "$1: said: $(cat err.txt)"
  return 0
}

# 1. Removed, renamed, replaced by a link: the STOP record reaches the path.
for how in removed renamed linked; do
  mkdir "$how"
  start_beacon "$how/l.txt"
  case $how in
    removed) rm "$how/l.txt" ;;
    renamed) mv "$how/l.txt" "$how/l.txt.1" ;;
    linked) mv "$how/l.txt" "$how/l.txt.1" && : > "$how/other.txt" && ln -s other.txt "$how/l.txt" ;;
  esac
  stop_beacon "$how"
  why="the file was removed"
  [ "$how" = linked ] && why="the file was replaced"
  grep -q " NOTICE log file $how/l.txt opened again ($why)$" "$how/l.txt" || fail "$how: $(cat "$how/l.txt")"
  grep -q " STOP SIGTERM, exit status 0$" "$how/l.txt" || fail "$how: no STOP record: $(cat "$how/l.txt")"
  if [ "$how" != removed ]; then
    [ "$(grep -c '' "$how/l.txt.1")" = 2 ] || fail "$how: the old file took more: $(cat "$how/l.txt.1")"
  fi
  [ "$how" = linked ] && { grep -q ' STOP ' "$how/other.txt" || fail "linked: not written through the link"; }
done

# 2. SIGUSR1 opens the path again at once, and the beacon goes on.
mkdir usr1
start_beacon usr1/l.txt
mv usr1/l.txt usr1/l.txt.1
kill -USR1 "$pid"
wait_line " NOTICE log file usr1/l.txt opened again \(SIGUSR1\)$" 3 usr1/l.txt
kill -0 "$pid" || fail "SIGUSR1 ended the beacon: $(cat err.txt)"
stop_beacon usr1
grep -q ' STOP SIGTERM, exit status 0$' usr1/l.txt || fail "SIGUSR1: $(cat usr1/l.txt)"
grep -q ' STOP ' usr1/l.txt.1 && fail "SIGUSR1: the rotated file took the STOP record"

# 3. The shipped logrotate file, with logrotate itself.
need logrotate logrotate
rot=$(readlink -f rot)
mkdir "$rot"
start_beacon "$rot/transcript.log"
grep -q '^/var/log/cwstation/transcript.log {$' "$src/dist/cwstation.logrotate" ||
  fail "the logrotate file names another log than the unit's"
grep -q -- '--log /var/log/cwstation/transcript.log' "$src/dist/cwstation.service.in" ||
  fail "the unit logs elsewhere than the logrotate file rotates"
sed -e "s|/var/log/cwstation/transcript.log|$rot/transcript.log|" \
  -e "s|systemctl kill .*cwstation.service|kill -USR1 $pid|" "$src/dist/cwstation.logrotate" > rotate.conf
grep -q "kill -USR1 $pid" rotate.conf || fail "the logrotate file signals the beacon otherwise: $(cat rotate.conf)"
logrotate --force --state "$work/rotate.state" rotate.conf 2> rotate.err || fail "logrotate: $(cat rotate.err)"
[ -f "$rot/transcript.log.1" ] || fail "logrotate rotated nothing: $(ls "$rot")"
wait_line ' NOTICE log file .*transcript.log opened again \(SIGUSR1\)$' 3 "$rot/transcript.log"
stop_beacon logrotate
grep -q ' START ' "$rot/transcript.log.1" && ! grep -q ' STOP ' "$rot/transcript.log.1" ||
  fail "logrotate: the rotated file: $(cat "$rot/transcript.log.1")"
grep -q ' STOP SIGTERM, exit status 0$' "$rot/transcript.log" || fail "logrotate: $(cat "$rot/transcript.log")"
echo ok
