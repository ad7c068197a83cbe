#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A rigctld that stops answering (SIGSTOP) under a keyed beacon costs the
# station nothing: two beacons run side by side on a private PulseAudio null
# sink, each keyed through a rigctld of its own with Hamlib's dummy rig, and one
# of the two rigctlds is frozen for a while (PTT_FREEZE_SECONDS, default 25) and
# then let go. The frozen one's recording holds the same samples as the other's,
# its watchdog pings (a NOTIFY_SOCKET of the test's own) keep coming within the
# interval asked, its log says the failure once and the recovery once, and it
# is keyed again afterwards. Ended by SIGTERM while its rigctld is frozen once
# more, it ends within its bound, and the rig is unkeyed once rigctld goes on.
# Prints the figures: the longest silence in each recording, the longest gap
# between pings, the time the end took, the log's PTT lines.
# Arguments: the program, the source directory.
set -euo pipefail
source "$(realpath "$2")/scripts/sound-test-lib.bash"
source "$(realpath "$2")/tests/system/station_fixture.bash"
bin=$(realpath "$1")
src=$(realpath "$2")

freeze=${PTT_FREEZE_SECONDS:-25}
command -v rigctld >/dev/null || { echo "SKIP: no rigctld (libhamlib-utils)"; exit 77; }
start_pulse || { echo "SKIP: pulseaudio cannot start here"; exit 77; }
extra_pids=()
frozen=""
listener=""
finish() {
  # A frozen rigctld is let go first, or it outlives its kill.
  [ -n "$frozen" ] && kill -CONT "$frozen" 2>/dev/null || true
  for p in "${extra_pids[@]}"; do kill "$p" 2>/dev/null || true; done
  touch "$work/stop"
  [ -n "$listener" ] && wait "$listener" 2>/dev/null || true
  cleanup
}
trap finish EXIT
pactl set-default-sink nul >/dev/null
# A stream of silence keeps the sink awake, so that the stations' streams play at once.
pacat --latency-msec=500 --rate=48000 --channels=1 < /dev/zero &
extra_pids+=($!)

free_port() { python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
ptt_now() {  # PORT: the dummy rig's PTT, 0 or 1
  local v
  exec 3<>"/dev/tcp/127.0.0.1/$1" || return 1
  echo t >&3
  read -r -t 2 v <&3
  exec 3>&-
  echo "$v"
}
start_rigctld() {  # NAME: sets ${NAME}_port and ${NAME}_pid
  local port pid
  port=$(free_port)
  rigctld -m 1 -P RIG -T 127.0.0.1 -t "$port" > "$work/rigctld-$1.log" 2>&1 &
  pid=$!
  extra_pids+=("$pid")
  for _ in $(seq 100); do ptt_now "$port" >/dev/null 2>&1 && break; sleep 0.1; done
  [ "$(ptt_now "$port")" = 0 ] || fail "rigctld $1 does not answer on port $port: $(cat "$work/rigctld-$1.log")"
  printf -v "$1_port" %s "$port"
  printf -v "$1_pid" %s "$pid"
}
wait_for() {  # SECONDS DESCRIPTION COMMAND...: until COMMAND succeeds
  local seconds=$1 what=$2
  shift 2
  for _ in $(seq $((seconds * 10))); do
    "$@" && return 0
    sleep 0.1
  done
  fail "$what within $seconds s"
}
keyed() { [ "$(ptt_now "$1")" = 1 ]; }
said() { grep -q "$2" "$work/$1.log" 2>/dev/null; }

start_rigctld calm
start_rigctld stuck
python3 "$here/notify_listen.py" "$work/notify.sock" "$work/messages" &
listener=$!
for _ in $(seq 100); do [ -S "$work/notify.sock" ] && break; sleep 0.05; done
[ -S "$work/notify.sock" ] || fail "the listener made no socket"

# beacon NAME PORT [ENV...]: a keyed beacon in a station directory of its own.
beacon() {
  local name=$1 port=$2
  shift 2
  make_station "$work/$name"
  (cd "$work/$name" && exec env "$@" "$bin" --unattended --audio-api pulse --ptt rigctld --ptt-port "127.0.0.1:$port" \
    --record "$work/$name.wav" --log "$work/$name.log" > "$work/$name.out" 2> "$work/$name.err") &
  extra_pids+=($!)
  printf -v "${name}_beacon" %s "$!"
}
watchdog_us=4000000
beacon calm "$calm_port"
beacon stuck "$stuck_port" NOTIFY_SOCKET="$work/notify.sock" WATCHDOG_USEC=$watchdog_us

# Both keyed in the run mode (the whole of it: the default scope), then the one
# rigctld frozen: found at the next check of the keyed port, at most 5 s on.
wait_for 30 "calm beacon keyed" keyed "$calm_port"
wait_for 30 "stuck beacon keyed" keyed "$stuck_port"
sleep 2
kill -STOP "$stuck_pid"
frozen=$stuck_pid
froze_at=$(awk '{print $1}' /proc/uptime)
# Other clients knock meanwhile and fill its queue of connections not yet
# taken up: a connection made now waits for the kernel's SYN retries.
python3 - "$stuck_port" "$work/thawed" <<'PY' &
import os, socket, sys, time
port, stop = int(sys.argv[1]), sys.argv[2]
held = []
for _ in range(32):
    s = socket.socket()
    s.setblocking(False)
    s.connect_ex(("127.0.0.1", port))
    held.append(s)
while not os.path.exists(stop):
    time.sleep(0.1)
PY
extra_pids+=($!)
wait_for 10 "the failure in the log" said stuck "NOTICE PTT failed ("
sleep "$(awk -v a="$froze_at" -v f="$freeze" '{ r = a + f - $1; print (r > 0 ? r : 0) }' /proc/uptime)"
kill -CONT "$stuck_pid"
frozen=""
touch "$work/thawed"
thawed_at=$(awk '{print $1}' /proc/uptime)
# Tried again every 5 s; a connection attempt the frozen rigctld never took up
# may wait for the kernel's next SYN first.
wait_for 40 "the recovery in the log" said stuck "NOTICE PTT port answers again"
wait_for 10 "stuck beacon keyed again" keyed "$stuck_port"
sleep 2

# The calm one ends first, so that all of its recording lies inside the other's.
kill -TERM "$calm_beacon"
status=0
wait "$calm_beacon" || status=$?
[ "$status" = 0 ] || fail "calm beacon: status $status: $(cat "$work/calm.err")"
[ "$(ptt_now "$calm_port")" = 0 ] || fail "calm beacon left keyed"
sleep 1
# The other ends while its rigctld is frozen once more (before a check finds
# it): its end waits for the port no longer than its bound, and the rig is
# unkeyed once rigctld goes on.
kill -STOP "$stuck_pid"
frozen=$stuck_pid
sleep 0.5
kill -TERM "$stuck_beacon"
asked_at=$(awk '{print $1}' /proc/uptime)
wait_for 5 "the stuck beacon's end" eval '! kill -0 "$stuck_beacon" 2>/dev/null'
ended_in=$(awk -v a="$asked_at" '{ printf "%.1f", $1 - a }' /proc/uptime)
status=0
wait "$stuck_beacon" || status=$?
[ "$status" = 0 ] || fail "stuck beacon: status $status: $(cat "$work/stuck.err")"
kill -CONT "$stuck_pid"
frozen=""
wait_for 5 "the rig unkeyed once rigctld went on" eval '[ "$(ptt_now "$stuck_port")" = 0 ]'

# 1. The recording: sample for sample the undisturbed one's, up to a second
# before the calm one's end (its SIGTERM cuts it there).
python3 "$src/scripts/wav-notes.py" same "$work/stuck.wav" "$work/calm.wav" 1 > "$work/same.txt" ||
  fail "the frozen rigctld's beacon recorded otherwise: $(cat "$work/same.txt")"
silences=$(python3 - "$work/calm.wav" "$work/stuck.wav" <<'PY'
import array, sys, wave
out = []
for path in sys.argv[1:]:
    with wave.open(path, "rb") as w:
        rate = w.getframerate()
        x = array.array("h", w.readframes(w.getnframes()))
    longest = run = 0
    for v in x:
        run = run + 1 if abs(v) <= 64 else 0
        longest = max(longest, run)
    out.append(f"{longest / rate:.2f} s")
print(" and ".join(out))
PY
)

# 2. The watchdog: pinged throughout, never a gap as long as the interval asked.
gaps=$(awk '/ WATCHDOG=1/ { if (last) { g = $1 - last; if (g > max) max = g; n++ } last = $1 }
            END { printf "%d %.2f", n, max }' "$work/messages")
read -r intervals longest_gap <<<"$gaps"
[ "$intervals" -ge $((freeze / 2)) ] || fail "only $intervals watchdog intervals: $(cat "$work/messages")"
awk -v g="$longest_gap" -v w="$watchdog_us" 'BEGIN { exit !(g * 1000000 < w) }' ||
  fail "a watchdog gap of $longest_gap s, the interval asked $((watchdog_us / 1000000)) s"
during=$(awk -v a="$froze_at" -v b="$thawed_at" 'BEGIN { printf "%.0f", b - a }')

# 3. The log: the failure once, the recovery once.
failures=$(grep -c "NOTICE PTT failed (" "$work/stuck.log" || true)
recoveries=$(grep -c "NOTICE PTT port answers again" "$work/stuck.log" || true)
[ "$failures" = 1 ] && [ "$recoveries" = 1 ] || fail "$failures failures, $recoveries recoveries: $(cat "$work/stuck.log")"
grep -q "NOTICE PTT" "$work/calm.log" && fail "the calm beacon's PTT failed: $(cat "$work/calm.log")"
# Gaps of the sound device itself: a figure only, since a busy machine makes
# them too (the calm beacon stands beside it for that).
gaps_said() { grep -c -e "ran dry" -e "held up" "$work/$1.log" || true; }

echo "rigctld frozen $during s: $(cat "$work/same.txt")"
echo "longest silence in the recordings (calm, frozen): $silences"
echo "device gaps or hold-ups said (calm, frozen): $(gaps_said calm), $(gaps_said stuck)"
echo "watchdog: $intervals intervals, the longest $longest_gap s (WATCHDOG_USEC $watchdog_us)"
echo "ended by SIGTERM with rigctld frozen: in $ended_in s, unkeyed when it went on"
grep "NOTICE PTT" "$work/stuck.log" | sed 's/^/log: /'
echo "ok   a frozen rigctld holds up neither the sound nor the watchdog; said once, and once recovered"
