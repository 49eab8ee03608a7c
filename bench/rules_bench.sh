#!/usr/bin/env bash
# Side-by-side benchmark of a cost surface under the reading rules that are
# not the standard one, in one run on this machine, alternated, best of a few
# runs each, with peak memory: a 2000 x 2000 raster, a fifth of it rock, one
# source in the middle, as bench/surface_bench.sh makes it.
#  - the same flows as plain angles, as compass bearings (`--angles
#    azimuth`, the bearings written for the same directions) and under
#    `--no-corner-cutting`; the plain and azimuth surfaces must hold the
#    same doubles;
#  - a route from the source to a far corner, and an all-pairs run between
#    four open cells, as plain angles and as bearings: byte-identical (and
#    the baseline's too);
#  - every step its length with a friction (`--prices 1,1,1 --friction F`,
#    F random single-precision values from 1 to 8 on open cells) against
#    GRASS r.cost alone over the same friction (imported before the runs),
#    with how far their costs lie apart.
# Prints a markdown table.
#
#   bash bench/rules_bench.sh
#
# Environment:
#   BENCH_DIR       scratch directory, default /tmp/quorvane-surface; the
#                   rasters are kept there for the next run
#   BENCH_QUORVANE  the program to time; by default the release build, built
#                   first by scripts/build.sh
#   BENCH_RUNS      runs of each, default 3
#   BENCH_BASELINE  another build of the program (an earlier commit's, say)
#                   to time in the same runs; its surfaces must be the same
#   BENCH_FIGURES   a file to append the figures to (bench/figures.sh)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
source bench/figures.sh
py=/usr/bin/python3
dir=${BENCH_DIR:-/tmp/quorvane-surface}
runs=${BENCH_RUNS:-3}
size=2000

bash scripts/deps.sh time bc gdal-bin python3-gdal python3-numpy grass-core >/dev/null
. bench/bench_setup.sh
bench_program
bench_workdir "$dir"

# Plain flows (multiples of 45, rock as NoData), the same directions as
# compass bearings, and a friction: NoData on rock, else 1 to 8.
flows=$dir/rules$size.tif
bearings=$dir/rules$size-azimuth.tif
friction=$dir/rules$size-friction.tif
if [ ! -f "$flows" ] || [ ! -f "$bearings" ] || [ ! -f "$friction" ]; then
  echo "== making $flows, $bearings and $friction" >&2
  "$py" - "$work/flows.tif" "$work/bearings.tif" "$work/friction.tif" "$size" <<'PY'
import sys
import numpy as np
from osgeo import gdal, osr
flows_path, bearings_path, friction_path, size = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
rng = np.random.default_rng(21)
rock = rng.random((size, size)) < 0.2
centre = size // 2
rock[size - 1 - centre, centre] = False  # the source, tool cell (centre, centre)
flows = rng.choice(np.array([-135, -90, -45, 0, 45, 90, 135, 180]), size=(size, size))
bearings = np.mod(90 - flows, 360)
flows[rock] = -9999
bearings[rock] = -9999
friction = rng.choice(np.array([1, 1.25, 1.5, 2, 3, 4.5, 8], dtype=np.float32), size=(size, size))
friction[rock] = -9999
srs = osr.SpatialReference()
srs.ImportFromEPSG(32633)
for path, values, kind in ((flows_path, flows, gdal.GDT_Int16), (bearings_path, bearings, gdal.GDT_Int16),
                           (friction_path, friction, gdal.GDT_Float32)):
    out = gdal.GetDriverByName("GTiff").Create(path, size, size, 1, kind, ["COMPRESS=DEFLATE"])
    out.SetGeoTransform((0, 1, 0, size, 0, -1))
    out.SetProjection(srs.ExportToWkt())
    band = out.GetRasterBand(1)
    band.SetNoDataValue(-9999)
    band.WriteArray(values)
    out = None
PY
  mv "$work/flows.tif" "$flows"
  mv "$work/bearings.tif" "$bearings"
  mv "$work/friction.tif" "$friction"
fi
centre=$((size / 2))
from=$centre,$centre
start=$centre.5,$centre.5
# A route from the source to the open cell nearest the bottom-left corner,
# and an all-pairs run between a few open cells, under both readings.
ends=$work/ends.csv
"$py" - "$flows" "$ends" >"$work/to.txt" <<'PY'
import sys
import numpy as np
from osgeo import gdal
flows_path, ends_path = sys.argv[1], sys.argv[2]
data = gdal.Open(flows_path)
band = data.GetRasterBand(1)
open_cells = np.argwhere(band.ReadAsArray()[::-1] != band.GetNoDataValue())  # tool (y, x)
def nearest(x, y):
    k = np.argmin((open_cells[:, 1] - x) ** 2 + (open_cells[:, 0] - y) ** 2)
    return f"{open_cells[k][1]},{open_cells[k][0]}"
size = band.XSize
with open(ends_path, "w") as out:
    out.write("x,y\n")
    for x, y in ((5, 5), (size // 3, size // 2), (size // 2, size - 9), (size - 7, size // 4)):
        out.write(nearest(x, y) + "\n")
print(nearest(3, 3))
PY
to=$(cat "$work/to.txt")

bench_grass_friction "$friction"
bench_rcost_script "$start"


programs=(this)
[ -n "${BENCH_BASELINE:-}" ] && programs+=(base)
program_of() { if [ "$1" = this ]; then echo "$quorvane"; else echo "$BENCH_BASELINE"; fi; }

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
for ((k = 1; k <= runs; ++k)); do
  echo "== run $k of $runs" >&2
  grass_run "$work/rcost.sh" >/dev/null 2>&1 || {
    echo "FAILED: r.cost" >&2
    cat "$work/rcost.err" >&2
    exit 1
  }
  read -r seconds kilobytes <"$work/rcost.time"
  echo "$seconds $(echo "$kilobytes / 1024" | bc -l)" >>"$work/rcost.times"
  for p in "${programs[@]}"; do
    q=$(program_of "$p")
    timed "$p.plain" "$q" surface "$flows" --from "$from" -o "$work/$p.plain.tif"
    timed "$p.azimuth" "$q" surface "$bearings" --angles azimuth --from "$from" -o "$work/$p.azimuth.tif"
    timed "$p.corners" "$q" surface "$flows" --no-corner-cutting --from "$from" -o "$work/$p.corners.tif"
    timed "$p.friction" "$q" surface "$flows" --prices 1,1,1 --friction "$friction" --from "$from" \
      -o "$work/$p.friction.tif"
    timed "$p.route-plain" "$q" route "$flows" "$from" "$to" --precision full
    timed "$p.route-azimuth" "$q" route "$bearings" "$from" "$to" --angles azimuth --precision full
    timed "$p.pairs-plain" "$q" "$flows" -q --sources "$ends" --targets "$ends" --precision full \
      -o "$work/$p.pairs-plain.csv"
    timed "$p.pairs-azimuth" "$q" "$bearings" -q --angles azimuth --sources "$ends" --targets "$ends" \
      --precision full -o "$work/$p.pairs-azimuth.csv"
  done
done

# The routes and the all-pairs files, byte for byte: bearings as plain
# angles, and this build as the baseline.
for p in "${programs[@]}"; do
  for kind in route pairs; do
    a=$work/$p.$kind-plain.out
    b=$work/$p.$kind-azimuth.out
    [ "$kind" = pairs ] && a=$work/$p.pairs-plain.csv && b=$work/$p.pairs-azimuth.csv
    cmp -s "$a" "$b" || {
      echo "rules_bench: the $kind under bearings differs from plain angles' ($p)" >&2
      exit 1
    }
  done
done
if [ -n "${BENCH_BASELINE:-}" ]; then
  for f in route-azimuth.out pairs-azimuth.csv; do
    cmp -s "$work/this.$f" "$work/base.$f" || {
      echo "rules_bench: the baseline's $f differs from this build's" >&2
      exit 1
    }
  done
fi

grass_run r.out.gdal --quiet -f input=cost output="$work/rcost.tif" type=Float64 createopt=COMPRESS=NONE >/dev/null 2>&1
agreement=$("$py" - "$work" "${programs[@]}" <<'PY'
import sys
import numpy as np
from osgeo import gdal
work, programs = sys.argv[1], sys.argv[2:]
def read(name):
    data = gdal.Open(f"{work}/{name}.tif")
    return data.GetRasterBand(1).ReadAsArray()
plain, azimuth = read("this.plain"), read("this.azimuth")
if not np.array_equal(plain, azimuth):
    sys.exit("rules_bench: the surface of the bearings differs from the plain angles'")
for kind in ("plain", "azimuth", "corners", "friction"):
    if "base" in programs and not np.array_equal(read(f"this.{kind}"), read(f"base.{kind}")):
        sys.exit(f"rules_bench: the baseline's {kind} surface differs from this build's")
ours = read("this.friction")
data = gdal.Open(f"{work}/rcost.tif")
band = data.GetRasterBand(1)
theirs, nodata = band.ReadAsArray(), band.GetNoDataValue()
ours_none = ours == -1
theirs_none = np.isnan(theirs) if nodata is None or np.isnan(nodata) else theirs == nodata
both = ~ours_none & ~theirs_none
relative = np.max(np.abs(ours[both] - theirs[both]) / np.maximum(theirs[both], 1))
same = np.count_nonzero(ours[both] == theirs[both])
note = "the baseline's surfaces the same, " if "base" in programs else ""
print(f"plain and azimuth surfaces bit-identical, the routes and all-pairs files byte-identical, {note}friction costs: {same} of {np.count_nonzero(both)} equal to r.cost's, the rest within {relative:.1e} of them")
PY
)

cells=$((size * size))
read -r rcost_s rcost_mb < <(best rcost)
figure rules.rcost.s "$rcost_s"
for kind in plain azimuth corners friction route-plain route-azimuth pairs-plain pairs-azimuth; do
  read -r s mb < <(best "this.$kind")
  figure "rules.$kind.s" "$s"
  figure "rules.$kind.bytes" "$(echo "$mb * 1048576 / $cells" | bc -l)"
done
echo
echo "## Cost surfaces under other reading rules ($(nproc) cores; wall = best of $runs, alternated)"
echo
echo "Load average (1, 5, 15 min) before the runs: $load_before; after: $(cut -d' ' -f1-3 /proc/loadavg)."
echo "Grid: $size x $size, a fifth rock; one source at $from. $agreement."
echo
echo "| command | build | wall s | peak RSS MB | bytes per cell | r.cost time / this |"
echo "|---|---|---:|---:|---:|---:|"
row() {
  printf '| %s | %s | %.2f | %.1f | %.0f | %.2f |\n' "$1" "$2" "$3" "$4" "$(echo "$4 * 1048576 / $cells" | bc -l)" \
    "$(echo "$rcost_s / $3" | bc -l)"
}
row "r.cost (friction imported)" "" "$rcost_s" "$rcost_mb"
for kind in plain azimuth corners friction route-plain route-azimuth pairs-plain pairs-azimuth; do
  case $kind in
    plain) label="surface (plain angles)" ;;
    azimuth) label="surface --angles azimuth" ;;
    corners) label="surface --no-corner-cutting" ;;
    friction) label="surface --prices 1,1,1 --friction F" ;;
    route-plain) label="route (plain angles)" ;;
    route-azimuth) label="route --angles azimuth" ;;
    pairs-plain) label="all-pairs, 4 x 4 cells (plain angles)" ;;
    pairs-azimuth) label="all-pairs, 4 x 4 cells, --angles azimuth" ;;
  esac
  for p in "${programs[@]}"; do
    read -r s mb < <(best "$p.$kind")
    row "$label" "$p" "$s" "$mb"
  done
done
