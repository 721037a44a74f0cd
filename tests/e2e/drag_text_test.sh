#!/usr/bin/env bash
# The colour text on the swatch stays on one line while the hue strip is dragged: a burst of screenshots
# after every 15-pixel step, while the text's area glides to its new width, each checked for the height
# of the rows the text covers.
# Usage: drag_text_test.sh <tintwell binary>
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
mkdir -p "$config/tintwell"
printf '{\n  "text": "oklch(0.70 0.15 0)",\n  "dark_mode": true\n}' >"$config/tintwell/state.json"
XDG_CONFIG_HOME=$config HOME=$work/home "$binary" >"$work/log" 2>&1 &
pid=$!
wait_for_window "$pid" tintwell
sleep 1  # the saved colour shows a frame or two after the window maps

# The hue strip's centre, in window coordinates.
x=251
y=225
xdotool mousemove --window "$wid" "$x" "$y" mousedown 1
for step in $(seq 12); do
  xdotool mousemove --window "$wid" $((x + 15 * step)) "$y"
  for shot in 1 2 3 4 5 6; do xwd -silent -id "$wid" -out "$work/step$step-$shot.xwd"; done
done
xdotool mouseup 1

# Between the swatch's two rows of buttons, where only the colour text is white. One line of 25-pixel text
# covers about 25 rows; a second line would add as many again below it.
shots=0
for file in "$work"/step*.xwd; do
  rows=$(convert "xwd:$file" -crop 250x62+50+72 +repage -fuzz 12% -fill black +opaque white -fill white -opaque white \
    -trim -format '%h' info: 2>/dev/null || echo 0)
  shots=$((shots + 1))
  if ((rows < 10 || rows > 32)); then
    fail "$(basename "$file" .xwd): the colour text covers $rows rows"
  fi
done
((shots == 72)) || fail "took $shots screenshots, expected 72"
# The release saves the colour the drag reached.
for _ in $(seq 50); do
  grep -q '"oklch(0.70 0.15 90)"' "$config/tintwell/state.json" && break
  sleep 0.1
done
grep -q '"oklch(0.70 0.15 90)"' "$config/tintwell/state.json" || fail "state.json: $(cat "$config/tintwell/state.json")"
((failures == 0)) || exit 1
echo "the colour text stayed on one line in all $shots screenshots"
