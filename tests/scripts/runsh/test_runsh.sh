#!/usr/bin/env bash
# test_runsh.sh SOURCE_DIR BUILD_DIR
# Runs scripts/run.sh as a user does, on a fresh data folder:
#  1. the README's command-line sandbox example, every line as written, in order; each must
#     end with 0 (the sandbox keeps the login, the harvested addresses and the upload from one
#     command to the next, on the same port);
#  2. stdout of `run.sh --cli ... --json` is the command's JSON and nothing else;
#  3. a second run.sh while a sandbox window is open brings it forward and ends, and leaves
#     the first window and its sandbox running.
set -uo pipefail
root="$1"
build="$2"
work="$(mktemp -d)"
first_pid=""
cleanup() {
  if [ -n "$first_pid" ]; then
    kill -TERM "$first_pid" 2>/dev/null
    wait "$first_pid" 2>/dev/null
  fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  exit 1
}

export SP_BUILD_DIR="$build"
export SP_JOBS="${SP_JOBS:-3}"
export HOME="$work/home"
export STOCKPILOT_HOME="$work/data"
unset STOCKPILOT_INI XDG_DATA_HOME
mkdir -p "$HOME"
# The sandbox's jobs at their real pace would make this test slow; the scale is the tests'.
export STOCKPILOT_TEST_TIMESCALE="${STOCKPILOT_TEST_TIMESCALE:-0.001}"

# 1. The README's example, between its marker and the end of the indented block.
mapfile -t lines < <(awk '/<!-- cli-sandbox-example -->/ {on = 1; next}
  on && /^    / {print substr($0, 5); seen = 1; next}
  on && seen && !/^$/ {exit}' "$root/README.md")
[ "${#lines[@]}" -ge 8 ] || fail "README has no command-line sandbox example (${#lines[@]} lines)"
ports=()
cd "$root" || fail "no source folder"
for line in "${lines[@]}"; do
  echo "\$ $line"
  out="$work/out.txt"
  bash -c "$line" >"$out" 2>"$work/err.txt"
  rc=$?
  cat "$out"
  sed 's/^/  stderr: /' "$work/err.txt" | tail -n 20
  [ "$rc" -eq 0 ] || fail "exit $rc: $line"
  ports+=("$(cat "$STOCKPILOT_HOME/topsim.port" 2>/dev/null)")
  # A --json command prints one JSON document: the build's and the sandbox's lines go to stderr.
  if [[ "$line" == *--json* ]]; then
    python3 -c 'import json,sys; json.load(open(sys.argv[1]))' "$out" ||
      fail "stdout of '$line' is not JSON alone"
  fi
done
for p in "${ports[@]}"; do
  [ "$p" = "${ports[0]}" ] || fail "the sandbox moved from port ${ports[0]} to $p"
done
[ -f "$STOCKPILOT_HOME/topsim-state/sellers.json" ] || fail "no sandbox state in the data folder"
# The uploads stayed in the shop: of the differing rows none is left to upload (what remains
# are pairs that cannot be told apart, which are never ticked).
bash scripts/run.sh --cli compare --account 测试卖家 --json >"$work/compare.json" 2>/dev/null ||
  fail "compare after the example"
python3 - "$work/compare.json" <<'PY' || fail "the shop lost the upload between commands"
import json, sys
rows = json.load(open(sys.argv[1]))["rows"]
assert not any(r["ticked"] for r in rows), rows
PY
bash scripts/run.sh --cli history --json >"$work/history.json" 2>/dev/null || fail "history"
python3 - "$work/history.json" <<'PY' || fail "the runs of the example are not all there"
import json, sys
runs = json.load(open(sys.argv[1]))["runs"]
assert [r["result"] for r in runs] == ["completed"] * 3, runs
assert runs[1]["undo_of"] == 1, runs
PY

# 3. A window, then a second start on the same data folder.
bash scripts/run.sh >"$work/first.out" 2>&1 &
first_pid=$!
for _ in $(seq 1 600); do
  owner="$(head -n 1 "$STOCKPILOT_HOME/StockPilot.lock" 2>/dev/null)"
  if [[ "$owner" =~ ^[0-9]+$ ]] && kill -0 "$owner" 2>/dev/null; then break; fi
  kill -0 "$first_pid" 2>/dev/null || { cat "$work/first.out"; fail "the first window ended"; }
  sleep 0.2
done
[[ "$owner" =~ ^[0-9]+$ ]] || fail "the first window never held its data folder"
topsim_pid="$(cat "$STOCKPILOT_HOME/topsim.pid")"
ini_before="$(cat "$STOCKPILOT_HOME/StockPilot-sandbox.ini")"
timeout 120 bash scripts/run.sh >"$work/second.out" 2>&1
rc=$?
cat "$work/second.out"
[ "$rc" -ne 124 ] || fail "the second run.sh hangs"
kill -0 "$owner" 2>/dev/null || fail "the second run.sh ended the first window"
kill -0 "$topsim_pid" 2>/dev/null || fail "the second run.sh ended the first sandbox"
[ "$(cat "$STOCKPILOT_HOME/topsim.pid")" = "$topsim_pid" ] || fail "the second run.sh started a sandbox"
[ "$(cat "$STOCKPILOT_HOME/StockPilot-sandbox.ini")" = "$ini_before" ] ||
  fail "the second run.sh rewrote the settings"
# Stopping the first run.sh ends its window and its sandbox.
kill -TERM "$first_pid"
wait "$first_pid" 2>/dev/null
first_pid=""
for _ in $(seq 1 50); do
  kill -0 "$owner" 2>/dev/null || kill -0 "$topsim_pid" 2>/dev/null || break
  sleep 0.2
done
! kill -0 "$owner" 2>/dev/null || fail "the window outlived its run.sh"
! kill -0 "$topsim_pid" 2>/dev/null || fail "the sandbox outlived its run.sh"
echo "PASS"
