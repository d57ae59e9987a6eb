#!/usr/bin/env bash
# Installs what the project needs on Debian 12 (only what is missing), then configures and builds.
# Usage: tools/setup.sh [build-dir]   (run as root on a fresh machine)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}

packages=(
  build-essential cmake ninja-build pkg-config
  qtbase5-dev qtbase5-dev-tools qttools5-dev qttools5-dev-tools
  libqt5serialport5-dev libqt5serialbus5-dev libqt5serialbus5-plugins
  libqt5charts5-dev libqt5sql5-odbc libqt5sql5-sqlite libqt5svg5 qttranslations5-l10n
  libusb-1.0-0-dev libzint-dev libcrypto++-dev nlohmann-json3-dev libxlsxwriter-dev
  unixodbc unixodbc-dev libsqliteodbc
  dbus dbus-x11 libglib2.0-bin
  xvfb xauth imagemagick fonts-noto-cjk fonts-wqy-microhei zbar-tools
  python3-openpyxl python3-intelhex
  clang libclang-rt-14-dev
  umockdev libumockdev-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build"
