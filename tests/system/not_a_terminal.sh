#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Refusals before anything starts: without a terminal, or with a bad command
# line, the program says why in one line on stderr and ends with status 2,
# before any sound or file. Args: binary, source dir.
set -u
bin=$(readlink -f "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# refused NAME STDIN-FILE -- ARGS...: status 2, nothing on stdout, one line on stderr.
refused() {
  local name=$1 input=$2
  shift 3
  timeout 10 "$bin" "$@" < "$input" > "$work/out" 2> "$work/err"
  local status=$?
  [ $status -eq 2 ] || fail "$name: status $status, wanted 2"
  [ ! -s "$work/out" ] || fail "$name: wrote to stdout: $(head -c 200 "$work/out")"
  [ "$(wc -l < "$work/err")" -eq 1 ] || fail "$name: stderr is not one line: $(cat "$work/err")"
  grep -q '^cwstation: ' "$work/err" || fail "$name: stderr does not name the program: $(cat "$work/err")"
  echo "$name: $(cat "$work/err")"
}

refused no_terminal /dev/null --
grep -q 'terminal' "$work/err" || fail "no_terminal: the line does not say a terminal is needed"
# A recording would be the first sound: it must not have been begun.
refused no_terminal_record /dev/null -- --audio-api none --record "$work/take.wav"
[ ! -e "$work/take.wav" ] || fail "no_terminal_record: the recording was begun"
refused bad_option /dev/null -- --bogus
grep -q -- "--bogus" "$work/err" || fail "bad_option: the line does not name the option"
refused bad_value /dev/null -- --edge-ms 99
refused missing_value /dev/null -- --audio-api
# Standard input a terminal, standard output a file: refused as well.
sock=$work/tmux.sock
tmux -f /dev/null -S "$sock" new-session -d -x 80 -y 24 \
  "'$bin' --audio-api none > '$work/out' 2> '$work/err'; echo \$? > '$work/status'"
for _ in $(seq 100); do [ -s "$work/status" ] && break; sleep 0.1; done
tmux -f /dev/null -S "$sock" kill-server > /dev/null 2>&1
[ "$(cat "$work/status" 2>/dev/null)" = 2 ] || fail "stdout_file: status $(cat "$work/status" 2>/dev/null), wanted 2"
[ ! -s "$work/out" ] || fail "stdout_file: wrote to the file: $(head -c 200 "$work/out" | od -c | head -3)"
[ "$(wc -l < "$work/err")" -eq 1 ] || fail "stdout_file: stderr is not one line: $(cat "$work/err")"
rm -f "$work/status" "$sock"

[ -z "$(ls -A "$work" | grep -v '^out$\|^err$')" ] || fail "files left in the working directory: $(ls -A "$work")"

if [ $failures -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "all refusals passed"
