#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages cwstation needs. Does nothing when all are present.
#   install-deps.sh          what building and running need
#   install-deps.sh --test   also what the tests, benchmarks and fuzzers need
# A sound server is never installed for running: a desktop's own stays as it
# is. The tests bring their own private PulseAudio server.
set -euo pipefail

packages=(
  g++ cmake make ninja-build pkg-config
  libncurses-dev librtaudio-dev libsndfile1-dev libasound2-dev libcli11-dev libhamlib-dev libpulse-dev libsystemd-dev
)
if [ "${1:-}" = "--test" ]; then
  packages+=(
    clang googletest libgtest-dev libgmock-dev libbenchmark-dev libclang-rt-dev
    tmux pulseaudio pulseaudio-utils python3 time libhamlib-utils systemd man-db
  )
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
