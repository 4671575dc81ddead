#!/bin/sh
# Laplacian + Arnoldi benchmark and peak memory of gspec_bounds.
# Usage: bench/laplacian_arnoldi/run.sh [build-dir [graph.ad [k [reps]]]]
#   graph.ad defaults to /tmp/g20.ad, written when missing by the command
#   in GEN_GRAPH (called as: GEN_GRAPH FILE 20 8, an R-MAT graph of scale 20
#   and edge factor 8 listing both directions: 1,048,576 nodes, about
#   16.8 million stored entries), or else by bench/edge_reader's gen_edges
#   (16,777,216 R-MAT records on 1,048,576 nodes).
# The build directory must have been configured with -DGSPEC_BENCH=ON.
#
# 1. bench_laplacian_arnoldi on 1, 4 and 8 processes: time of the kernels
#    next to the same work on bare PETSc calls, and their ratio.
# 2. gspec_bounds on the graph (block rows, k, shift -0.5, DIAG, BICGSTAB;
#    L + 0.5 I is positive definite, so the solves converge quickly, and the
#    peak memory does not depend on the shift)
#    on 1, 4 and 8 processes, with the peak resident memory (VmHWM) of every
#    process, reported at exit by the preloaded vmhwm_report library.
set -e
build=$(cd "${1:-build}" && pwd)
graph=${2:-/tmp/g20.ad}
k=${3:-20}
reps=${4:-3}
bin=$build/bench/bench_laplacian_arnoldi
lib=$build/bench/vmhwm_report.so
prog=$build/bin/gspec_bounds
for f in "$bin" "$lib" "$prog"; do
  if [ ! -e "$f" ]; then
    echo "run.sh: $f not found (configure with -DGSPEC_BENCH=ON and build)" >&2
    exit 1
  fi
done
if [ ! -e "$graph" ]; then
  echo "run.sh: writing $graph" >&2
  if [ -n "${GEN_GRAPH:-}" ]; then
    $GEN_GRAPH "$graph" 20 8
  else
    "$build/bench/gen_edges" "$graph" 16777216 1048576
  fi
fi
graph=$(cd "$(dirname "$graph")" && pwd)/$(basename "$graph")
launcher=${MPIEXEC:-mpirun}
flags="--oversubscribe"
[ "$(id -u)" -eq 0 ] && flags="$flags --allow-run-as-root"

for np in 1 4 8; do
  $launcher $flags -np $np "$bin" "$graph" "$k" "$reps"
done

# The program reads the file name from a parameter line; a name without
# slashes needs no quoting, so it runs in a scratch directory with a link.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ln -s "$graph" "$work/graph.ad"
printf 'graph.ad\nAD\n0\n1.0D-10\n%s\n-0.5\nDIAG\nBICGSTAB\n' "$k" > "$work/bounds.in"
for np in 1 4 8; do
  echo "gspec_bounds on $np processes:"
  (cd "$work" && $launcher $flags -np $np -x LD_PRELOAD="$lib" "$prog" < bounds.in 2>&1 >/dev/null |
     grep '^vmhwm' | sort -t' ' -k3n)
  tail -n 3 "$work/resultats.dat"
done
