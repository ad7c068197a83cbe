#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The log is in the order of its times, the STOP record last, when the run
# ends in the middle of a transmission: the interactive program in a real
# terminal (tmux), playing through a private PulseAudio server (whose sink
# latency puts the schedule most of a second ahead of what is heard), keys the
# ID that menu B wrote and F10 cuts it while it is heard; the cut ID is stamped
# no later than the STOP, which ends the file.
# Each ending is tried a few times, at whatever moment of the write-ahead the
# key comes.
# Args: binary, source dir.
set -u
source "$2/tests/lib/fixture.bash" "$@"
keep_going
need python3 python3
need_pulse
pactl set-default-sink nul > /dev/null
keep_sink_awake 500
make_station

# order NAME LOG: the records' times never go back, the last is the STOP, and
# one ID before it was cut.
order() {
  python3 - "$2" <<'EOF' || fail "$1: $(cat "$2")"
import json, sys
from datetime import datetime
records = [json.loads(line) for line in open(sys.argv[1]) if line.strip()]
times = [datetime.fromisoformat(r["time"]) for r in records]
assert records and records[-1]["kind"] == "STOP", "the STOP is not the last record"
assert all(a <= b for a, b in zip(times, times[1:])), "a record stamped earlier than the one before it"
cut = [r for r in records if r["kind"] == "ID" and r.get("cut")]
assert cut, "no cut ID"
EOF
}

for try in 1 2 3 4; do
  name=f10-$try
  start_program "$name" -y 25 "$bin" --audio-api pulse --log "$work/$name.json" --log-format json
  expect_screen "$name" "Make your selection NOW" 30
  send_keys "$name" b
  expect_screen "$name" "Input text:" 10
  send_keys "$name" "VVV VVV VVV VVV VVV DE TEST" Enter
  # Well inside the ID: its echo is on the screen as it is heard.
  expect_screen "$name" "VVV VVV V" 30
  send_keys "$name" F10
  [ "$(wait_exit "$name" 15)" = 0 ] || fail "$name: F10 did not end the program"
  order "$name" "$work/$name.json"
done
pass "ok: the log in the order of its times, the STOP last, after F10 cut the ID"
