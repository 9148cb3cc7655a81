#!/usr/bin/env bash
# The one test command: installs what is missing, builds out of tree and runs the layer check
# (includes go down the order, never round), the format check and every test. Every step
# runs and reports; the command fails when any of them failed.
#
# --sanitize: the same suite built with AddressSanitizer and UndefinedBehaviorSanitizer in
# build-asan/ (or $SP_BUILD_DIR); a memory fault, a leak of ours or undefined behaviour fails
# the test it happens in.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
sanitize=0
args=()
for a in "$@"; do
  if [ "$a" = "--sanitize" ]; then sanitize=1; else args+=("$a"); fi
done
if [ "$sanitize" -eq 1 ]; then
  build="${SP_BUILD_DIR:-$root/build-asan}"
  # Chromium inside Qt WebEngine deletes objects through a pointer of another size, which
  # ASan cannot be told to accept for one library only; in our code the compiler's
  # -Wdelete-non-virtual-dtor (an error under -Werror) catches that fault instead.
  # Leaks inside Qt WebEngine, fontconfig and udev are theirs; the file names only those.
  export ASAN_OPTIONS="detect_leaks=1:new_delete_type_mismatch=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
  export LSAN_OPTIONS="suppressions=$root/scripts/lsan-suppressions.txt:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
else
  build="${SP_BUILD_DIR:-$root/build}"
fi
export SP_BUILD_DIR="$build"
bash "$root/scripts/setup.sh"
if [ "$sanitize" -eq 1 ] && [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSP_SANITIZE=ON
fi
# The layer and format checks read only the sources: they run beside the build, their
# reports printed once it is done.
checks="$(mktemp)"
(
  s=0
  python3 "$root/scripts/check-layers.py" "$root/src" || s=1
  bash "$root/scripts/check-format.sh" || s=1
  exit "$s"
) >"$checks" 2>&1 &
checks_pid=$!
built=0
bash "$root/scripts/build.sh" || built=1
status=0
wait "$checks_pid" || status=1
cat "$checks"
rm -f "$checks"
# A failed build runs no tests.
[ "$built" -eq 0 ] || exit 1
# The test runner goes last, so its summary closes the output.
(cd "$build" && ctest --output-on-failure -j "${SP_TEST_JOBS:-$(nproc)}" ${args[@]+"${args[@]}"}) || status=1
exit "$status"
