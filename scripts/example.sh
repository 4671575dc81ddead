#!/usr/bin/env bash
# Sets up, builds and runs gspec_bounds on the karate-club graph on 4
# processes, then shows the three lines the run appended to resultats.dat.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/setup.sh"
bash "$top/scripts/build.sh" -DGSPEC_TESTS=OFF
work="$top/build/example"
mkdir -p "$work"
cp "$top/data/karate.adj" "$work/"
cd "$work"
before=0
[ -f resultats.dat ] && before=$(wc -l < resultats.dat)
bash "$top/scripts/mpirun.sh" -np 4 "$top/build/bin/gspec_bounds" < "$top/data/karate.bounds"
echo "--- lines appended to $work/resultats.dat:"
tail -n +"$((before + 1))" resultats.dat
