#!/bin/sh
# Runs the power-iteration benchmark on 1, 2, 4 and 8 processes.
# Usage: bench/power/run.sh [build-dir] [bench_power arguments...]
# The build directory must have been configured with -DGSPEC_BENCH=ON.
set -e
build=${1:-build}
[ $# -gt 0 ] && shift
bin=$build/bench/bench_power
if [ ! -x "$bin" ]; then
  echo "run.sh: $bin not found (configure with -DGSPEC_BENCH=ON and build bench_power)" >&2
  exit 1
fi
launcher=${MPIEXEC:-mpirun}
flags="--oversubscribe"
[ "$(id -u)" -eq 0 ] && flags="$flags --allow-run-as-root"
for np in 1 2 4 8; do
  $launcher $flags -np $np "$bin" "$@"
done
