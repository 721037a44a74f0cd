#!/usr/bin/env bash
# Stands in for the Linux binary in the whole-program tests (tests/e2e): runs tintwell.exe under Wine the
# way those tests run the Linux build. The saved state the tests prepare under $XDG_CONFIG_HOME/tintwell is
# the program's roaming application data folder (linked into the Wine prefix), and the scale they set as
# Xft.dpi becomes Wine's display DPI (LogPixels).
# Environment: TINTWELL_WINE_EXE (the program), WINEPREFIX (the build's prefix).
set -euo pipefail
: "${TINTWELL_WINE_EXE:?}" "${WINEPREFIX:?}"
export WINEDEBUG=-all

roaming=$WINEPREFIX/drive_c/users/$(id -un)/AppData/Roaming/zel/tintwell
mkdir -p "$roaming"
rm -rf "$roaming/config"
if [[ -n ${XDG_CONFIG_HOME:-} ]]; then
  mkdir -p "$XDG_CONFIG_HOME/tintwell"
  ln -s "$XDG_CONFIG_HOME/tintwell" "$roaming/config"
fi

# Wine reads the DPI when a program starts. Written every time: a remembered value can disagree with the
# registry (a Wine server ended before saving it).
# With no display (the command line's tests) there is none to read.
dpi=$(xrdb -query 2>/dev/null | sed -n 's/^Xft\.dpi:[[:space:]]*\([0-9]*\).*/\1/p' || true)
# Right after a kill -9 of the program Wine sometimes refuses this for a moment: try again before going on.
for attempt in 1 2 3; do
  wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "${dpi:-96}" /f >/dev/null 2>&1 && break
  ((attempt < 3)) || echo "wine_app.sh: could not set Wine's DPI to ${dpi:-96}" >&2
  sleep 0.2
done

exec wine "$TINTWELL_WINE_EXE" "$@"
