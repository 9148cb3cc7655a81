#!/usr/bin/env bash
# Builds the Debian packages stockpilot and stockpilot-sandbox into build-package/ (or
# $SP_PACKAGE_DIR): a build of the programs with /opt/stockpilot as the program folder and
# /usr as the prefix, then `cpack -G DEB`. Compiling reuses build/'s objects through ccache.
# Prints the paths of the .deb files, one a line, last.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="${SP_PACKAGE_DIR:-$root/build-package}"
jobs="${SP_JOBS:-$(nproc)}"
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}"
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
if [ ! -f "$out/build.ninja" ]; then
  cmake -S "$root" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_INSTALL_PREFIX=/usr -DSP_INSTALL_PROGRAMDIR=/opt/stockpilot \
    -DSP_PACKAGE_MARKER=ON -DBUILD_TESTING=OFF "-DCMAKE_EXE_LINKER_FLAGS=-Wl,-z,relro -Wl,-z,now" \
    >/dev/null
fi
cmake --build "$out" -j "$jobs" --target StockPilot stockpilot-cli Update topsim sp_man_pages \
  sp_changelog >/dev/null
rm -f "$out"/*.deb
(cd "$out" && cpack -G DEB >/dev/null)
ls "$out"/*.deb
