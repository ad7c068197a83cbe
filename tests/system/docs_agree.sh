#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The documents agree with the program and with each other: every option of
# --help stands in the man page and the README; --help names the manual and the
# exit statuses; the man page keeps its sections in the usual order (EXAMPLES
# after the reference sections) with the synopsis of every form, the
# environment the program reads and where to report bugs; the example
# configuration gives the README's speeds; SIGUSR1 and the log's rotation are
# in all three; an option's range in --help is the README's and the man page's;
# the README opens with what the program is and says where a package comes
# from; the drive level is set with --tune, not menu E; the man page's
# examples throw the switch where they started the beacon.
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
# An option whose help gives its range (--edge-ms "0 to 50 ms") gives the same
# range in the README's table and in the man page's entry.
while read -r opt lo hi; do
  row=$(grep -F -- "| \`$opt " "$readme" | head -1)
  grep -qF -- "$lo to $hi" <<<"$row" || fail "the README's $opt gives no range $lo to $hi: $row"
  entry=$(awk -v o="$opt" 'index($0, o) == 8 { on = 1; next } on && /^       -/ { exit } on' <<<"$page")
  grep -qF -- "$lo to $hi" <<<"$(tr '\n' ' ' <<<"$entry" | tr -s ' ')" ||
    fail "the man page's $opt gives no range $lo to $hi: $entry"
done < <(sed -nE 's/^  (--[a-z-]+) [A-Z]+ .*[^0-9-](-?[0-9]+) to (-?[0-9]+)[^0-9].*/\1 \2 \3/p' <<<"$help")
# The README opens with what the program is, before "Installing", which says
# where a package comes from.
first=$(awk 'NR > 1 && NF { print; exit }' "$readme")
[[ "$first" != "#"* ]] || fail "the README has no opening paragraph: its first line after the title is $first"
installing=$(sed -n '/^## Installing/,/^## /p' "$readme")
grep -q 'Building the packages' <<<"$installing" && grep -q 'make deb' <<<"$installing" ||
  fail "Installing does not say where a package comes from"
# The drive level is set with --tune's steady tone, not menu E's PARIS.
for doc in "$readme" "$man"; do
  ! grep -q 'steady tone with menu E' "$doc" || fail "$(basename "$doc") keys a steady tone with menu E"
done
grep -A4 'key a steady tone with' "$readme" | grep -q -- '--tune' || fail "the README's drive level does not name --tune"
sed -n '/^\.SH TRANSMITTER DRIVE LEVEL/,/^\.SH /p' "$man" | grep -q 'tune' || fail "the man page's drive level does not name --tune"
# An example that throws the switch with --dir DIR started its station in DIR.
awk '/^\.SH EXAMPLES/ { on = 1 } on && /^\.nf/ { block = ""; next } on && /^\.fi/ {
       n = split(block, lines, "\n")
       for (i = 1; i <= n; i++) if (lines[i] ~ /--(inhibit|release)/ && match(lines[i], /--dir [^ ]+/)) {
         dir = substr(lines[i], RSTART, RLENGTH); started = 0
         for (j = 1; j < i; j++) if (lines[j] ~ /--unattended/ && index(lines[j] " " lines[j + 1], dir)) started = 1
         if (!started) { print "an example throws the switch in " dir " where it started no beacon"; bad = 1 }
       }
       next }
     on { gsub(/\\-/, "-"); block = block $0 "\n" } END { exit bad }' "$man" || fail "the man page's examples disagree"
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
