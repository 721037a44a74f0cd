#!/usr/bin/env bash
# Closing the window through the window manager (WM_DELETE_WINDOW) in the middle of an edit or a drag
# keeps the change: it is in state.json once the process has exited, with status 0.
# Usage: close_test.sh <tintwell binary> <close_window helper>
set -euo pipefail
binary=$(realpath "$1")
close_window=$(realpath "$2")
source "$(dirname "$(realpath "$0")")/common.sh"
e2e_setup "$binary" "$close_window"
pid=
cleanup() {
  xdotool mouseup 1 2>/dev/null || true
  [[ -n $pid ]] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

config=$work/config
state=$config/tintwell/state.json
mkdir -p "$config/tintwell"
printf '{\n  "text": "oklch(0.50 0.10 200)",\n  "dark_mode": true\n}' >"$state"

start_app() {
  XDG_CONFIG_HOME=$config HOME=$work/home "$binary" >"$work/log" 2>&1 &
  pid=$!
  wait_for_window "$pid" tintwell
  sleep 0.5  # the saved state is applied a frame or two after the window maps
  xdotool windowfocus --sync "$wid"
}
# Sends the window manager's close request and waits for the process to end (a hang fails, not blocks).
close_app() {
  "$close_window" "$wid" || fail "could not send the close request"
  local status=
  for _ in $(seq 50); do
    if ! kill -0 "$pid" 2>/dev/null; then
      status=0
      wait "$pid" || status=$?
      break
    fi
    sleep 0.1
  done
  [[ -n $status ]] || { fail "still running 5 s after the close request"; kill "$pid"; wait "$pid" || true; }
  [[ -z $status || $status -eq 0 ]] || fail "exit status $status"
  pid=
}
expect_saved() {
  grep -q "\"text\": \"$1\"" "$state" || fail "$2: state.json holds $(tr -d '\n' <"$state"), expected $1"
}

# 1. Mid-edit: ".9" typed into the L field, no Enter. The swatch already shows it.
start_app
xdotool mousemove --window "$wid" 99 191 click 1
sleep 0.15
before=$(pixel 175 60)
xdotool key ctrl+a
xdotool type --delay 30 '.9'
for _ in $(seq 50); do [[ $(pixel 175 60) != "$before" ]] && break; sleep 0.1; done
[[ $(pixel 175 60) != "$before" ]] || fail "the swatch does not show the typed lightness"
sleep 0.3  # its glide
close_app
expect_saved "oklch(0.90 0.10 200)" "closed mid-edit"

# 2. Mid-drag: the lightness strip pressed and dragged 100 px left, the button still held.
start_app
xdotool mousemove --window "$wid" 99 225 mousedown 1
for x in 79 59 39 19 -1; do xdotool mousemove --window "$wid" -- "$x" 225; sleep 0.03; done
sleep 0.2
close_app
xdotool mouseup 1
expect_saved "oklch(0.80 0.10 200)" "closed mid-drag"

if ((failures)); then
  echo "the program's output:"; cat "$work/log"
  exit 1
fi
echo "all close checks passed"
