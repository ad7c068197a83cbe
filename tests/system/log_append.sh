#!/usr/bin/env bash
# --log FILE: created when missing, appended to by each run, never truncated;
# every transmission line dated; a FILE that cannot be opened is status 2.
set -euo pipefail
bin=$1 src=$2
here=$(cd "$(dirname "$0")" && pwd)
source "$here/station_fixture.bash"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
make_station "$tmp/st"
cd "$tmp/st"

run() { "$bin" --unattended --offline 150 --record "$1.wav" --log logs/station.log > "$1.txt"; }
mkdir logs
run first
[ -s logs/station.log ] || fail "no log written"
cp logs/station.log after-first.log
run second

d='[0-9]{4}-[0-9]{2}-[0-9]{2}'
# Each run's log lines are its non-empty transcript lines, dated.
n1=$(wc -l < after-first.log)
[ "$n1" -ge 4 ] || fail "too few lines in the log: $(cat after-first.log)"
head -n "$n1" logs/station.log | cmp -s - after-first.log || fail "the second run changed the first run's lines"
# Dates aside (a run may cross midnight), the log is the two transcripts.
diff <(sed -E "s/^$d //" logs/station.log) <(grep -hv '^$' first.txt second.txt) || fail "log differs from the transcripts"
grep -Evq "^$d [^ ]" logs/station.log && fail "a line without its date: $(grep -Ev "^$d " logs/station.log | head -1)"
grep -Eq "^$d DE TEST  -  " logs/station.log || fail "no ID in the log"

# A log that cannot be opened: one line, status 2, nothing started.
for bad in /nonexistent-dir/x.log "$tmp/st/logs"; do
  status=0
  "$bin" --unattended --offline 10 --record bad.wav --log "$bad" > out.txt 2> err.txt || status=$?
  [ "$status" = 2 ] || fail "log $bad: status $status"
  [ "$(wc -l < err.txt)" = 1 ] || fail "log $bad: not one line: $(cat err.txt)"
  grep -qF "$bad" err.txt || fail "log $bad not named: $(cat err.txt)"
  [ ! -e bad.wav ] || fail "log $bad: recording started"
done
echo "ok: $(wc -l < logs/station.log) log lines"
