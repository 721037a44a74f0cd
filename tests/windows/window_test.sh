#!/usr/bin/env bash
# tintwell.exe under Wine on the test run's X display: a 350 × 250 window titled "tintwell".
# Usage: window_test.sh <tintwell.exe> <wine prefix>
set -euo pipefail
exe=$1
export WINEPREFIX=$2 WINEDEBUG=-all
[[ -n ${DISPLAY:-} ]] || { echo "no X display (run under xvfb-run)"; exit 1; }

log=$(mktemp)
wine "$exe" >"$log" 2>&1 &
pid=$!
finish() {
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  rm -f "$log"
}
trap finish EXIT

window=
for _ in $(seq 1 600); do
  window=$(xdotool search --all --onlyvisible --name '^tintwell$' 2>/dev/null | head -n1 || true)
  [[ -n $window ]] && break
  kill -0 "$pid" 2>/dev/null || { echo "FAIL: tintwell.exe exited"; cat "$log"; exit 1; }
  sleep 0.1
done
[[ -n $window ]] || { echo "FAIL: no window titled tintwell within 60 s"; cat "$log"; exit 1; }

eval "$(xdotool getwindowgeometry --shell "$window")"
echo "window $window: ${WIDTH} x ${HEIGHT}"
[[ $WIDTH == 350 && $HEIGHT == 250 ]] || { echo "FAIL: expected 350 x 250"; exit 1; }
