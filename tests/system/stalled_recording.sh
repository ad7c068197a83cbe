#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A beacon recording into a FIFO whose reader stops (SIGSTOP): the recording is
# given up after its bound, said once, and the station goes on, in every
# recording type a pipe takes (FLAC, OGG, MP3; WAV needs a file): the transmit-time limit still lets rigctld's PTT go, the
# watchdog's pings go on, SIGTERM ends it at once with the PTT unkeyed and
# status 1 (the recording stopped early).
# Arguments: the program, the source directory.
set -euo pipefail
source "$2/tests/lib/fixture.bash" "$@"
need rigctld libhamlib-utils
need_pulse
start_rigctld || skip "rigctld cannot start here: $(cat "$work/rigctld.log")"
make_station "$work/st"
cd "$work/st"

one_type() {  # EXTENSION
  local ext=$1 dir=$work/st/$1 reader listener pid i off=no status=0 gap
  mkdir -p "$dir/notify"
  cp "$work"/st/1?-? "$work/st/IDERDAT.DAT" "$dir/"
  cd "$dir"
  mkfifo "live.$ext"
  cat "live.$ext" > /dev/null &
  reader=$!
  track "$reader"
  python3 "$here/notify_listen.py" notify/sock notify/messages &
  listener=$!
  track "$listener"
  wait_until 5 test -S notify/sock || fail "$ext: the listener made no socket"
  NOTIFY_SOCKET=$PWD/notify/sock WATCHDOG_USEC=1000000 "$bin" --unattended --audio-api pulse \
    --ptt rigctld --ptt-port "127.0.0.1:$rig_port" --tx-limit 10 --tx-rest 3 --record "live.$ext" \
    --log station.log > out.txt 2> err.txt &
  pid=$!
  track "$pid"
  # The start-up is over and the run mode keys the transmitter: then the reader stops.
  wait_until 20 grep -q ' READY=1' notify/messages || fail "$ext: never ready: $(cat err.txt)"
  kill -STOP "$reader"
  wait_until 20 grep -q "NOTICE Recording stopped, its reader took nothing for 5 s: live.$ext" station.log ||
    fail "$ext: the stalled recording was not given up: $(cat station.log)"
  # The limit's rest comes 10 s after keying: the PTT lets go as ever.
  for ((i = 0; i < 150; i++)); do
    [ "$(ptt_now)" = 0 ] && { off=yes; break; }
    sleep 0.1
  done
  [ "$off" = yes ] || fail "$ext: the transmit-time limit never let the PTT go"
  kill -0 "$pid" || fail "$ext: the beacon ended: $(cat err.txt)"
  kill -TERM "$pid"
  wait_until 5 ended "$pid" || fail "$ext: SIGTERM did not end it within 5 s"
  wait "$pid" || status=$?
  [ "$status" = 1 ] || fail "$ext: status $status: $(cat err.txt)"
  [ "$(ptt_now)" = 0 ] || fail "$ext: PTT left keyed"
  touch notify/stop
  wait "$listener" || true
  kill -CONT "$reader" 2>/dev/null || true
  gap=$(awk '/ WATCHDOG=1/{ if (last) { d = $1 - last; if (d > m) m = d } last = $1 } END{printf "%.3f", m}' notify/messages)
  awk -v g="$gap" 'BEGIN{exit !(g <= 0.5)}' || fail "$ext: pings $gap s apart with a 1 s watchdog"
  grep -q "the recording live.$ext stopped early" err.txt || fail "$ext: the end did not say so: $(cat err.txt)"
  echo "ok   $ext: given up, pings at most $gap s apart"
}

# One rigctld serves the types one after the other.
for ext in flac ogg mp3; do one_type "$ext"; done
