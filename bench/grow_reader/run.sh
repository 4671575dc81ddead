#!/bin/sh
# Staged-growth reading benchmark.
#
#   bench/grow_reader/run.sh [BUILD_DIR] [EDGES] [STAGES]
#
# Configures BUILD_DIR (default /tmp/gspec-bench) with -DGSPEC_BENCH=ON, builds
# the edge-list generator and the benchmark, writes two edge lists of EDGES
# edges (default 10^7: R-MAT pairs with EDGES/8 nodes and uniform pairs with
# EDGES/10 nodes; shared with bench/edge_reader) unless they are there
# already, and times their reading in STAGES stages (default 20) next to one
# psb_d_adj_read of the whole file.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../.." && pwd)
build=${1:-/tmp/gspec-bench}
edges=${2:-10000000}
stages=${3:-20}

. "$here/../edge_lists.sh"
bench_edge_lists 1 bench_grow_read

echo "cpu: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//') (one core used)"
"$bin/bench_grow_read" "$rmat" "$stages"
echo
"$bin/bench_grow_read" "$unif" "$stages"
