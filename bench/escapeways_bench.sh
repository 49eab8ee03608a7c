#!/usr/bin/env bash
# Side-by-side benchmark of two escapeways per place: `quorvane escapeways
# MINE --from PLACES --to REFUGES -o pairs.csv` against one `route --from
# PLACES --to REFUGES -o routes.gpkg` run (each place's one escape route) on
# the same grid, in one run on this machine, alternated, best of three each.
# The grid is a 1200 x 800 mine drift network built with bench/gen_grid.py's
# MinePlan (haulage levels flowing east or west, cross-cuts flowing up or down,
# a decline, dead-end stubs and counter-flow sections), made into a GeoTIFF by
# scripts/points_to_geotiff.sh as the other benches make theirs; the places
# are seeded random open cells, the refuges eight cells on the levels. Checks
# that every place has its row and that the places with two escapeways have
# a first route no cheaper than their one escape route, and prints a
# markdown table with the ratio.
#
#   bash bench/escapeways_bench.sh
#
# Environment:
#   BENCH_DIR       scratch directory, default /tmp/quorvane-escapeways (the
#                   mine raster is made once there and kept)
#   BENCH_PLACES    places, default 210
#   BENCH_QUORVANE  the program to time; by default the release build, built
#                   first by scripts/build.sh
#   BENCH_RUNS      runs of each, default 3
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
py=/usr/bin/python3
dir=${BENCH_DIR:-/tmp/quorvane-escapeways}
runs=${BENCH_RUNS:-3}
count=${BENCH_PLACES:-210}

bash scripts/deps.sh time bc gdal-bin python3-gdal >/dev/null
. bench/bench_setup.sh
bench_program
bench_workdir "$dir"

raster=$dir/mine1200.tif
if [ ! -f "$raster" ]; then
  echo "== making $raster" >&2
  "$py" - "$work/mine1200.csv" <<'PY'
import random, sys
sys.path.insert(0, "bench")
from gen_grid import MinePlan, STEP_ANGLE, write_points
rng = random.Random(1200)
width, height = 1200, 800
m = MinePlan(width, height)
east, west, north, south = (1, 0), (-1, 0), (0, 1), (0, -1)
# Cross-cuts first, so that the levels keep their own flow at the junctions.
for i, x in enumerate(range(40, width - 20, 90)):
    start, step = (20, north) if i % 2 == 0 else (height - 20, south)
    m.drift(x, start, step, height - 40, width=rng.choice((1, 2)))
m.drift(10, 10, (1, 1), height - 30, width=2)  # a decline
levels = list(range(60, height - 40, 70))
for i, y in enumerate(levels):
    m.drift(0 if i % 2 == 0 else width - 1, y, east if i % 2 == 0 else west, width - 1, width=rng.choice((1, 2, 3)))
    for _ in range(25):  # dead-end stubs off the level
        x = rng.randrange(15, width - 15)
        step = rng.choice((north, south))
        m.drift(x, y + 3 if step == north else y - 1, step, rng.randint(3, 25))
    lo = rng.randrange(0, width - 120)
    m.reflow(range(lo, lo + 100), range(y, y + 3), STEP_ANGLE[west if i % 2 == 0 else east])
write_points(sys.argv[1], m.rows())
PY
  bash scripts/points_to_geotiff.sh "$work/mine1200.csv" "$work/mine1200.tif"
  mv "$work/mine1200.tif" "$raster"
fi
"$py" - "$raster" "$count" "$work" <<'PY'
import random, sys
from osgeo import gdal
raster, count, work = sys.argv[1], int(sys.argv[2]), sys.argv[3]
dataset = gdal.Open(raster)  # held: its band does not keep it open
band = dataset.GetRasterBand(1)
nodata, rows = band.GetNoDataValue(), band.ReadAsArray()
height = rows.shape[0]
open_cells = [(x, height - 1 - r) for r, row in enumerate(rows) for x, v in enumerate(row) if v != nodata and v != 1]
rng = random.Random(2024)
with open(f"{work}/places.csv", "w") as f:
    f.write("x,y\n" + "".join(f"{x},{y}\n" for x, y in rng.sample(open_cells, count)))
with open(f"{work}/refuges.csv", "w") as f:
    f.write("x,y\n" + "".join(f"{x},{y}\n" for x, y in rng.sample(open_cells, 8)))
PY

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
for ((k = 1; k <= runs; ++k)); do
  echo "== run $k of $runs: $count places' escapeways, their escape routes" >&2
  timed escapeways "$quorvane" escapeways "$raster" --from "$work/places.csv" --to "$work/refuges.csv" \
    -o "$work/pairs.csv"
  timed route "$quorvane" route "$raster" --from "$work/places.csv" --to "$work/refuges.csv" -o "$work/routes.gpkg"
done

"$quorvane" route "$raster" --from "$work/places.csv" --to "$work/refuges.csv" --precision full \
  >"$work/escape.txt" 2>/dev/null
"$py" - "$work" "$count" <<'PY'
import csv, sys
work, count = sys.argv[1], int(sys.argv[2])
rows = list(csv.DictReader(open(f"{work}/pairs.csv")))
if len(rows) != count:
    sys.exit(f"escapeways_bench: {len(rows)} rows for {count} places")
least = {}
lines = open(f"{work}/escape.txt").read().splitlines()
for line in lines:
    if line.startswith("Least cost from ("):
        place = line[len("Least cost from ("):].split(")")[0]
        least[place] = float(line.rsplit(": ", 1)[1])
statuses = {}
for row in rows:
    statuses[row["status"]] = statuses.get(row["status"], 0) + 1
    place = f'{row["x"]},{row["y"]}'
    if row["cost1"] and abs(float(row["cost1"]) - least[place]) > 1e-9 * max(1.0, least[place]) \
            and float(row["cost1"]) < least[place]:
        sys.exit(f"escapeways_bench: {place}'s first escapeway costs less than its escape route")
print(" ".join(f"{k}: {v}" for k, v in sorted(statuses.items())), file=open(f"{work}/statuses", "w"))
PY

read -r escapeways_s escapeways_mb < <(best escapeways)
read -r route_s route_mb < <(best route)
echo
echo "## $count places' two escapeways against their escape routes ($(nproc) cores; wall = best of $runs, alternated)"
echo
echo "Load average (1, 5, 15 min) before the runs: $load_before; after: $(cut -d' ' -f1-3 /proc/loadavg)."
echo "Grid: a 1200 x 800 mine drift network (GeoTIFF); $count seeded random places, 8 refuges; statuses $(cat "$work/statuses")."
echo
echo "| command | wall s | peak RSS MB |"
echo "|---|---:|---:|"
printf '| escapeways --from (%s places) --to (8 refuges) -o pairs.csv | %.2f | %.1f |\n' "$count" "$escapeways_s" \
  "$escapeways_mb"
printf '| route --from (%s places) --to (8 refuges) -o routes.gpkg | %.2f | %.1f |\n' "$count" "$route_s" "$route_mb"
echo
printf 'escapeways / escape routes: %.2f (wall)\n' "$(echo "$escapeways_s / $route_s" | bc -l)"
