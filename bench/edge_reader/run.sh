#!/bin/sh
# Edge-list reader benchmark.
#
#   bench/edge_reader/run.sh [BUILD_DIR] [EDGES]
#
# Configures BUILD_DIR (default /tmp/gspec-bench) with -DGSPEC_BENCH=ON, builds
# the generator and the benchmark, writes two edge lists of EDGES edges
# (default 10^7: R-MAT pairs with EDGES/8 nodes, and uniform pairs with
# EDGES/10 nodes) unless they are there already, and times psb_d_adj_read
# on each.  The files stay in BUILD_DIR/bench/data for later runs.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../.." && pwd)
build=${1:-/tmp/gspec-bench}
edges=${2:-10000000}

if ! grep -q 'GSPEC_BENCH' "$src/CMakeLists.txt"; then
  echo "run.sh: $src/CMakeLists.txt does not add bench/ (option GSPEC_BENCH)" >&2
  exit 1
fi

. "$here/../edge_lists.sh"
bench_edge_lists 1 bench_adj_read

echo "cpu: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//') (one core used)"
"$bin/bench_adj_read" "$rmat" 5
echo
"$bin/bench_adj_read" "$unif" 5
