#!/usr/bin/env bash
# The one test command: installs what is missing, builds out of tree and runs the layer check
# (includes go down the order, never round), the format check and every test. Every step
# runs and reports; the command fails when any of them failed.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${SP_BUILD_DIR:-$root/build}"
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh"
status=0
python3 "$root/scripts/check-layers.py" "$root/src" || status=1
bash "$root/scripts/check-format.sh" || status=1
# The test runner goes last, so its summary closes the output.
(cd "$build" && ctest --output-on-failure -j "${SP_TEST_JOBS:-$(nproc)}" "$@") || status=1
exit "$status"
