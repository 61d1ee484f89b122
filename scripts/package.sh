#!/usr/bin/env bash
# Builds the Debian package of Keldra into dist/: keldra_<version>_<arch>.deb.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j2 --target keldra keldra-list keldra-map-reader pictel keldra-thumbnailer \
  keldra_install_files
mkdir -p dist
(cd build && cpack -G DEB -B "$root/dist/cpack" >/dev/null)
mv dist/cpack/keldra_*.deb dist/
rm -rf dist/cpack
ls dist/keldra_*.deb
