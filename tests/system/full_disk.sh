#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Full disks, closed pipes and the file-size limit through the real binary:
# a transcript that cannot be written is one line and status 1 with the
# recording closed whole; a log that fills its disk keeps whole records, is
# said once, and the beacon goes on to status 1; a write past `ulimit -f` is a
# write error, never SIGXFSZ. A small tmpfs is the full disk where one may be
# mounted; /dev/full otherwise.
set -u
source "$2/tests/lib/fixture.bash" "$@"
keep_going
disk=$work/disk
mkdir -p "$disk"
mounted=no
if mount -t tmpfs -o size=4k,mode=0777 tmpfs "$disk" 2>/dev/null; then
  mounted=yes
  on_exit 'umount "$disk"'
fi
make_station "$work/st"
cd "$work/st"

lines() { wc -l < "$1" | tr -d ' '; }

# A recording closed whole: the WAV header counts the data that is there, the
# FLAC header the samples.
recording_whole() {
  python3 - "$1" <<'PY'
import os, sys, wave
path = sys.argv[1]
if path.endswith(".wav"):
    with wave.open(path, "rb") as w:
        frames = w.getnframes()
    assert frames > 0 and os.path.getsize(path) >= 44 + 2 * frames, "header counts %d frames" % frames
else:
    b = open(path, "rb").read(42)
    assert b[:4] == b"fLaC" and b[4] & 0x7F == 0, "no STREAMINFO"
    info = b[8:42]
    total = ((info[13] & 0x0F) << 32) | int.from_bytes(info[14:18], "big")
    assert total > 0, "STREAMINFO counts no samples"
PY
}

# 1. The transcript onto a full disk.
if [ "$mounted" = yes ]; then out=$disk/out.txt; else out=/dev/full; fi
status=0
timeout -k 1 120 "$bin" --unattended --offline 36000 --record long.flac > "$out" 2> err.txt || status=$?
[ "$status" = 1 ] || fail "transcript on a full disk: status $status"
[ "$(lines err.txt)" = 1 ] || fail "transcript on a full disk: not one line: $(cat err.txt)"
grep -qx "cwstation: cannot write the transcript to standard output: No space left on device" err.txt ||
  fail "transcript on a full disk: $(cat err.txt)"
recording_whole long.flac || fail "transcript on a full disk: the recording is not whole"
rm -f "$disk/out.txt"

# 2. A reader that leaves: offline, the run ends at the next line; in real
#    time, with the reader gone before the first line (the next comes some 40 s
#    after it), at that line; the recording whole.
for rec in short.wav short.flac; do
  "$bin" --unattended --offline 3600 --record "$rec" 2> err.txt | head -n 1 > first.txt
  status=${PIPESTATUS[0]}
  [ "$status" = 1 ] || fail "$rec | head: status $status"
  grep -qx "cwstation: cannot write the transcript to standard output: Broken pipe" err.txt ||
    fail "$rec | head: $(cat err.txt)"
  grep -q "^DE TEST  -  " first.txt || fail "$rec | head: $(cat first.txt)"
  recording_whole "$rec" || fail "$rec | head: the recording is not whole"
done
"$bin" --unattended --audio-api none --record rt.wav 2> err.txt | true
status=${PIPESTATUS[0]}
[ "$status" = 1 ] || fail "real time | head: status $status: $(cat err.txt)"
grep -q "^cwstation: cannot write the transcript to standard output: Broken pipe$" err.txt ||
  fail "real time | head: $(cat err.txt)"
recording_whole rt.wav || fail "real time | head: the recording is not whole"

# 3. The log fills its disk: the half record that fitted is taken back, the loss
#    is said once, the render goes on to its end and the status says it.
if [ "$mounted" = yes ]; then
  log=$disk/station.log
  # Whole lines up to a hundred bytes short of the disk's one page.
  python3 -c "import sys; sys.stdout.write(('x' * 99 + '\n') * 39 + 'y' * 95 + '\n')" > "$log"
  cp "$log" filled.log
else
  log=/dev/full
fi
status=0
"$bin" --unattended --offline 600 --record logged.wav --log "$log" > logged.txt 2> err.txt || status=$?
[ "$status" = 1 ] || fail "full log: status $status"
[ "$(lines err.txt)" = 1 ] || fail "full log: not said once: $(cat err.txt)"
grep -q "^cwstation: cannot write the log file $log: No space left on device; logging stopped$" err.txt ||
  fail "full log: $(cat err.txt)"
[ "$(grep -c '^DE TEST  -  ' logged.txt)" -ge 5 ] || fail "full log: the beacon did not go on: $(cat logged.txt)"
recording_whole logged.wav || fail "full log: the recording is not whole"
if [ "$mounted" = yes ]; then
  # Only whole records: the START that fitted, nothing of the ID that did not.
  head -c "$(stat -c %s filled.log)" "$log" | cmp -s - filled.log || fail "full log: the old lines changed"
  tail -n +41 "$log" > added.txt
  [ "$(lines added.txt)" = 1 ] && grep -q " START cwstation " added.txt || fail "full log: added: $(cat added.txt)"
  [ "$(tail -c 1 "$log" | od -An -c | tr -d ' ')" = '\n' ] || fail "full log: ends in a half record"
fi

# 4. A log that an earlier run left in mid-line: the next run starts on a new line.
printf '2026-12-31T10:00:00+01:00 QSO13 CQ CQ DE' > cut.log
"$bin" --unattended --offline 60 --record cut.wav --log cut.log > /dev/null 2> err.txt || fail "cut log: status $?"
[ "$(head -n 1 cut.log)" = "2026-12-31T10:00:00+01:00 QSO13 CQ CQ DE" ] || fail "cut log: first line: $(head -n 1 cut.log)"
sed -n 2p cut.log | grep -q " START cwstation " || fail "cut log: no new line: $(cat cut.log)"

# 5. The file-size limit: a write error, not SIGXFSZ.
# (Standard error into a pipe: the limit holds for every regular file the program writes.)
# ThreadSanitizer's runtime writes a file of its own before the program starts,
# and dies of a limit of 0 then: the limit of 0 is tried on the other builds.
zero_limit=yes
ldd "$bin" 2>/dev/null | grep -q libtsan && zero_limit=no
if [ "$zero_limit" = yes ]; then
  (ulimit -f 0; exec "$bin" --unattended --offline 60 --record limited.wav 2>&1 > /dev/null) | cat > err.txt
  status=${PIPESTATUS[0]}
  [ "$status" = 1 ] || fail "ulimit -f 0 beacon: status $status: $(cat err.txt)"
  grep -qx "cwstation: cannot record to limited.wav: System error : File too large." err.txt ||
    fail "ulimit -f 0 beacon: $(cat err.txt)"
fi
# Past the limit in mid-run: the recording ends there, whole (a FLAC file cut
# in a frame's middle too), and the render goes on.
for rec in limited.wav limited.flac; do
  (ulimit -f 200; exec "$bin" --unattended --offline 600 --record "$rec" 2>&1 > /dev/null) | cat > err.txt
  status=${PIPESTATUS[0]}
  [ "$status" = 1 ] || fail "ulimit -f 200 beacon, $rec: status $status: $(cat err.txt)"
  grep -qx "cwstation: the recording $rec stopped early: the file could not be written" err.txt ||
    fail "ulimit -f 200 beacon, $rec: $(cat err.txt)"
  recording_whole "$rec" || fail "ulimit -f 200 beacon: $rec is not whole"
done
# The ID editor: "not written", the old file kept, no temporary, the terminal as it was.
if [ "$zero_limit" = yes ]; then
  start_program limit -y 25 -c "$work/st" bash -c 'ulimit -f 0; exec "$@"' limited "$bin" --audio-api none
  if wait_for limit "Make your selection NOW !" 30; then
    send_keys limit b
    wait_for limit "Input text:" 10 || fail "ulimit -f 0 editor: no input line"
    send_keys limit "NEW ID" Enter
    # The message is longer than a row: compared without the row ends and blanks.
    said="IDERDAT.DAT not written ($work/st/IDERDAT.DAT: File too large); old file and ID kept."
    flat() { tr -d ' \n' <<< "$1"; }
    wait_until 10 eval '[[ "$(flat "$(pane limit)")" == *"$(flat "$said")"* ]]' ||
      fail "ulimit -f 0 editor: $(pane limit)"
    send_keys limit F10
    got=$(wait_exit limit 15)
    [ "$got" = 0 ] || fail "ulimit -f 0 editor: status $got"
    check_restored limit
    [ "$(cat IDERDAT.DAT)" = $'"DE TEST"\r' ] || fail "ulimit -f 0 editor: the ID file changed: $(cat -A IDERDAT.DAT)"
    ls | grep -q "IDERDAT.DAT." && fail "ulimit -f 0 editor: a temporary was left: $(ls)"
  else
    fail "ulimit -f 0 editor: menu not shown"
  fi
fi

echo "tmpfs: $mounted"
pass "ok (tmpfs: $mounted)"
