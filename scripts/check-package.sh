#!/usr/bin/env bash
# Builds the Debian package, checks its desktop files and its lintian findings, installs it with
# apt, runs the installed programs on a sample folder, and removes it again.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
rm -rf dist
bash scripts/package.sh
package=$(ls dist/keldra_*.deb)

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
dpkg-deb -x "$package" "$scratch/root"
# keldra and keldra-list find their map reader beside them.
[ -x "$scratch/root/usr/bin/keldra-map-reader" ] || { echo "keldra-map-reader is missing"; exit 1; }
desktop-file-validate "$scratch/root/usr/share/applications/keldra.desktop"
appstreamcli validate --no-net --pedantic \
  "$scratch/root/usr/share/metainfo/io.github.keldra.keldra.metainfo.xml"
findings=$(lintian --pedantic "$package" 2>&1 | grep -v 'running with root privileges' || true)
if [ -n "$findings" ]; then
  echo "lintian: $findings"
  exit 1
fi

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$root/$package" >/dev/null
trap '"${as_root[@]}" apt-get remove -y -qq keldra >/dev/null; rm -rf "$scratch"' EXIT
version=$(/usr/bin/keldra --version)
[ "$version" = "Keldra 1.6正式版" ] || { echo "keldra --version printed: $version"; exit 1; }
build/bin/keldra-sample-maps "$scratch/maps" >/dev/null
lines=$(/usr/bin/keldra-list "$scratch/maps" | wc -l)
[ "$lines" -eq 14 ] || { echo "keldra-list listed $lines maps of 14"; exit 1; }
echo "package: $package installs; keldra --version and keldra-list work from /usr/bin"
