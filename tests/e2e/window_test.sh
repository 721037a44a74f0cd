#!/usr/bin/env bash
# The binary opens a window titled "tintwell", 350 × 250, with its 32 × 32 icon and the theme's
# background, and applies a saved state.json on start.
# Usage: window_test.sh <tintwell binary>
set -euo pipefail
binary=$(realpath "$1")
source "$(dirname "$(realpath "$0")")/common.sh"
e2e_setup "$binary"
trap 'rm -rf "$work"' EXIT

# Starts the binary with a private config dir, waits for its window; sets $pid and $wid.
start_app() {
  local config=$1
  XDG_CONFIG_HOME=$config HOME=$work/home SPDLOG_LEVEL=debug "$binary" >"$work/log" 2>&1 &
  pid=$!
  wait_for_window "$pid" tintwell
}



stop_app() {
  kill -TERM "$pid"  # the shell turns SIGTERM into a close request
  local status=0
  wait "$pid" || status=$?
  [[ $status -eq 0 ]] || fail "exit status $status"
}

# 1. Fresh start: no state.json; dark theme.
mkdir -p "$work/fresh"
start_app "$work/fresh"
xprop -id "$wid" WM_NAME | grep -q '"tintwell"' || fail "title: $(xprop -id "$wid" WM_NAME)"
geometry=$(xwininfo -id "$wid")
grep -q 'Width: 350' <<<"$geometry" || fail "width: $(grep Width <<<"$geometry")"
grep -q 'Height: 250' <<<"$geometry" || fail "height: $(grep Height <<<"$geometry")"
xprop -id "$wid" _NET_WM_ICON | grep -q 'Icon (32 x 32)' || fail "no 32 x 32 icon"
expect_pixel 10 10 "0,0,0"
expect_pixel 340 240 "0,0,0"
# Larger works; smaller than 350 × 250 stops there.
expect_size() {
  for _ in $(seq 30); do
    geometry=$(xwininfo -id "$wid")
    grep -q "Width: $1\$" <<<"$geometry" && grep -q "Height: $2\$" <<<"$geometry" && return 0
    sleep 0.1
  done
  fail "after $3 the window is $(grep -E 'Width|Height' <<<"$geometry" | tr -s ' \n' ' '), expected $1 x $2"
}
xdotool windowsize "$wid" 500 400
expect_size 500 400 "resizing to 500 x 400"
expect_pixel 490 390 "0,0,0"
xdotool windowsize "$wid" 200 150
expect_size 350 250 "resizing to 200 x 150"
xdotool windowsize "$wid" 600 150
expect_size 600 250 "resizing to 600 x 150"
stop_app
[[ ! -e $work/fresh/tintwell/state.json ]] || fail "starting alone must not write state.json"

# 2. A saved light theme and colour are applied on start.
mkdir -p "$work/saved/tintwell"
printf '{\n  "text": "#ff8800",\n  "dark_mode": false\n}' >"$work/saved/tintwell/state.json"
start_app "$work/saved"
expect_pixel 10 10 "255,255,255"
expect_pixel 340 240 "255,255,255"
stop_app
grep -q 'applied saved state: #ff8800 (light theme)' "$work/log" || fail "saved state not applied: $(cat "$work/log")"

# 3. With a second instance on the display, each process is matched to its own window. The second, in
# the light theme, covers the first; once it is gone the first shows itself again, whole.
mkdir -p "$work/first" "$work/second/tintwell"
printf '{\n  "text": "#00ff00",\n  "dark_mode": false\n}' >"$work/second/tintwell/state.json"
start_app "$work/first"
first_pid=$pid first_wid=$wid
xdotool windowmove "$wid" 0 0
start_app "$work/second"
owner=$(xprop -id "$wid" _NET_WM_PID | grep -o '[0-9]*$' || true)
[[ $owner == "$pid" && $wid != "$first_wid" ]] ||
  fail "the second instance ($pid) was given window $wid of process $owner (the first has $first_wid)"
xdotool windowmove "$wid" 0 0
expect_pixel 10 10 "255,255,255"
stop_app
pid=$first_pid wid=$first_wid
expect_pixel 10 10 "0,0,0"
expect_pixel 175 60 "255,255,255"
stop_app

# 4. No display (unset, or a server that is not there): a clear message and a prompt exit, never an
# invisible process.
for display in "" ":97"; do
  status=0
  env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER DISPLAY=$display HOME=$work/home timeout 20 "$binary" >"$work/log" 2>&1 ||
    status=$?
  if [[ $status -eq 124 ]]; then
    fail "DISPLAY='$display': still running after 20 s"
  elif [[ $status -eq 0 ]] || ! grep -q '^Could not create event loop: no display to open a window on (x11: ' "$work/log"; then
    fail "DISPLAY='$display': exit status $status, output: $(cat "$work/log")"
  fi
done

if ((failures)); then exit 1; fi
echo "all window checks passed"
