#!/usr/bin/env bash
# Installs every Debian package the project needs to build, run and test.
# Safe to run again: apt-get skips what is already installed.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-dev libepoxy-dev libpng-dev
  libfluidsynth-dev timgm6mb-soundfont
  libssl-dev openssl
  libimgui-dev libzip-dev liblzma-dev librsvg2-dev zlib1g-dev
  xvfb xauth libgl1-mesa-dri libegl-mesa0 mesa-utils
  curl
)

# Folders may name further packages, one a line, in scripts/packages/*.txt.
for list in "$(dirname "$0")"/packages/*.txt; do
  [ -f "$list" ] || continue
  while read -r p _; do
    case "$p" in ""|\#*) continue ;; esac
    packages+=("$p")
  done < "$list"
done

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ "${#missing[@]}" -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
