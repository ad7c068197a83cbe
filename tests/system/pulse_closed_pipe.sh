#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A beacon whose reader has gone (`cwstation --unattended | true`) on a real
# sound server: it runs to its first line, the ID's, and ends there with
# status 1 and the line of the broken pipe, and its ending says nothing of the
# sound device, which did nothing wrong: no "ran dry" of the stream the end
# dropped. (A reader that leaves after the first line ends the run at the next
# one, some 40 s on: full_disk.sh reads the first line that way, offline.)
set -euo pipefail
source "$2/tests/lib/fixture.bash" "$@"
need_pulse
make_station "$work/st"
cd "$work/st"
set +o pipefail  # the pipeline's own status is the reader's; the beacon's is taken apart
"$bin" --unattended --audio-api pulse --log station.log 2> err.txt | true
status=${PIPESTATUS[0]}
[ "$status" = 1 ] || fail "status $status: $(cat err.txt)"
grep -q " ID DE TEST" station.log || fail "the run ended before its first line: $(cat station.log)"
grep -q " STOP standard output lost, exit status 1$" station.log || fail "the log's end: $(cat station.log)"
[ "$(tail -n 1 err.txt)" = "cwstation: cannot write the transcript to standard output: Broken pipe" ] ||
  fail "the broken pipe is not the last word: $(cat err.txt)"
grep -q 'ran dry' err.txt && fail "a spurious notice: $(cat err.txt)"
echo ok
