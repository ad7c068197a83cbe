#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A station set up without its menu: --set-id and --dir, a configuration file
# read by a render and overridden by the command line, its errors named by file
# and line, and output that cannot be written reported.
# Args: binary, source dir.
set -u
bin=$(readlink -f "$1")
src=$2
here=$(cd "$(dirname "$0")" && pwd)
source "$here/station_fixture.bash"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
check() { "$@" || { echo "FAIL: $*"; failures=$((failures + 1)); }; }
st="$tmp/station"
"$bin" --init "$st" > /dev/null || fail "--init"

# --set-id writes the file as menu B does, in the directory --dir names.
out=$("$bin" --dir "$st" --set-id "  DE TEST  ") || fail "--set-id failed: $out"
check cmp -s "$st/IDERDAT.DAT" <(printf '"DE TEST"\r\n')
# Code page 437 bytes for what it has (Æ, Å); a character it lacks is refused.
"$bin" --dir "$st" --set-id "DE ÆÅ" > /dev/null || fail "--set-id with Æ and Å"
check cmp -s "$st/IDERDAT.DAT" <(printf '"DE \x92\x8f"\r\n')
for bad in 'DE "X"' 'DE Ø' '   ' $'DE\tX'; do
  "$bin" --dir "$st" --set-id "$bad" > /dev/null 2> "$tmp/err"
  status=$?
  [ "$status" = 2 ] || fail "--set-id '$bad' gave status $status"
  [ "$(wc -l < "$tmp/err")" = 1 ] || fail "--set-id '$bad': not one line: $(cat "$tmp/err")"
  check cmp -s "$st/IDERDAT.DAT" <(printf '"DE \x92\x8f"\r\n')
done
# A beacon's directory that does not exist yet is made by the ID written first.
"$bin" --dir "$tmp/new/beacon" --set-id X > /dev/null || fail "--set-id into a new directory"
check cmp -s "$tmp/new/beacon/IDERDAT.DAT" <(printf '"X"\r\n')
[ ! -e "$tmp/IDERDAT.DAT" ] || fail "--set-id wrote outside --dir"
"$bin" --dir "$tmp/none" --version > /dev/null || fail "--version with --dir"
"$bin" --dir "$tmp/none" --unattended 2> "$tmp/err"
[ $? = 2 ] && grep -q -- "--dir: cannot enter $tmp/none" "$tmp/err" || fail "--dir to nowhere: $(cat "$tmp/err")"

# A render reads its configuration file; the command line overrides it.
printf '# the club beacon\nlevel = -20\nedge-ms = 4\n' > "$tmp/club.conf"
render() {  # render NAME OPTION...: 30 s of station time to NAME.wav, prints its peak
  local name=$1
  shift
  (cd "$st" && "$bin" --unattended --offline 30 --record "$tmp/$name.wav" "$@" > "$tmp/$name.txt" 2> "$tmp/$name.err") ||
    fail "render $name: $(cat "$tmp/$name.err")"
  python3 "$here/wav_facts.py" "$tmp/$name.wav" | awk '$1 == "peak" {print $2}'
}
peak=$(render file --config "$tmp/club.conf")
awk -v p="$peak" 'BEGIN {exit !(p > 0.09 && p < 0.11)}' || fail "--config level -20 gave peak $peak"
peak=$(render cmdline --config "$tmp/club.conf" --level -6)
awk -v p="$peak" 'BEGIN {exit !(p > 0.45 && p < 0.52)}' || fail "--level over the file gave peak $peak"

# Errors in the file: one line naming file, line and key, status 2.
printf 'level = -6\nvolume = 3\n' > "$tmp/bad.conf"
"$bin" --config "$tmp/bad.conf" --unattended 2> "$tmp/err"
[ $? = 2 ] || fail "an unknown key did not give status 2"
[ "$(cat "$tmp/err")" = "cwstation: $tmp/bad.conf: line 2: unknown key 'volume'" ] || fail "unknown key: $(cat "$tmp/err")"
printf 'tone = 20\n' > "$tmp/bad.conf"
"$bin" --config "$tmp/bad.conf" --unattended 2> "$tmp/err"
[ $? = 2 ] && grep -q "line 1: tone: " "$tmp/err" || fail "bad tone: $(cat "$tmp/err")"

# What cannot be written to standard output is an error, not a success.
for args in "--help" "--version" "--list-devices --audio-api none"; do
  # shellcheck disable=SC2086
  "$bin" $args > /dev/full 2> "$tmp/err"
  status=$?
  [ "$status" = 1 ] || fail "$args > /dev/full gave status $status"
  grep -q "cannot write to standard output" "$tmp/err" || fail "$args > /dev/full said: $(cat "$tmp/err")"
done
"$bin" -V > "$tmp/v.txt" || fail "-V"
grep -q '^cwstation [0-9]' "$tmp/v.txt" && grep -q 'RtAudio [0-9]' "$tmp/v.txt" && grep -q 'libsndfile' "$tmp/v.txt" &&
  grep -q 'Hamlib [0-9]' "$tmp/v.txt" ||
  fail "-V: $(cat "$tmp/v.txt")"

[ "$failures" -eq 0 ] && echo "headless: ok"
exit $((failures > 0))
