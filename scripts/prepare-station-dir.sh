#!/usr/bin/env bash
# Lays the practice files into a station working directory, never overwriting files already there.
set -euo pipefail
dir=${1:-station}
src="$(cd "$(dirname "$0")/.." && pwd)/data"
mkdir -p "$dir"
for f in "$src"/1B-* "$src"/1C-*; do
  [ -e "$f" ] || continue
  name=$(basename "$f")
  [ -e "$dir/$name" ] || cp "$f" "$dir/$name"
done
