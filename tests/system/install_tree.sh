#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# cmake --install into a DESTDIR: the binary, the manual, the ten practice files
# and the beacon's systemd unit, laid out under the prefix, and the rotation of
# its log in /etc/logrotate.d; the unit passes
# systemd-analyze verify and rates 2.0 or better in its security check; the
# installed binary names every library it loads in --version, finds its
# practice files for --init and leaves a station's own files alone.
set -euo pipefail
source "$2/tests/lib/fixture.bash" "$@"
build=$(dirname "$(dirname "$bin")")  # the build tree; the binary lies in its bin/

DESTDIR="$work/root" cmake --install "$build" --prefix /opt/cw > "$work/install.log" 2>&1 ||
  fail "install failed: $(cat "$work/install.log")"
root="$work/root/opt/cw"
[ -x "$root/bin/cwstation" ] || fail "no binary"
[ -f "$root/share/man/man1/cwstation.1" ] || fail "no manual page"
for f in 1B-1 1B-2 1B-3 1B-4 1B-5 1C-1 1C-2 1C-3 1C-4 1C-5; do
  cmp -s "$root/share/cwstation/$f" "$src/data/$f" || fail "practice file $f not installed as shipped"
done
cmp -s "$root/share/cwstation/cwstation-alerts.yml" "$src/dist/cwstation-alerts.yml" ||
  fail "the example alert rules are not installed beside the example configuration"
# The unit lies where systemd looks under the prefix, as pkg-config names it.
unitdir=lib/systemd/system
if pkg-config --exists systemd 2>/dev/null; then
  unitdir=$(pkg-config --define-variable=prefix=/P --define-variable=rootprefix=/P --define-variable=root_prefix=/P \
    --variable=systemdsystemunitdir systemd | sed 's|^/P/||')
fi
unit="$root/$unitdir/cwstation.service"
[ -f "$unit" ] || fail "no systemd unit in $unitdir: $(cd "$work/root" && find . -name '*.service')"
grep -q '^ExecStart=/opt/cw/bin/cwstation --unattended' "$unit" || fail "unit does not start the installed binary: $(grep ExecStart "$unit")"
for key in WorkingDirectory= Restart=on-failure DynamicUser=yes Type=notify WatchdogSec= StateDirectory=cwstation \
  LogsDirectory=cwstation 'SupplementaryGroups=audio dialout'; do
  grep -q "^$key" "$unit" || fail "unit lacks $key"
done
if command -v systemd-analyze >/dev/null; then
  # verify checks the command exists: a copy that names the binary inside DESTDIR.
  mkdir -p "$work/verify"
  sed "s|/opt/cw/bin/cwstation|$root/bin/cwstation|g" "$unit" > "$work/verify/cwstation.service"
  MANPATH=$root/share/man systemd-analyze verify "$work/verify/cwstation.service" > "$work/verify.log" 2>&1 ||
    fail "systemd-analyze verify: $(cat "$work/verify.log")"
  systemd-analyze security --offline=true "$unit" > "$work/security.log" 2>&1 || true
  exposure=$(sed -n 's/.*Overall exposure level for cwstation.service: \([0-9.]*\).*/\1/p' "$work/security.log")
  [ -n "$exposure" ] || fail "systemd-analyze security rated nothing: $(tail -5 "$work/security.log")"
  awk -v e="$exposure" 'BEGIN{exit !(e <= 2.0)}' || fail "security exposure $exposure, above 2.0"
  echo "unit: verified, exposure $exposure"
else
  skip_part "no systemd-analyze here (package systemd): the unit is not verified"
fi
# Nothing lands outside DESTDIR's prefix but the beacon's configuration file
# and the rotation of its log, where logrotate reads it.
extra=$(cd "$work/root" && find . -type f | grep -v '^./opt/cw/' | grep -vx './etc/cwstation.conf' |
  grep -vx './etc/logrotate.d/cwstation' || true)
[ -z "$extra" ] || fail "files outside the prefix: $extra"
cmp -s "$work/root/etc/logrotate.d/cwstation" "$src/dist/cwstation.logrotate" || fail "the logrotate file is not installed"
conf="$work/root/etc/cwstation.conf"
cmp -s "$conf" "$src/dist/cwstation.conf" || fail "the example configuration is not installed as /etc/cwstation.conf"
# Every example line, once uncommented, is a key the program takes.
mkdir -p "$work/station"
sed -e 's/^#\([a-z]\)/\1/' -e "s|^dir = .*|dir = $work/station|" -e "s|^record = .*|record = $work/x.flac|" \
  -e "s|^log = .*|log = $work/t.log|" "$conf" > "$work/all.conf"
grep -q '^level = ' "$work/all.conf" || fail "the example has no level line to try"
out=$("$root/bin/cwstation" --config "$work/all.conf" --list-devices 2>&1) || fail "the example configuration is refused: $out"
# A second install keeps a configuration the station has edited.
printf 'level = -20\n' > "$conf"
DESTDIR="$work/root" cmake --install "$build" --prefix /opt/cw > "$work/install2.log" 2>&1 || fail "second install failed"
[ "$(cat "$conf")" = "level = -20" ] || fail "a second install overwrote /etc/cwstation.conf"

# The beacon set up as the README says, the unit's commands run as systemd
# runs them (its directories under the scratch directory, the configuration
# by --config): the edited configuration, the ID by --set-id into a directory
# not yet there, the practice files put in by the start, then the beacon.
state="$work/var/lib/cwstation" logs="$work/var/log/cwstation"
mkdir -p "$logs"
printf 'audio-api = none\nlog-format = json\n' > "$work/beacon.conf"
"$root/bin/cwstation" --dir "$state" --set-id "VVV DE N0CALL" || fail "--set-id into a new state directory"
unit_cmd() {  # KEY: the unit's command line for KEY, on DESTDIR and the scratch directories
  sed -n "s/^$1=//p" "$unit" | sed -e "s|/opt/cw/bin/|$root/bin/|" -e "s|/var/lib/cwstation|$state|g" \
    -e "s|/var/log/cwstation|$logs|g"
}
wd=$(sed -n 's/^WorkingDirectory=//p' "$unit")
[ "$wd" = /var/lib/cwstation ] || fail "the unit runs in $wd, not its state directory"
pre=$(unit_cmd ExecStartPre)
[ -n "$pre" ] || fail "the unit puts no practice files into its state directory"
(cd "$state" && $pre > "$work/pre.txt") || fail "the unit's ExecStartPre failed: $pre"
# An hour of station time offline: the schedule's first ID is keyed and logged.
(cd "$state" && $(unit_cmd ExecStart) --config "$work/beacon.conf" --offline 3600 --record "$work/beacon.wav" > "$work/beacon.txt" 2> "$work/beacon.err") ||
  fail "the unit's beacon failed: $(cat "$work/beacon.err")"
grep -q 'VVV DE N0CALL' "$work/beacon.txt" || fail "the beacon never keyed its ID: $(head -5 "$work/beacon.txt")"
grep -q '"kind":"ID","text":"VVV DE N0CALL"' "$logs/transcript.log" ||
  fail "no ID record in the log as the configuration asks: $(head -5 "$logs/transcript.log")"
echo "beacon: set up in three steps, ID keyed and logged"

if command -v man >/dev/null; then
  MANWIDTH=80 man -l "$root/share/man/man1/cwstation.1" 2>&1 | grep -q -- "--unattended" || fail "manual page does not render"
else
  skip_part "no man here (package man-db): the manual page is not rendered"
fi

# The installed binary: version, help, and --init from its own share/cwstation.
"$root/bin/cwstation" --version > "$work/version.txt" || fail "--version: status $?"
grep -Eq '^cwstation [0-9]+\.[0-9]+' "$work/version.txt" || fail "--version: $(cat "$work/version.txt")"
# Each library of sound, keying and the page that the binary loads is named with its version.
while read -r soname named; do
  ldd "$root/bin/cwstation" | grep -q "^[[:space:]]*$soname" || continue
  grep -Eq "(^|, )$named[ -][0-9]" "$work/version.txt" || fail "--version names no $named, which the binary loads: $(sed -n 2p "$work/version.txt")"
done << 'EOF'
librtaudio RtAudio
libpulse.so libpulse
libsndfile libsndfile
libhamlib Hamlib
libmicrohttpd libmicrohttpd
EOF
"$root/bin/cwstation" --help > "$work/help.txt"
for opt in --audio-api --device --list-devices --edge-ms --level --record --unattended --log --offline --init \
  --config --dir --set-id --tone --pc-timing --no-status-row --help --version \
  --device-timeout; do
  grep -q -- "$opt" "$work/help.txt" || fail "--help does not list $opt"
done
# The installed copy is the one --init takes: mark it so that it differs from the source's.
printf 'INSTALLED COPY\r\n' > "$root/share/cwstation/1B-1"
mkdir -p "$work/st"
printf 'OUR OWN\r\n' > "$work/st/1C-2"
printf '"DE TEST"\r\n' > "$work/st/IDERDAT.DAT"
"$root/bin/cwstation" --init "$work/st" > "$work/init.txt" || fail "--init failed"
[ "$(cat "$work/st/1C-2")" = $'OUR OWN\r' ] || fail "--init overwrote 1C-2"
[ "$(cat "$work/st/IDERDAT.DAT")" = $'"DE TEST"\r' ] || fail "--init touched IDERDAT.DAT"
cmp -s "$work/st/1B-1" "$root/share/cwstation/1B-1" || fail "--init did not copy 1B-1 from the installed files"
cmp -s "$work/st/1B-2" "$src/data/1B-2" || fail "--init did not copy 1B-2"
[ "$(ls "$work/st" | wc -l)" = 11 ] || fail "--init left $(ls "$work/st" | wc -l) files"
echo ok
