#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Hostile working directories through the real binary: a FIFO or a device in
# place of a practice or ID file is a file that cannot be read, at once; a file
# without a line end (a sparse file of a terabyte of zeros, 100 MB of text) is
# read only to the bound of a first line, which is said, in the beacon and
# interactively.
set -u
bin=$(readlink -f "$1")
here=$(cd "$(dirname "$0")" && pwd)
source "$here/station_fixture.bash"
source "$here/tmux_fixture.bash"  # its fail counts failures and goes on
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
make_station "$work/sparse"
cd "$work/sparse"
for n in 1 2 3 4 5; do rm "1B-$n"; truncate -s 1T "1B-$n"; done
status=0
timeout -k 1 60 "$bin" --unattended --offline 3600 --record sparse.wav > out.txt 2> err.txt || status=$?
[ "$status" = 0 ] || fail "sparse files: status $status: $(head -c 300 err.txt)"
grep -q "^cwstation: 1B-[1-5]: no line end in its first 65536 bytes; the text is cut there$" err.txt ||
  fail "sparse files: the cut not said: $(head -c 300 err.txt)"
grep -q "^QSO C[1-5] K  -  " out.txt || fail "sparse files: no group C QSO: $(head -c 300 out.txt)"
grep -q "^QSO B" out.txt && fail "sparse files: a group B text was keyed"
python3 -c "open('IDERDAT.DAT', 'wb').write(b'DE TEST ' + b'E' * (100 << 20))"
/usr/bin/time -f "%e s %M KB" -o time.txt "$bin" --unattended --offline 60 --record long.wav > out.txt 2> err.txt ||
  fail "100 MB ID: status $?: $(head -c 300 err.txt)"
grep -q "^cwstation: IDERDAT.DAT: no line end in its first 65536 bytes; the text is cut there$" err.txt ||
  fail "100 MB ID: the cut not said: $(head -c 300 err.txt)"
read -r took _ rss _ < time.txt
awk -v t="$took" -v m="$rss" 'BEGIN{exit !(t < 20 && m < 65536)}' || fail "100 MB ID: $took s, $rss KB"
echo "beacon with a 100 MB ID: $took s, $rss KB"

# 4. The interactive run mode's ID loader on an ID file of a terabyte of
#    zeros: read to the bound, whose field is empty, so the ID editor opens at
#    once; row 25 says the cut; a quit signal then ends the program (128 + N)
#    with the terminal restored, its log saying it ended cleanly.
make_station "$work/tty"
rm "$work/tty/IDERDAT.DAT"
truncate -s 1T "$work/tty/IDERDAT.DAT"
name=tty_TERM
T new-session -d -s "$name" -x 80 -y 25 \
  "cd '$work/tty' && '$bin' --audio-api none --log '$name.log'; echo EXIT=\$? > '$work/$name.exit'; stty -a > '$work/$name.stty'; exec sleep 600"
if wait_for "$name" "Make your selection NOW !" 30; then
  pid=$(program_pid "$name")
  T send-keys -t "$name" a
  wait_for "$name" "IDERDAT.DAT file editor" 5 || fail "$name: the editor did not open: $(pane "$name")"
  wait_for "$name" "IDERDAT.DAT: no line end in its first 65536 bytes" 5 || fail "$name: the cut not said: $(pane "$name")"
  kill -TERM "$pid"
  got=$(wait_exit "$name" 10)
  [ "$got" = 143 ] || fail "$name: status $got, wanted 143"
  grep -q " STOP SIGTERM, exit status 143$" "$work/tty/$name.log" || fail "$name: log: $(cat "$work/tty/$name.log")"
  grep -q " NOTICE IDERDAT.DAT: no line end in its first 65536 bytes; the text is cut there$" "$work/tty/$name.log" ||
    fail "$name: the cut not logged: $(cat "$work/tty/$name.log")"
  check_restored "$name"
else
  fail "$name: menu not shown"
fi
T kill-session -t "$name"

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "ok"
