#!/usr/bin/env bash
# Builds the Debian package, checks its desktop files and its lintian findings, installs it with
# apt, runs the installed programs on a sample folder (the thumbnailer through its installed entry),
# and removes it again.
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
entry=/usr/share/thumbnailers/keldra.thumbnailer
exec_line=$(sed -n 's/^Exec=//p' "$entry")
[ -n "$exec_line" ] || { echo "$entry has no Exec line"; exit 1; }
thumbnail="$scratch/thumbnail.png"
command=${exec_line//%s/128}
command=${command//%i/$scratch/maps/(3)MinimapOnly.w3x}
command=${command//%o/$thumbnail}
# shellcheck disable=SC2086 # the Exec line is split on spaces as the desktop splits it
env -i PATH=/usr/bin:/bin $command
file "$thumbnail" | grep -q 'PNG image data, 128 x 128, 8-bit/color RGBA' ||
  { echo "the installed thumbnailer wrote: $(file "$thumbnail")"; exit 1; }
# GNOME's own thumbnail factory, sandbox and all, on a map, a map that starts with its archive
# (no name to go by) and a BLP picture.
tail -c +513 "$scratch/maps/(3)MinimapOnly.w3x" >"$scratch/headerless"
/usr/bin/python3 -c 'import sys; sys.stdout.buffer.write(b"BLP1" + bytes([1,0,0,0, 0,0,0,0,
  2,0,0,0, 1,0,0,0, 4,0,0,0]) + bytes(132) + bytes([0,0,255,0, 255,0,0,0]) + bytes(1016) +
  bytes([0,1, 255,128]))' >"$scratch/icon.blp"
mkdir -p "$scratch/home"
for check in "$scratch/maps/(3)MinimapOnly.w3x application/x-warcraft3-map 128x128" \
             "$scratch/headerless application/x-warcraft3-map 128x128" \
             "$scratch/icon.blp image/x-blp 2x1"; do
  read -r file type size <<<"$check"
  env -u DISPLAY -u WAYLAND_DISPLAY HOME="$scratch/home" XDG_CACHE_HOME="$scratch/home/cache" \
    /usr/bin/python3 scripts/desktop-thumbnail.py "$file" "$type" "$size"
done
echo "package: $package installs; keldra --version, keldra-list and keldra-thumbnailer work" \
  "from /usr/bin, and GNOME's thumbnail factory draws maps and BLP pictures with it"
