#!/usr/bin/env bash
# Side-by-side benchmark of a whole cost surface against GRASS GIS r.cost on
# the same isotropic problem, in one run on this machine: a 2000 x 2000
# raster, a fifth of it rock, every step its length (`--prices 1,1,1`; r.cost
# with friction 1 on open cells, null on rock, knight's moves off), one source
# in the middle. Times the whole `quorvane surface` command (reading the
# raster, sweeping, writing the GeoTIFF) against r.cost alone (the friction
# already imported into a temporary GRASS location), alternated, best of
# three each, with the peak memory of both; checks that the two surfaces hold
# the same doubles; times the surface toward the same cell as a target
# (`--to`), which with every step its length must be the same doubles too
# (a path's steps cost the same either way, summed from that cell's end);
# then runs bench/route_bench.sh for a route across such a
# raster against a surface from its source. Prints markdown tables.
#
#   bash bench/surface_bench.sh
#
# Environment:
#   BENCH_DIR       scratch directory, default /tmp/quorvane-surface; the
#                   rasters are kept there for the next run
#   BENCH_QUORVANE  the program to time; by default the release build, built
#                   first by scripts/build.sh
#   BENCH_RUNS      runs of each, default 3
#   BENCH_BASELINE  another build of the program (an earlier commit's, say)
#                   to time in the same runs; its surface must be the same
#   BENCH_ROUTE     0 to leave out the route against the surface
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

# The flows (random compass angles, rock as NoData) and r.cost's friction
# (1 where open, NoData on rock), both on the same georeferenced grid.
flows=$dir/iso$size.tif
friction=$dir/iso$size-friction.tif
if [ ! -f "$flows" ] || [ ! -f "$friction" ]; then
  echo "== making $flows and $friction" >&2
  "$py" - "$work/flows.tif" "$work/friction.tif" "$size" <<'PY'
import sys
import numpy as np
from osgeo import gdal, osr
flows_path, friction_path, size = sys.argv[1], sys.argv[2], int(sys.argv[3])
rng = np.random.default_rng(20)
rock = rng.random((size, size)) < 0.2
centre = size // 2
rock[size - 1 - centre, centre] = False  # the source, tool cell (centre, centre)
flows = rng.choice(np.array([-135, -90, -45, 0, 45, 90, 135, 180], dtype=np.int16), size=(size, size))
flows[rock] = -9999
friction = np.where(rock, -9999, 1).astype(np.int16)
srs = osr.SpatialReference()
srs.ImportFromEPSG(32633)
for path, values in ((flows_path, flows), (friction_path, friction)):
    out = gdal.GetDriverByName("GTiff").Create(path, size, size, 1, gdal.GDT_Int16, ["COMPRESS=DEFLATE"])
    out.SetGeoTransform((0, 1, 0, size, 0, -1))
    out.SetProjection(srs.ExportToWkt())
    band = out.GetRasterBand(1)
    band.SetNoDataValue(-9999)
    band.WriteArray(values)
    out = None
PY
  mv "$work/flows.tif" "$flows"
  mv "$work/friction.tif" "$friction"
fi
centre=$((size / 2))
from=$centre,$centre
# The centre of tool cell (x, y) on this grid's map: (x + 0.5, y + 0.5).
start=$centre.5,$centre.5

bench_grass_friction "$friction"
bench_rcost_script "$start"

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
for ((k = 1; k <= runs; ++k)); do
  echo "== run $k of $runs: r.cost, then quorvane surface from $from" >&2
  grass_run "$work/rcost.sh" >/dev/null 2>&1 || {
    echo "FAILED: r.cost" >&2
    cat "$work/rcost.err" >&2
    exit 1
  }
  read -r seconds kilobytes <"$work/rcost.time"
  echo "$seconds $(echo "$kilobytes / 1024" | bc -l)" >>"$work/rcost.times"
  timed surface "$quorvane" surface "$flows" --from "$from" --prices 1,1,1 -o "$work/cost.tif"
  timed surface32 "$quorvane" surface "$flows" --from "$from" --prices 1,1,1 --dtype float32 -o "$work/cost32.tif"
  timed surfaceto "$quorvane" surface "$flows" --to "$from" --prices 1,1,1 -o "$work/costto.tif"
  if [ -n "${BENCH_BASELINE:-}" ]; then
    timed baseline "$BENCH_BASELINE" surface "$flows" --from "$from" --prices 1,1,1 -o "$work/baseline.tif"
  fi
done

# The two surfaces hold the same doubles, and the same cells have none.
grass_run r.out.gdal --quiet -f input=cost output="$work/rcost.tif" type=Float64 createopt=COMPRESS=NONE >/dev/null 2>&1
baseline_file=()
[ -n "${BENCH_BASELINE:-}" ] && baseline_file=("$work/baseline.tif")
agreement=$("$py" - "$work/cost.tif" "$work/rcost.tif" "$work/cost32.tif" "$work/costto.tif" "${baseline_file[@]}" <<'PY'
import sys
import numpy as np
from osgeo import gdal
# Each dataset held while its band is read: a band does not keep it open.
files = [gdal.Open(path) for path in sys.argv[1:5]]
ours = files[0].GetRasterBand(1).ReadAsArray()
band = files[1].GetRasterBand(1)
theirs, theirs_nodata = band.ReadAsArray(), band.GetNoDataValue()
single = files[2].GetRasterBand(1).ReadAsArray()
ours_none = ours == -1
theirs_none = np.isnan(theirs) if theirs_nodata is None or np.isnan(theirs_nodata) else theirs == theirs_nodata
if not np.array_equal(ours_none, theirs_none):
    sys.exit(f"surface_bench: {np.count_nonzero(ours_none != theirs_none)} cells have a cost in one surface only")
differ = np.count_nonzero(ours[~ours_none] != theirs[~theirs_none])
if differ:
    sys.exit(f"surface_bench: {differ} costs differ from r.cost's")
if not np.array_equal(single, ours.astype(np.float32)):
    sys.exit("surface_bench: the float32 surface is not the float64 one rounded to the nearest float")
if not np.array_equal(files[3].GetRasterBand(1).ReadAsArray(), ours):
    sys.exit("surface_bench: the surface toward the source as a target differs from the one from it")
if len(sys.argv) > 5:
    baseline_file = gdal.Open(sys.argv[5])
    if not np.array_equal(baseline_file.GetRasterBand(1).ReadAsArray(), ours):
        sys.exit("surface_bench: the baseline's surface differs from this build's")
print(f"{np.count_nonzero(~ours_none)} costs bit-identical to r.cost's and to the surface toward the source, the same {np.count_nonzero(ours_none)} cells without")
PY
)

read -r rcost_s rcost_mb < <(best rcost)
read -r surface_s surface_mb < <(best surface)
read -r surface32_s surface32_mb < <(best surface32)
read -r surfaceto_s surfaceto_mb < <(best surfaceto)
cells=$((size * size))
figure surface.rcost.s "$rcost_s"
figure surface.s "$surface_s"
figure surface.mb "$surface_mb"
figure surface32.s "$surface32_s"
figure surface32.mb "$surface32_mb"
echo
echo "## A cost surface against GRASS r.cost ($(nproc) cores; wall = best of $runs, alternated)"
echo
echo "Load average (1, 5, 15 min) before the runs: $load_before; after: $(cut -d' ' -f1-3 /proc/loadavg)."
echo "Grid: $size x $size, a fifth rock, every step its length; one source at $from. $agreement."
echo
echo "| command | wall s | peak RSS MB | bytes per cell | r.cost time / this |"
echo "|---|---:|---:|---:|---:|"
row() { printf '| %s | %.2f | %.1f | %.0f | %.2f |\n' "$1" "$2" "$3" "$(echo "$3 * 1048576 / $cells" | bc -l)" "$(echo "$rcost_s / $2" | bc -l)"; }
row "r.cost (friction imported)" "$rcost_s" "$rcost_mb"
row "quorvane surface (whole command)" "$surface_s" "$surface_mb"
row "quorvane surface --dtype float32" "$surface32_s" "$surface32_mb"
row "quorvane surface --to (the same cell as target)" "$surfaceto_s" "$surfaceto_mb"
if [ -n "${BENCH_BASELINE:-}" ]; then
  read -r baseline_s baseline_mb < <(best baseline)
  figure surface.baseline.s "$baseline_s"
  figure surface.baseline.mb "$baseline_mb"
  row "baseline: $BENCH_BASELINE" "$baseline_s" "$baseline_mb"
fi

if [ "${BENCH_ROUTE:-1}" != 0 ]; then
  echo
  BENCH_QUORVANE=$quorvane BENCH_RUNS=$runs bash bench/route_bench.sh
fi
