#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Hostile working directories through the real binary: a FIFO or a device in
# place of a practice or ID file is a file that cannot be read, at once; a file
# without a line end (a sparse file of a terabyte of zeros, 100 MB of text) is
# read only to the bound of a first line, which is said, in the beacon and
# interactively; and each quit signal ends, within a second, a run that reads
# such files, in the beacon and interactively.
set -u
source "$2/tests/lib/fixture.bash" "$@"
keep_going
limit=${CWSTATION_QUIT_LIMIT:-1.0}
under() { awk -v a="$1" -v b="$2" 'BEGIN{exit !(a < b)}'; }
# A device that reads as zeros: a node of our own where root may make one, so
# that no fault could ever write to the system's.
zero=$work/zero-device
mknod "$zero" c 1 5 2>/dev/null || zero=/dev/zero

# 1. FIFOs and links to a zero device for every group B file: the render goes on
#    past them (each QSO of group B ends after its header), and ends.
make_station "$work/fifo"
cd "$work/fifo"
for n in 1 2 3 4 5; do
  rm "1B-$n"
  if [ $((n % 2)) = 1 ]; then mkfifo "1B-$n"; else ln -s "$zero" "1B-$n"; fi
done
status=0
timeout -k 1 60 "$bin" --unattended --offline 1300 --record out.wav > out.txt 2> err.txt || status=$?
[ "$status" = 0 ] || fail "FIFO practice files: status $status: $(cat err.txt)"
grep -q "^QSO C[1-5] K  -  " out.txt || fail "FIFO practice files: no group C QSO: $(cat out.txt)"
grep -q "^QSO B" out.txt && fail "FIFO practice files: a group B text was keyed"
[ "$(grep -c '^13 WPM QSO$' out.txt)" -ge 2 ] || fail "FIFO practice files: group B headers: $(cat out.txt)"

# 2. The same in place of the ID file: the beacon has no ID, says so and ends.
for how in fifo zero; do
  make_station "$work/id-$how"
  cd "$work/id-$how"
  rm IDERDAT.DAT
  if [ "$how" = fifo ]; then mkfifo IDERDAT.DAT; else ln -s "$zero" IDERDAT.DAT; fi
  status=0
  timeout -k 1 20 "$bin" --unattended --audio-api none > out.txt 2> err.txt || status=$?
  [ "$status" = 1 ] || fail "ID file $how: status $status"
  grep -q "no station ID: IDERDAT.DAT is missing, unreadable or empty" err.txt || fail "ID file $how: $(cat err.txt)"
done

# 3. Practice files of a terabyte of zeros, an ID file of 100 MB without a line
#    end: each is read only to its bound, which is said; the beacon's hour
#    renders at once, keying group C texts and no group B one, and the long ID
#    costs no more memory than a short one.
make_station "$work/bound"
cd "$work/bound"
for n in 1 2 3 4 5; do rm "1B-$n"; truncate -s 1T "1B-$n"; done
status=0
timeout -k 1 60 "$bin" --unattended --offline 3600 --record sparse.wav > out.txt 2> err.txt || status=$?
[ "$status" = 0 ] || fail "sparse files: status $status: $(head -c 300 err.txt)"
grep -q "^cwstation: 1B-[1-5]: no line end in its first 65536 bytes; the text is cut there$" err.txt ||
  fail "sparse files: the cut not said: $(head -c 300 err.txt)"
grep -q "^QSO C[1-5] K  -  " out.txt || fail "sparse files: no group C QSO: $(head -c 300 out.txt)"
grep -q "^QSO B" out.txt && fail "sparse files: a group B text was keyed"
# The peak memory of a render with the ID file there, the least of three runs: a
# machine's own noise (other tests, huge pages) only ever adds to one run,
# while a reading of the whole file would show in each.
peak_kb() {
  local least= i rss
  for i in 1 2 3; do
    /usr/bin/time -f "%M" -o time.txt "$bin" --unattended --offline 60 --record long.wav > out.txt 2> err.txt ||
      { fail "ID of $(stat -c %s IDERDAT.DAT) bytes: status $?: $(head -c 300 err.txt)"; break; }
    read -r rss < time.txt
    [ -z "$least" ] || [ "$rss" -lt "$least" ] && least=$rss
  done
  echo "${least:-0}"
}
printf '"DE TEST"\r\n' > IDERDAT.DAT
short=$(peak_kb)
python3 -c "open('IDERDAT.DAT', 'wb').write(b'DE TEST ' + b'E' * (100 << 20))"
long=$(peak_kb)
grep -q "^cwstation: IDERDAT.DAT: no line end in its first 65536 bytes; the text is cut there$" err.txt ||
  fail "100 MB ID: the cut not said: $(head -c 300 err.txt)"
# The file is 100 MB: read whole, it would be more than 50 MB above the short one.
[ "$long" -lt $((short + 50 * 1024)) ] || fail "100 MB ID: $long KB against $short KB for a short ID"
echo "beacon with a 100 MB ID: $long KB, with a short one $short KB"

# Waits until process $1 has ended, at most 30 s; prints the seconds from $2.
ended_after() {
  local pid=$1 from=$2 i
  for ((i = 0; i < 1500; i++)); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.02
  done
  awk -v a="$from" -v b="$(now)" 'BEGIN{printf "%.3f", b - a}'
}

# 4. The same beacon ended by a quit signal while it renders: it stops at once,
#    and the run ends cleanly (status 0, the recording whole).
make_station "$work/sparse"
cd "$work/sparse"
for n in 1 2 3 4 5; do rm "1B-$n"; truncate -s 1T "1B-$n"; done
figures=""
for sig in TERM INT HUP; do
  "$bin" --unattended --offline 3600 --record "$sig.wav" > "$sig.txt" 2> "$sig.err" &
  pid=$!
  track "$pid"
  # The header is shown before its file is read.
  for ((i = 0; i < 300; i++)); do grep -q "^13 WPM QSO$" "$sig.txt" && break; sleep 0.02; done
  grep -q "^13 WPM QSO$" "$sig.txt" || fail "sparse QSO files: no QSO header: $(cat "$sig.txt")"
  kill -0 "$pid" 2>/dev/null || fail "SIG$sig: the beacon ended before the signal: $(cat "$sig.err")"
  sent=$(now)
  kill -"$sig" "$pid"
  took=$(ended_after "$pid" "$sent")
  if kill -0 "$pid" 2>/dev/null; then
    fail "SIG$sig: still reading after 30 s"
    kill -KILL "$pid"
  fi
  status=0
  wait "$pid" || status=$?
  figures+=" SIG$sig $took s;"
  under "$took" "$limit" || fail "SIG$sig: ended $took s after the signal"
  [ "$status" = 0 ] || fail "SIG$sig: status $status: $(cat "$sig.err")"
  grep -q "stopped after" "$sig.err" || fail "SIG$sig: $(cat "$sig.err")"
  python3 "$here/wav_facts.py" "$sig.wav" > /dev/null || fail "SIG$sig: the recording cannot be read"
done
echo "beacon reading files without a line end:$figures"

# 5. The interactive run mode's ID loader on an ID file of a terabyte of
#    zeros: read to the bound, whose field is empty, so the ID editor opens at
#    once; row 25 says the cut; each quit signal then ends the program
#    (128 + N) within a second with the terminal restored, the log's STOP
#    record showing that it ended cleanly, not killed, after its NOTICE of the cut.
make_station "$work/tty"
rm "$work/tty/IDERDAT.DAT"
truncate -s 1T "$work/tty/IDERDAT.DAT"
figures=""
cases=("TERM 143" "INT 130" "HUP 129")
# The three programs start together and wait at the menu for their turn.
for case in "${cases[@]}"; do
  name=tty_${case%% *}
  start_program "$name" -y 25 -c "$work/tty" "$bin" --audio-api none --log "$name.log"
done
for case in "${cases[@]}"; do
  set -- $case
  sig=$1 want=$2 name=tty_$1
  wait_for "$name" "Make your selection NOW !" 30 || { fail "$name: menu not shown"; continue; }
  pid=$(program_pid "$name")
  send_keys "$name" a
  wait_for "$name" "IDERDAT.DAT file editor" 5 || fail "$name: the editor did not open: $(pane "$name")"
  wait_for "$name" "IDERDAT.DAT: no line end in its first 65536 bytes" 5 || fail "$name: the cut not said: $(pane "$name")"
  sent=$(now)
  kill -"$sig" "$pid"
  took=$(ended_after "$pid" "$sent")
  figures+=" SIG$sig $took s;"
  under "$took" "$limit" || fail "$name: ended $took s after the signal"
  if kill -0 "$pid" 2>/dev/null; then
    fail "$name: still running after 30 s"
    kill -KILL "$pid"
  fi
  got=$(wait_exit "$name" 10)
  [ "$got" = "$want" ] || fail "$name: status $got, wanted $want"
  grep -q " STOP SIG$sig, exit status $want$" "$work/tty/$name.log" || fail "$name: log: $(cat "$work/tty/$name.log")"
  grep -q " NOTICE IDERDAT.DAT: no line end in its first 65536 bytes; the text is cut there$" "$work/tty/$name.log" ||
    fail "$name: the cut not logged: $(cat "$work/tty/$name.log")"
  check_restored "$name"
  end_session "$name"
done
echo "interactive ID editor after a read to the bound:$figures"

# 6. A station directory on a read-only file system: --set-id and menu B keep
#    the old ID and say which path is read-only, not "Permission denied".
ro=$work/ro
mkdir -p "$ro"
if mount -t tmpfs -o size=64k,mode=0755 tmpfs "$ro" 2>/dev/null; then
  # Lazily: a pane whose shell stands in it may still be ending.
  on_exit 'umount -l "$ro"'
  make_station "$ro"
  mount -o remount,ro "$ro" || fail "the tmpfs cannot be made read-only"
  status=0
  "$bin" --dir "$ro" --set-id "DE NEW" > /dev/null 2> "$work/ro.err" || status=$?
  [ "$status" = 1 ] || fail "--set-id on a read-only file system: status $status"
  grep -qxF "cwstation: IDERDAT.DAT not written ($ro/IDERDAT.DAT: Read-only file system); the old file is kept" "$work/ro.err" ||
    fail "--set-id on a read-only file system said: $(cat "$work/ro.err")"
  start_program ro_editor -c "$ro" "$bin" --audio-api none
  if wait_for ro_editor "Make your selection NOW !" 30; then
    send_keys ro_editor b
    wait_for ro_editor "Input text:" 10 || fail "read-only editor: no input line: $(pane ro_editor)"
    send_keys ro_editor "DE NEW" Enter
    # The message is longer than a row: compared without the row ends and blanks.
    said="IDERDAT.DAT not written ($ro/IDERDAT.DAT: Read-only file system); old file and ID kept."
    flat() { tr -d ' \n' <<< "$1"; }
    wait_until 10 eval '[[ "$(flat "$(pane ro_editor)")" == *"$(flat "$said")"* ]]' ||
      fail "read-only editor said: $(pane ro_editor)"
    send_keys ro_editor F10
    [ "$(wait_exit ro_editor 15)" = 0 ] || fail "read-only editor: F10 did not end it"
    check_restored ro_editor
    end_session ro_editor
  else
    fail "read-only editor: menu not shown"
  fi
  [ "$(cat "$ro/IDERDAT.DAT")" = $'"DE TEST"\r' ] || fail "read-only: the ID file changed"
  echo "a read-only file system is said as one, with its path"
else
  skip_part "no tmpfs may be mounted here for a read-only file system"
fi

pass ok
