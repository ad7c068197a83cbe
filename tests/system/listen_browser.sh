#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The page's stream and copy practice in a real browser: headless Chromium
# (Debian's package), driven through its DevTools protocol, on the page of a
# beacon with --listen on a private PulseAudio null sink. A click on Play
# starts the stream (the page's audio element reports playing); in the
# practice view the transcript is hidden, and a copy of the ID "DE TEST" typed
# as "DE TXS" is scored, once the ID has ended, 4 right, 1 wrong, 1 missed.
# Arguments: the program, the source directory.
set -euo pipefail
source "$2/tests/lib/fixture.bash" "$@"

browser=$(command -v chromium || command -v chromium-browser || true)
[ -n "$browser" ] || skip "no chromium here (package chromium)"
need curl curl
need python3 python3
need_pulse
pactl set-default-sink nul > /dev/null
keep_sink_awake 500
make_station
cd "$work/station"
: > "$work/empty.conf"
http_port=$(free_port)
"$bin" --unattended --config "$work/empty.conf" --audio-api pulse --http "$http_port" --listen \
  --log "$work/log.txt" > "$work/beacon.out" 2> "$work/beacon.err" &
track $!
wait_until 10 curl -sf -o /dev/null "http://127.0.0.1:$http_port/status.json" ||
  fail "the page never answers: $(cat "$work/beacon.err")"

debug_port=$(free_port)
sandbox=()
[ "$(id -u)" = 0 ] && sandbox=(--no-sandbox)
"$browser" --headless "${sandbox[@]}" --disable-gpu --disable-quic --no-first-run --disable-background-networking \
  --disable-component-update --disable-sync --user-data-dir="$work/chromium" \
  --remote-debugging-port="$debug_port" --remote-allow-origins='*' about:blank > "$work/chromium.log" 2>&1 &
track $!

python3 - "$lib" "$debug_port" "$http_port" <<'PY' || fail "the browser's checks"
import sys, time
sys.path.insert(0, sys.argv[1])
from cdp import Page
debug, port = int(sys.argv[2]), int(sys.argv[3])
page = Page(debug, timeout=30)
def until(seconds, check, what):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        v = check()
        if v:
            return v
        time.sleep(0.1)
    raise SystemExit(f"FAIL: {what}")
def click(id_):
    # A real click, as a person's: the browser lets a page play sound only after one.
    box = page.evaluate(f"(() => {{ const r = document.getElementById('{id_}').getBoundingClientRect(); "
                        f"return [r.x + r.width / 2, r.y + r.height / 2]; }})()")
    for kind in ("mousePressed", "mouseReleased"):
        page.call("Input.dispatchMouseEvent", type=kind, x=box[0], y=box[1], button="left", clickCount=1)
page.call("Emulation.setDeviceMetricsOverride", width=412, height=915, deviceScaleFactor=1, mobile=True)
page.call("Page.navigate", url=f"http://127.0.0.1:{port}/")
until(10, lambda: page.evaluate("document.readyState") == "complete", "the page never loads")
page.evaluate("document.getElementById('listen-play').scrollIntoView()")
click("listen-play")
until(20, lambda: page.evaluate("(() => { const a = document.getElementById('listen-audio'); "
                                "return !a.paused && a.readyState >= 3 && a.currentTime > 0.5; })()"),
      "the audio element never plays: " + str(page.evaluate("document.getElementById('listen-state').textContent")))
print("ok   Play starts the stream:", page.evaluate("document.getElementById('listen-state').textContent"),
      "at", round(page.evaluate("document.getElementById('listen-audio').currentTime"), 1), "s")
page.evaluate("document.getElementById('practice-toggle').scrollIntoView()")
click("practice-toggle")
until(5, lambda: page.evaluate("getComputedStyle(document.getElementById('transcript')).display") == "none",
      "the practice view shows the transcript")
page.evaluate("document.getElementById('practice-copy').value = 'de txs'")
row = until(120, lambda: page.evaluate("(() => { const li = document.querySelector('#practice-scores li'); "
                                       "return li && [li.dataset.right, li.dataset.wrong, li.dataset.missed, "
                                       "li.dataset.extra, li.textContent]; })()"), "no transmission was scored")
print("ok   scored:", row[4][:120])
if row[:4] != ["4", "1", "1", "0"]:
    raise SystemExit(f"FAIL: the copy scored {row[:4]}, not 4 right, 1 wrong, 1 missed, 0 extra")
total = page.evaluate("document.getElementById('practice-total').textContent")
if "accuracy 67 %" not in total:
    raise SystemExit(f"FAIL: the session: {total}")
print("ok   the session:", total)
PY
pass "ok: the page's stream and copy practice in headless Chromium"
