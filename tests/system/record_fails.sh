#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A recording that stops taking samples while the interactive station runs (here
# a file size limit, as a full disk would): the station says so at once on its
# notice row and goes on; the file holds what was written, whole; F10 then ends
# the program with status 1 and says why once the terminal is restored.
# Arguments: the program, the source directory.
set -euo pipefail
source "$2/tests/lib/fixture.bash" "$@"

wav="$work/station/take.wav"
# 100 KiB: about a second of sound, inside the start-up signature. Writes past
# the limit fail with EFBIG when SIGXFSZ is ignored.
start_program main -y 25 bash -c 'trap "" XFSZ; ulimit -f 100; exec "$@"' limited "$bin" --audio-api none --record "$wav"
# The notice is longer than the row: its file's name comes in its second turn.
expect_screen main "Recording stopped, its file could not be written: ..."
expect_screen main "... $wav"
expect_screen main "Make your selection NOW !"
send_keys main F10
status=$(wait_exit main)
[ "$status" = 1 ] || fail "exit status $status after F10, wanted 1: $(screen_text main)"
expect_screen main "cwstation: the recording $wav stopped early: the file could not be written" 5
python3 - "$wav" <<'PY'
import sys, wave
with wave.open(sys.argv[1], "rb") as w:
    frames, rate = w.getnframes(), w.getframerate()
size = frames * 2 + 44
assert 0.5 * rate < frames and size <= 100 * 1024, f"{frames} frames at {rate} Hz in a 100 KiB file"
print(f"ok: {frames / rate:.2f} s recorded, the header counts every sample")
PY
