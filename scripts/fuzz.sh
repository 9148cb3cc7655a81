#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang, ASan and UBSan in build-fuzz/ (or
# $SP_FUZZ_BUILD_DIR) and runs them, each from its seeds.
#
#   scripts/fuzz.sh [TARGET] [SECONDS]   one target (name with or without "fuzz_"), or all of
#                                        them one after the other, SECONDS each (default 60);
#                                        new inputs are kept in build-fuzz/corpus/<target>/
#   scripts/fuzz.sh --smoke              every target a few seconds ($SP_FUZZ_SMOKE_SECONDS,
#                                        default 3) from its seeds only: catches a target that
#                                        no longer builds or a reader that fails at once
#   scripts/fuzz.sh --list               the targets' names
#
# A failing input is written to build-fuzz/crashes/; rerun it with
#   build-fuzz/fuzz/fuzz_<target> build-fuzz/crashes/<file>
# The command fails when a target does not build or any run finds a fault.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${SP_FUZZ_BUILD_DIR:-$root/build-fuzz}"
jobs="${SP_JOBS:-$(nproc)}"

smoke=0
list=0
target=""
seconds=""
for a in "$@"; do
  case "$a" in
    --smoke) smoke=1 ;;
    --list) list=1 ;;
    -h | --help) sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *)
      if [ -z "$target" ] && ! [[ "$a" =~ ^[0-9]+$ ]]; then target="${a#fuzz_}"
      elif [ -z "$seconds" ] && [[ "$a" =~ ^[0-9]+$ ]]; then seconds="$a"
      else echo "fuzz.sh: unexpected argument '$a'" >&2; exit 2
      fi ;;
  esac
done

targets=()
for dir in "$root"/fuzz/*/; do
  name="$(basename "$dir")"
  [ -f "$dir/fuzz_$name.cpp" ] && targets+=("$name")
done
if [ "$list" -eq 1 ]; then
  printf '%s\n' "${targets[@]}"
  exit 0
fi
if [ -n "$target" ]; then
  if [ ! -f "$root/fuzz/$target/fuzz_$target.cpp" ]; then
    echo "fuzz.sh: no target '$target'; there are: ${targets[*]}" >&2
    exit 2
  fi
  targets=("$target")
fi
if [ "$smoke" -eq 1 ]; then
  seconds="${seconds:-${SP_FUZZ_SMOKE_SECONDS:-3}}"
else
  seconds="${seconds:-60}"
fi

bash "$root/scripts/setup.sh"
if [ ! -f "$build/build.ninja" ]; then
  # Only the core and the targets are built here: no GUI, no tests.
  # -O1 with line tables: what libFuzzer is usually run with, and quick to build on CI. Qt's
  # own checks stay on (an index past a string's end, ...), so they end a run as faults.
  CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only -DQT_FORCE_ASSERTS" \
    -DSP_FUZZ=ON -DSP_BUILD_GUI=OFF -DBUILD_TESTING=OFF >/dev/null
fi
build_targets=()
for t in "${targets[@]}"; do build_targets+=("fuzz_$t"); done
cmake --build "$build" -j "$jobs" --target "${build_targets[@]}"

# Leaks count as faults; UBSan's report ends the run so libFuzzer keeps the input.
export ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
mkdir -p "$build/crashes"
status=0
for t in "${targets[@]}"; do
  seeds="$root/fuzz/$t/seeds"
  if [ "$smoke" -eq 1 ]; then
    corpus="$(mktemp -d)"
  else
    corpus="$build/corpus/$t"
    mkdir -p "$corpus"
  fi
  log="$build/fuzz_$t.log"
  echo "fuzz: $t for ${seconds}s"
  # New inputs go to the first folder; the seeds in the tree are only read.
  if "$build/fuzz/fuzz_$t" "$corpus" "$seeds" -max_total_time="$seconds" -timeout=10 \
    -rss_limit_mb=2048 -max_len=65536 -print_final_stats=1 \
    -artifact_prefix="$build/crashes/${t}-" >"$log" 2>&1; then
    runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)"
    cov="$(grep -o 'cov: [0-9]*' "$log" | tail -1)"
    echo "fuzz: $t ok, ${runs:-?} runs, ${cov:-cov: ?}"
  else
    echo "fuzz: $t FAILED (log $log):" >&2
    grep -E 'ERROR|SUMMARY|fuzz check failed|runtime error|Test unit written' "$log" | head -20 >&2
    status=1
  fi
  if [ "$smoke" -eq 1 ]; then rm -rf "$corpus"; fi
done
exit "$status"
