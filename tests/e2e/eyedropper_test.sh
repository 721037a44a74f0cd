#!/usr/bin/env bash
# The eyedropper in a real window under X: a window of four known colours beside the picker; each quadrant
# is picked with the pipette button (click, move, click) and read back as text with Control+C and xclip;
# while the pointer moves the swatch and its magnifier show the colour under it; Escape restores the colour
# from before the pick; Control+Shift+C starts a pick too, and Control+Z undoes one.
# Usage: eyedropper_test.sh <tintwell binary> <quadrants binary>
set -euo pipefail
binary=$(realpath "$1")
quadrants=$(realpath "$2")
source "$(dirname "$(realpath "$0")")/common.sh"
e2e_setup "$binary" "$quadrants"
pid=
quadrants_pid=
xclip_pid=
cleanup() {
  if [[ -n $xclip_pid ]]; then kill "$xclip_pid" 2>/dev/null || true; fi
  if [[ -n $pid ]]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  exec 4>&- 2>/dev/null || true  # the quadrants window ends when its input closes
  if [[ -n $quadrants_pid ]]; then wait "$quadrants_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# Four quadrants of 100 × 100 at the screen's top left, away from the picker's window, which opens centred.
mkfifo "$work/quadrants-input"
"$quadrants" 20 20 200 200 <"$work/quadrants-input" >"$work/quadrants-output" &
quadrants_pid=$!
exec 4>"$work/quadrants-input"
for _ in $(seq 100); do grep -q ready "$work/quadrants-output" && break; sleep 0.1; done
grep -q ready "$work/quadrants-output" || { echo "FAIL: the quadrants window did not appear"; exit 1; }

config=$work/config
state=$config/tintwell/state.json
mkdir -p "$config/tintwell"
printf '{\n  "text": "#808080",\n  "dark_mode": true\n}' >"$state"
XDG_CONFIG_HOME=$config HOME=$work/home "$binary" >"$work/log" 2>&1 &
pid=$!
wait_for_window "$pid" tintwell
sleep 0.5
xdotool windowfocus --sync "$wid"
read -r window_x window_y < <(xwininfo -id "$wid" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4} END {print x, y}')

expect_copied() {
  local got=
  xdotool key ctrl+c
  for _ in $(seq 50); do
    got=$(timeout 5 xclip -o -selection clipboard 2>/dev/null || true)
    [[ $got == "$1" ]] && return 0
    sleep 0.1
  done
  fail "$2: the clipboard holds \"$got\", expected \"$1\""
}
# The screen's pixel at (x, y), as "r,g,b".
screen_pixel() {
  import -window root -crop "1x1+$1+$2" "$work/screen.png" &&
    convert "$work/screen.png" -format "%[fx:int(255*p{0,0}.r+0.5)],%[fx:int(255*p{0,0}.g+0.5)],%[fx:int(255*p{0,0}.b+0.5)]" info:
}
start_with_button() { xdotool mousemove --window "$wid" 15 20 click 1; sleep 0.5; }
# Within the magnifier, left of the swatch's text while picking, away from its marked middle; and the
# swatch's right part, free of text.
magnifier_x=$((window_x + 85)) magnifier_y=$((window_y + 85))
swatch_x=$((window_x + 300)) swatch_y=$((window_y + 101))

names=("top left" "top right" "bottom left" "bottom right")
expected=("#c81e28" "#14b43c" "#3246dc" "#f0e60a")
colours=("200,30,40" "20,180,60" "50,70,220" "240,230,10")
xs=(70 170 70 170)
ys=(70 70 170 170)
for i in 0 1 2 3; do
  start_with_button
  xdotool mousemove "${xs[$i]}" "${ys[$i]}"
  sleep 0.4
  got=$(screen_pixel "$swatch_x" "$swatch_y")
  [[ $got == "${colours[$i]}" ]] || fail "${names[$i]}: while picking the swatch shows $got, expected ${colours[$i]}"
  got=$(screen_pixel "$magnifier_x" "$magnifier_y")
  [[ $got == "${colours[$i]}" ]] || fail "${names[$i]}: the magnifier shows $got, expected ${colours[$i]}"
  xdotool click 1
  sleep 0.4
  expect_copied "${expected[$i]}" "${names[$i]} picked"
done
grep -q '"#f0e60a"' "$state" || fail "the last pick was not saved: $(cat "$state")"

# Escape during a pick (started with Control+Shift+C, held as a person holds it, so that the grab takes the
# releases) restores the colour from before it.
xdotool keydown ctrl+shift+c
sleep 0.5
xdotool keyup ctrl+shift+c
xdotool mousemove 70 70
sleep 0.4
got=$(screen_pixel "$swatch_x" "$swatch_y")
[[ $got == "200,30,40" ]] || fail "Control+Shift+C: while picking the swatch shows $got"
xdotool key Escape
sleep 0.4
got=$(screen_pixel "$swatch_x" "$swatch_y")
[[ $got == "240,230,10" ]] || fail "after Escape the swatch shows $got, expected the colour from before the pick"
# Control+C copies again (no key is left held from before the pick): something else is on the clipboard first.
printf 'other' | xclip -quiet -selection clipboard >/dev/null 2>&1 &
xclip_pid=$!
sleep 0.3
expect_copied "#f0e60a" "after Escape"

# One pick is one undo step.
xdotool key ctrl+z
expect_copied "#3246dc" "after Control+Z"

kill -TERM "$pid"
wait "$pid" || fail "exit status $?"
pid=
if ((failures)); then
  echo "the program's output:"; cat "$work/log"
  exit 1
fi
echo "all eyedropper checks passed"
