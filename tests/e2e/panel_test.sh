#!/usr/bin/env bash
# The panel in a real window under X: Control+P opens it beside the window, its copy button and Control+3
# copy forms (read back with xclip), a click on a row's text copies it and opens it for typing, and a CSS
# colour typed there becomes the colour; Control+P closes it again.
# Usage: panel_test.sh <tintwell binary>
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
xdotool mousemove 1000 700

key() { xdotool key "$@"; sleep 0.15; }
width() { xwininfo -id "$wid" | awk '/Width:/ { print $2 }'; }
expect_width() {
  for _ in $(seq 50); do
    [[ $(width) == "$1" ]] && return 0
    sleep 0.1
  done
  fail "the window is $(width) wide, expected $1"
}
# Row $1's copy button and text, in window pixels (the panel's layout at scale 1).
row_y() { echo $((83 + 26 * $1)); }
click() {
  xdotool mousemove --window "$wid" "$1" "$2" click 1
  sleep 0.2
}

key ctrl+p
expect_width 650
sleep 0.5  # the glide out

click 628 "$(row_y 1)"
wait_for_clipboard "rgb(51 102 153)" || fail "the rgb row's copy button copied \"$clipboard\""
key ctrl+3
wait_for_clipboard "hsl(210 50% 40%)" || fail "Control+3 copied \"$clipboard\""

# The hex row's text: copied by the click, then replaced by what is typed.
click 470 "$(row_y 0)"
wait_for_clipboard "#336699" || fail "a click on the hex row's text copied \"$clipboard\""
xdotool type --delay 30 "lab(50% 40 -20)"
key Return
for _ in $(seq 50); do
  grep -q '"#336699"' "$state" || break
  sleep 0.1
done
saved=$(grep -o '"text": "[^"]*"' "$state" || true)
[[ $saved =~ \"text\":\ \"#[0-9a-f]{6}\" && $saved != *336699* ]] || fail "state.json after typing: $saved"
key ctrl+c
[[ \"text\":\ \"$(timeout 5 xclip -o -selection clipboard)\" == "$saved" ]] || fail "the colour copied is not the one saved"

key ctrl+p
expect_width 350

((failures == 0)) || exit 1
echo "the panel opens, copies, takes typed colours and closes"
