# SPDX-License-Identifier: GPL-3.0-or-later
# Shared by the system tests of the beacon and the install, sourced with the
# test's arguments (the program, the source directory): sets `bin`, `src`,
# `here` and a scratch directory `tmp`, removed at exit together with every
# process whose pid the test adds to `pids`.
bin=$1 src=$2
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
tmp=$(mktemp -d)
pids=()
cleanup() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$tmp"
  # The sound helpers' server and tmux, when the test uses them.
  if declare -F sound_cleanup >/dev/null; then sound_cleanup; fi
}
trap cleanup EXIT

# make_station DIR: ten practice files whose first lines name themselves, and an ID.
make_station() {
  local dir=$1 g n
  mkdir -p "$dir"
  for g in B C; do
    for n in 1 2 3 4 5; do
      printf 'QSO %s%s K\r\nSECOND LINE IS NEVER KEYED\r\n' "$g" "$n" > "$dir/1$g-$n"
    done
  done
  printf '"DE TEST"\r\n' > "$dir/IDERDAT.DAT"
}

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
