#!/usr/bin/env bash
# The Windows build under Wine beside the Linux build, in one run on one private Xvfb: start → window and
# first frame, resident memory, wake-ups over 10 s of idling, CPU per second of dragging a strip. Both are
# the whole-program tests' builds (their version server is a local port where nothing listens). Wine adds
# its own cost to every figure: compare the ratios, not the values with Windows'.
#   bash bench/windows_wine.sh [runs]     (after `bash scripts/test windows` has built the Windows side)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-5}
cd "$root"
cmake --preset release >/dev/null
nice -n 10 cmake --build --preset release -j 2 --target tintwell_e2e startup_bench drag_cpu_bench
linux=$root/build/release/app/tintwell_e2e
export TINTWELL_WINE_EXE=$root/build/windows/app/tintwell_e2e.exe WINEPREFIX=$root/build/windows/wineprefix
[[ -f $TINTWELL_WINE_EXE ]] || { echo "no $TINTWELL_WINE_EXE: run bash scripts/test windows first"; exit 1; }
windows=$root/tests/windows/wine_app.sh

xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp -noreset" bash -s "$linux" "$windows" "$runs" <<'SCRIPT'
set -euo pipefail
linux=$1 windows=$2 runs=$3
wine cmd /c exit >/dev/null 2>&1  # Wine's desktop and services up first, as on a running Windows
for side in linux windows; do
  echo "== $side: start-up (median of $runs)"
  SPDLOG_LEVEL=debug build/release/bench/startup/startup_bench "${!side}" "$runs" | head -n 2
  echo "== $side: idle"
  bash bench/startup/idle_wakeups.sh "${!side}" 10 | tail -n 1
done
echo "== drag CPU (the two taking turns, median of $runs rounds)"
build/release/bench/app/drag_cpu_bench "$linux" "$windows" --rounds "$runs"
SCRIPT
