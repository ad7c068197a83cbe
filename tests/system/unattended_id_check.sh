#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A beacon must identify: without a usable IDERDAT.DAT it says so in one line on
# standard error, names menu B, and exits with status 1 before anything sounds.
set -euo pipefail
source "$2/tests/lib/fixture.bash" "$@"

# check_refused NAME CONTENT: CONTENT is a printf format of the file's bytes,
# "-" for no file, "dir" for a directory in its place.
check_refused() {
  local name=$1 content=$2
  local st="$work/$name"
  make_station "$st"
  rm -f "$st/IDERDAT.DAT"
  case $content in
    -) ;;
    dir) mkdir "$st/IDERDAT.DAT" ;;  # opens, but reading fails, even for root
    *) printf "$content" > "$st/IDERDAT.DAT" ;;
  esac
  for mode in realtime offline; do
    local args=(--unattended --audio-api none --record "$st/out.wav")
    [ "$mode" = offline ] && args+=(--offline 60)
    local status=0
    (cd "$st" && timeout 20 "$bin" "${args[@]}" > "$st/out.txt" 2> "$st/err.txt") || status=$?
    [ "$status" = 1 ] || fail "$name/$mode: status $status, expected 1"
    [ "$(wc -l < "$st/err.txt")" = 1 ] || fail "$name/$mode: standard error is not one line: $(cat "$st/err.txt")"
    grep -q "IDERDAT.DAT" "$st/err.txt" || fail "$name/$mode: the file is not named: $(cat "$st/err.txt")"
    grep -q "menu B" "$st/err.txt" || fail "$name/$mode: menu B is not named: $(cat "$st/err.txt")"
    [ ! -s "$st/out.txt" ] || fail "$name/$mode: something was transmitted: $(cat "$st/out.txt")"
    [ ! -e "$st/out.wav" ] || fail "$name/$mode: a recording was started"
  done
}

check_refused missing -
check_refused zero-bytes ''
check_refused ctrl-z '\x1a"DE TEST"\r\n'
check_refused blanks-only '    '
check_refused empty-first-field '\r\n"DE TEST"\r\n'
check_refused quoted-empty '""\r\n'
check_refused unreadable dir

# A usable ID starts the beacon: it runs until stopped.
st="$work/good"
make_station "$st"
(cd "$st" && "$bin" --unattended --offline 60 --record out.wav > out.txt 2> err.txt) || fail "good ID refused: $(cat "$st/err.txt")"
grep -q "^DE TEST  -  " "$st/out.txt" || fail "good ID not keyed: $(cat "$st/out.txt")"
echo ok
