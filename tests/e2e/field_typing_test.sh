#!/usr/bin/env bash
# A text field in a real window under X: click into it, type "12é", select the "é" with Shift+ArrowLeft,
# copy it and read the X clipboard from another process, then paste it back and paste another process's
# text. Usage: field_typing_test.sh <field_window binary>
set -euo pipefail
binary=$(realpath "$1")
source "$(dirname "$(realpath "$0")")/common.sh"
e2e_setup "$binary"
pid=
owner=
cleanup() {
  for p in $pid $owner; do { kill "$p" && wait "$p"; } 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# xdotool binds a missing keysym to a spare key code only while typing it, which races the window reading
# the new key map under load: bind é for good first.
xmodmap -e 'keycode 248 = eacute Eacute'

"$binary" >"$work/out" 2>"$work/log" &
pid=$!
wait_for_window "$pid" field-window

# Waits for the field's last reported line to be $1.
expect_last() {
  local want=$1 got=
  for _ in $(seq 100); do
    got=$(tail -n 1 "$work/out")
    [[ $got == "$want" ]] && return 0
    sleep 0.05
  done
  fail "expected \"$want\", last line \"$got\""
}

xdotool windowfocus --sync "$wid"
xdotool mousemove --window "$wid" 60 30 click 1
xdotool type --delay 50 '12é'
expect_last "edit 12é"
xdotool key shift+Left
sleep 0.2
xdotool key ctrl+c
expect_last "edit 12é"  # moves and copies report the unchanged text
copied=
for _ in $(seq 50); do
  copied=$(timeout 5 xclip -o -selection clipboard 2>/dev/null || true)
  [[ $copied == "é" ]] && break
  sleep 0.1
done
[[ $copied == "é" ]] || fail "the X clipboard holds \"$copied\", expected \"é\""

xdotool key End ctrl+v
expect_last "edit 12éé"
# Another process owns the clipboard now; -quiet keeps it in the foreground so that it can be ended.
printf 'X' | xclip -selection clipboard -quiet >/dev/null 2>&1 &
owner=$!
for _ in $(seq 50); do  # xclip takes the selection in its own time
  [[ $(timeout 5 xclip -o -selection clipboard 2>/dev/null || true) == X ]] && break
  sleep 0.1
done
xdotool key ctrl+v
expect_last "edit 12ééX"
xdotool key Return
expect_last "end"

if ((failures)); then
  echo "--- field output ---"; cat "$work/out"; cat "$work/log"
  exit 1
fi
cat "$work/out"
