#!/usr/bin/env bash
# Side-by-side benchmark of escape routes: `quorvane route --from SOURCES --to
# TARGETS -o routes.gpkg` for many sources at once, against one cost surface
# (one sweep over the same grid) and one route between two of its cells, in
# one run on this machine, alternated, best of three each. The grid is a
# fully open 2000 x 2000 raster with random flows (bench/gen_grid.py open2000
# made into a GeoTIFF by scripts/points_to_geotiff.sh); the sources are
# seeded random cells, the targets the four corners. Checks the first sources'
# costs against the least of their four one-pair routes (to a relative
# 1e-12, as the two sum in other orders) and that the layer holds a route for
# every source, and prints a markdown table with the ratios.
#
#   bash bench/escape_bench.sh
#
# Environment:
#   BENCH_DIR       scratch directory, default /tmp/quorvane-route (the raster
#                   route_bench.sh makes and keeps there is used as it is)
#   BENCH_KIND      grid kind of bench/gen_grid.py, default open2000
#   BENCH_SOURCES   sources, default 1000
#   BENCH_QUORVANE  the program to time; by default the release build, built
#                   first by scripts/build.sh
#   BENCH_RUNS      runs of each, default 3
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
py=/usr/bin/python3
dir=${BENCH_DIR:-/tmp/quorvane-route}
kind=${BENCH_KIND:-open2000}
runs=${BENCH_RUNS:-3}
count=${BENCH_SOURCES:-1000}

bash scripts/deps.sh time bc gdal-bin python3-gdal >/dev/null
. bench/bench_setup.sh
bench_program
bench_workdir "$dir"

bench_raster "$kind" "$dir"
read -r width height < <(gdalinfo "$raster" | sed -n 's/^Size is \([0-9]*\), \([0-9]*\)$/\1 \2/p')
"$py" - "$width" "$height" "$count" "$work" <<'PY'
import random, sys
width, height, count, work = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
rng = random.Random(2024)
with open(f"{work}/sources.csv", "w") as f:
    f.write("x,y\n")
    for _ in range(count):
        f.write(f"{rng.randrange(width)},{rng.randrange(height)}\n")
with open(f"{work}/targets.csv", "w") as f:
    f.write("x,y\n")
    for x, y in ((0, 0), (width - 1, 0), (0, height - 1), (width - 1, height - 1)):
        f.write(f"{x},{y}\n")
PY
far=$((width - 1)),$((height - 1))

# timed NAME CMD...: wall seconds and peak RSS (MB) of one run, appended to
# $work/NAME.times as "seconds megabytes".
timed() {
  local name=$1
  shift
  local began ended
  began=$(date +%s.%N)
  /usr/bin/time -f '%M' -o "$work/$name.rss" "$@" >"$work/$name.out" 2>"$work/$name.err" || {
    echo "FAILED: $name: $*" >&2
    tail -n 5 "$work/$name.err" >&2
    exit 1
  }
  ended=$(date +%s.%N)
  echo "$(echo "$ended - $began" | bc -l) $(echo "$(cat "$work/$name.rss") / 1024" | bc -l)" >>"$work/$name.times"
}
best() { sort -g "$work/$1.times" | head -n 1; }

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
for ((k = 1; k <= runs; ++k)); do
  echo "== run $k of $runs: $count escape routes, one surface, one route" >&2
  timed escape "$quorvane" route "$raster" --from "$work/sources.csv" --to "$work/targets.csv" -o "$work/routes.gpkg"
  timed surface "$quorvane" surface "$raster" --from 0,0 -o "$work/cost.tif"
  timed route "$quorvane" route "$raster" 0,0 "$far"
done

# The layer holds every source's route; the first two sources' costs are the
# least of their one-pair routes to the four targets.
"$quorvane" route "$raster" --from "$work/sources.csv" --to "$work/targets.csv" --precision full >"$work/escape.txt"
mapfile -t first < <(sed -n '2,3p' "$work/sources.csv")
for source in "${first[@]}"; do
  while read -r target; do
    "$quorvane" route "$raster" "$source" "$target" --precision full | sed -n '1s/.*: //p'
  done < <(tail -n +2 "$work/targets.csv") >"$work/pairs.$source"
done
"$py" - "$work" "$count" "${first[@]}" <<'PY'
import sys
from osgeo import ogr
work, count, sources = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
routes = ogr.Open(f"{work}/routes.gpkg")  # held: its layers do not keep it open
layer = routes.GetLayer(0)
if layer.GetFeatureCount() != count:
    sys.exit(f"escape_bench: {layer.GetFeatureCount()} routes written for {count} sources")
costs = [float(line.rsplit(": ", 1)[1]) for line in open(f"{work}/escape.txt") if line.startswith("Least cost")]
for k, source in enumerate(sources):
    least = min(float(c) for c in open(f"{work}/pairs.{source}").read().split())
    if abs(costs[k] - least) > 1e-12 * least:
        sys.exit(f"escape_bench: the route from {source} costs {costs[k]!r}, the least one-pair route {least!r}")
PY

read -r escape_s escape_mb < <(best escape)
read -r surface_s surface_mb < <(best surface)
read -r route_s route_mb < <(best route)
echo
echo "## $count escape routes against one surface and one route ($(nproc) cores; wall = best of $runs, alternated)"
echo
echo "Load average (1, 5, 15 min) before the runs: $load_before; after: $(cut -d' ' -f1-3 /proc/loadavg)."
echo "Grid: $kind, $width x $height; $count seeded random sources to the four corners, written to a GeoPackage;"
echo "the first two sources' costs equal the least of their one-pair routes to 1e-12."
echo
echo "| command | wall s | peak RSS MB |"
echo "|---|---:|---:|"
printf '| route --from (%s sources) --to (4 corners) -o routes.gpkg | %.2f | %.1f |\n' "$count" "$escape_s" "$escape_mb"
printf '| surface --from 0,0 -o cost.tif | %.2f | %.1f |\n' "$surface_s" "$surface_mb"
printf '| route 0,0 %s | %.2f | %.1f |\n' "$far" "$route_s" "$route_mb"
echo
printf 'escape routes / surface: %.2f (wall), %.2f (peak RSS)\n' "$(echo "$escape_s / $surface_s" | bc -l)" \
  "$(echo "$escape_mb / $surface_mb" | bc -l)"
printf 'escape routes / one route: %.2f (wall)\n' "$(echo "$escape_s / $route_s" | bc -l)"
