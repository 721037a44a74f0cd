#!/usr/bin/env bash
# The window in both themes and both modes, at scale 1 and 2 (Xft.dpi 192), against reference pictures.
# Usage: screenshot_test.sh <tintwell binary> [--update]   (--update writes the references anew)
set -euo pipefail
binary=$(realpath "$1")
update=${2:-}
source "$(dirname "$(realpath "$0")")/common.sh"
e2e_setup "$binary" "$update"
references=$(dirname "$(realpath "$0")")/reference
pid=
cleanup() {
  [[ -n $pid ]] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  xrdb -remove 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Anti-aliasing may differ by a level or two between builds; a changed layout, colour or text changes
# hundreds of pixels by far more.
fuzz=8%
max_changed=40

shoot() {  # name text dark scale
  local name=$1 text=$2 dark=$3 scale=$4
  local config=$work/$name
  mkdir -p "$config/tintwell"
  printf '{\n  "text": "%s",\n  "dark_mode": %s\n}' "$text" "$dark" >"$config/tintwell/state.json"
  if [[ $scale == 2 ]]; then echo "Xft.dpi: 192" | xrdb -merge; else xrdb -remove 2>/dev/null || true; fi
  XDG_CONFIG_HOME=$config HOME=$work/home "$binary" >"$work/log" 2>&1 &
  pid=$!
  wait_for_window "$pid" tintwell
  # The start-up update check fails at once without a network and its message shows for 2 s; then the
  # button is back to the program's name and every glide has ended.
  sleep 3.5
  xdotool mousemove 1000 700
  sleep 0.3
  import -window "$wid" "$work/$name.png"
  kill "$pid"; wait "$pid" 2>/dev/null || true
  pid=
  if [[ $update == --update ]]; then
    cp "$work/$name.png" "$references/$name.png"
    return
  fi
  local changed
  changed=$(compare -metric AE -fuzz "$fuzz" "$references/$name.png" "$work/$name.png" "$work/$name-diff.png" 2>&1 >/dev/null || true)
  if ! [[ $changed =~ ^[0-9]+$ ]] || ((changed > max_changed)); then
    echo "FAIL: $name differs from its reference in $changed pixels"
    failures=$((failures + 1))
  fi
}

for scale in 1 2; do
  shoot "dark-oklch-$scale" "oklch(0.70 0.15 250)" true "$scale"
  shoot "light-oklch-$scale" "oklch(0.70 0.15 250)" false "$scale"
  shoot "dark-rgb-$scale" "#ff8800" true "$scale"
  shoot "light-rgb-$scale" "#ff8800" false "$scale"
done
((failures == 0)) || exit 1
echo "all screenshots match their references"
