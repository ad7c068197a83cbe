#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the fuzz targets with clang and runs each one for a while on a copy of
# its seed corpus (fuzz/corpus/<name>), so the repository stays as it is.
# Fails on any crash, hang, leak or sanitizer report; the input that caused it
# is kept in build-fuzz/artifacts.
#   FUZZ_SECONDS  time per target (default 20)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-20}
build=build-fuzz
generator=$(command -v ninja >/dev/null && echo "-G Ninja" || true)

# The clang installed: CXX when it names one, else clang++, else the newest
# clang++-N on the PATH.
find_clang() {
  if [ -n "${CXX:-}" ] && "$CXX" --version 2>/dev/null | grep -q clang; then echo "$CXX"; return; fi
  if command -v clang++ >/dev/null; then echo clang++; return; fi
  compgen -c clang++- | grep -E '^clang\+\+-[0-9]+$' | sort -t- -k2 -n | tail -n 1
}
cxx=$(find_clang)
[ -n "$cxx" ] || { echo "The fuzzers need clang (clang++ on the PATH, or CXX=...)"; exit 1; }
cc=${cxx/clang++/clang}
command -v "$cc" >/dev/null || cc=$cxx
echo "=== fuzzers built with $("$cxx" --version | head -n 1)"

CC=$cc CXX=$cxx cmake -S . -B "$build" $generator -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCWSTATION_FUZZ=ON -DCWSTATION_TESTS=OFF -DCWSTATION_BENCH=OFF
cmake --build "$build" -j "$(nproc)"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$build/artifacts"

failed=()
for src in fuzz/*_fuzz.cpp; do
  name=$(basename "$src" _fuzz.cpp)
  corpus="$work/$name"
  mkdir -p "$corpus"
  if [ -d "fuzz/corpus/$name" ]; then cp -R "fuzz/corpus/$name/." "$corpus/"; fi
  echo "=== ${name}_fuzz: ${seconds} s on $(ls "$corpus" | wc -l) seeds"
  status=0
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$build/fuzz/${name}_fuzz" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$build/artifacts/${name}-" "$corpus" \
    >"$work/$name.log" 2>&1 || status=$?
  grep -E '^(#[0-9]+ +DONE|stat::number_of_executed_units|stat::peak_rss_mb)' "$work/$name.log" || true
  if [ "$status" -ne 0 ] || grep -qE 'ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error:' "$work/$name.log"; then
    echo "--- ${name}_fuzz failed (status $status):"
    tail -n 60 "$work/$name.log"
    failed+=("$name")
  fi
done

if [ ${#failed[@]} -ne 0 ]; then
  echo "Fuzzing failed: ${failed[*]} (inputs in $build/artifacts)"
  exit 1
fi
echo "Fuzzing passed."
