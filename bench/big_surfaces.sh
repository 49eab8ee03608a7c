#!/usr/bin/env bash
# Big cost surfaces with the inputs users bring, side by side with GRASS GIS
# r.cost (and scikit-image's MCP_Geometric where installed), in one run on
# this machine, alternated, best of three each, with the peak memory of
# every command (/usr/bin/time). The rows:
#
#  - refuges: `surface --to` 40 refuges (a file of them) with `--prices
#    1,1,1 --friction F --allocation A` on 2000 x 2000, against r.cost from
#    the same 40 cells with its nearest (allocation) output, and MCP_Geometric
#    from them (costs and traceback);
#  - big: `surface --from S --prices 1,1,1 --friction F --backlink B` on
#    4000 x 4000, against r.cost from S;
#  - bearings: `surface --angles azimuth --prices 1,1,1 --friction F` on
#    2000 x 2000 compass bearings, against r.cost alone.
#
# Every quorvane row is the whole command (reading the rasters, sweeping,
# writing the GeoTIFFs); r.cost's friction is imported into a temporary GRASS
# location before the runs, and r.cost is timed inside its session. With
# every step its length, each path's cost is the same either way round, so
# the costs toward the refuges are checked against r.cost's from them, and
# the others' against r.cost's from S. Prints markdown tables.
#
#   bash bench/big_surfaces.sh
#
# Environment:
#   BENCH_DIR       scratch directory, default /tmp/quorvane-big-surfaces;
#                   the rasters are kept there for the next run
#   BENCH_QUORVANE  the program to time; by default the release build, built
#                   first by scripts/build.sh
#   BENCH_RUNS      runs of each, default 3
#   BENCH_SIZE      the side of the refuges' and bearings' grids, default 2000
#   BENCH_BIG       the side of the big grid, default 4000
#   BENCH_BASELINE  another build of the program (an earlier commit's, say)
#                   to time in the same runs; its rasters must be the same
#   BENCH_FIGURES   a file to append the figures to (bench/figures.sh)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
source bench/figures.sh
py=/usr/bin/python3
dir=${BENCH_DIR:-/tmp/quorvane-big-surfaces}
runs=${BENCH_RUNS:-3}
size=${BENCH_SIZE:-2000}
big=${BENCH_BIG:-4000}

bash scripts/deps.sh time bc gdal-bin python3-gdal python3-numpy grass-core >/dev/null
. bench/bench_setup.sh
bench_program
bench_workdir "$dir"
skimage=0
"$py" -c "import skimage.graph" 2>/dev/null && skimage=1

# For side n: flows (plain multiples of 45), the same cells as compass
# bearings in whole degrees, a Float32 friction (1 to 8; NoData on rock, a
# fifth of the cells), and 40 refuges on open cells as tool cells, a
# points file's header and rows "x,y".
make_grid() {
  local n=$1
  [ -f "$dir/friction$n.tif" ] && [ -f "$dir/refuges$n.txt" ] && return
  echo "== making the $n x $n rasters in $dir" >&2
  "$py" - "$work" "$n" <<'PY'
import sys
import numpy as np
from osgeo import gdal, osr
work, n = sys.argv[1], int(sys.argv[2])
rng = np.random.default_rng(30 + n)
rock = rng.random((n, n)) < 0.2
flows = rng.choice(np.array([-135, -90, -45, 0, 45, 90, 135, 180]), size=(n, n))
bearings = rng.integers(0, 360, size=(n, n))
friction = rng.choice(np.array([1, 1.25, 1.5, 2, 3, 4.5, 8], dtype=np.float32), size=(n, n))
for values in (flows, bearings, friction):
    values[rock] = -9999
srs = osr.SpatialReference()
srs.ImportFromEPSG(32633)
for name, values, kind in (("flows", flows, gdal.GDT_Int16), ("bearings", bearings, gdal.GDT_Int16),
                           ("friction", friction, gdal.GDT_Float32)):
    out = gdal.GetDriverByName("GTiff").Create(f"{work}/{name}{n}.tif", n, n, 1, kind, ["COMPRESS=DEFLATE", "TILED=YES"])
    out.SetGeoTransform((0, 1, 0, n, 0, -1))
    out.SetProjection(srs.ExportToWkt())
    band = out.GetRasterBand(1)
    band.SetNoDataValue(-9999)
    band.WriteArray(values)
    out = None
cells = []
while len(cells) < 40:
    x, y = (int(v) for v in rng.integers(0, n, 2))
    if not rock[n - 1 - y, x] and (x, y) not in cells:
        cells.append((x, y))
with open(f"{work}/refuges{n}.txt", "w") as f:
    f.write("x,y\n" + "".join(f"{x},{y}\n" for x, y in cells))
PY
  for name in flows bearings friction; do mv "$work/$name$n.tif" "$dir/$name$n.tif"; done
  mv "$work/refuges$n.txt" "$dir/refuges$n.txt"
}
make_grid "$size"
make_grid "$big"
refuges=$dir/refuges$size.txt
# The map points of the refuges' cell centres, for r.cost, and S: the first
# refuge of the big grid.
coordinates=$(awk -F, 'NR > 1 {printf "%s%s.5,%s.5", (NR > 2 ? "," : ""), $1, $2}' "$refuges")
source_big=$(sed -n 2p "$dir/refuges$big.txt")
source_small=$(sed -n 2p "$refuges")
start_big=$(echo "$source_big" | awk -F, '{printf "%s.5,%s.5", $1, $2}')

# One GRASS location per grid, each with its friction imported.
grass_location() {
  local n=$1
  grass -c EPSG:32633 "$work/grass$n" -e >/dev/null 2>&1
  grass "$work/grass$n/PERMANENT" --exec r.in.gdal --quiet input="$dir/friction$n.tif" output=friction >/dev/null 2>&1
  grass "$work/grass$n/PERMANENT" --exec g.region --quiet raster=friction >/dev/null 2>&1
}
echo "== importing the frictions into temporary GRASS locations" >&2
grass_location "$size"
grass_location "$big"
# rcost NAME SIDE ARGS...: r.cost timed inside the session of that grid.
rcost() {
  local name=$1 n=$2
  shift 2
  cat >"$work/$name.sh" <<SH
#!/usr/bin/env bash
/usr/bin/time -f '%e %M' -o "$work/$name.time" r.cost --overwrite --quiet input=friction $* >"$work/$name.out" 2>&1
SH
  chmod +x "$work/$name.sh"
  grass "$work/grass$n/PERMANENT" --exec "$work/$name.sh" >/dev/null 2>&1 || {
    echo "FAILED: r.cost $*" >&2
    cat "$work/$name.out" >&2
    exit 1
  }
  read -r seconds kilobytes <"$work/$name.time"
  echo "$seconds $(echo "$kilobytes / 1024" | bc -l)" >>"$work/$name.times"
}

cat >"$work/mcp.py" <<'PY'
import sys
import numpy as np
from osgeo import gdal
from skimage.graph import MCP_Geometric
friction_path, refuges, out = sys.argv[1], sys.argv[2], sys.argv[3]
# The dataset held while its band is read: a band does not keep it open.
data = gdal.Open(friction_path)
costs = data.GetRasterBand(1).ReadAsArray().astype(np.float64)
costs[costs == -9999] = np.inf
n = costs.shape[0]
starts = [(n - 1 - int(y), int(x)) for x, y in (line.split(",") for line in open(refuges).read().split()[1:])]
cumulative, traceback = MCP_Geometric(costs, fully_connected=True).find_costs(starts)
np.save(out, cumulative)
PY

programs=(this)
[ -n "${BENCH_BASELINE:-}" ] && programs+=(base)
program_of() { if [ "$1" = this ]; then echo "$quorvane"; else echo "$BENCH_BASELINE"; fi; }

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
for ((k = 1; k <= runs; ++k)); do
  echo "== run $k of $runs" >&2
  rcost rcost.refuges "$size" output=cost nearest=nearest start_coordinates="$coordinates"
  for p in "${programs[@]}"; do
    timed "$p.refuges" "$(program_of "$p")" surface "$dir/flows$size.tif" --to "$refuges" --prices 1,1,1 \
      --friction "$dir/friction$size.tif" -o "$work/$p.refuges.tif" --allocation "$work/$p.refuges-allocation.tif"
  done
  [ "$skimage" = 1 ] && timed mcp.refuges "$py" "$work/mcp.py" "$dir/friction$size.tif" "$refuges" "$work/mcp.npy"
  rcost rcost.big "$big" output=cost start_coordinates="$start_big"
  for p in "${programs[@]}"; do
    timed "$p.big" "$(program_of "$p")" surface "$dir/flows$big.tif" --from "$source_big" --prices 1,1,1 \
      --friction "$dir/friction$big.tif" -o "$work/$p.big.tif" --backlink "$work/$p.big-backlink.tif"
  done
  rcost rcost.bearings "$size" output=cost start_coordinates="$(echo "$source_small" | awk -F, '{printf "%s.5,%s.5", $1, $2}')"
  for p in "${programs[@]}"; do
    timed "$p.bearings" "$(program_of "$p")" surface "$dir/bearings$size.tif" --angles azimuth \
      --from "$source_small" --prices 1,1,1 --friction "$dir/friction$size.tif" -o "$work/$p.bearings.tif"
  done
done

# The last r.cost runs' costs beside ours: the bearings' (from the first
# refuge) on the small grid, the big one's from S; the refuges' from the
# last r.cost of all of them, re-run once, after the timed runs.
export_cost() {
  grass "$work/grass$1/PERMANENT" --exec r.out.gdal --quiet -f input=cost output="$2" type=Float64 \
    createopt=COMPRESS=NONE >/dev/null 2>&1
}
export_cost "$size" "$work/rcost.bearings.tif"
export_cost "$big" "$work/rcost.big.tif"
rcost rcost.check "$size" output=cost start_coordinates="$coordinates"
export_cost "$size" "$work/rcost.refuges.tif"
agreement=$("$py" - "$work" "$skimage" "${programs[@]}" <<'PY'
import os
import sys
import numpy as np
from osgeo import gdal
work, skimage, programs = sys.argv[1], sys.argv[2] == "1", sys.argv[3:]
def read(path):
    data = gdal.Open(path)
    band = data.GetRasterBand(1)
    values, nodata = band.ReadAsArray(), band.GetNoDataValue()
    none = np.isnan(values) if nodata is None or np.isnan(nodata) else values == nodata
    return values, none
notes = []
for row in ("refuges", "big", "bearings"):
    ours, ours_none = read(f"{work}/this.{row}.tif")
    theirs, theirs_none = read(f"{work}/rcost.{row}.tif")
    if not np.array_equal(ours_none, theirs_none):
        sys.exit(f"big_surfaces: {row}: {np.count_nonzero(ours_none != theirs_none)} cells have a cost in one surface only")
    both = ~ours_none
    relative = np.max(np.abs(ours[both] - theirs[both]) / np.maximum(theirs[both], 1))
    if relative > 1e-9:
        sys.exit(f"big_surfaces: {row}: costs differ from r.cost's by up to {relative:.1e}")
    same = np.count_nonzero(ours[both] == theirs[both])
    count = np.count_nonzero(both)
    notes.append(f"{row}: all {count} costs equal to r.cost's" if same == count else
                 f"{row}: {same} of {count} costs equal to r.cost's, the rest within {relative:.1e}")
    if "base" in programs:
        for suffix in ("", "-allocation", "-backlink"):
            if not os.path.exists(f"{work}/this.{row}{suffix}.tif"):
                continue
            a = gdal.Open(f"{work}/this.{row}{suffix}.tif")
            b = gdal.Open(f"{work}/base.{row}{suffix}.tif")
            if b is None or not np.array_equal(a.GetRasterBand(1).ReadAsArray(), b.GetRasterBand(1).ReadAsArray()):
                sys.exit(f"big_surfaces: the baseline's {row}{suffix} raster differs from this build's")
if skimage:
    ours, ours_none = read(f"{work}/this.refuges.tif")
    mcp = np.load(f"{work}/mcp.npy")
    both = ~ours_none & np.isfinite(mcp)
    notes.append(f"MCP_Geometric's costs within {np.max(np.abs(ours[both] - mcp[both]) / np.maximum(mcp[both], 1)):.1e}")
print("; ".join(notes) + ("; the baseline's rasters the same" if "base" in programs else ""))
PY
)

echo
echo "## Big cost surfaces against GRASS r.cost ($(nproc) cores; wall = best of $runs, alternated)"
echo
echo "Load average (1, 5, 15 min) before the runs: $load_before; after: $(cut -d' ' -f1-3 /proc/loadavg)."
echo "Grids: a fifth rock, Float32 friction 1 to 8, every step its length (\`--prices 1,1,1\`). $agreement."
echo
echo "| row | command | wall s | peak RSS MB | bytes per cell | r.cost time / this |"
echo "|---|---|---:|---:|---:|---:|"
table_row() {
  local row=$1 label=$2 name=$3 cells=$4
  read -r s mb < <(best "$name")
  read -r rs _ < <(best "rcost.$row")
  figure "big.$name.s" "$s"
  figure "big.$name.mb" "$mb"
  printf '| %s | %s | %.2f | %.1f | %.0f | %.2f |\n' "$row" "$label" "$s" "$mb" "$(echo "$mb * 1048576 / $cells" | bc -l)" \
    "$(echo "$rs / $s" | bc -l)"
}
small_cells=$((size * size))
big_cells=$((big * big))
table_row refuges "r.cost, 40 start points, nearest= ($size²)" rcost.refuges "$small_cells"
for p in "${programs[@]}"; do
  table_row refuges "$p: surface --to 40 refuges --friction F --allocation A ($size²)" "$p.refuges" "$small_cells"
done
[ "$skimage" = 1 ] && table_row refuges "scikit-image MCP_Geometric from the 40 (whole script)" mcp.refuges "$small_cells"
table_row big "r.cost, one start point ($big²)" rcost.big "$big_cells"
for p in "${programs[@]}"; do
  table_row big "$p: surface --from S --friction F --backlink B ($big²)" "$p.big" "$big_cells"
done
table_row bearings "r.cost, one start point ($size²)" rcost.bearings "$small_cells"
for p in "${programs[@]}"; do
  table_row bearings "$p: surface --angles azimuth --friction F ($size²)" "$p.bearings" "$small_cells"
done
