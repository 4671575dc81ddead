#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/setup.sh"
bash "$top/scripts/build.sh" -DGSPEC_TESTS=ON
jobs=$(nproc 2>/dev/null || echo 4)
ctest --test-dir "$top/build" -j "$jobs" --output-on-failure
