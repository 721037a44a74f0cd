#!/usr/bin/env bash
# The picker as a person uses it, in a real window under X driven with xdotool and xclip: drag a strip,
# copy, type into a field, paste good and bad text, flip the theme and the mode, and restart.
# Usage: picker_test.sh <tintwell binary>
set -euo pipefail
binary=$(realpath "$1")
source "$(dirname "$(realpath "$0")")/common.sh"
e2e_setup "$binary"
pid=
clipboard_owners=()
cleanup() {
  [[ -n $pid ]] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  for owner in "${clipboard_owners[@]}"; do kill "$owner" 2>/dev/null || true; done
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
}
stop_app() {
  close_program "$pid" || fail "exit status $?"
  pid=
}

click() { xdotool mousemove --window "$wid" "$1" "$2" click 1; sleep 0.15; }
# Another program owns the clipboard with text $1 (or, with -t TYPE FILE, the file's bytes as TYPE).
set_clipboard() {
  if [[ $1 == -t ]]; then
    xclip -quiet -selection clipboard -t "$2" -i "$3" >/dev/null 2>&1 &
  else
    printf '%s' "$1" | xclip -quiet -selection clipboard >/dev/null 2>&1 &
  fi
  clipboard_owners+=($!)
  sleep 0.2
}
# Clicks the copy button and waits for the clipboard to hold $1.
expect_copied() {
  click 320 147
  wait_for_clipboard "$1" || fail "clipboard holds \"$clipboard\", expected \"$1\""
}
expect_saved() {
  for _ in $(seq 50); do
    grep -q "$1" "$state" 2>/dev/null && return 0
    sleep 0.1
  done
  fail "state.json lacks $1: $(cat "$state")"
}
# A crop of the swatch's lower row between the paste and copy buttons, where a paste error shows.
message_area() { import -window "$wid" -crop 240x24+55+135 "$work/$1.png"; }

start_app
xdotool windowfocus --sync "$wid"

# 1. Drag the lightness strip 100 px to the right: L 0.50 → 0.60, saved on release.
xdotool mousemove --window "$wid" 99 225 mousedown 1
for x in 119 139 159 179 199; do xdotool mousemove --window "$wid" "$x" 225; sleep 0.03; done
xdotool mouseup 1
sleep 0.2
expect_copied "oklch(0.60 0.10 200)"
expect_saved '"oklch(0.60 0.10 200)"'

# 2. Type a chroma into its field and press Enter.
click 175 191
xdotool key ctrl+a
xdotool type --delay 30 '0.2'
xdotool key Return
sleep 0.2
expect_copied "oklch(0.60 0.20 200)"
expect_saved '"oklch(0.60 0.20 200)"'

# 3. Paste a colour another program put on the clipboard.
set_clipboard '  #FF8800'
click 30 147
expect_copied "#ff8800"
expect_saved '"#ff8800"'

# 4. A failed paste shows its message on the swatch, and it is gone 2 seconds later.
message_area before
set_clipboard 'no colour here'
click 30 147
sleep 0.4
message_area during
compare -metric AE "$work/before.png" "$work/during.png" /dev/null 2>"$work/diff" || true
(($(cut -d' ' -f1 <"$work/diff") > 50)) || fail "no message shown after a failed paste (changed pixels: $(cat "$work/diff"))"
sleep 2.2
message_area after
compare -metric AE "$work/before.png" "$work/after.png" /dev/null 2>"$work/diff" || true
(($(cut -d' ' -f1 <"$work/diff") == 0)) || fail "the message is still shown after 2 s (changed pixels: $(cat "$work/diff"))"
expect_copied "#ff8800"  # the colour stayed

# 4b. A clipboard that holds only an image has no text to paste: nothing is shown.
convert -size 8x8 xc:red "$work/red.png"
set_clipboard -t image/png "$work/red.png"
click 30 147
sleep 0.4
message_area image_only
compare -metric AE "$work/before.png" "$work/image_only.png" /dev/null 2>"$work/diff" || true
(($(cut -d' ' -f1 <"$work/diff") == 0)) || fail "a clipboard without text shows a message (changed pixels: $(cat "$work/diff"))"
expect_copied "#ff8800"

# 5. The theme button flips the background and state.json.
expect_pixel 5 5 "0,0,0"
click 30 55
expect_pixel 5 5 "255,255,255"
expect_saved '"dark_mode": false'

# 6. The mode toggle switches the text to OKLCH.
click 315 55
sleep 0.2
copied=
click 320 147
sleep 0.3
copied=$(timeout 5 xclip -o -selection clipboard 2>/dev/null || true)
[[ $copied == oklch\(* ]] || fail "after the toggle the text is \"$copied\""
expect_saved '"oklch('

# 7. A restart keeps the colour and the theme.
stop_app
start_app
expect_copied "$copied"
expect_pixel 5 5 "255,255,255"
stop_app

if ((failures)); then
  echo "the program's output:"; cat "$work/log"
  exit 1
fi
echo "all picker checks passed"
