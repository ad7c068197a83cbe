#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Prints the wall time and peak memory of offline renderings: an hour of station
# time to WAV and a day to FLAC (pass other runs as "SECONDS EXT [OPTION...]"
# groups separated by ","), then, when ebook2cw is installed, OGG and MP3 against
# ebook2cw at the same sample rate: seconds per hour of audio and the bitrate.
# Each figure is the best of three runs (the machines here are shared).
# Usage: scripts/offline-figures.sh [BINARY] [SECONDS EXT [OPTION...] [, ...]]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bin=$(realpath "${1:-$root/build/bin/cwstation}")
shift || true
[ -x /usr/bin/time ] || { echo "needs GNU time (package time)" >&2; exit 1; }
source "$root/tests/lib/fixture.bash" "$bin" "$root"
"$bin" --init "$work/station" > /dev/null
printf '"DE FIGURES"\r\n' > "$work/station/IDERDAT.DAT"
cd "$work/station"

# best_of CMD...: runs CMD three times; sets wall, cpu (user + system) and rss (MB) of the fastest.
best_of() {
  wall=; cpu=; rss=
  for _ in 1 2 3; do
    /usr/bin/time -f '%e %U %S %M' -o time.txt "$@" > out.txt 2> err.txt || { echo "run failed: $* $(cat err.txt)" >&2; exit 1; }
    read -r w u s m < time.txt
    if [ -z "$wall" ] || awk -v a="$w" -v b="$wall" 'BEGIN{exit !(a < b)}'; then
      wall=$w; cpu=$(awk -v u="$u" -v s="$s" 'BEGIN{printf "%.2f", u + s}'); rss=$(awk -v m="$m" 'BEGIN{printf "%.1f", m / 1024}')
    fi
  done
}

runs=()
if [ $# -gt 0 ]; then
  group=()
  for a in "$@"; do
    if [ "$a" = , ]; then runs+=("${group[*]}"); group=(); else group+=("$a"); fi
  done
  [ ${#group[@]} -eq 0 ] || runs+=("${group[*]}")
else
  runs=("3600 wav" "3600 wav --waveform sine" "86400 flac")
fi

printf '%-8s %-5s %-28s %8s %8s %9s %9s\n' seconds file options wall_s cpu_s rss_MB file_MB
for run in "${runs[@]}"; do
  read -r secs ext opts <<<"$run"
  # shellcheck disable=SC2086
  best_of "$bin" --unattended --offline "$secs" $opts --record "out.$ext"
  size=$(stat -c %s "out.$ext")
  printf '%-8s %-5s %-28s %8s %8s %9s %9.1f\n' "$secs" "$ext" "${opts:--}" "$wall" "$cpu" "$rss" \
    "$(awk -v z="$size" 'BEGIN{print z / 1048576}')"
  rm -f "out.$ext"
done
# What writing the bytes of an hour of WAV alone costs here: the floor under
# the WAV figure.
best_of dd if=/dev/zero of=floor.bin bs=262144 count=1318 status=none
printf '%-8s %-5s %-28s %8s %8s\n' 3600 wav "(dd of 345 MB, 256 KiB writes)" "$wall" "$cpu"
rm -f floor.bin

command -v ebook2cw > /dev/null || { echo "(ebook2cw not installed: no comparison)"; exit 0; }
command -v soxi > /dev/null || { echo "(soxi not installed, package sox: no comparison)"; exit 0; }
echo
echo "OGG and MP3 against ebook2cw at 48 kHz: seconds of one core per hour of audio"
printf '%-44s %10s %8s %8s\n' program audio_s s_per_h kbit_s
# per_hour LABEL FILE: the last run's figures per hour of the file's audio.
per_hour() {
  local length kbps
  length=$(soxi -D "$2")
  kbps=$(awk -v z="$(stat -c %s "$2")" -v l="$length" 'BEGIN{printf "%.1f", z * 8 / l / 1000}')
  printf '%-44s %10.0f %8.1f %8s\n' "$1" "$length" "$(awk -v c="$cpu" -v l="$length" 'BEGIN{print c * 3600 / l}')" "$kbps"
}
secs=600
for ext in ogg mp3; do
  for opts in "" "--waveform sine" "--waveform sine --quality 0" "--waveform sine --quality 1"; do
    # shellcheck disable=SC2086
    best_of "$bin" --unattended --offline $secs $opts --record "out.$ext"
    per_hour "cwstation $ext ${opts:-(square)}" "out.$ext"
    rm -f "out.$ext"
  done
done
# The same amount of Morse for ebook2cw (a sine, 5 ms edges), at the ID's speed and tone.
python3 -c "
import random
random.seed(1)
words = ['PARIS', 'CQ', 'DE', 'TEST', 'QTH', 'NAME', 'RST', '599', '73', 'BEACON']
print(' '.join(random.choice(words) for _ in range(600)))" > text.txt
best_of ebook2cw -O -s 48000 -w 22 -f 1000 -R 5 -F 5 -o eb text.txt
per_hour "ebook2cw ogg (its fixed quality)" eb0000.ogg
rm -f eb0000.ogg
for kbps in 32 48 64; do
  best_of ebook2cw -s 48000 -b $kbps -w 22 -f 1000 -R 5 -F 5 -o eb text.txt
  per_hour "ebook2cw mp3 -b $kbps" eb0000.mp3
  rm -f eb0000.mp3
done
