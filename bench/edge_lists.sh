# edge_lists.sh - sourced by the benchmark scripts that read generated edge
# lists.  bench_edge_lists BASE TARGET... configures $build (from $src) with
# -DGSPEC_BENCH=ON, builds gen_edges and the targets, writes two edge lists of
# $edges records numbered from BASE unless they are there already (R-MAT
# pairs with $edges/8 nodes, uniform pairs with $edges/10 nodes) and enters
# their directory: the readers take the first 40 characters of a file name,
# so the benchmarks run on short relative names.  Sets bin, data, rmat, unif.
bench_edge_lists() {
  base=$1
  shift
  cmake -S "$src" -B "$build" -DGSPEC_BENCH=ON >/dev/null
  cmake --build "$build" -j "$(nproc)" --target gen_edges "$@" >/dev/null
  bin="$build/bench"
  data="$bin/data"
  mkdir -p "$data"
  cd "$data"
  tag=""
  [ "$base" = 1 ] || tag="$base"
  rmat="rmat${tag}_$edges.txt"
  unif="uniform${tag}_$edges.txt"
  [ -s "$rmat" ] || "$bin/gen_edges" "$rmat" "$edges" --base "$base"
  [ -s "$unif" ] || "$bin/gen_edges" "$unif" "$edges" $((edges / 10)) --uniform --base "$base"
}
