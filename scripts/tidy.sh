#!/usr/bin/env bash
# Runs clang-tidy (with the checks of .clang-tidy) over the program's and the tools' sources, using
# the compile commands of a configured build tree: tidy.sh BUILD_DIR. Exits non-zero on a finding.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
run-clang-tidy-14 -p "$build" -j2 -quiet "^$root/(src|tools)/.*\.cpp$" >"$build/clang-tidy.log" 2>&1 ||
  { grep -E 'warning:|error:' "$build/clang-tidy.log" | sort -u; exit 1; }
echo "clang-tidy: no findings"
