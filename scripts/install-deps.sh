#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages cwstation needs. Does nothing when all are present.
#   install-deps.sh               what building and running need
#   install-deps.sh --test        also what the tests, benchmarks and fuzzers need
#   install-deps.sh --deb         also what `make deb` needs: debhelper, lintian and the
#                                 package's build dependencies as debian/control names them
#   install-deps.sh --cross ARCH  also what `make deb ARCH=ARCH` needs on another machine:
#                                 Debian's cross compiler, qemu and the ARCH libraries (multiarch)
# The options combine. A sound server is never installed for running: a
# desktop's own stays as it is. The tests bring their own private PulseAudio server.
set -euo pipefail
cd "$(dirname "$0")/.."

test=0 deb=0 cross=""
while [ $# -gt 0 ]; do
  case $1 in
    --test) test=1 ;;
    --deb) deb=1 ;;
    --cross)
      [ $# -ge 2 ] || { echo "install-deps.sh: --cross needs a Debian architecture (arm64, armhf)" >&2; exit 2; }
      cross=$2 deb=1
      shift ;;
    *) echo "install-deps.sh: unknown option $1 (--test, --deb, --cross ARCH)" >&2; exit 2 ;;
  esac
  shift
done

packages=(
  g++ cmake make ninja-build pkg-config
  libncurses-dev librtaudio-dev libsndfile1-dev libasound2-dev libcli11-dev libhamlib-dev libpulse-dev libsystemd-dev libmicrohttpd-dev
  # the live stream: MP3 (LAME) and an Icecast source (libshout)
  libmp3lame-dev libshout3-dev
)
if [ $test = 1 ]; then
  packages+=(
    clang googletest libgtest-dev libgmock-dev libbenchmark-dev libclang-rt-dev
    tmux pulseaudio pulseaudio-utils python3 python3-numpy time libhamlib-utils systemd man-db libasound2-plugins logrotate curl chromium
    # the live stream's tests: a real Icecast server and a real MP3 decoder
    icecast2 mpg123
  )
fi
[ $deb = 1 ] && packages+=(dpkg-dev debhelper lintian)
[ -n "$cross" ] && packages+=("crossbuild-essential-$cross" qemu-user-static)

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
updated=0
apt_update() {
  [ $updated = 1 ] || $sudo apt-get update -qq
  updated=1
}

if [ -n "$cross" ] && ! dpkg --print-foreign-architectures | grep -qx "$cross"; then
  echo "Adding the architecture $cross"
  $sudo dpkg --add-architecture "$cross"
  apt_update
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  apt_update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The package's own build dependencies, for the machine it is built for.
if [ $deb = 1 ]; then
  host=()
  [ -n "$cross" ] && host=(-a "$cross" -P cross)
  if ! dpkg-checkbuilddeps "${host[@]}" debian/control 2>/dev/null; then
    echo "Installing the build dependencies of debian/control${cross:+ for $cross}"
    apt_update
    DEBIAN_FRONTEND=noninteractive $sudo apt-get build-dep -y -qq --no-install-recommends "${host[@]}" ./
  fi
fi
