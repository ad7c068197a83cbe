#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing cwstation need.
# Does nothing when they are all present.
set -euo pipefail

packages=(
  g++ clang cmake make ninja-build pkg-config
  libncurses-dev librtaudio-dev libsndfile1-dev libasound2-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev libclang-rt-14-dev
  tmux pulseaudio pulseaudio-utils python3 time
)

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
