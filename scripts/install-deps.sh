#!/usr/bin/env bash
# Installs the Debian packages the build, the tests, the demo and the package check need, only
# those missing.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-serialport-dev libqt6serialport6 qt6-qpa-plugins libgl-dev
  fonts-wqy-microhei qt6-translations-l10n xvfb xauth
  qt6-tools-dev qt6-l10n-tools
  libqt6sql6-sqlite libqt6sql6-psql postgresql
  dpkg-dev file lintian desktop-file-utils
  clang libclang-rt-14-dev
  lrzsz ser2net tio picocom linux-perf
  python3-labgrid python3-pytest
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
