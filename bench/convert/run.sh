#!/bin/sh
# Edge-list converter benchmark.
#
#   bench/convert/run.sh [BUILD_DIR] [EDGES] [RUNS]
#
# Configures BUILD_DIR (default /tmp/gspec-bench) with -DGSPEC_BENCH=ON, builds
# gspec_convert and the generator gen_edges, writes two edge lists of EDGES
# edges (default 10^7; R-MAT pairs numbered from 0 with EDGES/8 nodes, and
# uniform pairs with EDGES/10 nodes) unless they are there already, and runs
# the converter RUNS times (default 5) on each, index base 0.  Reports the best
# and the median wall-clock time, as MB/s of input (10^6 bytes) and of output.
# The output goes to BUILD_DIR/bench/data, next to the input, and is removed
# (untimed) before every run.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../.." && pwd)
build=${1:-/tmp/gspec-bench}
edges=${2:-10000000}
runs=${3:-5}

. "$here/../edge_lists.sh"
bench_edge_lists 0 gspec_convert
conv="$build/bin/gspec_convert"

now() { date +%s%N; }

bench() {
  in=$1
  out="convert_out.coo"
  in_bytes=$(stat -c %s "$in")
  times=""
  k=0
  while [ "$k" -lt "$runs" ]; do
    # A new output each time: the removal of a former one is not timed.
    rm -f "$out"
    t0=$(now)
    printf '%s\n%s\n0\n' "$in" "$out" | "$conv"
    t1=$(now)
    times="$times $((t1 - t0))"
    k=$((k + 1))
  done
  out_bytes=$(stat -c %s "$out")
  rm -f "$out"
  echo "$times" | tr ' ' '\n' | sed '/^$/d' | sort -n | awk -v ib="$in_bytes" -v ob="$out_bytes" \
    -v name="$in" -v e="$edges" '
    { t[NR] = $1 }
    END {
      best = t[1] / 1e9; med = t[int((NR + 1) / 2)] / 1e9
      printf "%s: %d edges, input %.1f MB, output %.1f MB, %d runs\n", name, e, ib / 1e6, ob / 1e6, NR
      printf "  best   %.3f s  %7.1f MB/s input  %7.1f MB/s output  %6.1f M edges/s\n", best, ib / 1e6 / best, ob / 1e6 / best, e / 1e6 / best
      printf "  median %.3f s  %7.1f MB/s input  %7.1f MB/s output  %6.1f M edges/s\n", med, ib / 1e6 / med, ob / 1e6 / med, e / 1e6 / med
    }'
}

echo "cpu: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//') (one core used)"
echo "output file system: $(df -T . | awk 'NR == 2 { print $2 }')"
bench "$rmat"
echo
bench "$unif"
