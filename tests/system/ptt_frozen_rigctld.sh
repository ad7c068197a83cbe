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
source "$2/tests/lib/fixture.bash" "$@"

freeze=${PTT_FREEZE_SECONDS:-25}
need rigctld libhamlib-utils
need_pulse
frozen=""
# A frozen rigctld is let go first, or it outlives its kill.
on_exit '[ -z "$frozen" ] || kill -CONT "$frozen"'
pactl set-default-sink nul >/dev/null
# A stream of silence keeps the sink awake, so that the stations' streams play at once.
keep_sink_awake 500

# ptt_at PORT: the dummy rig's PTT at PORT, 0 or 1.
ptt_at() { rig_port=$1 ptt_now; }
# rigctld_as NAME: a rigctld of its own, as ${NAME}_port and ${NAME}_pid.
rigctld_as() {
  start_rigctld || fail "rigctld $1 does not start: $(cat "$work/rigctld.log")"
  track "$rigctld_pid"
  printf -v "$1_port" %s "$rig_port"
  printf -v "$1_pid" %s "$rigctld_pid"
  rigctld_pid=""
}
# within SECONDS DESCRIPTION COMMAND...: until COMMAND succeeds, or a failure.
within() {
  local seconds=$1 what=$2
  shift 2
  wait_until "$seconds" "$@" || fail "$what within $seconds s"
}
keyed() { [ "$(ptt_at "$1")" = 1 ]; }
said() { grep -q "$2" "$work/$1.log" 2>/dev/null; }

rigctld_as calm
rigctld_as stuck
listen_notify "$work"

# beacon NAME PORT [ENV...]: a keyed beacon in a station directory of its own.
beacon() {
  local name=$1 port=$2
  shift 2
  make_station "$work/$name"
  (cd "$work/$name" && exec env "$@" "$bin" --unattended --audio-api pulse --ptt rigctld --ptt-port "127.0.0.1:$port" \
    --record "$work/$name.wav" --log "$work/$name.log" > "$work/$name.out" 2> "$work/$name.err") &
  track $!
  printf -v "${name}_beacon" %s "$!"
}
watchdog_us=4000000
beacon calm "$calm_port"
beacon stuck "$stuck_port" NOTIFY_SOCKET="$work/notify.sock" WATCHDOG_USEC=$watchdog_us

# Both keyed in the run mode (the whole of it: the default scope), then the one
# rigctld frozen: found at the next check of the keyed port, at most 5 s on.
within 30 "calm beacon keyed" keyed "$calm_port"
within 30 "stuck beacon keyed" keyed "$stuck_port"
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
track $!
within 10 "the failure in the log" said stuck "NOTICE PTT failed ("
sleep "$(awk -v a="$froze_at" -v f="$freeze" '{ r = a + f - $1; print (r > 0 ? r : 0) }' /proc/uptime)"
kill -CONT "$stuck_pid"
frozen=""
touch "$work/thawed"
thawed_at=$(awk '{print $1}' /proc/uptime)
# Tried again every 5 s; a connection attempt the frozen rigctld never took up
# may wait for the kernel's next SYN first.
within 40 "the recovery in the log" said stuck "NOTICE PTT port answers again"
within 10 "stuck beacon keyed again" keyed "$stuck_port"
sleep 2

# The calm one ends first, so that all of its recording lies inside the other's.
kill -TERM "$calm_beacon"
status=0
wait "$calm_beacon" || status=$?
[ "$status" = 0 ] || fail "calm beacon: status $status: $(cat "$work/calm.err")"
[ "$(ptt_at "$calm_port")" = 0 ] || fail "calm beacon left keyed"
sleep 1
# The other ends while its rigctld is frozen once more (before a check finds
# it): its end waits for the port no longer than its bound, and the rig is
# unkeyed once rigctld goes on.
kill -STOP "$stuck_pid"
frozen=$stuck_pid
sleep 0.5
kill -TERM "$stuck_beacon"
asked_at=$(awk '{print $1}' /proc/uptime)
within 5 "the stuck beacon's end" eval '! kill -0 "$stuck_beacon" 2>/dev/null'
ended_in=$(awk -v a="$asked_at" '{ printf "%.1f", $1 - a }' /proc/uptime)
status=0
wait "$stuck_beacon" || status=$?
[ "$status" = 0 ] || fail "stuck beacon: status $status: $(cat "$work/stuck.err")"
kill -CONT "$stuck_pid"
frozen=""
within 5 "the rig unkeyed once rigctld went on" eval '[ "$(ptt_at "$stuck_port")" = 0 ]'

# 1. The recording: sample for sample the undisturbed one's, up to a second
# before the calm one's end (its SIGTERM cuts it there).
python3 "$lib/wav-notes.py" same "$work/stuck.wav" "$work/calm.wav" 1 > "$work/same.txt" ||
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
ptt_failures=$(grep -c "NOTICE PTT failed (" "$work/stuck.log" || true)
recoveries=$(grep -c "NOTICE PTT port answers again" "$work/stuck.log" || true)
[ "$ptt_failures" = 1 ] && [ "$recoveries" = 1 ] || fail "$ptt_failures failures, $recoveries recoveries: $(cat "$work/stuck.log")"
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
