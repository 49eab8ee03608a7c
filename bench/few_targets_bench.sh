#!/usr/bin/env bash
# Side-by-side benchmark of a question with few targets and many sources:
# every cell of a fully open 1000 x 1000 grid (random compass flows, 1 M
# cells) to its 3 nearest of 40 refuges, on 2 threads, as the program answers
# it (one sweep per refuge over the reversed graph, `--sweeps auto`) and by
# one sweep per source (`--sweeps sources`). A sweep per source for all
# 1 M sources takes hours, so that way is timed on two random subsets of the
# sources (S1 and S2 cells) and extrapolated along the line through them:
#   T(1 M) = T(S1) + (T(S2) - T(S1)) / (S2 - S1) * (1 M - S1),
# the start (reading the grid, building its graph) in the intercept. Both
# ways also answer the S2 subset, and their answers must agree: the same
# nearest refuges in the same order, every cost within 1e-12 of the other.
# Prints a markdown table.
#
#   bash bench/few_targets_bench.sh
#
# Environment:
#   BENCH_DIR       scratch directory, default /tmp/quorvane-few-targets; the
#                   grid is kept there for the next run
#   BENCH_QUORVANE  the program to time; by default the release build, built
#                   first by scripts/build.sh
#   BENCH_RUNS      runs of the whole question, default 3 (the best is shown)
#   BENCH_SUBSETS   the two subset sizes, default "1000 3000"
#   BENCH_THREADS   worker threads, default 2
#   BENCH_FIGURES   a file to append the figures to (bench/figures.sh)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
source bench/figures.sh
py=/usr/bin/python3
dir=${BENCH_DIR:-/tmp/quorvane-few-targets}
runs=${BENCH_RUNS:-3}
read -r s1 s2 <<<"${BENCH_SUBSETS:-1000 3000}"
threads=${BENCH_THREADS:-2}
cells=1000000

bash scripts/deps.sh time bc python3-numpy >/dev/null
. bench/bench_setup.sh
bench_program
bench_workdir "$dir"

# A points file, which the program reads without loading GDAL: on this grid
# about as fast as the same cells as a GeoTIFF (1.5 s either way, here).
grid=$dir/open1000.csv
[ -f "$grid" ] || "$py" bench/gen_grid.py open1000 "$grid" --seed 1
refuges=$dir/refuges.csv
"$py" - "$refuges" "$work/s1.csv" "$work/s2.csv" "$s1" "$s2" <<'PY'
import random, sys
refuges, first, second, n1, n2 = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5])
cells = [(x, y) for y in range(1000) for x in range(1000)]
for path, points in ((refuges, random.Random(40).sample(cells, 40)), (second, random.Random(7).sample(cells, n2))):
    with open(path, "w") as f:
        f.write("x,y\n" + "".join(f"{x},{y}\n" for x, y in points))
with open(first, "w") as f:  # the first n1 of the second subset
    f.write("x,y\n" + "".join(f"{x},{y}\n" for x, y in random.Random(7).sample(cells, n2)[:n1]))
PY


ask=("$grid" --targets "$refuges" --nearest 3 -j "$threads" -q)
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
for ((k = 1; k <= runs; ++k)); do
  echo "== run $k of $runs: the whole question from the targets, then subsets both ways" >&2
  timed targets "$quorvane" "${ask[@]}" --all -o "$work/near.npy"
  timed sources1 "$quorvane" "${ask[@]}" --sources "$work/s1.csv" --sweeps sources -o "$work/s1-sources.npy"
  timed sources2 "$quorvane" "${ask[@]}" --sources "$work/s2.csv" --sweeps sources -o "$work/s2-sources.npy"
  timed targets2 "$quorvane" "${ask[@]}" --sources "$work/s2.csv" --sweeps targets -o "$work/s2-targets.npy"
done
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

"$py" - "$work/s2-sources.npy" "$work/s2-targets.npy" "$work/near.npy" <<'PY'
import sys
import numpy as np
by_sources, by_targets, whole = (np.load(p) for p in sys.argv[1:])
assert whole.shape == (1000000, 3), whole.shape
assert (whole["index"] >= 0).all(), "every cell reaches 3 refuges on open ground"
np.testing.assert_array_equal(by_sources["index"], by_targets["index"])
np.testing.assert_allclose(by_targets["cost"], by_sources["cost"], rtol=1e-12, atol=0)
apart = int((by_sources["cost"] != by_targets["cost"]).sum())
print(f"subset answers agree: same refuges in the same order; {apart} of {by_sources['cost'].size} costs apart in the last bits", file=sys.stderr)
PY

read -r t_targets m_targets <<<"$(best targets)"
read -r t1 m1 <<<"$(best sources1)"
read -r t2 m2 <<<"$(best sources2)"
read -r t_targets2 m_targets2 <<<"$(best targets2)"
forward=$(echo "$t1 + ($t2 - $t1) / ($s2 - $s1) * ($cells - $s1)" | bc -l)
figure few.targets.s "$t_targets"
figure few.targets.mb "$m_targets"
figure few.sources.s "$forward"
echo
echo "Load average before: $load_before; after: $load_after. Best of $runs, $threads threads."
echo
echo "| run | wall s | peak MB |"
echo "|---|---:|---:|"
printf '| 1 M cells to their 3 nearest of 40 refuges, from the refuges (auto) | %.2f | %.0f |\n' "$t_targets" "$m_targets"
printf '| %d cells, a sweep per source | %.2f | %.0f |\n' "$s1" "$t1" "$m1"
printf '| %d cells, a sweep per source | %.2f | %.0f |\n' "$s2" "$t2" "$m2"
printf '| %d cells, from the refuges | %.2f | %.0f |\n' "$s2" "$t_targets2" "$m_targets2"
printf '| 1 M cells, a sweep per source (extrapolated) | %.0f (%.1f h) | |\n' "$forward" "$(echo "$forward / 3600" | bc -l)"
printf '\nFrom the refuges: %.0f x as fast as a sweep per source would be.\n' "$(echo "$forward / $t_targets" | bc -l)"
