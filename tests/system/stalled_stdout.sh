#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A beacon whose standard output is a pipe that nobody reads (a stalled log
# collector): past the first ID it goes on as if it were read. Its recording
# keeps the offline render's schedule, the watchdog's pings stay within half
# its interval, rigctld's PTT is keyed as ever, the lines wait for the pipe and
# reach it once it is read; SIGTERM ends it at once with the PTT unkeyed.
# Arguments: the program, the source directory.
set -euo pipefail
source "$2/tests/lib/fixture.bash" "$@"
need rigctld libhamlib-utils
need_pulse
start_rigctld || skip "rigctld cannot start here: $(cat "$work/rigctld.log")"
make_station "$work/st"
cd "$work/st"

"$bin" --unattended --offline 60 --record offline.wav --edge-ms 0 > offline.txt || fail "the offline render failed"

# The pipe is filled to the brim first and kept open, unread.
mkfifo out.fifo
exec 5<> out.fifo
python3 -c 'import os, fcntl
fd = os.open("out.fifo", os.O_WRONLY | os.O_NONBLOCK)
try:
    while True:
        os.write(fd, b"x" * 4096)
except BlockingIOError:
    pass'

mkdir -p notify
python3 "$here/notify_listen.py" notify/sock notify/messages &
track $!
wait_until 5 test -S notify/sock || fail "the listener made no socket"
on_exit 'touch "$work/st/notify/stop"'

NOTIFY_SOCKET=$PWD/notify/sock WATCHDOG_USEC=1000000 "$bin" --unattended --audio-api pulse --edge-ms 0 \
  --ptt rigctld --ptt-port "127.0.0.1:$rig_port" --record live.wav --log station.log > out.fifo 2> err.txt &
pid=$!
track "$pid"

# PTT as rigctld tells it, every 0.2 s.
(while kill -0 "$pid" 2>/dev/null; do echo "$(date +%s.%N) $(ptt_now || echo -)"; sleep 0.2; done) > ptt.txt &
track $!

grep_log() { grep -q "$1" station.log 2>/dev/null; }
wait_until 60 grep_log ' ID DE TEST' || fail "no ID in the log: $(cat err.txt)"
grep -q 'PTT' err.txt && fail "PTT trouble: $(cat err.txt)"
# Well past the point where a waiting write held the station before.
sleep 8
kill -0 "$pid" || fail "the beacon ended: $(cat err.txt)"
[ "$(ptt_now)" = 1 ] || fail "PTT not keyed in the run mode"
# The pipe is read again: the line that waited reaches it.
cat <&5 > read.txt &
reader=$!
track "$reader"
wait_until 10 grep -q 'DE TEST  -  ' read.txt || fail "the ID's line never came: $(tail -c 200 read.txt)"
kill -TERM "$pid"
wait_until 5 ended "$pid" || fail "SIGTERM did not end it within 5 s"
status=0
wait "$pid" || status=$?
[ "$status" = 0 ] || fail "status $status: $(cat err.txt)"
[ "$(ptt_now)" = 0 ] || fail "PTT left keyed"

# Keyed from the run mode on, never let go meanwhile (no rest without a limit).
awk '$2 == 1 {on = 1} on && $2 == 0 && !off {off = $1} END {exit !on}' ptt.txt || fail "never keyed: $(cat ptt.txt)"
# Pings never further apart than half the interval, while the beacon ran.
touch notify/stop
gap=$(awk '/ WATCHDOG=1/{ if (last) { d = $1 - last; if (d > m) m = d } last = $1 } END{printf "%.3f", m}' notify/messages)
awk -v g="$gap" 'BEGIN{exit !(g <= 0.5)}' || fail "pings $gap s apart with a 1 s watchdog"
python3 "$lib/wav-notes.py" runs live.wav offline.wav > runs.txt || fail "not the offline render's schedule: $(cat runs.txt)"
echo "ok: $(head -1 runs.txt); pings at most $gap s apart; $(grep -c NOTICE station.log) notices"
