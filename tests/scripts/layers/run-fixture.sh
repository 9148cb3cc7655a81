#!/usr/bin/env bash
# Runs the layer check on one fixture tree: run-fixture.sh CHECK FIXTURE_DIR [EXPECTED_TEXT]
# Without EXPECTED_TEXT the tree must pass; with it the check must fail and say that text.
set -uo pipefail
check="$1"
fixture="$2"
expected="${3:-}"
out="$(python3 "$check" "$fixture" 2>&1)"
rc=$?
echo "$out"
if [ -z "$expected" ]; then
  [ "$rc" -eq 0 ] || { echo "expected the clean tree to pass (exit $rc)"; exit 1; }
  exit 0
fi
[ "$rc" -eq 1 ] || { echo "expected the check to fail with exit 1, got $rc"; exit 1; }
grep -qF -- "$expected" <<<"$out" || { echo "expected the report to say: $expected"; exit 1; }
