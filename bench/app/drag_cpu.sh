#!/usr/bin/env bash
# CPU per second of dragging the lightness strip in the real window: this checkout's release binary beside
# the one built from an older commit (main's f0e08db unless given), in one run on a private Xvfb, the
# two taking turns round after round. Builds what is missing (the old commit under build/base-<commit>).
#   bash bench/app/drag_cpu.sh [commit] [rounds]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
commit=${1:-f0e08db}
rounds=${2:-5}
base=$root/build/base-$commit

if [[ ! -x $base/build/app/tintwell ]]; then
  rm -rf "$base/src"
  mkdir -p "$base/src"
  git -C "$root" archive "$commit" | tar -x -C "$base/src"
  cmake -S "$base/src" -B "$base/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTINTWELL_BUILD_TESTS=OFF \
    -DTINTWELL_BUILD_BENCH=OFF >/dev/null
  nice -n 10 cmake --build "$base/build" -j 2 --target tintwell
fi
cd "$root"
cmake --preset release >/dev/null
nice -n 10 cmake --build --preset release -j 2 --target tintwell drag_cpu_bench

# No network inside: the start-up update checks of both fail at once instead of reaching out.
run=(xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp -noreset" build/release/bench/app/drag_cpu_bench
  "$base/build/app/tintwell" build/release/app/tintwell --rounds "$rounds")
if unshare -rn true 2>/dev/null; then unshare -rn "${run[@]}"; else "${run[@]}"; fi
