#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Refusals before anything starts: without a terminal, or with a bad command
# line, the program says why in one line on stderr and ends with status 2,
# before any sound or file. Args: binary, source dir.
set -u
source "$2/tests/lib/fixture.bash" "$@"
keep_going
# The program's working directory, which nothing may be left in.
dir=$work/station
mkdir -p "$dir"
cd "$dir" || exit 1

# refused NAME STDIN-FILE -- ARGS...: status 2, nothing on stdout, one line on stderr.
refused() {
  local name=$1 input=$2
  shift 3
  timeout 10 "$bin" "$@" < "$input" > "$dir/out" 2> "$dir/err"
  local status=$?
  [ $status -eq 2 ] || fail "$name: status $status, wanted 2"
  [ ! -s "$dir/out" ] || fail "$name: wrote to stdout: $(head -c 200 "$dir/out")"
  [ "$(wc -l < "$dir/err")" -eq 1 ] || fail "$name: stderr is not one line: $(cat "$dir/err")"
  grep -q '^cwstation: ' "$dir/err" || fail "$name: stderr does not name the program: $(cat "$dir/err")"
  echo "$name: $(cat "$dir/err")"
}

refused no_terminal /dev/null --
grep -q 'terminal' "$dir/err" || fail "no_terminal: the line does not say a terminal is needed"
# A recording would be the first sound: it must not have been begun.
refused no_terminal_record /dev/null -- --audio-api none --record "$dir/take.wav"
[ ! -e "$dir/take.wav" ] || fail "no_terminal_record: the recording was begun"
refused bad_option /dev/null -- --bogus
grep -q -- "--bogus" "$dir/err" || fail "bad_option: the line does not name the option"
refused bad_value /dev/null -- --edge-ms 99
refused missing_value /dev/null -- --audio-api
# Standard input a terminal, standard output a file: refused as well.
start_program stdout_file -c "$dir" bash -c '"$@" > "$0/out" 2> "$0/err"' "$dir" "$bin" --audio-api none
status=$(wait_exit stdout_file 10)
end_session stdout_file
[ "$status" = 2 ] || fail "stdout_file: status $status, wanted 2"
[ ! -s "$dir/out" ] || fail "stdout_file: wrote to the file: $(head -c 200 "$dir/out" | od -c | head -3)"
[ "$(wc -l < "$dir/err")" -eq 1 ] || fail "stdout_file: stderr is not one line: $(cat "$dir/err")"

[ -z "$(ls -A "$dir" | grep -v '^out$\|^err$')" ] || fail "files left in the working directory: $(ls -A "$dir")"

pass "all refusals passed"
