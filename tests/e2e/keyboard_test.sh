#!/usr/bin/env bash
# The keyboard in a real window under X, driven with `xdotool key`: Control+C copies (read back with xclip),
# Tab and Shift+Tab walk the component fields, the arrows step the edited value (Shift: tenfold), Control+Z
# and Control+Y undo and redo each finished change and save it, Escape outside a field changes nothing.
# Usage: keyboard_test.sh <tintwell binary>
set -euo pipefail
binary=$(realpath "$1")
source "$(dirname "$(realpath "$0")")/common.sh"
e2e_setup "$binary"
pid=
cleanup() {
  [[ -n $pid ]] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

config=$work/config
state=$config/tintwell/state.json
mkdir -p "$config/tintwell"
printf '{\n  "text": "#336699",\n  "dark_mode": true\n}' >"$state"
XDG_CONFIG_HOME=$config HOME=$work/home "$binary" >"$work/log" 2>&1 &
pid=$!
wait_for_window "$pid" tintwell
sleep 0.5  # the saved state is applied a frame or two after the window maps
xdotool windowfocus --sync "$wid"
xdotool mousemove 1000 700  # the pointer away from the window: nothing hovered

key() { xdotool key "$@"; sleep 0.15; }
# Control+C, then the clipboard must hold $1.
expect_copied() {
  local got=
  key ctrl+c
  for _ in $(seq 50); do
    got=$(timeout 5 xclip -o -selection clipboard 2>/dev/null || true)
    [[ $got == "$1" ]] && return 0
    sleep 0.1
  done
  fail "after Control+C the clipboard holds \"$got\", expected \"$1\""
}
expect_saved() {
  for _ in $(seq 50); do
    grep -q "\"$1\"" "$state" 2>/dev/null && return 0
    sleep 0.1
  done
  fail "state.json lacks $1: $(cat "$state")"
}

expect_copied "#336699"
key Escape
expect_copied "#336699"

# Tab: the red field, its text selected; Up, Shift+Up: 0x33 + 1 + 10 = 0x3e, shown at once.
key Tab
key Up
key shift+Up
key Tab  # ends the red field's edit as Enter does (saved) and starts the green one
expect_saved "#3e6699"
key Down
key Return
expect_copied "#3e6599"
expect_saved "#3e6599"
# Shift+Tab from nothing: the blue field; typed over its selected text, then Escape ends it.
key shift+Tab
xdotool type --delay 30 '255'
key Escape
expect_copied "#3e65ff"

# Each ended edit that changed the colour is one step back; an undo saves.
key ctrl+z
expect_copied "#3e6599"
expect_saved "#3e6599"
key ctrl+z
expect_copied "#3e6699"
key ctrl+z
expect_copied "#336699"
expect_saved "#336699"
key ctrl+y
expect_copied "#3e6699"
key ctrl+shift+z
expect_copied "#3e6599"
expect_saved "#3e6599"

kill -TERM "$pid"
wait "$pid" || fail "exit status $?"
pid=
if ((failures)); then
  echo "the program's output:"; cat "$work/log"
  exit 1
fi
echo "all keyboard checks passed"
