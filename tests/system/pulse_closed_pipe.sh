#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A beacon whose reader goes away (`cwstation --unattended | head -1`) on a
# real sound server: it ends with status 1 and the line of the broken pipe,
# and its ending says nothing of the sound device, which did nothing wrong: no
# "ran dry" of the stream the end dropped.
set -euo pipefail
source "$2/tests/lib/fixture.bash" "$@"
need_pulse
make_station "$work/st"
cd "$work/st"
set +o pipefail  # the pipeline's own status is head's; the beacon's is taken apart
for run in 1; do
  "$bin" --unattended --audio-api pulse 2> err.txt | head -n 1 > first.txt
  status=${PIPESTATUS[0]}
  [ "$status" = 1 ] || fail "run $run: status $status: $(cat err.txt)"
  grep -q "^DE TEST  -  " first.txt || fail "run $run: the first line: $(cat first.txt)"
  [ "$(tail -n 1 err.txt)" = "cwstation: cannot write the transcript to standard output: Broken pipe" ] ||
    fail "run $run: the broken pipe is not the last word: $(cat err.txt)"
  grep -q 'ran dry' err.txt && fail "run $run: a spurious notice: $(cat err.txt)"
done
echo ok
