#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The documents agree with the program and with each other: every option of
# --help stands in the man page and the README; --help names the manual and the
# exit statuses; the man page keeps its sections in the usual order (EXAMPLES
# after the reference sections) with the synopsis of every form, the
# environment the program reads and where to report bugs; the example
# configuration gives the README's speeds; SIGUSR1 and the log's rotation are
# in all three.
set -u
source "$2/tests/lib/fixture.bash" "$@"
keep_going
man=$src/man/cwstation.1 readme=$src/README.md conf=$src/dist/cwstation.conf
page=$(MANWIDTH=200 man -l "$man" 2>/dev/null) || page=$(cat "$man")
help=$("$bin" --help)

for opt in $(grep -oE -- '--[a-z][a-z0-9-]+' <<<"$help" | sort -u); do
  grep -qF -- "$opt" <<<"$page" || fail "the man page lacks $opt"
  grep -qF -- "\`$opt" "$readme" || fail "the README lacks $opt"
done
grep -q 'cwstation(1)' <<<"$help" || fail "--help does not name the manual"
grep -q '^Exit status: 0 ' <<<"$help" || fail "--help names no exit status"

sections=$(grep -E '^\.SH ' "$man" | sed -e 's/^\.SH //' -e 's/"//g')
at() { grep -nx -- "$1" <<<"$sections" | cut -d: -f1; }
for s in "EXIT STATUS" ENVIRONMENT FILES EXAMPLES "REPORTING BUGS" COPYRIGHT "SEE ALSO"; do
  [ -n "$(at "$s")" ] || fail "the man page has no $s section"
done
last=0
for s in OPTIONS "EXIT STATUS" ENVIRONMENT FILES EXAMPLES "REPORTING BUGS" COPYRIGHT "SEE ALSO"; do
  n=$(at "$s")
  [ -n "$n" ] && [ "$n" -gt "$last" ] || fail "the man page's $s section is out of order: $(tr '\n' ',' <<<"$sections")"
  last=${n:-$last}
done
[ "$(tail -n 4 <<<"$sections" | head -n 1)" = EXAMPLES ] || fail "sections after EXAMPLES: $(tr '\n' ',' <<<"$sections")"
env=$(sed -n '/^\.SH ENVIRONMENT/,/^\.SH /p' "$man")
for v in TERM NOTIFY_SOCKET WATCHDOG_USEC PULSE_SERVER; do
  grep -q "$v" <<<"$env" || fail "ENVIRONMENT does not name $v"
done
synopsis=$(sed -n '/^\.SH SYNOPSIS/,/^\.SH /p' "$man")
for form in 'set\\-id' 'list\\-devices' 'init' 'offline'; do
  grep -q -- "$form" <<<"$synopsis" || fail "the SYNOPSIS lacks the $form form"
done
sed -n '/^\.SH EXIT STATUS/,/^\.SH /p' "$man" | sed -n '/^\.B 1$/,/^\.B 2$/p' | grep -q 'terminal' ||
  fail "EXIT STATUS does not give status 1 for an unusable terminal"

# The speeds of the default PC Timing, as the README's table has them.
row=$(grep -E '^\| 50 \(default\) \|' "$readme")
b=$(awk -F'|' '{gsub(/ /, "", $4); print $4}' <<<"$row") c=$(awk -F'|' '{gsub(/ /, "", $5); print $5}' <<<"$row")
[ -n "$b" ] && [ -n "$c" ] || fail "no PC Timing 50 row in the README"
grep -A3 '^# The beacon.s CW tone and PC Timing' "$conf" | grep -q "$b and $c WPM" ||
  fail "the example configuration's speeds differ from the README's ($b, $c): $(grep -A3 'PC Timing' "$conf" | head -4)"
grep -q 'about 24 WPM' "$conf" && fail "the example configuration still says about 24 WPM"
grep -q '^# Also record everything played (.wav, .flac, .ogg, .mp3)' "$conf" ||
  fail "the example configuration's record line leaves a type out"
grep -qi 'F10.* ends the program at once' "$readme" && fail "the README says F10 ends the program at once everywhere"

for doc in "$readme" "$man"; do
  grep -q 'SIGUSR1' "$doc" || fail "$(basename "$doc") does not say what SIGUSR1 does"
  grep -q 'logrotate' "$doc" || fail "$(basename "$doc") does not name the logrotate file"
done
grep -q 'SIGUSR1' <<<"$help" || fail "--help does not say what SIGUSR1 does"

pass ok
