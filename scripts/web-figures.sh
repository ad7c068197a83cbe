#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Figures of the web page (--http) on a beacon through a private PulseAudio
# null sink, keying a rigctld dummy rig: the beacon's CPU in percent of one
# core without clients and under a loopback load (POLLERS clients polling
# /status.json once a second, LISTENERS holding /events open), the requests'
# latencies, and how long the switch takes from the request to rigctld
# telling the PTT unkeyed (and keyed again after a release), over 10 throws.
#   scripts/web-figures.sh [PROGRAM] [SECONDS] [POLLERS] [LISTENERS]
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
bin=$(realpath "${1:-$src/build/bin/cwstation}")
seconds=${2:-60}
pollers=${3:-200}
listeners=${4:-50}
source "$src/tests/lib/fixture.bash" "$bin" "$src"
hz=$(getconf CLK_TCK)
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
# cpu PID SECONDS: percent of one core PID used over SECONDS
cpu() {
  local pid=$1 s=$2 t0 t1 w0 w1
  t0=$(cpu_ticks "$pid"); w0=$(now)
  sleep "$s"
  t1=$(cpu_ticks "$pid"); w1=$(now)
  awk -v d="$((t1 - t0))" -v hz="$hz" -v w0="$w0" -v w1="$w1" 'BEGIN {printf "%.2f", 100 * d / hz / (w1 - w0)}'
}

start_pulse || { echo "pulseaudio cannot start here" >&2; exit 1; }
pactl set-default-sink nul > /dev/null
keep_sink_awake 500
start_rigctld || { echo "rigctld does not answer" >&2; exit 1; }
make_station
cd "$work/station"
: > "$work/empty.conf"
make_token "$work/token"
port=$(free_port)
"$bin" --unattended --config "$work/empty.conf" --audio-api pulse --ptt rigctld --ptt-port "127.0.0.1:$rig_port" \
  --http "$port" --http-token-file "$work/token" > /dev/null 2> "$work/beacon.err" &
pid=$!
track "$pid"
wait_until 10 curl -sf -o /dev/null "http://127.0.0.1:$port/status.json" || { cat "$work/beacon.err" >&2; exit 1; }
wait_ptt 1 30 || { echo "never keyed" >&2; exit 1; }
sleep 2

echo "program: $bin"
quiet=$(cpu "$pid" "$seconds")
echo "beacon with --http, no client, ${seconds} s: $quiet % of one core"
python3 "$lib/web_client.py" load "$port" "$pollers" "$listeners" "$seconds" > "$work/load.json" &
load_pid=$!
sleep 1  # the clients connect
loaded=$(cpu "$pid" "$((seconds - 2))")
wait "$load_pid"
echo "beacon under $pollers pollers (1/s) and $listeners event listeners, ${seconds} s: $loaded % of one core"
awk -v a="$quiet" -v b="$loaded" 'BEGIN {printf "CPU added by the load: %.2f %% of one core\n", b - a}'
echo "requests: $(cat "$work/load.json")"

python3 - "$port" "$rig_port" "$(cat "$work/token")" <<'PY'
import socket, sys, time, urllib.request
port, rig, token = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
r = socket.create_connection(("127.0.0.1", rig))
f = r.makefile("rw")
def ptt():
    f.write("t\n"); f.flush()
    return f.readline().strip()
def throw(action, want):
    t0 = time.monotonic()
    req = urllib.request.Request(f"http://127.0.0.1:{port}/transmitter/{action}", method="POST",
                                 headers={"Authorization": "Bearer " + token})
    urllib.request.urlopen(req, timeout=5).read()
    answered = time.monotonic() - t0
    while ptt() != want:
        if time.monotonic() - t0 > 10:
            raise SystemExit(f"{action}: PTT never {want}")
    return answered * 1000, (time.monotonic() - t0) * 1000
offs, ons, answers = [], [], []
for _ in range(10):
    a, t = throw("inhibit", "0"); answers.append(a); offs.append(t)
    time.sleep(1)
    a, t = throw("release", "1"); answers.append(a); ons.append(t)
    time.sleep(1)
fmt = lambda v: f"median {sorted(v)[len(v) // 2]:.1f} ms, max {max(v):.1f} ms"
print(f"switch: request answered: {fmt(answers)}")
print(f"switch: inhibit to rigctld's PTT unkeyed: {fmt(offs)}")
print(f"switch: release to rigctld's PTT keyed again (lead included): {fmt(ons)}")
PY
