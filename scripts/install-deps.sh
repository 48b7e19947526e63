#!/usr/bin/env bash
# Installs every Debian package the project needs to build, run and test.
# A fast no-op when everything is already present.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config clang clang-format
  qt6-base-dev qt6-svg-dev libqt6svg6 qt6-qpa-plugins libgl-dev
  libxml2-dev libcurl4-openssl-dev libarchive-dev libsodium-dev
  libbackward-cpp-dev libdw-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  iproute2 busybox strace fonts-dejavu-core locales
  desktop-file-utils appstream dpkg-dev file lintian
  python3 openssl curl
  tshark
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
