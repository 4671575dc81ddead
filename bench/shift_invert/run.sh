#!/bin/sh
# Runs the shift-and-invert benchmark on 4 processes.
#   run.sh BUILD_DIR [nodes [edges [k [sigma [method [prec]]]]]]
# BUILD_DIR is a build configured with -DGSPEC_BENCH=ON (default: build).
set -e
build=${1:-build}
[ $# -gt 0 ] && shift
flags="--oversubscribe"
[ "$(id -u)" -eq 0 ] && flags="$flags --allow-run-as-root"
exec mpirun $flags -np 4 "$build/bench/bench_shift_invert" "$@"
