#!/usr/bin/env bash
# Sets up, builds and starts Keldra (the program and its companions only; the tests are built by
# scripts/test.sh). The first start opens a folder of sample maps made by the build.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build" -j2 --target keldra keldra-list keldra-map-reader pictel \
  keldra-sample-maps
samples=$root/build/sample-maps
[ -d "$samples" ] || "$root/build/bin/keldra-sample-maps" "$samples"
settings=$root/build/bin/Keldra.ini
[ -e "$settings" ] || printf '[目录：]\n盘符：=/\n目录：=%s\n' "$samples" >"$settings"
exec "$root/build/bin/keldra"
