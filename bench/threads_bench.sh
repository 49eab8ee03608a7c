#!/usr/bin/env bash
# Side-by-side benchmark of many sources on one thread and on every thread:
# quorvane (its own choice of batches, and one sweep per source with
# `--batching none`) against Boost Graph's Dijkstra once per source shared
# out over as many threads (bench/peers/boost_allpairs_threads.cpp), on
#   - 1000 random sources of a 300 x 300 grid with a quarter blocked
#     (bench/gen_grid.py blocked300) to every open point, float32 `.npy`;
#   - every pair of the 300 x 300 drift network (gen_grid.py drift300),
#     float64 `.npy`.
# The runs alternate (each round runs every program once) and the best of
# BENCH_RUNS rounds is shown. Every matrix must be the same: quorvane's two
# ways byte for byte, Boost's value for value. Prints a markdown table, with
# the batch trials of quorvane's own choice as `--show-plan` reports them.
#
#   bash bench/threads_bench.sh
#
# Environment:
#   BENCH_DIR       scratch directory, default /tmp/quorvane-threads
#   BENCH_QUORVANE  the program to time; by default the release build, built
#                   first by scripts/build.sh
#   BENCH_RUNS      rounds, default 5
#   BENCH_THREADS   "all threads", default nproc
#   BENCH_FIGURES   a file to append the figures to (bench/figures.sh)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
source bench/figures.sh
py=/usr/bin/python3
dir=${BENCH_DIR:-/tmp/quorvane-threads}
runs=${BENCH_RUNS:-5}
all=${BENCH_THREADS:-$(nproc)}

bash scripts/deps.sh g++ bc python3-numpy libboost-graph-dev >/dev/null
. bench/bench_setup.sh
bench_program
bench_workdir "$dir"
peer=$dir/boost_allpairs_threads
g++ -O2 -std=c++17 -pthread -o "$peer" bench/peers/boost_allpairs_threads.cpp

for kind in blocked300 drift300; do
  [ -f "$dir/$kind.csv" ] || "$py" bench/gen_grid.py "$kind" "$dir/$kind.csv" --seed 1
done
sources=$dir/blocked300-sources.csv
"$py" - "$dir/blocked300.csv" "$sources" <<'PY'
import random, sys
rows = [line.split(",") for line in open(sys.argv[1]).read().splitlines()[1:]]
cells = [(int(x), int(y)) for x, y, t in rows if t != "1"]
with open(sys.argv[2], "w") as f:
    f.write("x,y\n" + "".join(f"{x},{y}\n" for x, y in random.Random(7).sample(cells, 1000)))
PY

# tick NAME CMD...: wall seconds of one run of CMD (to the microsecond: the
# drift network's runs take a tenth of a second), appended to
# $work/NAME.times; a failed run ends the script with its standard error.
tick() {
  local name=$1 began ended
  shift
  began=$EPOCHREALTIME
  "$@" >"$work/$name.out" 2>"$work/$name.err" || {
    echo "FAILED: $name: $*" >&2
    tail -n 5 "$work/$name.err" >&2
    exit 1
  }
  ended=$EPOCHREALTIME
  echo "$ended - $began" | bc -l >>"$work/$name.times"
}

# The questions: name, points, quorvane's options, the peer's sources and dtype.
names=(blocked drift)
declare -A points=([blocked]=$dir/blocked300.csv [drift]=$dir/drift300.csv)
declare -A options=([blocked]="--sources $sources --dtype float32" [drift]="")
declare -A peer_sources=([blocked]=$sources [drift]=-)
declare -A peer_dtype=([blocked]=float32 [drift]=float64)

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
for ((k = 1; k <= runs; ++k)); do
  echo "== round $k of $runs" >&2
  for name in "${names[@]}"; do
    for j in 1 "$all"; do
      # shellcheck disable=SC2086
      tick "$name.$j.auto" "$quorvane" "${points[$name]}" ${options[$name]} -q -j "$j" --show-plan \
        -o "$work/$name.$j.auto.npy"
      # shellcheck disable=SC2086
      tick "$name.$j.none" "$quorvane" "${points[$name]}" ${options[$name]} -q -j "$j" --batching none \
        -o "$work/$name.$j.none.npy"
      tick "$name.$j.boost" "$peer" "${points[$name]}" "$j" "$work/$name.$j.boost.npy" "${peer_sources[$name]}" \
        "${peer_dtype[$name]}"
      sed -n 's/^search_seconds=//p' "$work/$name.$j.boost.err" >>"$work/$name.$j.search.times"
      grep -h '^quorvane: batch trials' "$work/$name.$j.auto.err" | sed 's/^quorvane: batch trials //' \
        >>"$work/$name.$j.trials"
    done
  done
done
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

for name in "${names[@]}"; do
  for j in 1 "$all"; do
    cmp "$work/$name.$j.auto.npy" "$work/$name.1.none.npy"
    cmp "$work/$name.$j.none.npy" "$work/$name.1.none.npy"
    "$py" - "$work/$name.$j.boost.npy" "$work/$name.1.none.npy" <<'PY'
import sys
import numpy as np
boost, ours = (np.load(p) for p in sys.argv[1:])
assert boost.shape == ours.shape and boost.dtype == ours.dtype, (boost.shape, ours.shape)
np.testing.assert_array_equal(boost, ours)
PY
  done
done
echo "every matrix the same: quorvane's byte for byte, Boost's value for value" >&2

best_search() { sort -g "$work/$1.search.times" | head -n 1; }
echo
echo "Load average before: $load_before; after: $load_after. Best of $runs rounds, alternated; wall seconds."
echo
echo "| question | threads | quorvane (own choice) | quorvane, a sweep per source | Boost, whole run | Boost, searches alone | Boost searches / quorvane | batch trials won (each round) |"
echo "|---|---:|---:|---:|---:|---:|---:|---|"
declare -A label=([blocked]="1000 sources, blocked 300², float32" [drift]="drift network 300², all pairs, float64")
for name in "${names[@]}"; do
  for j in 1 "$all"; do
    auto=$(best "$name.$j.auto")
    none=$(best "$name.$j.none")
    boost=$(best "$name.$j.boost")
    search=$(best_search "$name.$j")
    ratio=$(echo "$search / $auto" | bc -l)
    trials=$(sort "$work/$name.$j.trials" | uniq -c | sed 's/^ *//' | paste -sd ';' -)
    figure "threads.$name.$j.auto.s" "$auto"
    figure "threads.$name.$j.boost.search.s" "$search"
    printf '| %s | %s | %.3f | %.3f | %.3f | %.3f | %.2fx | %s |\n' "${label[$name]}" "$j" "$auto" "$none" "$boost" \
      "$search" "$ratio" "$trials"
  done
done
