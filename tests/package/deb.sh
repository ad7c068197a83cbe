#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian package as a club installs it, on this machine for real (so CI
# runs it; `make test` never does): `make deb` builds it and lintian finds no
# error; `apt-get install ./cwstation_*.deb` installs it with what it depends on
# (no compiler, no sound server); the unit passes systemd-analyze verify and is
# neither enabled nor started; the beacon runs the unit's own command lines; an
# edited /etc/cwstation.conf survives the install of a newer version; remove
# keeps the configuration and purge leaves nothing of the package behind. The
# control operator's switch typed anywhere (from /tmp) reaches the unit's
# station directory, as the installed configuration names it, or fails loudly
# where there is none yet; the README lies in /usr/share/doc/cwstation.
set -euo pipefail
src=$(cd "$(dirname "$0")/../.." && pwd)
skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*" >&2; exit 1; }

[ "$(id -u)" -eq 0 ] || skip "installs a package into this machine: run as root"
# A station already on this machine is not this test's to replace or purge.
if dpkg-query -W -f='${Status}' cwstation 2>/dev/null | grep -q 'ok \(installed\|config-files\)'; then
  skip "the package cwstation is installed here; this test would purge it"
fi
for p in /etc/cwstation.conf /var/lib/cwstation /var/log/cwstation; do
  [ ! -e "$p" ] || skip "$p exists (a station set up by make install?); this test would remove it"
done

tmp=$(mktemp -d)
ours=0 dirs=0 live=""
# A failed run leaves the machine as it found it, so that the next one runs.
cleanup() {
  [ -z "$live" ] || { kill -TERM "$live" 2>/dev/null; wait "$live" 2>/dev/null; } || true
  if [ $ours = 1 ] && dpkg-query -W -f='${Status}' cwstation 2>/dev/null | grep -q 'ok \(installed\|config-files\|half\)'; then
    DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq cwstation > /dev/null 2>&1 || true
  fi
  [ $dirs = 0 ] || rm -rf /var/lib/cwstation /var/log/cwstation
  rm -rf "$tmp"
}
trap cleanup EXIT
apt() { DEBIAN_FRONTEND=noninteractive apt-get -y -o Dpkg::Use-Pty=0 "$@" < /dev/null; }

# --- the build --------------------------------------------------------------
start=$(date +%s)
make -s -C "$src" deb > "$tmp/make-deb.log" 2>&1 || fail "make deb: $(tail -20 "$tmp/make-deb.log")"
echo "make deb: $(($(date +%s) - start)) s"
grep '^make-deb:' "$tmp/make-deb.log"
arch=$(dpkg --print-architecture)
version=$(dpkg-parsechangelog -l "$src/debian/changelog" -SVersion)
deb="$src/cwstation_${version}_${arch}.deb"
[ -f "$deb" ] || fail "make deb made no $deb"
lintian_log="$src/build-deb/$arch/lintian.log"
[ -f "$lintian_log" ] || fail "lintian did not run"
if grep -q '^E:' "$lintian_log"; then fail "lintian errors: $(grep '^E:' "$lintian_log")"; fi
echo "lintian: $(grep -c '^W:' "$lintian_log" || true) warnings, $(grep -c '^I:' "$lintian_log" || true) notes"
grep '^[WI]:' "$lintian_log" || true

# Only libraries: neither a compiler nor a sound server nor a test tool.
depends=$(dpkg-deb -f "$deb" Depends)
for name in $(echo "$depends" | tr ',|' '\n\n' | sed 's/(.*//; s/:.*//' | tr -d ' '); do
  case $name in
    libc6 | libgcc-s1 | libstdc++6 | lib*[0-9] | lib*[0-9][a-z]) ;;
    *) fail "the package depends on $name: $depends" ;;
  esac
done
for lib in libasound2 libhamlib4 libncursesw6 libpulse0 librtaudio6 libsndfile1 libsystemd0; do
  echo "$depends" | grep -q "\b$lib\b" || fail "no dependency on $lib, which the program links: $depends"
done

# --- the install ------------------------------------------------------------
ours=1
(cd "$(dirname "$deb")" && apt install "./$(basename "$deb")") > "$tmp/install.log" 2>&1 ||
  fail "apt-get install: $(tail -20 "$tmp/install.log")"
dpkg-query -W -f='${Status} ${Version}' cwstation | grep -qx "install ok installed $version" ||
  fail "not installed: $(dpkg-query -W -f='${Status} ${Version}' cwstation)"
# The postinst says in one line how to start the beacon.
hint=$(grep -c 'cwstation: the beacon is off until set up: .*--set-id .*systemctl enable --now cwstation' "$tmp/install.log" || true)
[ "$hint" = 1 ] || fail "the install did not say once how to start the beacon: $(cat "$tmp/install.log")"

[ "$(command -v cwstation)" = /usr/bin/cwstation ] || fail "cwstation is not /usr/bin/cwstation: $(command -v cwstation)"
cwstation -V > "$tmp/version.txt" || fail "cwstation -V failed"
head -1 "$tmp/version.txt" | grep -qx "cwstation $version" || fail "-V: $(head -1 "$tmp/version.txt")"
grep -q 'GPL-3.0-or-later' "$tmp/version.txt" || fail "-V names no licence: $(cat "$tmp/version.txt")"
for f in /usr/share/man/man1/cwstation.1.gz /usr/share/doc/cwstation/copyright /usr/share/doc/cwstation/changelog.gz \
  /lib/systemd/system/cwstation.service /etc/cwstation.conf; do
  [ -f "$f" ] || fail "$f not installed"
done
for f in 1B-1 1B-2 1B-3 1B-4 1B-5 1C-1 1C-2 1C-3 1C-4 1C-5; do
  cmp -s "/usr/share/cwstation/$f" "$src/data/$f" || fail "practice file $f not installed as shipped"
done
grep -q 'GPL-3' /usr/share/doc/cwstation/copyright || fail "the copyright file names no licence"
readme=$(ls /usr/share/doc/cwstation/README.md* 2>/dev/null | head -1)
[ -n "$readme" ] || fail "no README in /usr/share/doc/cwstation: $(ls /usr/share/doc/cwstation)"
zcat -f "$readme" | cmp -s - "$src/README.md" || fail "$readme is not the README"
dpkg-query -W -f='${Conffiles}' cwstation | grep -q '^ /etc/cwstation.conf ' || fail "/etc/cwstation.conf is no conffile"
cmp -s /etc/logrotate.d/cwstation "$src/dist/cwstation.logrotate" || fail "the logrotate file is not installed"
dpkg-query -W -f='${Conffiles}' cwstation | grep -q '^ /etc/logrotate.d/cwstation ' ||
  fail "/etc/logrotate.d/cwstation is no conffile"
MANWIDTH=80 man cwstation 2> /dev/null | grep -q -- '--unattended' || fail "man cwstation shows no manual"

unit=/lib/systemd/system/cwstation.service
grep -q '^ExecStart=/usr/bin/cwstation --unattended' "$unit" || fail "the unit does not start /usr/bin/cwstation: $(grep ExecStart "$unit")"
systemd-analyze verify "$unit" > "$tmp/verify.log" 2>&1 || fail "systemd-analyze verify: $(cat "$tmp/verify.log")"
# Never enabled, never started by the install.
state=$(systemctl is-enabled cwstation.service 2>&1 || true)
[ "$state" = disabled ] || fail "the unit is $state after the install, not disabled"
links=$(find /etc/systemd -name 'cwstation*' 2>/dev/null)
[ -z "$links" ] || fail "the install enabled the unit: $links"
if [ -d /run/systemd/system ]; then
  active=$(systemctl is-active cwstation.service 2>&1 || true)
  [ "$active" = inactive ] || fail "the unit is $active after the install"
fi
echo "install: $(dpkg-query -W -f='${Installed-Size}' cwstation) KiB installed, unit verified and disabled"

# --- the switch before the station's directory is there: a loud failure -------
[ ! -e /tmp/INHIBIT.TXT ] || skip "/tmp/INHIBIT.TXT is there already: this test would take it for its own"
status=0
(cd /tmp && cwstation --inhibit) > "$tmp/early.txt" 2>&1 || status=$?
[ "$status" != 0 ] && grep -q /var/lib/cwstation "$tmp/early.txt" ||
  fail "--inhibit from /tmp without the station's directory: status $status, said: $(cat "$tmp/early.txt")"
[ ! -e /tmp/INHIBIT.TXT ] || { rm -f /tmp/INHIBIT.TXT; fail "--inhibit from /tmp wrote /tmp/INHIBIT.TXT"; }
echo "switch: --inhibit from /tmp before the station's directory: $(cat "$tmp/early.txt")"

# --- the beacon, as the README sets it up and the unit runs it ----------------
# systemd makes the state and logs directories; the test does, then runs the
# unit's command lines in its working directory, silent and offline.
dirs=1
mkdir -p /var/lib/cwstation /var/log/cwstation
cwstation --dir /var/lib/cwstation --set-id "VVV DE N0CALL" || fail "--set-id into the state directory"
printf 'audio-api = none\n' > "$tmp/beacon.conf"
wd=$(sed -n 's/^WorkingDirectory=//p' "$unit")
(cd "$wd" && $(sed -n 's/^ExecStartPre=//p' "$unit") > "$tmp/pre.txt") || fail "the unit's ExecStartPre failed"
[ -f "$wd/1C-5" ] || fail "ExecStartPre put no practice files into $wd"
(cd "$wd" && $(sed -n 's/^ExecStart=//p' "$unit") --config "$tmp/beacon.conf" --offline 3600 --record "$tmp/beacon.wav" \
  > "$tmp/beacon.txt" 2> "$tmp/beacon.err") || fail "the unit's beacon failed: $(cat "$tmp/beacon.err")"
grep -q 'VVV DE N0CALL' "$tmp/beacon.txt" || fail "the beacon never keyed its ID: $(head -5 "$tmp/beacon.txt")"
grep -q ' ID VVV DE N0CALL' /var/log/cwstation/transcript.log || fail "no ID in the unit's log: $(head -5 /var/log/cwstation/transcript.log)"
echo "beacon: the unit's commands keyed and logged the ID"

# --- the switch from /tmp reaches the unit's beacon in its directory ------------
# switch WANT OPTION: typed in /tmp, as root in an emergency would.
switch() {
  local status=0
  (cd /tmp && cwstation "$2") > "$tmp/switch.txt" 2>&1 || status=$?
  [ "$status" = 0 ] && [ "$(cat "$tmp/switch.txt")" = "$1" ] ||
    fail "$2 from /tmp: status $status, said '$(cat "$tmp/switch.txt")', not '$1'"
}
(cd "$wd" && exec $(sed -n 's/^ExecStart=//p' "$unit") --config "$tmp/beacon.conf") > "$tmp/live.txt" 2> "$tmp/live.err" &
live=$!
for ((i = 0; i < 100; i++)); do
  grep -qs released "$wd/STATION.PID" && break
  kill -0 "$live" 2> /dev/null || fail "the unit's beacon ended: $(cat "$tmp/live.err")"
  sleep 0.1
done
switch "taken by the station running in /var/lib/cwstation (pid $live): PTT unkeyed" --inhibit
grep -q 'Transmitter inhibited (by the shell' "$tmp/live.err" || fail "the beacon does not say it was inhibited: $(cat "$tmp/live.err")"
switch "taken by the station running in /var/lib/cwstation (pid $live): keying goes on" --release
kill -TERM "$live"
status=0
wait "$live" || status=$?
live=""
[ "$status" = 0 ] || fail "the unit's beacon ended with status $status on SIGTERM: $(cat "$tmp/live.err")"
switch "no station runs in /var/lib/cwstation: it will start inhibited" --inhibit
[ -f "$wd/INHIBIT.TXT" ] || fail "--inhibit from /tmp left no INHIBIT.TXT in $wd"
switch "no station runs in /var/lib/cwstation: it will start released" --release
[ ! -e /tmp/INHIBIT.TXT ] || fail "the switch from /tmp wrote /tmp/INHIBIT.TXT"
echo "switch: --inhibit and --release from /tmp reached the beacon in /var/lib/cwstation"

# --- a newer version over an edited configuration -------------------------------
printf 'level = -20\n' >> /etc/cwstation.conf
edited=$(md5sum < /etc/cwstation.conf)
# newer DIR VERSION [CHANGE]: the installed package again as VERSION, its
# example configuration changed when CHANGE is given.
newer() {
  rm -rf "$tmp/pkg" && dpkg-deb -R "$deb" "$tmp/pkg"
  sed -i "s/^Version: .*/Version: $1/" "$tmp/pkg/DEBIAN/control"
  if [ -n "${2:-}" ]; then
    echo "$2" >> "$tmp/pkg/etc/cwstation.conf"
    (cd "$tmp/pkg" && find . -path ./DEBIAN -prune -o -path ./etc -prune -o -type f -printf '%P\0' | xargs -0 md5sum) > "$tmp/pkg/DEBIAN/md5sums"
  fi
  dpkg-deb --root-owner-group -b "$tmp/pkg" "$tmp/cwstation_$1_$arch.deb" > /dev/null
  (cd "$tmp" && apt install -o Dpkg::Options::=--force-confold "./cwstation_$1_$arch.deb") > "$tmp/upgrade.log" 2>&1 ||
    fail "installing $1: $(tail -20 "$tmp/upgrade.log")"
  dpkg-query -W -f='${Version}' cwstation | grep -qx "$1" || fail "$1 did not replace $(dpkg-query -W -f='${Version}' cwstation)"
  [ "$(md5sum < /etc/cwstation.conf)" = "$edited" ] || fail "installing $1 changed the edited /etc/cwstation.conf"
  state=$(systemctl is-enabled cwstation.service 2>&1 || true)
  [ "$state" = disabled ] || fail "the unit is $state after installing $1"
}
newer "$version+1"
[ -z "$(ls /etc/cwstation.conf.dpkg-* 2>/dev/null)" ] || fail "an unchanged example left $(ls /etc/cwstation.conf.dpkg-*)"
# One whose example changed: the owner's stays, the new example lies beside it.
newer "$version+2" "# a new example line"
grep -qx '# a new example line' /etc/cwstation.conf.dpkg-dist || fail "the new example is not beside the edited file"
echo "upgrade: the edited /etc/cwstation.conf kept over $version+1 and $version+2"

# --- remove, then purge ---------------------------------------------------------
dpkg-query -L cwstation > "$tmp/files.txt"
apt remove cwstation > "$tmp/remove.log" 2>&1 || fail "apt-get remove: $(tail -20 "$tmp/remove.log")"
dpkg-query -W -f='${Status}' cwstation | grep -q 'config-files' || fail "not removed: $(dpkg-query -W -f='${Status}' cwstation)"
[ ! -e /usr/bin/cwstation ] && [ ! -e "$unit" ] || fail "remove left the program or its unit"
[ "$(md5sum < /etc/cwstation.conf)" = "$edited" ] || fail "remove did not keep the edited /etc/cwstation.conf"

apt purge cwstation > "$tmp/purge.log" 2>&1 || fail "apt-get purge: $(tail -20 "$tmp/purge.log")"
ours=0
if dpkg-query -W -f='${Status}' cwstation 2>/dev/null | grep -q 'ok \(installed\|config-files\|half\)'; then
  fail "still known to dpkg after the purge: $(dpkg-query -W -f='${Status}' cwstation)"
fi
left=$(while read -r f; do [ -d "$f" ] || [ ! -e "$f" ] || echo "$f"; done < "$tmp/files.txt")
left+=$(ls -d /etc/cwstation.conf* /etc/logrotate.d/cwstation* /var/lib/cwstation /var/lib/private/cwstation /var/log/cwstation \
  /var/lib/dpkg/info/cwstation.* /var/lib/systemd/deb-systemd-helper-*/*cwstation* /usr/share/doc/cwstation \
  /usr/share/cwstation 2>/dev/null || true)
left+=$(find /etc/systemd -name 'cwstation*' 2>/dev/null)
[ -z "$left" ] || fail "left after the purge: $left"
echo "purge: nothing of the package left"
echo ok
