#!/usr/bin/env bash
# cmake --install into a DESTDIR: the binary, the manual, the ten practice files
# and the example unit, laid out under the prefix; the installed binary finds its
# practice files for --init and leaves a station's own files alone.
set -euo pipefail
source "$(dirname "$0")/station_fixture.bash" "$@"
build=$(dirname "$(dirname "$bin")")  # the build tree; the binary lies in its bin/

DESTDIR="$tmp/root" cmake --install "$build" --prefix /opt/cw > "$tmp/install.log" 2>&1 ||
  fail "install failed: $(cat "$tmp/install.log")"
root="$tmp/root/opt/cw"
[ -x "$root/bin/cwstation" ] || fail "no binary"
[ -f "$root/share/man/man1/cwstation.1" ] || fail "no manual page"
for f in 1B-1 1B-2 1B-3 1B-4 1B-5 1C-1 1C-2 1C-3 1C-4 1C-5; do
  cmp -s "$root/share/cwstation/$f" "$src/data/$f" || fail "practice file $f not installed as shipped"
done
unit="$root/share/cwstation/cwstation.service"
[ -f "$unit" ] || fail "no systemd unit"
grep -q '^ExecStart=/opt/cw/bin/cwstation --unattended' "$unit" || fail "unit does not start the installed binary: $(grep ExecStart "$unit")"
for key in WorkingDirectory= Restart=on-failure User=; do
  grep -q "^$key" "$unit" || fail "unit lacks $key"
done
# Nothing lands outside DESTDIR's prefix but the beacon's configuration file.
extra=$(cd "$tmp/root" && find . -type f | grep -v '^./opt/cw/' | grep -vx './etc/cwstation.conf' || true)
[ -z "$extra" ] || fail "files outside the prefix: $extra"
conf="$tmp/root/etc/cwstation.conf"
cmp -s "$conf" "$src/dist/cwstation.conf" || fail "the example configuration is not installed as /etc/cwstation.conf"
# Every example line, once uncommented, is a key the program takes.
mkdir -p "$tmp/station"
sed -e 's/^#\([a-z]\)/\1/' -e "s|^dir = .*|dir = $tmp/station|" -e "s|^record = .*|record = $tmp/x.flac|" \
  -e "s|^log = .*|log = $tmp/t.log|" "$conf" > "$tmp/all.conf"
grep -q '^level = ' "$tmp/all.conf" || fail "the example has no level line to try"
out=$("$root/bin/cwstation" --config "$tmp/all.conf" --list-devices 2>&1) || fail "the example configuration is refused: $out"
# A second install keeps a configuration the station has edited.
printf 'level = -20\n' > "$conf"
DESTDIR="$tmp/root" cmake --install "$build" --prefix /opt/cw > "$tmp/install2.log" 2>&1 || fail "second install failed"
[ "$(cat "$conf")" = "level = -20" ] || fail "a second install overwrote /etc/cwstation.conf"

if command -v man >/dev/null; then
  MANWIDTH=80 man -l "$root/share/man/man1/cwstation.1" 2>&1 | grep -q -- "--unattended" || fail "manual page does not render"
fi

# The installed binary: version, help, and --init from its own share/cwstation.
"$root/bin/cwstation" --version | grep -Eq '^cwstation [0-9]+\.[0-9]+' || fail "--version"
"$root/bin/cwstation" --help > "$tmp/help.txt"
for opt in --audio-api --device --list-devices --edge-ms --level --record --unattended --log --offline --init \
  --config --dir --set-id --tone --pc-timing --no-status-row --help --version; do
  grep -q -- "$opt" "$tmp/help.txt" || fail "--help does not list $opt"
done
# The installed copy is the one --init takes: mark it so that it differs from the source's.
printf 'INSTALLED COPY\r\n' > "$root/share/cwstation/1B-1"
mkdir -p "$tmp/st"
printf 'OUR OWN\r\n' > "$tmp/st/1C-2"
printf '"DE TEST"\r\n' > "$tmp/st/IDERDAT.DAT"
"$root/bin/cwstation" --init "$tmp/st" > "$tmp/init.txt" || fail "--init failed"
[ "$(cat "$tmp/st/1C-2")" = $'OUR OWN\r' ] || fail "--init overwrote 1C-2"
[ "$(cat "$tmp/st/IDERDAT.DAT")" = $'"DE TEST"\r' ] || fail "--init touched IDERDAT.DAT"
cmp -s "$tmp/st/1B-1" "$root/share/cwstation/1B-1" || fail "--init did not copy 1B-1 from the installed files"
cmp -s "$tmp/st/1B-2" "$src/data/1B-2" || fail "--init did not copy 1B-2"
[ "$(ls "$tmp/st" | wc -l)" = 11 ] || fail "--init left $(ls "$tmp/st" | wc -l) files"
echo ok
