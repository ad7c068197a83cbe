#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Figures of the live stream, printed: the CPU of a beacon alone, with the
# stream encoded and 8 listeners of /listen, and with an Icecast source (a
# real icecast2 on loopback); the delay from a tone in the beacon's recording
# to the same tone at a listener; the bytes a second each listener receives.
# The beacons run without a sound device (--audio-api none), so that the CPU is
# the program's alone and the schedule runs on the system clock the delay is
# measured by. Measures CPU and timing: run it alone (flock /work/.timing.lock ...).
#   scripts/stream-figures.sh [PROGRAM] [SECONDS]
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
program=${1:-$src/build/bin/cwstation}
seconds=${2:-30}
source "$src/tests/lib/fixture.bash" "$program" "$src"
need curl curl
need mpg123 mpg123
make_station
cd "$work/station"
: > "$work/empty.conf"

# cpu PID: seconds of CPU the process and all its threads used so far.
cpu() { awk '{ print ($14 + $15) / '"$(getconf CLK_TCK)"' }' "/proc/$1/stat"; }

# run NAME OPTION...: a beacon for $seconds; prints its CPU in % of a core.
run() {
  local name=$1 port
  shift
  port=$(free_port)
  local t0
  t0=$(now)
  "$bin" --unattended --config "$work/empty.conf" --audio-api none --edge-ms 0 --record "$work/$name.wav" \
    --http "$port" "$@" > /dev/null 2> "$work/$name.err" &
  local pid=$! listeners_pid=""
  echo "$t0" > "$work/$name.start"
  wait_until 10 curl -sf -o /dev/null "http://127.0.0.1:$port/status.json"
  if [ "$name" = listeners ]; then
    python3 - "$port" "$seconds" "$work" << 'PY' &
import json, socket, sys, threading, time
port, seconds, work = int(sys.argv[1]), float(sys.argv[2]), sys.argv[3]
def listen(k, out):
    s = socket.create_connection(("127.0.0.1", port))
    # HTTP/1.0: the stream's bytes as they are, without chunks between them.
    s.sendall(b"GET /listen HTTP/1.0\r\nHost: x\r\n\r\n")
    end, data, arrivals = time.monotonic() + seconds - 3, b"", []
    while time.monotonic() < end:
        chunk = s.recv(65536)
        if not chunk:
            break
        data += chunk
        arrivals.append((time.time(), len(data)))
    out[k] = (data, arrivals)
out = {}
threads = [threading.Thread(target=listen, args=(k, out)) for k in range(8)]
[t.start() for t in threads]
[t.join() for t in threads]
data, arrivals = out[0]
head = data.index(b"\r\n\r\n") + 4
open(f"{work}/listener.mp3", "wb").write(data[head:])
json.dump({"arrivals": arrivals, "head": head,
           "rates": [(len(d) - d.index(b"\r\n\r\n") - 4) / (a[-1][0] - a[0][0]) for d, a in out.values()]},
          open(f"{work}/listener.json", "w"))
PY
    listeners_pid=$!
  fi
  local c0 w0
  sleep 2
  c0=$(cpu "$pid") w0=$(now)
  sleep $((seconds - 2))
  local c1 w1
  c1=$(cpu "$pid") w1=$(now)
  [ -z "$listeners_pid" ] || wait "$listeners_pid"
  kill -TERM "$pid"
  wait "$pid" || true
  awk -v a="$c0" -v b="$c1" -v s="$w0" -v e="$w1" 'BEGIN { printf "%.2f", 100 * (b - a) / (e - s) }'
}

alone=$(run alone)
with=$(run listeners --listen)
icecast="(no icecast2 here)"
if command -v icecast2 > /dev/null; then
  ice=$(mktemp -d -t cwstation-icecast.XXXXXX)
  on_exit 'rm -rf "$ice"'
  chmod 777 "$ice"
  ice_port=$(free_port)
  cat > "$ice/icecast.xml" << EOF2
<icecast><limits><sources>2</sources></limits>
<authentication><source-password>figures-source</source-password><admin-password>figures-admin-$RANDOM</admin-password></authentication>
<listen-socket><port>$ice_port</port><bind-address>127.0.0.1</bind-address></listen-socket>
<paths><logdir>$ice</logdir><webroot>/usr/share/icecast2/web</webroot><adminroot>/usr/share/icecast2/admin</adminroot></paths>
<logging><errorlog>error.log</errorlog><accesslog>access.log</accesslog></logging>
<security><chroot>0</chroot><changeowner><user>nobody</user><group>nogroup</group></changeowner></security></icecast>
EOF2
  chmod 644 "$ice/icecast.xml"
  icecast2 -c "$ice/icecast.xml" > /dev/null 2>&1 &
  track $!
  printf 'figures-source\n' > "$work/pw"
  chmod 600 "$work/pw"
  sleep 1
  icecast=$(run icecast --icecast "http://127.0.0.1:$ice_port/cw" --icecast-password-file "$work/pw")
fi

mpg123 -q -m -r 48000 -w "$work/listener.wav" "$work/listener.mp3" 2> /dev/null
python3 - "$work" "$lib" << 'PY'
import json, sys, importlib.util
work, lib = sys.argv[1], sys.argv[2]
spec = importlib.util.spec_from_file_location("s", f"{lib}/stream_runs.py")
s = importlib.util.module_from_spec(spec); spec.loader.exec_module(s)
w = s.wav_notes
rate, x = w.read_wav(f"{work}/listeners.wav")
rate2, y = w.read_wav(f"{work}/listener.wav")
rec = [n for n in w.find_notes(rate, x, 0.03) if n[2] - n[1] >= s.SHORTEST_RUN]
st = [n for n in w.find_notes(rate2, y, 0.03) if n[2] - n[1] >= s.SHORTEST_RUN]
off = s.line_up(rec, st, 0.005)  # recording time minus stream time
j = json.load(open(f"{work}/listener.json"))
start = float(open(f"{work}/listeners.start").read())
# A byte's arrival against when the beacon's output sounded what it holds: the
# station's schedule runs on the system clock from its start (--audio-api none).
bps = 8000
delays = []
for t, n in j["arrivals"][len(j["arrivals"]) // 4:]:
    stream_time = (n - j["head"]) / bps
    delays.append(t - (start + stream_time + off))
delays.sort()
print(f"delay from a tone in the recording to the same tone at a listener: median {delays[len(delays) // 2]:.2f} s, "
      f"largest {delays[-1]:.2f} s (the player's own buffer comes on top)")
print("bytes a second each listener received: " + ", ".join(f"{r:.0f}" for r in j["rates"]))
PY
echo "CPU of the beacon alone: $alone % of a core"
echo "CPU with the stream encoded and 8 listeners of /listen: $with % of a core"
echo "CPU with the stream sent to an Icecast server: $icecast % of a core"
