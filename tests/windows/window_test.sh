#!/usr/bin/env bash
# The program under Wine on the test run's X display: a 350 × 250 window titled "tintwell", with its icon.
# Environment: as wine_app.sh.
set -euo pipefail
here=$(dirname "$(realpath "$0")")
[[ -n ${DISPLAY:-} ]] || { echo "no X display (run under xvfb-run)"; exit 1; }

work=$(mktemp -d)
XDG_CONFIG_HOME=$work/config bash "$here/wine_app.sh" >"$work/log" 2>&1 &
pid=$!
finish() {
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  rm -rf "$work"
}
trap finish EXIT

window=
for _ in $(seq 1 600); do
  window=$(xdotool search --all --onlyvisible --name '^tintwell$' 2>/dev/null | head -n1 || true)
  [[ -n $window ]] && break
  kill -0 "$pid" 2>/dev/null || { echo "FAIL: the program exited"; cat "$work/log"; exit 1; }
  sleep 0.1
done
[[ -n $window ]] || { echo "FAIL: no window titled tintwell within 60 s"; cat "$work/log"; exit 1; }

eval "$(xdotool getwindowgeometry --shell "$window")"
echo "window $window: ${WIDTH} x ${HEIGHT}"
[[ $WIDTH == 350 && $HEIGHT == 250 ]] || { echo "FAIL: expected 350 x 250"; exit 1; }
# Wine hands the window's icon to X as _NET_WM_ICON; xprop draws it after its size.
icon=$(xprop -id "$window" _NET_WM_ICON 2>/dev/null | grep -o -m1 'Icon ([0-9]* x [0-9]*)' || true)
[[ -n $icon ]] || { echo "FAIL: the window has no icon"; exit 1; }
echo "$icon"
