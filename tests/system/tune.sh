#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# --tune through a private PulseAudio null sink keying a rigctld dummy rig: the
# PTT keyed a lead before one steady tone of the station's frequency, waveform
# and level for SECONDS, unkeyed a tail after it; F10 (in a real terminal) and
# SIGTERM end it at once; the transmit-time limit ends it so that lead, tone
# and tail fit in the limit; beside a station running in the same directory it
# is refused, keying nothing.
# Arguments: the program, the source directory.
set -euo pipefail
source "$2/tests/lib/fixture.bash" "$@"
keep_going
need rigctld libhamlib-utils
need python3 python3
need_pulse
pactl set-default-sink nul > /dev/null
keep_sink_awake 500
start_rigctld || fail "rigctld does not answer on port $rig_port: $(cat "$work/rigctld.log")"
make_station "$work/station"
cd "$work/station"
dir=$(pwd -P)
: > "$work/empty.conf"
lead=100 tail=150
tune=("$bin" --config "$work/empty.conf" --audio-api pulse --ptt rigctld --ptt-port "127.0.0.1:$rig_port"
  --ptt-lead $lead --ptt-tail $tail)
mark() { date +%s.%N > "$work/$1"; }
facts() { python3 "$here/wav_facts.py" "$1" | awk -v k="$2" '$1 == k { print $2 }'; }
near() { awk -v v="$1" -v w="$2" -v d="$3" 'BEGIN { exit !(v != "" && v >= w - d && v <= w + d) }'; }
# sound_ends_by NAME MARK MS: the probe heard no sound later than MS after MARK.
sound_ends_by() {
  python3 - "$work/$1.json" "$work/$2" "$3" <<'EOF'
import json, sys
d = json.load(open(sys.argv[1]))
mark = float(open(sys.argv[2]).read())
last = max(e for s, e in d["sound"])
sys.exit(0 if last - mark <= float(sys.argv[3]) / 1000 else 1)
EOF
}

# --- to its end: the station's tone, waveform and level, keyed around it -------
probe_start steady
start_monitor_recording "$work/steady.wav" || fail "the monitor records nothing"
status=0
"${tune[@]}" --tune 3 --tone 800 --waveform sine --level -20 < /dev/null > "$work/steady.out" 2> "$work/steady.err" ||
  status=$?
sleep 0.3
stop_monitor_recording
probe_end
[ "$status" = 0 ] || fail "--tune 3: status $status: $(cat "$work/steady.err")"
[ "$(ptt_now)" = 0 ] || fail "--tune 3 left the PTT keyed"
grep -qxF "cwstation: tuning done: 800 Hz, sine wave, -20 dB, for 3.0 s." "$work/steady.out" ||
  fail "--tune 3 said: $(cat "$work/steady.out")"
# A fresh stream starts its first sound a little late at the monitor: the lead
# is the one asked for, and up to a stream's start more.
python3 "$lib/ptt_facts.py" "$work/steady.json" --stretches 1 --lead $((lead + 60)) --tol 100 --tail $tail ||
  fail "--tune 3: keyed off its times"
hz=$(facts "$work/steady.wav" first_tone_hz) len=$(facts "$work/steady.wav" first_tone_s)
peak=$(facts "$work/steady.wav" peak) last=$(facts "$work/steady.wav" last_tone_s)
near "$hz" 800 2 || fail "the tone at $hz Hz, not 800"
near "$len" 3.0 0.02 || fail "the tone lasted $len s, not 3"
near "$last" "$len" 0.005 || fail "more than one tone: the first $len s, the last $last s"
near "$peak" 0.1 0.004 || fail "the tone's peak at $peak of full scale, not -20 dB (0.1)"
echo "ok   to its end: $hz Hz for $len s at a peak of $peak, $(python3 "$lib/ptt_facts.py" "$work/steady.json")"

# --- F10 in a real terminal ends it at once -----------------------------------------
probe_start f10
start_program f10 "${tune[@]}" --tune 60
wait_ptt 1 10 || fail "F10: the PTT never keyed"
sleep 1.5
mark f10.at
send_keys f10 F10
[ "$(wait_exit f10 10)" = 0 ] || fail "F10 did not end --tune with status 0"
[ "$(ptt_now)" = 0 ] || fail "F10 left the PTT keyed"
probe_end
python3 "$lib/ptt_facts.py" "$work/f10.json" --stretches 1 --end-mark "$work/f10.at" --end-within 400 ||
  fail "F10: unkeyed off its mark"
sound_ends_by f10 f10.at 400 || fail "F10: sound went on after it"
wait_for f10 "cwstation: tuning ended by F10: 1000 Hz, square wave, -6 dB, for 60.0 s." 5 ||
  fail "F10: the terminal says: $(screen_text f10)"
check_restored f10
echo "ok   F10 ends it: $(python3 "$lib/ptt_facts.py" "$work/f10.json" --end-mark "$work/f10.at")"

# --- SIGTERM ends it at once ------------------------------------------------------------
probe_start term
"${tune[@]}" --tune 60 < /dev/null > "$work/term.out" 2> "$work/term.err" &
pid=$!
track "$pid"
wait_ptt 1 10 || fail "SIGTERM: the PTT never keyed"
sleep 1.5
mark term.at
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
[ "$status" = 0 ] || fail "SIGTERM: status $status: $(cat "$work/term.err")"
[ "$(ptt_now)" = 0 ] || fail "SIGTERM left the PTT keyed"
probe_end
python3 "$lib/ptt_facts.py" "$work/term.json" --stretches 1 --end-mark "$work/term.at" --end-within 400 ||
  fail "SIGTERM: unkeyed off its mark"
sound_ends_by term term.at 400 || fail "SIGTERM: sound went on after it"
grep -q "tuning ended by SIGTERM" "$work/term.out" || fail "SIGTERM: said $(cat "$work/term.out")"
echo "ok   SIGTERM ends it"

# --- the transmit-time limit ends it: lead, tone and tail within the limit ---------------
# The limit is kept in schedule time, as the keying keeps it; a fresh stream's
# start (a tenth of a second) lies beside it, not inside.
probe_start limit
status=0
"${tune[@]}" --tune 60 --tx-limit 10 < /dev/null > "$work/limit.out" 2> "$work/limit.err" || status=$?
probe_end
[ "$status" = 0 ] || fail "--tx-limit 10: status $status: $(cat "$work/limit.err")"
grep -qxF "cwstation: tuning done: 1000 Hz, square wave, -6 dB, for 9.8 s." "$work/limit.out" ||
  fail "--tx-limit 10: said $(cat "$work/limit.out")"
! grep -q "Transmit limit" "$work/limit.err" || fail "the limit's rest came: $(cat "$work/limit.err")"
python3 - "$work/limit.json" <<'EOF' || fail "--tx-limit 10: keyed longer than the limit"
import json, sys
d = json.load(open(sys.argv[1]))
on = [t for t, s in d["ptt"] if s == 1]
off = [t for t, s in d["ptt"] if s == 0 and t > on[0]]
assert len(on) == 1 and off and 9.8 <= off[0] - on[0] <= 10.2, d["ptt"]
print("     keyed %.2f s of the limit's 10" % (off[0] - on[0]))
EOF
echo "ok   the transmit-time limit ends it"

# --- refused beside a station in the same directory --------------------------------------
"$bin" --unattended --config "$work/empty.conf" --audio-api none > "$work/beacon.out" 2> "$work/beacon.err" &
beacon=$!
track "$beacon"
wait_until 10 grep -qs released "$dir/STATION.PID" || fail "the beacon never holds its directory: $(cat "$work/beacon.err")"
status=0
"${tune[@]}" --tune 3 < /dev/null > "$work/beside.out" 2> "$work/beside.err" || status=$?
[ "$status" = 1 ] || fail "beside a station: status $status"
grep -qxF "cwstation: a station already runs in $dir (pid $beacon): --tune would key its transmitter too; stop it first" \
  "$work/beside.err" || fail "beside a station said: $(cat "$work/beside.err")"
[ "$(ptt_now)" = 0 ] || fail "beside a station the PTT was keyed"
kill -TERM "$beacon"
wait "$beacon" || true
echo "ok   refused beside a station"

pass "ok: --tune"
