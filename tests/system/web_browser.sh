#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The web page in a real browser: headless Chromium (Debian's package), driven
# through its DevTools protocol, loads the page of a beacon on a private
# PulseAudio null sink keying a rigctld dummy rig. The page's transcript shows
# an ID within a second of its log record; a screenshot at a phone's size
# shows the state; the switch, with the token typed in, unkeys rigctld's PTT
# (the time it took is printed), survives a restart of the beacon (the page
# says inhibited, nothing is keyed) and releases it again. On the phone's
# width the switch is on the first screen, and the token is kept in the
# browser only when asked. A beacon stopped under the open page: the page says
# at its top that the station does not answer, in the alarm colour, and
# clears it once the station is back. Screenshots are kept in
# $CWSTATION_SCREENSHOTS when that names a directory.
# Arguments: the program, the source directory.
set -euo pipefail
source "$2/tests/lib/fixture.bash" "$@"

browser=$(command -v chromium || command -v chromium-browser || true)
[ -n "$browser" ] || skip "no chromium here (package chromium)"
need rigctld libhamlib-utils
need curl curl
need python3 python3
need_pulse
pactl set-default-sink nul > /dev/null
keep_sink_awake 500
start_rigctld || fail "rigctld does not answer on port $rig_port: $(cat "$work/rigctld.log")"
make_station
cd "$work/station"
: > "$work/empty.conf"
make_token "$work/token"
http_port=$(free_port)

beacon_pid=""
beacon() {
  "$bin" --unattended --config "$work/empty.conf" --audio-api pulse --ptt rigctld --ptt-port "127.0.0.1:$rig_port" \
    --log "$work/log.json" --log-format json --http "$http_port" --http-token-file "$work/token" \
    > "$work/$1.out" 2> "$work/$1.err" &
  beacon_pid=$!
  track "$beacon_pid"
  wait_until 10 curl -sf -o /dev/null "http://127.0.0.1:$http_port/status.json" ||
    fail "$1: the page never answers: $(cat "$work/$1.err")"
}
beacon first

debug_port=$(free_port)
sandbox=()
[ "$(id -u)" = 0 ] && sandbox=(--no-sandbox)
"$browser" --headless "${sandbox[@]}" --disable-gpu --no-first-run --user-data-dir="$work/chromium" \
  --remote-debugging-port="$debug_port" --remote-allow-origins='*' about:blank > "$work/chromium.log" 2>&1 &
track $!

cat > "$work/drive.py" << 'EOF'
import json, os, socket, sys, time, urllib.request
sys.path.insert(0, sys.argv[1])
from cdp import Page
phase, debug, port, rig, log, shots = sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5]), sys.argv[6], sys.argv[7]
token = open(sys.argv[8]).read().strip()
page = Page(debug, timeout=30)
r = socket.create_connection(("127.0.0.1", rig))
rf = r.makefile("rw")
def ptt():
    rf.write("t\n"); rf.flush()
    return rf.readline().strip()
def shot(name):
    png = page.call("Page.captureScreenshot", format="png")["data"]
    import base64
    open(os.path.join(shots, name), "wb").write(base64.b64decode(png))
def text(id_):
    return page.evaluate(f"(document.getElementById('{id_}') || {{}}).textContent") or ""
def until(seconds, check, what):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if check():
            return time.monotonic()
        time.sleep(0.02)
    raise SystemExit(f"FAIL: {what}")
page.call("Emulation.setDeviceMetricsOverride", width=412, height=915, deviceScaleFactor=1, mobile=True)
def load():
    page.call("Page.navigate", url=f"http://127.0.0.1:{port}/")
    until(10, lambda: page.evaluate("document.readyState") == "complete", "the page never loads")
def banner():
    return page.evaluate("(() => { const b = document.getElementById('stale'); return b.hidden ? '' : b.textContent; })()")
if phase in ("first", "again"):
    load()
ids = lambda: sum(1 for l in open(log) if '"kind":"ID"' in l)
state = lambda: json.load(urllib.request.urlopen(f"http://127.0.0.1:{port}/status.json", timeout=5))["state"]
if phase == "first":
    until(30, lambda: ptt() == "1", "the beacon never keys")
    until(5, lambda: text("ptt") == "PTT keyed", f"the page does not say PTT keyed: {text('ptt')!r}")
    logged, shown = ids(), text("transcript").count("DE TEST")
    logged_at = shown_at = None
    end = time.monotonic() + 90
    while time.monotonic() < end and (logged_at is None or shown_at is None):
        t = time.monotonic()
        if logged_at is None and ids() > logged:
            logged_at = t
        if shown_at is None and text("transcript").count("DE TEST") > shown:
            shown_at = t
        if (logged_at or shown_at) and t - (logged_at or shown_at) > 3:
            break
        time.sleep(0.02)
    if logged_at is None or shown_at is None:
        raise SystemExit(f"FAIL: an ID: in the log {logged_at}, on the page {shown_at}: {text('transcript')!r}")
    gap = shown_at - logged_at
    print(f"     the ID on the page {gap * 1000:+.0f} ms from its log record")
    if abs(gap) > 1.0:
        raise SystemExit("FAIL: the ID is not on the page within a second of its log record")
    until(5, lambda: "DE TEST" in text("transmissions"), "the ID is not among the page's transmissions")
    # On a phone the switch is at hand without scrolling, past whatever notices there are.
    bottom = page.evaluate("document.getElementById('release').getBoundingClientRect().bottom")
    if not bottom or bottom > 915:
        raise SystemExit(f"FAIL: the switch is not on the first screen (its bottom at {bottom} px of 915)")
    if banner():
        raise SystemExit(f"FAIL: a banner while the station answers: {banner()!r}")
    shot("page-keyed.png")
    # The token is kept in the browser only on request, and forgotten when unticked.
    if page.evaluate("document.getElementById('keep-token').checked") or page.evaluate("localStorage.length"):
        raise SystemExit("FAIL: the token is kept without being asked to")
    page.evaluate(f"document.getElementById('token').value = {json.dumps(token)}")
    page.evaluate("document.getElementById('keep-token').click()")
    if page.evaluate("localStorage.getItem('cwstation-token')") != token:
        raise SystemExit("FAIL: 'keep on this device' does not keep the token")
    load()
    if page.evaluate("document.getElementById('token').value") != token or \
            not page.evaluate("document.getElementById('keep-token').checked"):
        raise SystemExit("FAIL: a page loaded again does not have the kept token")
    page.evaluate("document.getElementById('keep-token').click()")
    if page.evaluate("localStorage.getItem('cwstation-token')") is not None:
        raise SystemExit("FAIL: unticked, the token stays kept")
    print("ok   the switch on the first screen at 412 px; the token kept only when asked")
    page.evaluate(f"document.getElementById('token').value = {json.dumps(token)}")
    t0 = time.monotonic()
    page.evaluate("document.getElementById('inhibit').click()")
    t1 = until(5, lambda: ptt() == "0", "the switch does not unkey rigctld's PTT")
    print(f"     the switch unkeyed rigctld's PTT {(t1 - t0) * 1000:.0f} ms after the click")
    until(5, lambda: text("air").startswith("Inhibited by 127.0.0.1"), f"the page does not say inhibited: {text('air')!r}")
    answered = lambda: text("control-answer")
    until(5, lambda: answered().startswith("taken by the station running in ") and answered().endswith("): PTT unkeyed"),
          f"the switch answered {answered()!r}")
    shot("page-inhibited.png")
elif phase == "again":
    until(5, lambda: text("air").startswith("Inhibited by 127.0.0.1"), f"after a restart: {text('air')!r}")
    # Unkeyed through the start-up and for a while into the run mode, where it would key.
    def keyed_or_running():
        if ptt() != "0":
            raise SystemExit("FAIL: keyed after a restart while inhibited")
        return state() == "run mode"
    until(30, keyed_or_running, "the restarted beacon never reached its run mode")
    for _ in range(20):
        if ptt() != "0":
            raise SystemExit("FAIL: keyed after a restart while inhibited")
        time.sleep(0.05)
    page.evaluate(f"document.getElementById('token').value = {json.dumps(token)}")
    page.evaluate("document.getElementById('release').click()")
    until(10, lambda: ptt() == "1", "the release does not key rigctld's PTT again")
    until(5, lambda: text("air").startswith("On the air, PTT keyed"), f"the page does not say PTT keyed again: {text('air')!r}")
    shot("page-released.png")
elif phase == "stopped":
    # The page stays open while the station is stopped under it.
    t = until(10, lambda: banner().startswith("no answer from the station since "),
              f"no banner after the station stopped: {banner()!r}")
    if "last-known" not in page.evaluate("document.body.className"):
        raise SystemExit("FAIL: the facts are not marked as the last known")
    color = page.evaluate("getComputedStyle(document.getElementById('stale')).backgroundColor")
    if color != "rgb(204, 0, 0)":
        raise SystemExit(f"FAIL: the banner is not in the alarm colour: {color}")
    print(f"     the banner {banner()!r}")
    shot("page-stopped.png")
else:  # back: started again, the same page clears its banner by itself
    until(15, lambda: banner() == "", f"the banner stays after the station answers again: {banner()!r}")
    if "last-known" in page.evaluate("document.body.className"):
        raise SystemExit("FAIL: the facts are still marked as the last known")
print(f"ok   {phase}")
EOF
shots=${CWSTATION_SCREENSHOTS:-$work}
[ -d "$shots" ] || shots=$work
drive() {
  python3 "$work/drive.py" "$lib" "$1" "$debug_port" "$http_port" "$rig_port" "$work/log.json" "$shots" "$work/token" ||
    fail "$1: the browser's checks"
}
drive first
kill -TERM "$beacon_pid"
wait "$beacon_pid" || fail "the beacon ended with status $?"
beacon again
drive again
kill -TERM "$beacon_pid"
wait "$beacon_pid" || fail "the beacon ended with status $?"
drive stopped
beacon back
drive back
for f in page-keyed page-inhibited page-released page-stopped; do
  python3 -c 'import sys; d = open(sys.argv[1], "rb").read(24); assert d[:8] == b"\x89PNG\r\n\x1a\n" and int.from_bytes(d[16:20], "big") == 412' \
    "$shots/$f.png" || fail "no screenshot $f.png"
done
echo "ok: the page in headless Chromium, the switch through a restart (screenshots in $shots)"
