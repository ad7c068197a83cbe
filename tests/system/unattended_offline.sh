#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A few minutes of station time rendered offline: the transcript's lines, the
# recording's exact length, the start-up tone's frequency and the output level.
set -euo pipefail
source "$2/tests/lib/fixture.bash" "$@"
make_station "$work/st"
cd "$work/st"

seconds=240
before=$(date +%s)
"$bin" --unattended --offline $seconds --record out.wav > transcript.txt 2> err.txt || fail "status $?: $(cat err.txt)"
[ ! -s err.txt ] || fail "unexpected standard error (not a terminal, so no progress line): $(cat err.txt)"

# The transcript: ID, then the first QSO (group B, from 1B-5 first), then the next ID.
t='[0-2][0-9]:[0-5][0-9]:[0-5][0-9]'
mapfile -t lines < transcript.txt
[ "${#lines[@]}" -ge 9 ] || fail "too few transcript lines: $(cat transcript.txt)"
[[ ${lines[0]} =~ ^DE\ TEST\ \ -\ \ $t$ ]] || fail "line 1: '${lines[0]}'"
[ -z "${lines[1]}" ] || fail "line 2 not empty: '${lines[1]}'"
[ "${lines[2]}" = "13 WPM QSO" ] || fail "line 3: '${lines[2]}'"
[[ ${lines[3]} =~ ^$t$ ]] || fail "line 4: '${lines[3]}'"
[[ ${lines[4]} =~ ^QSO\ B5\ K\ \ -\ \ $t$ ]] || fail "line 5: '${lines[4]}'"
[ -z "${lines[5]}" ] || fail "line 6 not empty: '${lines[5]}'"
[[ ${lines[6]} =~ ^DE\ TEST\ \ -\ \ $t$ ]] || fail "line 7: '${lines[6]}'"
grep -q "SECOND LINE" transcript.txt && fail "a second file line was keyed"

# Time stamps count from the time of day at the start: the first ID comes some
# 20 s of station time after it.
stamp=${lines[0]: -8}
id_s=$((10#${stamp:0:2} * 3600 + 10#${stamp:3:2} * 60 + 10#${stamp:6:2}))
start_s=$(( (before - $(date -d "$(date -d @"$before" +%F)" +%s)) ))
delta=$(( (id_s - start_s + 86400) % 86400 ))
[ "$delta" -ge 10 ] && [ "$delta" -le 90 ] || fail "first ID stamped $stamp, $delta s after the start"

# The recording holds exactly the station time: samples up to the period nearest $seconds.
expected=$(python3 -c "
p = round($seconds * 1193180 / 2048)
num, den = 2048 * 48000, 1193180
print((p // den) * num + ((p % den) * num + den // 2) // den)")
facts=$(python3 "$here/wav_facts.py" out.wav 0.03 0.25)
frames=$(awk '$1=="frames"{print $2}' <<<"$facts")
[ "$frames" = "$expected" ] || fail "recording has $frames frames, expected $expected"
# The signature's first note is 880 Hz; the default level is -6 dB (0.501 of full scale).
awk '$1=="hz"{exit !($2>875 && $2<885)}' <<<"$facts" || fail "first note: $facts"
awk '$1=="window_peak"{exit !($2>0.45 && $2<=0.502)}' <<<"$facts" || fail "level at -6 dB: $facts"

# --level scales the recording alike: -20 dB is a tenth of full scale.
"$bin" --unattended --offline 2 --level -20 --record quiet.wav > /dev/null
facts=$(python3 "$here/wav_facts.py" quiet.wav 0.03 0.25)
awk '$1=="window_peak"{exit !($2>0.09 && $2<=0.1001)}' <<<"$facts" || fail "level at -20 dB: $facts"

# The same run again gives the same transcript (time stamps aside) and the same sound.
"$bin" --unattended --offline $seconds --record again.wav > again.txt
diff <(sed -E "s/$t/T/" transcript.txt) <(sed -E "s/$t/T/" again.txt) || fail "transcripts differ"
cmp -s out.wav again.wav || fail "recordings differ"

# Without the options that change the sound the station sounds as it always
# has: these samples (the header, which carries tags now, aside) are pinned.
sum=$(python3 -c "import sys, wave, hashlib; w = wave.open(sys.argv[1]); print(hashlib.sha256(w.readframes(w.getnframes())).hexdigest())" out.wav)
[ "$sum" = "9ca15497fc0ad0b1c9935b98bdeb7217e574a9c9934350314fcc2e4fbcfb45cb" ] || fail "the default sound changed: its samples' SHA-256 is $sum"
echo "ok: ${#lines[@]} transcript lines, $frames frames"
