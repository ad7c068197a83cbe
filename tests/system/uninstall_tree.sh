#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# `make uninstall` after an install into a DESTDIR: every installed file goes
# and the program's own directory with it; /etc/cwstation.conf goes while it is
# the example, stays (and is named) once edited. `make install` on a tree
# already built asks for no packages; on a tree not built it does.
set -euo pipefail
source "$2/tests/lib/fixture.bash" "$@"
build=$(dirname "$(dirname "$bin")")

# What `make install` does: CMake's install, its list of files kept apart.
install_tree() {
  DESTDIR="$work/root" cmake --install "$build" --prefix /opt/cw > "$work/install.log" 2>&1 ||
    fail "install failed: $(cat "$work/install.log")"
  cp "$build/install_manifest.txt" "$work/installed.txt"
}
uninstall() {
  make -s -C "$src" uninstall BUILD_DIR="$build" INSTALLED="$work/installed.txt" DESTDIR="$work/root" > "$work/un.log" 2>&1
}
left() { (cd "$work/root" && find . -mindepth 1 ! -type d | sort); }

install_tree
[ -x "$work/root/opt/cw/bin/cwstation" ] && [ -f "$work/root/etc/cwstation.conf" ] || fail "nothing installed: $(left)"
files=$(grep -c '' "$work/installed.txt")  # its last line has no newline
uninstall || fail "make uninstall failed: $(cat "$work/un.log")"
[ -z "$(left)" ] || fail "left after uninstalling: $(left)"
[ ! -e "$work/root/opt/cw/share/cwstation" ] || fail "share/cwstation left behind"
grep -q "Removed $((files - 1)) files" "$work/un.log" || fail "no count of $((files - 1)) files removed: $(cat "$work/un.log")"
grep -q "Removed $work/root/etc/cwstation.conf (the example, unedited)" "$work/un.log" || fail "the unedited example was not removed: $(cat "$work/un.log")"
[ ! -e "$work/installed.txt" ] || fail "the list of installed files outlived the uninstall"

install_tree
printf 'level = -20\n' >> "$work/root/etc/cwstation.conf"
uninstall || fail "make uninstall with an edited configuration failed: $(cat "$work/un.log")"
[ "$(left)" = ./etc/cwstation.conf ] || fail "left after uninstalling, besides the edited configuration: $(left)"
grep -q "Kept $work/root/etc/cwstation.conf: it was edited" "$work/un.log" || fail "the kept configuration is not named: $(cat "$work/un.log")"
tail -1 "$work/root/etc/cwstation.conf" | grep -qx 'level = -20' || fail "the edited configuration was changed"

# A second uninstall has no list left: it says so and fails.
if uninstall; then fail "make uninstall without an install succeeded"; fi
grep -q "Nothing to uninstall" "$work/un.log" || fail "no reason given: $(cat "$work/un.log")"

# make install: packages only for a tree not yet built.
make -n -C "$src" install BUILD_DIR="$build" > "$work/built.txt" 2>&1 || fail "make -n install: $(cat "$work/built.txt")"
if grep -q install-deps "$work/built.txt"; then fail "make install on a built tree installs packages: $(cat "$work/built.txt")"; fi
make -n -C "$src" install BUILD_DIR="$work/fresh" > "$work/fresh.txt" 2>&1 || fail "make -n install (fresh): $(cat "$work/fresh.txt")"
grep -q install-deps "$work/fresh.txt" || fail "make install on a tree not built does not install what building needs"
echo ok
