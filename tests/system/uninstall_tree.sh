#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# `make uninstall` after an install into a DESTDIR: every installed file goes
# and the program's own directory with it; /etc/cwstation.conf goes while it is
# the example, stays (and is named) once edited. `make install` on a tree
# already built asks for no packages; on a tree not built it does.
set -euo pipefail
source "$(dirname "$0")/station_fixture.bash" "$@"
build=$(dirname "$(dirname "$bin")")

# What `make install` does: CMake's install, its list of files kept apart.
install_tree() {
  DESTDIR="$tmp/root" cmake --install "$build" --prefix /opt/cw > "$tmp/install.log" 2>&1 ||
    fail "install failed: $(cat "$tmp/install.log")"
  cp "$build/install_manifest.txt" "$tmp/installed.txt"
}
uninstall() {
  make -s -C "$src" uninstall BUILD_DIR="$build" INSTALLED="$tmp/installed.txt" DESTDIR="$tmp/root" > "$tmp/un.log" 2>&1
}
left() { (cd "$tmp/root" && find . -mindepth 1 ! -type d | sort); }

install_tree
[ -x "$tmp/root/opt/cw/bin/cwstation" ] && [ -f "$tmp/root/etc/cwstation.conf" ] || fail "nothing installed: $(left)"
files=$(grep -c '' "$tmp/installed.txt")  # its last line has no newline
uninstall || fail "make uninstall failed: $(cat "$tmp/un.log")"
[ -z "$(left)" ] || fail "left after uninstalling: $(left)"
[ ! -e "$tmp/root/opt/cw/share/cwstation" ] || fail "share/cwstation left behind"
grep -q "Removed $((files - 1)) files" "$tmp/un.log" || fail "no count of $((files - 1)) files removed: $(cat "$tmp/un.log")"
grep -q "Removed $tmp/root/etc/cwstation.conf (the example, unedited)" "$tmp/un.log" || fail "the unedited example was not removed: $(cat "$tmp/un.log")"
[ ! -e "$tmp/installed.txt" ] || fail "the list of installed files outlived the uninstall"

install_tree
printf 'level = -20\n' >> "$tmp/root/etc/cwstation.conf"
uninstall || fail "make uninstall with an edited configuration failed: $(cat "$tmp/un.log")"
[ "$(left)" = ./etc/cwstation.conf ] || fail "left after uninstalling, besides the edited configuration: $(left)"
grep -q "Kept $tmp/root/etc/cwstation.conf: it was edited" "$tmp/un.log" || fail "the kept configuration is not named: $(cat "$tmp/un.log")"
tail -1 "$tmp/root/etc/cwstation.conf" | grep -qx 'level = -20' || fail "the edited configuration was changed"

# A second uninstall has no list left: it says so and fails.
if uninstall; then fail "make uninstall without an install succeeded"; fi
grep -q "Nothing to uninstall" "$tmp/un.log" || fail "no reason given: $(cat "$tmp/un.log")"

# make install: packages only for a tree not yet built.
make -n -C "$src" install BUILD_DIR="$build" > "$tmp/built.txt" 2>&1 || fail "make -n install: $(cat "$tmp/built.txt")"
if grep -q install-deps "$tmp/built.txt"; then fail "make install on a built tree installs packages: $(cat "$tmp/built.txt")"; fi
make -n -C "$src" install BUILD_DIR="$tmp/fresh" > "$tmp/fresh.txt" 2>&1 || fail "make -n install (fresh): $(cat "$tmp/fresh.txt")"
grep -q install-deps "$tmp/fresh.txt" || fail "make install on a tree not built does not install what building needs"
echo ok
