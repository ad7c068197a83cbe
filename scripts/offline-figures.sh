#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Prints the wall time and peak memory of offline renderings: an hour of station
# time to WAV and a day to FLAC (pass other runs as "SECONDS EXT" pairs).
# Usage: scripts/offline-figures.sh [BINARY] [SECONDS EXT]...
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bin=$(realpath "${1:-$root/build/bin/cwstation}")
shift || true
runs=("$@")
[ ${#runs[@]} -gt 0 ] || runs=(3600 wav 86400 flac)
[ -x /usr/bin/time ] || { echo "needs GNU time (package time)" >&2; exit 1; }
source "$root/tests/lib/fixture.bash" "$bin" "$root"
"$bin" --init "$work/station" > /dev/null
printf '"DE FIGURES"\r\n' > "$work/station/IDERDAT.DAT"
cd "$work/station"
printf '%-10s %-5s %10s %10s %12s %12s\n' seconds file wall_s cpu_s peak_rss_MB file_MB
for ((i = 0; i < ${#runs[@]}; i += 2)); do
  secs=${runs[i]} ext=${runs[i + 1]}
  /usr/bin/time -f '%e %U %S %M' -o time.txt \
    "$bin" --unattended --offline "$secs" --record "out.$ext" > transcript.txt 2> err.txt ||
    { echo "run failed: $(cat err.txt)" >&2; exit 1; }
  read -r wall user sys rss < time.txt
  size=$(stat -c %s "out.$ext")
  awk -v s="$secs" -v e="$ext" -v w="$wall" -v u="$user" -v y="$sys" -v r="$rss" -v z="$size" \
    'BEGIN{printf "%-10s %-5s %10s %10.2f %12.1f %12.1f\n", s, e, w, u + y, r / 1024, z / 1048576}'
  rm -f "out.$ext"
done
