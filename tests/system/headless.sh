#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A station set up without its menu: --set-id and --dir, a configuration file
# read by a render and overridden by the command line, its errors named by file
# and line, and output that cannot be written reported.
# Args: binary, source dir.
set -u
source "$2/tests/lib/fixture.bash" "$@"
keep_going
check() { "$@" || fail "$*"; }
st="$work/station"
"$bin" --init "$st" > /dev/null || fail "--init"

# --set-id writes the file as menu B does, in the directory --dir names.
out=$("$bin" --dir "$st" --set-id "  DE TEST  ") || fail "--set-id failed: $out"
check cmp -s "$st/IDERDAT.DAT" <(printf '"DE TEST"\r\n')
# Code page 437 bytes for what it has (Æ, Å); a character it lacks is refused.
"$bin" --dir "$st" --set-id "DE ÆÅ" > /dev/null || fail "--set-id with Æ and Å"
check cmp -s "$st/IDERDAT.DAT" <(printf '"DE \x92\x8f"\r\n')
for bad in 'DE "X"' 'DE Ø' '   ' $'DE\tX'; do
  "$bin" --dir "$st" --set-id "$bad" > /dev/null 2> "$work/err"
  status=$?
  [ "$status" = 2 ] || fail "--set-id '$bad' gave status $status"
  [ "$(wc -l < "$work/err")" = 1 ] || fail "--set-id '$bad': not one line: $(cat "$work/err")"
  check cmp -s "$st/IDERDAT.DAT" <(printf '"DE \x92\x8f"\r\n')
done
# A beacon's directory that does not exist yet is made by the ID written first.
"$bin" --dir "$work/new/beacon" --set-id X > /dev/null || fail "--set-id into a new directory"
check cmp -s "$work/new/beacon/IDERDAT.DAT" <(printf '"X"\r\n')
[ ! -e "$work/IDERDAT.DAT" ] || fail "--set-id wrote outside --dir"
"$bin" --dir "$work/none" --version > /dev/null || fail "--version with --dir"
"$bin" --dir "$work/none" --unattended 2> "$work/err"
[ $? = 2 ] && grep -q -- "--dir: cannot enter $work/none" "$work/err" || fail "--dir to nowhere: $(cat "$work/err")"

# A render reads its configuration file; the command line overrides it.
printf '# the club beacon\nlevel = -20\nedge-ms = 4\n' > "$work/club.conf"
render() {  # render NAME OPTION...: 30 s of station time to NAME.wav, prints its peak
  local name=$1
  shift
  (cd "$st" && "$bin" --unattended --offline 30 --record "$work/$name.wav" "$@" > "$work/$name.txt" 2> "$work/$name.err") ||
    fail "render $name: $(cat "$work/$name.err")"
  python3 "$here/wav_facts.py" "$work/$name.wav" | awk '$1 == "peak" {print $2}'
}
peak=$(render file --config "$work/club.conf")
awk -v p="$peak" 'BEGIN {exit !(p > 0.09 && p < 0.11)}' || fail "--config level -20 gave peak $peak"
peak=$(render cmdline --config "$work/club.conf" --level -6)
awk -v p="$peak" 'BEGIN {exit !(p > 0.45 && p < 0.52)}' || fail "--level over the file gave peak $peak"

# Errors in the file: one line naming file, line and key, status 2.
printf 'level = -6\nvolume = 3\n' > "$work/bad.conf"
"$bin" --config "$work/bad.conf" --unattended 2> "$work/err"
[ $? = 2 ] || fail "an unknown key did not give status 2"
[ "$(cat "$work/err")" = "cwstation: $work/bad.conf: line 2: unknown key 'volume'" ] || fail "unknown key: $(cat "$work/err")"
printf 'tone = 20\n' > "$work/bad.conf"
"$bin" --config "$work/bad.conf" --unattended 2> "$work/err"
[ $? = 2 ] && grep -q "line 1: tone: " "$work/err" || fail "bad tone: $(cat "$work/err")"

# What cannot be written to standard output is an error, not a success.
for args in "--help" "--version" "--list-devices --audio-api none"; do
  # shellcheck disable=SC2086
  "$bin" $args > /dev/full 2> "$work/err"
  status=$?
  [ "$status" = 1 ] || fail "$args > /dev/full gave status $status"
  grep -q "cannot write to standard output" "$work/err" || fail "$args > /dev/full said: $(cat "$work/err")"
done
"$bin" -V > "$work/v.txt" || fail "-V"
grep -q '^cwstation [0-9]' "$work/v.txt" && grep -q 'RtAudio [0-9]' "$work/v.txt" && grep -q 'libsndfile' "$work/v.txt" &&
  grep -q 'Hamlib [0-9]' "$work/v.txt" ||
  fail "-V: $(cat "$work/v.txt")"

pass "headless: ok"
