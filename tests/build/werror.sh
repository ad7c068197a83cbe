#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Warnings are errors where the tests build the program: `make test` configures
# its tree with CWSTATION_WERROR=ON while a plain `make` leaves it off; the
# option reaches every compile command of the tree; and the tree that the tests
# run in has what `make test` meant it to have (the value it passes in
# CWSTATION_WERROR_EXPECTED, its own WERROR as its recipe sees it).
#   werror.sh PROGRAM SOURCE-DIR BUILD-DIR
set -euo pipefail
source "$2/tests/lib/fixture.bash" "$@"
keep_going
tree=$3

# The configure command `make TARGET` would run on a fresh tree, read off a dry
# run (nothing is built), with the Makefile's own defaults.
configure_line() {
  env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL -u WERROR -u CMAKE_ARGS \
    make -n -C "$src" "$@" BUILD_DIR="$work/tree" 2> /dev/null | grep -m 1 -- "^cmake -S . -B $work/tree " || true
}
for case in "test ON" "build OFF" "run OFF" "install OFF"; do
  set -- $case
  line=$(configure_line "$1")
  [[ $line == *" -DCWSTATION_WERROR=$2 "* || $line == *" -DCWSTATION_WERROR=$2" ]] ||
    fail "make $1 configures with: ${line:-no cmake command}"
done
[ ! -e "$work/tree" ] || fail "the dry runs made $work/tree"

# This tree: the cache's value, and -Werror on each of the program's compile commands iff it is ON.
cached=$(sed -n 's/^CWSTATION_WERROR:BOOL=//p' "$tree/CMakeCache.txt")
[ -n "$cached" ] || fail "no CWSTATION_WERROR in $tree/CMakeCache.txt"
python3 - "$tree/compile_commands.json" "$src/src/" "$cached" <<'PY' || fail "compile commands disagree with CWSTATION_WERROR=$cached"
import json, shlex, sys
commands, under, on = sys.argv[1], sys.argv[2], sys.argv[3] == "ON"
entries = [e for e in json.load(open(commands)) if e["file"].startswith(under)]
assert entries, "no compile command for " + under
wrong = [e["file"] for e in entries if ("-Werror" in (e.get("arguments") or shlex.split(e["command"]))) != on]
assert not wrong, "%d of %d commands, first %s" % (len(wrong), len(entries), wrong[0])
print("%d compile commands, each %s -Werror" % (len(entries), "with" if on else "without"))
PY

if [ -n "${CWSTATION_WERROR_EXPECTED:-}" ]; then
  if [ "$cached" = "$CWSTATION_WERROR_EXPECTED" ]; then
    echo "run by make test: CWSTATION_WERROR=$cached as meant"
  else
    fail "make test meant CWSTATION_WERROR=$CWSTATION_WERROR_EXPECTED, the tree has $cached"
  fi
fi
pass "ok: this tree CWSTATION_WERROR=$cached"
