#!/usr/bin/env bash
# The layout benchmarks of this checkout beside the same benchmark source built on an older commit's
# layout engine, in one run: each benchmark in its own process (so that one tree's heap does not
# shape the next one's), old and new taking turns round after round. Prints medians and old ÷ new.
#   bash bench/layout/side_by_side.sh [commit] [rounds] [filter]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
commit=${1:-f0e08db}
rounds=${2:-7}
filter=${3:-'BM_RowsOfColumns|BM_LayoutDraw|BM_BuildLayoutDrawDrop|BM_DeepNesting'}
base=$root/build/base-layout-$commit
flags=(-O3 -DNDEBUG -std=c++20)

build() {  # output, include folder
  c++ "${flags[@]}" -I"$2" -o "$1" "$root/bench/layout/layout_bench.cpp" -lbenchmark -lpthread
}
rm -rf "$base"
mkdir -p "$base/src"
git -C "$root" archive "$commit" layout/include | tar -x -C "$base/src"
build "$base/old" "$base/src/layout/include"
build "$base/new" "$root/layout/include"

names=$("$base/new" --benchmark_list_tests | grep -E "$filter")
results=$base/results
: >"$results"
for ((r = 1; r <= rounds; ++r)); do
  for name in $names; do
    for which in old new; do
      "$base/$which" --benchmark_filter="^${name}\$" --benchmark_format=csv 2>/dev/null |
        awk -F, -v w="$which" -v n="$name" 'index($1, "\"" n "\"") == 1 {print n, w, $3}' >>"$results"
    done
  done
done

printf '%-36s %12s %12s %10s\n' benchmark "old (us)" "new (us)" "old÷new"
for name in $names; do
  med() { grep "^$name $1 " "$results" | awk '{print $3}' | sort -g | awk '{v[NR]=$1} END {print (NR % 2) ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2}'; }
  old=$(med old)
  new=$(med new)
  awk -v n="$name" -v o="$old" -v w="$new" 'BEGIN {printf "%-36s %12.1f %12.1f %10.2f\n", n, o, w, o / w}'
done
echo "old = $commit's layout engine, new = this checkout; above 1: new is faster"
