#!/usr/bin/env bash
# `quorvane surface --prices 1,1,1 --friction F` against GRASS r.cost on F:
# the same costs from the same source over a random friction raster, and the
# time of each. Usage: rcost_friction.sh QUORVANE [WIDTH HEIGHT]. Exits 77
# (skipped) when GRASS or GDAL's command-line tools are not installed.
set -euo pipefail
quorvane=$1
width=${2:-120}
height=${3:-90}
for tool in grass gdal_translate python3; do
  if ! command -v "$tool" >/dev/null; then
    echo "rcost_friction: $tool is not installed (GRASS: apt-get install grass-core); skipped" >&2
    exit 77
  fi
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A friction raster with rock (NoData) here and there, and a flow raster of
# the same placement: at prices 1,1,1 every flow prices a step alike.
python3 - "$work" "$width" "$height" <<'PY'
import random, sys
work, width, height = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
random.seed(7)
header = f"ncols {width}\nnrows {height}\nxllcorner 500000\nyllcorner 4000000\ncellsize 10\nNODATA_value -9999\n"
with open(f"{work}/friction.asc", "w") as f:
    f.write(header)
    for row in range(height):
        f.write(" ".join("-9999" if random.random() < 0.08 else f"{random.uniform(1, 20):.3f}" for _ in range(width)) + "\n")
with open(f"{work}/flow.asc", "w") as f:
    f.write(header)
    for row in range(height):
        f.write(" ".join("0" for _ in range(width)) + "\n")
PY
# The source: the first open cell from the middle of the bottom row upward.
source_x=$((width / 2))
source_y=$(python3 - "$work" "$width" "$height" "$source_x" <<'PY'
import sys
work, width, height, x = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
rows = [line.split() for line in open(f"{work}/friction.asc").read().splitlines()[6:]]
print(next(y for y in range(height) if rows[height - 1 - y][x] != "-9999"))
PY
)
easting=$(python3 -c "print(500000 + ($source_x + 0.5) * 10)")
northing=$(python3 -c "print(4000000 + ($source_y + 0.5) * 10)")

start=$(date +%s.%N)
"$quorvane" surface "$work/flow.asc" --prices 1,1,1 --friction "$work/friction.asc" --from "$source_x,$source_y" \
  -o "$work/quorvane.tif" -q
quorvane_seconds=$(python3 -c "import time; print(f'{time.time() - $start:.3f}')")

grass -c EPSG:32633 "$work/location" -e >/dev/null 2>&1
start=$(date +%s.%N)
grass "$work/location/PERMANENT" --exec bash -c "
  r.in.gdal -o input=$work/friction.asc output=friction --quiet &&
  g.region raster=friction --quiet &&
  r.cost input=friction output=cost start_coordinates=$easting,$northing --quiet &&
  r.out.gdal input=cost output=$work/rcost.tif format=GTiff type=Float64 --quiet -f" >/dev/null 2>"$work/grass.log" ||
  { cat "$work/grass.log" >&2; exit 1; }
grass_seconds=$(python3 -c "import time; print(f'{time.time() - $start:.3f}')")

gdal_translate -q -of AAIGrid "$work/quorvane.tif" "$work/quorvane.asc"
gdal_translate -q -of AAIGrid "$work/rcost.tif" "$work/rcost.asc"
python3 - "$work" "$quorvane_seconds" "$grass_seconds" <<'PY'
import math, sys
work = sys.argv[1]
def cells(path):
    lines = open(path).read().splitlines()
    header = {l.split()[0].lower(): l.split()[1] for l in lines[:6] if not l[0].isdigit() and not l[0] == "-"}
    nodata = float(header.get("nodata_value", "nan"))
    body = [v for l in lines[len(header):] for v in l.split()]
    return [None if (float(v) == nodata or math.isnan(float(v)) or math.isinf(float(v))) else float(v) for v in body]
ours, theirs = cells(f"{work}/quorvane.asc"), cells(f"{work}/rcost.asc")
assert len(ours) == len(theirs), (len(ours), len(theirs))
reached = both = 0
worst = 0.0
mismatched_reach = 0
for a, b in zip(ours, theirs):
    if (a is None) != (b is None):
        mismatched_reach += 1
        continue
    if a is None:
        continue
    both += 1
    worst = max(worst, abs(a - b) / max(1.0, abs(b)))
print(f"cells {len(ours)}, reached by both {both}, reached by one only {mismatched_reach}, "
      f"largest relative difference {worst:.3g}; quorvane {sys.argv[2]} s, r.cost {sys.argv[3]} s")
sys.exit(0 if mismatched_reach == 0 and worst < 1e-9 and both > 0 else 1)
PY
