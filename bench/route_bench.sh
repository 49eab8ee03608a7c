#!/usr/bin/env bash
# Side-by-side benchmark of one route against one cost surface from the same
# source on the same grid, in one run on this machine: a fully open
# 2000 x 2000 raster with random flows (bench/gen_grid.py open2000 made into a
# GeoTIFF by scripts/points_to_geotiff.sh), `quorvane route` from one corner
# to the far one against `quorvane surface` from the same corner, both timed
# by hyperfine in one run (and a baseline build's two, if given). Checks that
# the route's cost is the surface's at the target to the last bit, and prints
# a markdown table with the ratio and the peak memory of each.
#
#   bash bench/route_bench.sh
#
# Environment:
#   BENCH_DIR       scratch directory, default /tmp/quorvane-route; the raster
#                   is kept there for the next run (its making takes a minute)
#   BENCH_KIND      grid kind of bench/gen_grid.py, default open2000
#   BENCH_QUORVANE  the program to time; by default the release build, built
#                   first by scripts/build.sh
#   BENCH_RUNS      runs of each, default 10
#   BENCH_BASELINE  another build of the program (an earlier commit's, say)
#                   whose route and surface are timed in the same run; its
#                   route must be the same
#   BENCH_FIGURES   a file to append the figures to (bench/figures.sh)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
source bench/figures.sh
py=/usr/bin/python3
dir=${BENCH_DIR:-/tmp/quorvane-route}
kind=${BENCH_KIND:-open2000}
runs=${BENCH_RUNS:-10}

bash scripts/deps.sh time bc hyperfine gdal-bin python3-gdal >/dev/null
. bench/bench_setup.sh
bench_program
bench_workdir "$dir"

bench_raster "$kind" "$dir"
read -r width height < <(gdalinfo "$raster" | sed -n 's/^Size is \([0-9]*\), \([0-9]*\)$/\1 \2/p')
from=0,0
to=$((width - 1)),$((height - 1))

# The route's cost is the surface's at the target, to the last bit; the
# route's text and the surface are kept from one untimed run each, which also
# measures their peak memory.
peak_mb() { /usr/bin/time -f '%M' -o "$work/rss" "$@" >"$work/out" && echo "$(cat "$work/rss") / 1024" | bc -l; }
echo "== checking and measuring memory" >&2
# A program's route and surface: the commands hyperfine times.
route_cmd() { echo "$1 route $raster $from $to --precision full"; }
surface_cmd() { echo "$1 surface $raster --from $from -o $work/cost.tif"; }
check() {
  local program=$1 name=$2
  # shellcheck disable=SC2046  # the commands are words without blanks
  route_mb=$(peak_mb $(route_cmd "$program"))
  cp "$work/out" "$work/$name-route.out"
  # shellcheck disable=SC2046
  surface_mb=$(peak_mb $(surface_cmd "$program"))
  local route_cost
  route_cost=$(sed -n '1s/.*: //p' "$work/$name-route.out")
  "$py" - "$work/cost.tif" "$route_cost" "$width" "$height" <<'PY'
import sys
from osgeo import gdal
raster = gdal.Open(sys.argv[1])  # held: its bands do not keep it open
band = raster.GetRasterBand(1)
width, height = int(sys.argv[3]), int(sys.argv[4])
# The target is the corner (width - 1, height - 1): column width - 1, row 0 (y upward).
surface = float(band.ReadAsArray(width - 1, 0, 1, 1)[0, 0])
route = float(sys.argv[2])
if surface != route:
    sys.exit(f"route_bench: the route costs {route!r}, the surface {surface!r} at the target")
PY
  echo "$route_mb $surface_mb $route_cost" >"$work/$name.memory"
}
check "$quorvane" this
commands=("$(route_cmd "$quorvane")" "$(surface_cmd "$quorvane")")
if [ -n "${BENCH_BASELINE:-}" ]; then
  check "$BENCH_BASELINE" baseline
  if ! cmp -s "$work/this-route.out" "$work/baseline-route.out"; then
    echo "route_bench: the baseline's route differs from this program's" >&2
    exit 1
  fi
  commands+=("$(route_cmd "$BENCH_BASELINE")" "$(surface_cmd "$BENCH_BASELINE")")
fi

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
echo "== timing: route $from to $to, surface from $from" >&2
hyperfine -N --warmup 1 --runs "$runs" --export-json "$work/times.json" "${commands[@]}" >&2
# mean and standard deviation of each command, in the order given
mapfile -t seconds < <("$py" -c '
import json, sys
for r in json.load(open(sys.argv[1]))["results"]:
    print(r["mean"], r["stddev"] or 0)' "$work/times.json")

read -r route_mb surface_mb route_cost <"$work/this.memory"
points=$(sed -n '2s/^Route of \([0-9]*\) points:$/\1/p' "$work/this-route.out")
echo
echo "## One route against one surface ($(nproc) cores; wall = mean of $runs runs by hyperfine, in one run)"
echo
echo "Load average (1, 5, 15 min) before the runs: $load_before; after: $(cut -d' ' -f1-3 /proc/loadavg)."
echo "Grid: $kind, $width x $height; route $from to $to ($points points, cost $route_cost, the surface's to the bit)."
echo
echo "| program | command | wall s | ± s | peak RSS MB |"
echo "|---|---|---:|---:|---:|"
row() { # program command seconds megabytes
  read -r mean sd <<<"$3"
  printf '| %s | %s | %.3f | %.3f | %.1f |\n' "$1" "$2" "$mean" "$sd" "$4"
}
ratio() { # route seconds, surface seconds
  read -r route_s _ <<<"$1"
  read -r surface_s _ <<<"$2"
  echo "$route_s / $surface_s" | bc -l
}
figure route.s "${seconds[0]% *}"
figure route.surface.s "${seconds[1]% *}"
figure route.mb "$route_mb"
figure route.surface.mb "$surface_mb"
row this "route $from $to" "${seconds[0]}" "$route_mb"
row this "surface --from $from" "${seconds[1]}" "$surface_mb"
if [ -n "${BENCH_BASELINE:-}" ]; then
  read -r base_route_mb base_surface_mb _ <"$work/baseline.memory"
  figure route.baseline.s "${seconds[2]% *}"
  figure route.baseline.surface.s "${seconds[3]% *}"
  figure route.baseline.mb "$base_route_mb"
  row baseline "route $from $to" "${seconds[2]}" "$base_route_mb"
  row baseline "surface --from $from" "${seconds[3]}" "$base_surface_mb"
fi
echo
printf 'route / surface: %.2f (wall), %.2f (peak RSS)\n' "$(ratio "${seconds[0]}" "${seconds[1]}")" \
  "$(echo "$route_mb / $surface_mb" | bc -l)"
if [ -n "${BENCH_BASELINE:-}" ]; then
  printf 'baseline route / surface: %.2f (wall), %.2f (peak RSS)\n' "$(ratio "${seconds[2]}" "${seconds[3]}")" \
    "$(echo "$base_route_mb / $base_surface_mb" | bc -l)"
fi
