#!/usr/bin/env bash
# The one test command: installs what is missing, builds out of tree and runs every test.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${SP_BUILD_DIR:-$root/build}"
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh"
cd "$build"
ctest --output-on-failure -j "${SP_TEST_JOBS:-$(nproc)}" "$@"
