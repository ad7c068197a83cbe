#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Puts the licence's SPDX line into every tracked source file that lacks it, in
# the file's own comment syntax: first, or right after a `#!` line (and a
# manual page's preprocessor line). Files that already carry one are left as
# they are, so it can run again at any time.
#   spdx-headers.sh           add the line where it is missing, naming each file changed
#   spdx-headers.sh --check   only name the files without it, and fail if there are any
# A tracked file that matches no rule below fails the check too: say there
# whether it is a source or not. Outside a git checkout of this tree the
# tracked files are not known: --check then says so and exits 77 (skip).
set -euo pipefail
cd "$(dirname "$0")/.."
readonly id="SPDX-License-Identifier: GPL-3.0-or-later"

check=0
case ${1:-} in
  --check) check=1 ;;
  "") ;;
  *) echo "spdx-headers.sh: unknown option $1 (--check)" >&2; exit 2 ;;
esac

# comment_of FILE: what opens a comment line in FILE; "-" for a file that is
# no source (data the program reads, fuzz inputs, documents, Debian's package
# metadata, the configuration file an owner edits); "?" for one no rule knows.
comment_of() {
  case $1 in
    data/* | fuzz/corpus/* | tests/fixtures/* | *.md | LICENSE | .gitignore | dist/cwstation.conf) echo - ;;
    debian/changelog | debian/control | debian/copyright | debian/source/format | debian/*.lintian-overrides) echo - ;;
    debian/*.docs) echo - ;;
    *.cpp | *.h | *.c) echo '//' ;;
    *.1) echo '.\"' ;;
    *.sh | *.bash | *.py | *.cmake | CMakeLists.txt | */CMakeLists.txt | Makefile | *.service.in | *.supp) echo '#' ;;
    dist/*.logrotate | dist/*.yml) echo '#' ;;
    .ci/run | debian/rules | debian/*.postinst | debian/*.prerm | debian/*.postrm) echo '#' ;;
    *) echo '?' ;;
  esac
}

top=$(git rev-parse --show-toplevel 2>/dev/null || true)
if [ "$top" != "$PWD" ]; then
  echo "spdx-headers.sh: $PWD is no git checkout of its own: its tracked files are not known"
  exit 77
fi

missing=0 unknown=0 changed=0
while IFS= read -r -d '' f; do
  [ -f "$f" ] || continue  # deleted, not yet committed
  c=$(comment_of "$f")
  case $c in
    -) continue ;;
    '?') echo "no rule for $f: add one to scripts/spdx-headers.sh"; unknown=$((unknown + 1)); continue ;;
  esac
  [ "$(head -n 3 "$f" | grep -c 'SPDX-License-Identifier:' || true)" = 0 ] || continue
  if [ $check = 1 ]; then
    echo "no SPDX line: $f"
    missing=$((missing + 1))
    continue
  fi
  # After the lines that must stay first: a `#!` line, a manual page's
  # preprocessor line.
  after=0
  first=$(head -n 1 "$f")
  case $first in '#!'* | "'\\\""*) after=1 ;; esac
  mode=$(stat -c %a "$f")
  SPDX_LINE="$c $id" awk -v n=$after 'NR == n + 1 { print ENVIRON["SPDX_LINE"] } { print } END { if (NR <= n) print ENVIRON["SPDX_LINE"] }' \
    "$f" > "$f.spdx-new"
  chmod "$mode" "$f.spdx-new"
  mv "$f.spdx-new" "$f"
  echo "added: $f"
  changed=$((changed + 1))
done < <(git ls-files -z)

if [ $check = 1 ]; then
  if [ $missing -gt 0 ] || [ $unknown -gt 0 ]; then
    echo "spdx-headers.sh: $missing files without the SPDX line, $unknown without a rule (scripts/spdx-headers.sh adds the line)"
    exit 1
  fi
  echo "spdx-headers.sh: every tracked source file names its licence"
else
  [ $unknown -eq 0 ] || exit 1
  echo "spdx-headers.sh: $changed files given the SPDX line"
fi
