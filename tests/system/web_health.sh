#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Health for machines: a beacon without a sound device answers /healthz with
# 503 and the reason, /metrics names its version and every metric the example
# alert rules of dist/ go by, and promtool (Debian's package prometheus, when
# installed) finds the rules well formed and each alert firing on its series
# after its time, not before.
# Arguments: the program, the source directory.
set -euo pipefail
source "$2/tests/lib/fixture.bash" "$@"
keep_going
need curl curl
rules=$src/dist/cwstation-alerts.yml
make_station "$work/station"
cd "$work/station"
: > "$work/empty.conf"
port=$(free_port)
"$bin" --unattended --config "$work/empty.conf" --audio-api none --http "$port" > "$work/out" 2> "$work/err" &
beacon=$!
track "$beacon"
wait_until 10 curl -s -o /dev/null "http://127.0.0.1:$port/status.json" || fail "the page never answers: $(cat "$work/err")"
code=$(curl -s -o "$work/health" -w '%{http_code}' "http://127.0.0.1:$port/healthz")
[ "$code" = 503 ] || fail "/healthz without a sound device: $code $(cat "$work/health")"
grep -Eq '^no sound device since [0-9]{2}:[0-9]{2}:[0-9]{2}$' "$work/health" || fail "/healthz said: $(cat "$work/health")"
echo "ok   /healthz without a sound device: $code $(cat "$work/health")"

metrics=$(curl -s "http://127.0.0.1:$port/metrics")
grep -qx "cwstation_build_info{version=\"$("$bin" --version | head -1 | cut -d' ' -f2)\"} 1" <<< "$metrics" ||
  fail "no build_info with the version: $(grep build_info <<< "$metrics")"
for name in $(grep -oE 'cwstation_[a-z_]+' "$rules" | sort -u); do
  grep -q "^$name[{ ]" <<< "$metrics" || fail "the rules use $name, which /metrics lacks"
done
echo "ok   /metrics has the version and every metric the alert rules use"
kill -TERM "$beacon"
wait "$beacon" || fail "the beacon ended with status $?"

if command -v promtool > /dev/null; then
  promtool check rules "$rules" > "$work/check" 2>&1 || fail "promtool check rules: $(cat "$work/check")"
  (cd "$src/tests/fixtures" && promtool test rules cwstation-alerts-test.yml) > "$work/test" 2>&1 ||
    fail "promtool test rules: $(cat "$work/test")"
  echo "ok   promtool: the rules check and fire as meant"
else
  skip_part "no promtool here (package prometheus)"
fi
pass "ok: health for machines"
