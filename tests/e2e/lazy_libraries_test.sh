#!/usr/bin/env bash
# The binary needs none of the libraries the updater loads on first use, directly or through another library.
# Usage: lazy_libraries_test.sh <tintwell binary>
set -euo pipefail
libraries=$(ldd "$1")
grep -q 'libSDL2' <<<"$libraries" || { echo "FAIL: ldd listed no SDL2, so it did not read the binary:"; echo "$libraries"; exit 1; }
if found=$(grep -E '\b(libcurl|libarchive|libcrypto|libssl)[.-]' <<<"$libraries"); then
  echo "FAIL: loaded at start-up although only the updater needs them:"
  echo "$found"
  exit 1
fi
echo "no network, archive or digest library at start-up"
