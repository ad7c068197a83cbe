# Shared by the system tests: a small station working directory.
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
