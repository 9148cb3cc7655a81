#!/usr/bin/env bash
# Configures and builds out of tree in build/ (or $SP_BUILD_DIR). Incremental when nothing changed.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${SP_BUILD_DIR:-$root/build}"
jobs="${SP_JOBS:-$(nproc)}"
# ccache (when CMake found it): paths relative to the checkout, so a second clone or work tree
# reuses what the first compiled.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}"
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
config=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
# CI's build carries no debug information: about a tenth of the compile time and most of the
# linking, for symbols nobody reads there (the optimisation and NDEBUG stay as everywhere); its
# cold build precompiles the libraries' common Qt headers.
if [ "${CI:-}" = "true" ]; then
  config+=(-DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" -DSP_PCH=ON)
fi
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja "${config[@]}"
fi
cmake --build "$build" -j "$jobs"
