#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A real-time beacon without a sound device: its first identification reaches
# standard output (a file here, not a terminal) while it still runs, stamped with
# the time of day, and goes into the log as it is heard, a moment later (the
# schedule's write-ahead), as a record stamped alike.
set -euo pipefail
source "$2/tests/lib/fixture.bash" "$@"
make_station "$work/st"
cd "$work/st"

"$bin" --unattended --audio-api none --log station.log > out.txt 2> err.txt &
pid=$!
track "$pid"
# The first ID comes about 20 s in: 5 s of start-up, then 300 noise bursts.
for ((i = 0; i < 600; i++)); do
  grep -q "^DE TEST" out.txt && break
  kill -0 "$pid" 2>/dev/null || fail "the beacon ended: $(cat err.txt)"
  sleep 0.1
done
seen=$(date +%s)
line=$(head -n 1 out.txt)
[[ $line =~ ^DE\ TEST\ \ -\ \ ([0-2][0-9]):([0-5][0-9]):([0-5][0-9])$ ]] || fail "first line: '$line'"
stamp=$((10#${BASH_REMATCH[1]} * 3600 + 10#${BASH_REMATCH[2]} * 60 + 10#${BASH_REMATCH[3]}))
now=$(( (seen - $(date -d "$(date -d @"$seen" +%F)" +%s)) ))
# The stamp is the time the ID's end is heard, which the line is written up to
# the schedule's lead (0.7 s) before; it rounds to the nearest second, and the
# second seen is a whole one: it may lead by two.
drift=$(( (now - stamp + 86400 + 43200) % 86400 - 43200 ))
[ "$drift" -ge -2 ] && [ "$drift" -le 3 ] || fail "ID stamped $stamp s of the day, seen at $now"
# The log's record of it, stamped with the same second as the screen's line,
# written once the ID's end is heard: within the write-ahead and a beat.
wait_until 2 grep -Eq "^$(date -d @"$seen" +%F)T${line: -8}[+-][0-9]{2}:[0-9]{2} ID DE TEST$" station.log ||
  fail "log not written with the ID: $(cat station.log)"
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
[ "$status" = 0 ] || fail "status $status after SIGTERM"
grep -v "the station runs silent" err.txt && fail "unexpected standard error"
echo "ok: '$line' seen at $(date -d @"$seen" +%T)"
