#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds cwstation_VERSION_ARCH.deb with dpkg-buildpackage in a copy of the tree
# (build-deb/ARCH/), so that the package build's files stay out of the sources
# and two architectures can build side by side, then puts the package in the
# top of the tree and runs lintian on it.
#   make-deb.sh [ARCH]    ARCH: a Debian architecture (default: this machine's);
#                         another one is cross-built, its C++ tests run under qemu
# DEB_BUILD_OPTIONS=nocheck skips the tests; JOBS sets the parallel build.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD

arch=${1:-$(dpkg --print-architecture)}
jobs=${JOBS:-$(nproc)}
profiles=()
if [ "$arch" != "$(dpkg --print-architecture)" ]; then
  profiles=(-Pcross)
  case " ${DEB_BUILD_OPTIONS:-} " in *" nocheck "*) profiles=(-Pcross,nocheck) ;; esac
fi

out="$top/build-deb/$arch"
work="$out/cwstation"
rm -rf "$out"
mkdir -p "$work"
# The files of the tree as they are now, tracked or new, without build trees.
if git -C "$top" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git -C "$top" ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done |
    tar -C "$top" --null -T - -cf - | tar -C "$work" -xf -
else
  tar -C "$top" --exclude='./build*' --exclude=./station --exclude='./*.deb' -cf - . | tar -C "$work" -xf -
fi

start=$(date +%s)
(cd "$work" && dpkg-buildpackage -us -uc -b -a"$arch" "${profiles[@]}" -j"$jobs") > "$out/build.log" 2>&1 || {
  tail -30 "$out/build.log" | cut -c1-400
  echo "make-deb: the package build failed; the whole log is $out/build.log" >&2
  exit 1
}
version=$(dpkg-parsechangelog -l "$work/debian/changelog" -SVersion)
deb="cwstation_${version}_${arch}.deb"
cp "$out/$deb" "$top/$deb"
tests=$(grep -Eo '[0-9]+% tests passed, [0-9]+ tests failed out of [0-9]+' "$out/build.log" || echo "tests not run")
echo "make-deb: $deb ($(du -k "$top/$deb" | cut -f1) KiB) in $(($(date +%s) - start)) s; C++ tests: $tests"

if command -v lintian >/dev/null; then
  # As root lintian says so on standard error; that is no finding.
  lintian --display-info "$out"/cwstation_"${version}"_"${arch}".changes 2> "$out/lintian.err" |
    tee "$out/lintian.log" || true
  grep -v 'running with root privileges' "$out/lintian.err" >&2 || true
  echo "make-deb: lintian: $(grep -c '^E:' "$out/lintian.log" || true) errors, $(grep -c '^W:' "$out/lintian.log" || true) warnings ($out/lintian.log)"
fi
