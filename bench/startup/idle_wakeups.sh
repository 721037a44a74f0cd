#!/usr/bin/env bash
# Wake-ups of an idle tintwell: context switches of each of its threads over 10 s once nothing animates.
# Usage (needs a display, e.g. under xvfb-run): idle_wakeups.sh <tintwell binary> [seconds]
set -euo pipefail
binary=$(realpath "$1")
seconds=${2:-10}
work=$(mktemp -d)
trap 'kill $pid 2>/dev/null; rm -rf "$work"' EXIT
XDG_CONFIG_HOME=$work HOME=$work "$binary" >/dev/null 2>&1 &
pid=$!
sleep 4  # start-up, the first update check and its 2-second message, every glide
switches() {
  for status in /proc/$pid/task/*/status; do
    awk -v t="$(basename "$(dirname "$status")")" '/^Name:/ {n=$2} /ctxt_switches/ {s+=$2} END {print t, n, s}' "$status"
  done | sort
}
switches >"$work/before"
sleep "$seconds"
switches >"$work/after"
echo "context switches per thread over $seconds s of idling:"
join "$work/before" "$work/after" | awk '{printf "  %-8s %-16s %d\n", $1, $2, $5 - $3; total += $5 - $3} END {print "  total", total}'
