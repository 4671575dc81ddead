#!/bin/sh
# Runs the shift-and-invert benchmark on 4 processes.
# Usage: bench/shift_invert/run.sh [build-dir] [bench_shift_invert arguments...]
#   arguments: [nodes [edges [k [sigma [method [prec [reps]]]]]]]
# The build directory must have been configured with -DGSPEC_BENCH=ON.
set -e
build=${1:-build}
[ $# -gt 0 ] && shift
bin=$build/bench/bench_shift_invert
if [ ! -x "$bin" ]; then
  echo "run.sh: $bin not found (configure with -DGSPEC_BENCH=ON and build bench_shift_invert)" >&2
  exit 1
fi
launcher=${MPIEXEC:-mpirun}
flags="--oversubscribe"
[ "$(id -u)" -eq 0 ] && flags="$flags --allow-run-as-root"
exec $launcher $flags -np 4 "$bin" "$@"
