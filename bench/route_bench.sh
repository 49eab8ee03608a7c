#!/usr/bin/env bash
# Side-by-side benchmark of one route against one cost surface from the same
# source on the same grid, in one run on this machine: a fully open
# 2000 x 2000 raster with random flows (bench/gen_grid.py open2000 made into a
# GeoTIFF by scripts/points_to_geotiff.sh), `quorvane route` from one corner
# to the far one against `quorvane surface` from the same corner, alternated,
# best of three each. Checks that the route's cost is the surface's at the
# target to the last bit, and prints a markdown table with the ratio.
#
#   bash bench/route_bench.sh
#
# Environment:
#   BENCH_DIR       scratch directory, default /tmp/quorvane-route; the raster
#                   is kept there for the next run (its making takes a minute)
#   BENCH_KIND      grid kind of bench/gen_grid.py, default open2000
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

bash scripts/deps.sh time bc gdal-bin python3-gdal >/dev/null
if [ -n "${BENCH_QUORVANE:-}" ]; then
  quorvane=$BENCH_QUORVANE
else
  bash scripts/build.sh
  quorvane=$root/build/release/src/quorvane
fi
mkdir -p "$dir"
work=$(mktemp -d "$dir/run.XXXXXX")
trap 'rm -rf "$work"' EXIT

raster=$dir/$kind.tif
if [ ! -f "$raster" ]; then
  echo "== making $raster" >&2
  "$py" bench/gen_grid.py "$kind" "$work/$kind.csv"
  bash scripts/points_to_geotiff.sh "$work/$kind.csv" "$work/$kind.tif"
  mv "$work/$kind.tif" "$raster"
  rm -f "$work/$kind.csv"
fi
read -r width height < <(gdalinfo "$raster" | sed -n 's/^Size is \([0-9]*\), \([0-9]*\)$/\1 \2/p')
from=0,0
to=$((width - 1)),$((height - 1))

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
  echo "== run $k of $runs: route $from to $to, surface from $from" >&2
  timed route "$quorvane" route "$raster" "$from" "$to" --precision full
  timed surface "$quorvane" surface "$raster" --from "$from" -o "$work/cost.tif"
done

# The route's cost is the surface's at the target, to the last bit.
route_cost=$(sed -n '1s/.*: //p' "$work/route.out")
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

read -r route_s route_mb < <(best route)
read -r surface_s surface_mb < <(best surface)
points=$(sed -n '2s/^Route of \([0-9]*\) points:$/\1/p' "$work/route.out")
echo
echo "## One route against one surface ($(nproc) cores; wall = best of $runs, alternated)"
echo
echo "Load average (1, 5, 15 min) before the runs: $load_before; after: $(cut -d' ' -f1-3 /proc/loadavg)."
echo "Grid: $kind, $width x $height; route $from to $to ($points points, cost $route_cost, the surface's to the bit)."
echo
echo "| command | wall s | peak RSS MB |"
echo "|---|---:|---:|"
printf '| route %s %s | %.2f | %.1f |\n' "$from" "$to" "$route_s" "$route_mb"
printf '| surface --from %s | %.2f | %.1f |\n' "$from" "$surface_s" "$surface_mb"
echo
printf 'route / surface: %.2f (wall), %.2f (peak RSS)\n' "$(echo "$route_s / $surface_s" | bc -l)" \
  "$(echo "$route_mb / $surface_mb" | bc -l)"
