#!/usr/bin/env bash
# Side-by-side benchmark of the searches' queue at the standard prices against
# an earlier build, and of the prices and frictions it once refused against
# the standard run, in one run on this machine, alternated, best of a few
# runs each, with peak memory. On the grids of
# bench/gen_grid.py open64 and blocked100, every pair on one thread to a
# float64 .npy matrix:
#  - the standard prices, and the same with a friction from 1 to 1.75 (the
#    widest the standard prices once took), this build and BENCH_BASELINE,
#    whose matrices must be the same bytes;
#  - prices of 0.028 a cell against the flow 1400 times dearer, and 0.028 a
#    cell at the standard ratios (the buckets a little finer than 0.028),
#    and a friction spread from 0.001 to 10000 (too wide for the bucket
#    ring: the heap), this build alone, as a ratio to its standard run (the wide
#    friction to the narrow one's).
# And the same for one cost surface over open1000 (a points file), from its
# middle. Prints a markdown table.
#
#   BENCH_BASELINE=/path/to/older/quorvane bash bench/any_prices_bench.sh
#
# Environment:
#   BENCH_DIR       scratch directory, default /tmp/quorvane-anyprices
#   BENCH_QUORVANE  the program to time; by default the release build, built
#                   first by scripts/build.sh
#   BENCH_RUNS      runs of each, default 5
#   BENCH_BASELINE  another build of the program to time in the same runs
#                   (the standard cases only: it may refuse the others)
#   BENCH_FIGURES   a file to append the figures to (bench/figures.sh)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
source bench/figures.sh
py=/usr/bin/python3
dir=${BENCH_DIR:-/tmp/quorvane-anyprices}
runs=${BENCH_RUNS:-5}
baseline=${BENCH_BASELINE:-}

bash scripts/deps.sh time bc python3 >/dev/null
. bench/bench_setup.sh
bench_program
bench_workdir "$dir"

# friction FILE LEAST DEAREST: a CSV x,y,f over the points file FILE's
# rectangle, log-uniform from LEAST to DEAREST, on $work/FILE.f-NAME.csv.
friction() {
  "$py" - "$1" "$2" "$3" "$4" <<'PY'
import csv, math, random, sys
points, least, dearest, out = sys.argv[1], float(sys.argv[2]), float(sys.argv[3]), sys.argv[4]
random.seed(7)
cells = [(int(r["x"]), int(r["y"])) for r in csv.DictReader(open(points))]
w = max(x for x, _ in cells) + 1
h = max(y for _, y in cells) + 1
span = math.log(dearest / least)
with open(out, "w") as f:
    f.write("x,y,f\n")
    for y in range(h):
        for x in range(w):
            f.write(f"{x},{y},{min(dearest, least * math.exp(span * random.random())):.17g}\n")
PY
}

# row CASE NAME: the best of NAME's runs, and its ratio to the best of BASE.
rows=()
row() {
  local name=$1 base=$2 label=$3
  read -r s m <<<"$(best "$name")"
  read -r bs _ <<<"$(best "$base")"
  rows+=("| $label | $s | $(printf '%.0f' "$m") | $(printf '%.3f' "$(echo "$s / $bs" | bc -l)") |")
  figure "any_prices.$name.seconds" "$s"
}

for kind in open64 blocked100; do
  grid=$work/$kind.csv
  "$py" bench/gen_grid.py "$kind" "$grid"
  friction "$grid" 1 1.75 "$work/$kind.f175.csv"
  friction "$grid" 0.001 10000 "$work/$kind.fwide.csv"
  declare -A args=(
    [standard]=""
    [f175]="--friction $work/$kind.f175.csv"
    [minutes]="--prices 0.028,0.0784,39.2"
    [seconds]="--prices 0.028,0.0791959594928933,44.8"
    [fwide]="--friction $work/$kind.fwide.csv"
  )
  for ((r = 0; r < runs; r++)); do
    for c in standard f175 minutes seconds fwide; do
      # shellcheck disable=SC2086
      timed "$kind.$c" "$quorvane" "$grid" -q -j 1 -o "$work/$kind.$c.npy" ${args[$c]}
      if [ -n "$baseline" ] && { [ "$c" = standard ] || [ "$c" = f175 ]; }; then
        # shellcheck disable=SC2086
        timed "$kind.$c.base" "$baseline" "$grid" -q -j 1 -o "$work/$kind.$c.base.npy" ${args[$c]}
        cmp "$work/$kind.$c.npy" "$work/$kind.$c.base.npy"
      fi
    done
  done
  if [ -n "$baseline" ]; then
    row "$kind.standard.base" "$kind.standard.base" "$kind, standard prices, baseline"
    row "$kind.standard" "$kind.standard.base" "$kind, standard prices"
    row "$kind.f175.base" "$kind.f175.base" "$kind, friction 1..1.75, baseline"
    row "$kind.f175" "$kind.f175.base" "$kind, friction 1..1.75"
  fi
  row "$kind.minutes" "$kind.standard" "$kind, prices 0.028,0.0784,39.2 (scaled buckets), to standard"
  row "$kind.seconds" "$kind.standard" "$kind, prices 0.028 at standard ratios (scaled buckets), to standard"
  row "$kind.fwide" "$kind.f175" "$kind, friction 0.001..10000 (heap), to friction 1..1.75"
  unset args
done

grid=$work/open1000.csv
"$py" bench/gen_grid.py open1000 "$grid"
friction "$grid" 1 1.75 "$work/open1000.f175.csv"
friction "$grid" 0.001 10000 "$work/open1000.fwide.csv"
for ((r = 0; r < runs; r++)); do
  timed surface "$quorvane" surface "$grid" -q --from 500,500 -o "$work/s.tif"
  if [ -n "$baseline" ]; then
    timed surface.base "$baseline" surface "$grid" -q --from 500,500 -o "$work/s.base.tif"
    cmp "$work/s.tif" "$work/s.base.tif"
  fi
  timed surface.f175 "$quorvane" surface "$grid" -q --from 500,500 -o "$work/s.f175.tif" \
    --friction "$work/open1000.f175.csv"
  timed surface.fwide "$quorvane" surface "$grid" -q --from 500,500 -o "$work/s.fwide.tif" \
    --friction "$work/open1000.fwide.csv"
done
if [ -n "$baseline" ]; then
  row surface.base surface.base "open1000 surface, standard prices, baseline"
  row surface surface.base "open1000 surface, standard prices"
fi
row surface.f175 surface "open1000 surface, friction 1..1.75, to standard"
row surface.fwide surface.f175 "open1000 surface, friction 0.001..10000 (heap), to friction 1..1.75"

echo "| run | best seconds | peak MB | ratio |"
echo "|---|---|---|---|"
printf '%s\n' "${rows[@]}"
