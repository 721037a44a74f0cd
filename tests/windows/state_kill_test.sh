#!/usr/bin/env bash
# kill -9 of the program under Wine at random moments while it saves (the theme button clicked every 4 ms):
# state.json under the roaming application data is one whole record after every kill, and the next run's
# first save leaves no temporary beside it.
# Usage: state_kill_test.sh <kills>   Environment: as wine_app.sh.
set -euo pipefail
kills=${1:-15}
here=$(dirname "$(realpath "$0")")
source "$here/../e2e/common.sh"
e2e_setup "$@"
pid=
clicker=
cleanup() {
  [[ -n $clicker ]] && kill "$clicker" 2>/dev/null
  [[ -n $pid ]] && kill -KILL "$pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

export XDG_CONFIG_HOME=$work/config
state=$XDG_CONFIG_HOME/tintwell/state.json
mkdir -p "$XDG_CONFIG_HOME/tintwell"
printf '{\n  "text": "#336699",\n  "dark_mode": true\n}' >"$state"

start_app() {
  bash "$here/wine_app.sh" >"$work/log" 2>&1 &
  pid=$!
  wait_for_window "$pid" tintwell
  sleep 0.5
}
whole_record() {
  python3 -c '
import json, sys
record = json.load(open(sys.argv[1]))
assert set(record) == {"text", "dark_mode"} and isinstance(record["dark_mode"], bool), record
assert record["text"] == "#336699", record' "$state"
}

mid_save=0
for i in $(seq "$kills"); do
  start_app
  xdotool mousemove --window "$wid" 30 55 click --repeat 100000 --delay 4 1 >/dev/null 2>&1 &
  clicker=$!
  delay_ms=$((300 + RANDOM % 1700))
  sleep "$(printf '%d.%03d' $((delay_ms / 1000)) $((delay_ms % 1000)))"
  kill -KILL "$pid"
  wait "$pid" 2>/dev/null || true
  pid=
  kill "$clicker"
  wait "$clicker" 2>/dev/null || true
  clicker=
  whole_record 2>"$work/why" || fail "kill $i after ${delay_ms} ms left state.json not whole: $(cat "$work/why")"
  # A temporary left beside it: this kill landed inside a save.
  [[ -n $(find "$XDG_CONFIG_HOME/tintwell" -name '.state.json.*') ]] && mid_save=$((mid_save + 1))
done

# The next run's first save sweeps what killed saves left.
start_app
# The saved colour on the swatch: the window is laid out and drawn, so the click lands on the button.
expect_pixel 100 60 "51,102,153"
before=$(cat "$state")
xdotool windowfocus --sync "$wid"
xdotool mousemove --window "$wid" 30 55
sleep 0.3
# Under Wine the first click after the kills is now and then never delivered to the new window (2 runs in
# 13 when tried); what this test is about is the save that follows, so the click is tried again
# once its save has had ample time to land (two landing saves would toggle the theme back).
for click in 1 2 3; do
  xdotool click 1
  for _ in $(seq 50); do [[ $(cat "$state") != "$before" ]] && break; sleep 0.1; done
  [[ $(cat "$state") != "$before" ]] && break
done
if [[ $(cat "$state") == "$before" ]]; then
  fail "the last run saved nothing after three clicks on the theme button; its output:"
  cat "$work/log"
elif ((click > 1)); then
  echo "the last run's click $click of 3 was the first to save"
fi
close_program "$pid" || fail "exit status $?"
pid=
whole_record 2>"$work/why" || fail "state.json after the last run is not whole: $(cat "$work/why")"
left=$(find "$XDG_CONFIG_HOME/tintwell" -mindepth 1 ! -name state.json)
[[ -z $left ]] || fail "the next run left: $left"

((failures == 0)) || exit 1
echo "$kills kills while saving ($mid_save left a temporary): 0 torn records, nothing left after the next run"
