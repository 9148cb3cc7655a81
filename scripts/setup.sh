#!/usr/bin/env bash
# Installs the Debian packages StockPilot needs to build, test and run. Quick when all are there.
set -euo pipefail
PACKAGES=(
  g++ cmake ninja-build pkg-config ccache
  qt6-base-dev libqt6sql6-sqlite qt6-webengine-dev libgl-dev
  nettle-dev libcpp-httplib-dev
  qtkeychain-qt6-dev libsecret-1-0 dbus-daemon gnome-keyring
  fonts-noto-cjk
  python3 clang-format-14 clang libclang-rt-14-dev
  sqlite3
  dpkg-dev fakeroot lintian appstream desktop-file-utils man-db librsvg2-bin passwd
)
missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y "${missing[@]}"
fi
