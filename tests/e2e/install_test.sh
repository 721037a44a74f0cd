#!/usr/bin/env bash
# `cmake --install` lays out a desktop install that the freedesktop validators accept.
# Usage: install_test.sh <build dir>
set -euo pipefail
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$1" --prefix "$prefix" >/dev/null
for file in bin/tintwell share/applications/com.zel.tintwell.desktop share/metainfo/com.zel.tintwell.metainfo.xml \
  share/icons/hicolor/32x32/apps/com.zel.tintwell.png share/icons/hicolor/scalable/apps/com.zel.tintwell.svg; do
  [[ -s $prefix/$file ]] || { echo "FAIL: $file not installed"; exit 1; }
done
[[ -x $prefix/bin/tintwell ]] || { echo "FAIL: bin/tintwell is not executable"; exit 1; }
identify -format '%w x %h %m\n' "$prefix/share/icons/hicolor/32x32/apps/com.zel.tintwell.png" | grep -qx '32 x 32 PNG' ||
  { echo "FAIL: the 32x32 icon is not a 32 x 32 PNG"; exit 1; }
desktop-file-validate "$prefix/share/applications/com.zel.tintwell.desktop"
appstreamcli validate --no-net --pedantic "$prefix/share/metainfo/com.zel.tintwell.metainfo.xml"
grep -q "<release version=\"$(sed -n 's/.*version_text\[\] = "\(.*\)";/\1/p' "$1/generated/tintwell/version.h")\"" \
  "$prefix/share/metainfo/com.zel.tintwell.metainfo.xml" || { echo "FAIL: metainfo release is not the project version"; exit 1; }
echo "install layout valid"
