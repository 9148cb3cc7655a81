#!/usr/bin/env bash
# Checks every C++ file of src/ sim/ tests/ bench/ fuzz/ against .clang-format with the pinned
# clang-format (scripts/setup.sh installs clang-format-14). Lists each file that differs and
# fails when there is one; `clang-format-14 -i FILE` formats it.
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
formatter="${SP_CLANG_FORMAT:-clang-format-14}"
if ! command -v "$formatter" >/dev/null 2>&1; then
  echo "format check: $formatter is not installed (scripts/setup.sh installs it)" >&2
  exit 1
fi
folders=()
for d in src sim tests bench fuzz; do
  [ -d "$d" ] && folders+=("$d")
done
# One clang-format per core at a time; each prints the name of a file that differs.
mapfile -t bad < <(find "${folders[@]}" -type f \( -name '*.cpp' -o -name '*.h' \) -print0 |
  xargs -0 -r -n 8 -P "$(nproc)" sh -c '
    for f in "$@"; do
      "$0" --style=file --dry-run --Werror "$f" >/dev/null 2>&1 || printf "%s\n" "$f"
    done' "$formatter" | sort)
if [ ${#bad[@]} -gt 0 ]; then
  echo "format check: ${#bad[@]} file(s) differ from .clang-format:"
  printf '  %s\n' "${bad[@]}"
  exit 1
fi
echo "format check: clean"
