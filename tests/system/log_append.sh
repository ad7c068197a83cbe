#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# --log FILE: created when missing, appended to by each run, never truncated;
# one record a line for each transmission and event, stamped with the local
# time and its UTC offset; --log-format json gives one JSON object a line; a
# FILE that cannot be opened is status 2.
set -euo pipefail
source "$2/tests/lib/fixture.bash" "$@"
make_station "$work/st"
cd "$work/st"

run() { "$bin" --unattended --offline 150 --record "$1.wav" --log logs/station.log > "$1.txt"; }
mkdir logs
run first
[ -s logs/station.log ] || fail "no log written"
cp logs/station.log after-first.log
run second

stamp='[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-2][0-9]:[0-5][0-9]:[0-5][0-9][+-][0-9]{2}:[0-9]{2}'
# The second run appended: the first run's records stand as they were.
n1=$(wc -l < after-first.log)
head -n "$n1" logs/station.log | cmp -s - after-first.log || fail "the second run changed the first run's records"
grep -Evq "^$stamp (START|STOP|ID|QSO13|QSO20|NOTICE)( |$)" logs/station.log &&
  fail "a record of another form: $(grep -Ev "^$stamp (START|STOP|ID|QSO13|QSO20|NOTICE)( |$)" logs/station.log | head -1)"
# Each run: START, its transmissions, STOP.
[ "$(grep -c " START cwstation .*, offline, 0:02:30 of station time$" logs/station.log)" = 2 ] || fail "START records: $(cat logs/station.log)"
[ "$(grep -c " STOP station time over, exit status 0$" logs/station.log)" = 2 ] || fail "STOP records: $(cat logs/station.log)"
[ "$(head -n 1 logs/station.log | cut -d' ' -f2)" = START ] || fail "the log does not begin with START"
# One record for each transmission, stamped with the second its screen line ends
# with; the ID's text and the QSO's line as keyed, the QSO kind by its group.
sed -nE 's/^(DE TEST)  -  (.{8})$/ID \1 \2/p; s/^(QSO B[1-5] K)  -  (.{8})$/QSO13 \1 \2/p; s/^(QSO C[1-5] K)  -  (.{8})$/QSO20 \1 \2/p' \
  first.txt > expected.txt
sed -nE "s/^[0-9-]{10}T(.{8})[+-][0-9:]{5} (ID|QSO13|QSO20) (.*[^)])$/\2 \3 \1/p" after-first.log > got.txt
[ "$(wc -l < expected.txt)" -ge 3 ] || fail "too few transmissions: $(cat first.txt)"
diff expected.txt got.txt || fail "the transmissions of the log differ from the transcript"

# JSON: one object a line, the same records.
"$bin" --unattended --offline 150 --record json.wav --log json.log --log-format json > json.txt
python3 - json.log <<'PY' || fail "JSON log: $(head -3 json.log)"
import json, re, sys
records = [json.loads(line) for line in open(sys.argv[1], encoding="utf-8")]
assert records[0]["kind"] == "START" and records[-1]["kind"] == "STOP", records
for r in records:
    assert set(r) <= {"time", "kind", "text", "cut"}, r
    assert re.fullmatch(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d", r["time"]), r
assert [r["text"] for r in records if r["kind"] == "ID"][0] == "DE TEST", records
PY

# A log that cannot be opened: one line, status 2, nothing started; a FIFO
# with no reader is refused at once, not waited on.
mkfifo fifo.log
for bad in /nonexistent-dir/x.log "$work/st/logs" "$work/st/fifo.log"; do
  status=0
  timeout -k 1 10 "$bin" --unattended --offline 10 --record bad.wav --log "$bad" > out.txt 2> err.txt || status=$?
  [ "$status" = 2 ] || fail "log $bad: status $status"
  [ "$(wc -l < err.txt)" = 1 ] || fail "log $bad: not one line: $(cat err.txt)"
  grep -qF "$bad" err.txt || fail "log $bad not named: $(cat err.txt)"
  [ ! -e bad.wav ] || fail "log $bad: recording started"
done
echo "ok: $(wc -l < logs/station.log) records"
