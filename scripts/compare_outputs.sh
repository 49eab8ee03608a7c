#!/usr/bin/env bash
# Runs one fixed battery of commands with two builds of quorvane and says,
# case by case, whether they gave the same outputs: every file each command
# wrote, byte for byte, and its standard output, standard error and exit
# status. Meant for a restructuring that must change no output: build the
# tree before it and the tree after it, then
#
#   scripts/compare_outputs.sh OLD_PROGRAM NEW_PROGRAM [OLD_PYTHONPATH NEW_PYTHONPATH]
#
#   e.g. scripts/compare_outputs.sh /work/base/build/release/src/quorvane \
#          build/release/src/quorvane
#
# OLD_PYTHONPATH and NEW_PYTHONPATH name the directories holding each
# build's `quorvane` Python package (default: the `python` directory beside
# each program, where the build tree puts it); the Python cases run only
# when both import into $PYTHON (default /usr/bin/python3, with NumPy).
# Exit status: 0 when every case is the same, 1 when any differs, 2 for a
# usage error. Needs bash, python3, zstd, and for the GeoTIFF and GeoPackage
# cases gdalinfo, gdal_translate, ogrinfo and ogr2ogr.
#
# Each case runs in a scratch directory of its own for each build, holding
# copies of the same inputs (the example mine of the tree holding this
# script, and a few small files made from it here), with the program reached as `quorvane` on the PATH so that the
# messages name it alike. A GeoTIFF or GeoPackage whose bytes differ is
# compared by its pixels and metadata (gdalinfo -stats, the raw pixel bytes)
# or its features (ogr2ogr to GeoJSON) instead, and the table says so.
# Progress lines carry the speed and time left, which vary from run to run:
# a case that shows them compares them with those parts masked. The run
# interrupted for the resume case is stopped with SIGINT once its own
# progress line says it is under way; how many blocks it saved depends on
# timing, so the numbers of its standard error are masked, and what must
# match is the resumed file (also checked equal to an uninterrupted run on
# both sides).
#
# COMPARE_KEEP=1 keeps the scratch directory (its path is printed);
# COMPARE_ONLY=REGEX runs only the cases whose names match.
# Not run by CI: it needs two builds.
set -uo pipefail

if [ $# -ne 2 ] && [ $# -ne 4 ]; then
  echo "usage: $0 OLD_PROGRAM NEW_PROGRAM [OLD_PYTHONPATH NEW_PYTHONPATH]" >&2
  exit 2
fi
for program in "$1" "$2"; do
  [ -x "$program" ] || { echo "$0: $program is not an executable program" >&2; exit 2; }
done
old_program=$(realpath "$1")
new_program=$(realpath "$2")
old_python=$(realpath -m "${3:-$(dirname "$old_program")/python}")
new_python=$(realpath -m "${4:-$(dirname "$new_program")/python}")
repo=$(cd "$(dirname "$0")/.." && pwd)
only=${COMPARE_ONLY:-}

work=$(mktemp -d "${TMPDIR:-/tmp}/compare_outputs.XXXXXX")
if [ "${COMPARE_KEEP:-0}" = 1 ]; then
  echo "scratch: $work"
else
  trap 'rm -rf "$work"' EXIT
fi

# ---------------------------------------------------------------------------
# Inputs, the same for both builds.

inputs=$work/inputs
mkdir -p "$inputs" "$work/old/bin" "$work/new/bin"
ln -s "$old_program" "$work/old/bin/quorvane"
ln -s "$new_program" "$work/new/bin/quorvane"
cp "$repo/examples/mine_drifts.csv" "$repo/examples/mine_drifts.tif" "$repo/examples/refuges.csv" "$inputs/"
python3 - "$inputs" <<'EOF'
import os, random, sys
os.chdir(sys.argv[1])
def write(name, text):
    with open(name, "w") as f:
        f.write(text)
write("sources.csv", "x,y\n5,2\n29,19\n14,6\n17,16\n0,9\n")
write("targets.csv", "x,y\n2,10\n10,16\n15,2\n26,16\n24,8\n")
write("exits.csv", "x,y\n0,9\n29,10\n")
write("start.csv", "x,y\n5,2\n")
write("stops.csv", "x,y\n24,8\n10,16\n")
write("map_points.csv", "X,Y\n5.5,2.5\n29.5,19.5\n")
cells = [tuple(map(int, line.split(",")[:2])) for line in open("mine_drifts.csv").read().split("\n")[1:] if line]
rng = random.Random(11)
write("friction.csv", "x,y,f\n" + "".join(f"{x},{y},{rng.choice([1, 1, 1.25, 1.5, 1.75])}\n" for x, y in cells))
# The mine as d8 codes and a friction, both as ASCII grids for GDAL (row 0
# the top row), made into GeoTIFFs below.
rows = {}
for line in open("mine_drifts.csv").read().split("\n")[1:]:
    if line:
        x, y, angle = map(int, line.split(","))
        rows[(x, y)] = angle
d8 = {0: 1, -45: 2, -90: 4, -135: 8, 180: 16, 135: 32, 90: 64, 45: 128}
rng = random.Random(5)
def grid(value, nodata):
    lines = ["ncols 30", "nrows 20", "xllcorner 0", "yllcorner 0", "cellsize 1", f"NODATA_value {nodata}"]
    for y in range(19, -1, -1):
        lines.append(" ".join(str(value(rows.get((x, y)))) for x in range(30)))
    return "\n".join(lines) + "\n"
write("d8.asc", grid(lambda a: d8.get(a, 0), 0))
write("friction.asc", grid(lambda a: -9999 if a is None or a == 1 else rng.choice([1, 1.25, 1.5, 1.75]), -9999))
write("bad_row.csv", "x,y,t\n0,0,0\n1,x,45\n")
# A larger grid for the interrupted run: long enough to stop part way.
rng = random.Random(7)
side = 200
write("big.csv", "x,y,t\n" + "".join(f"{x},{y},{rng.choice([0, 45, 90, 135, 180, -135, -90, -45])}\n"
                                    for y in range(side) for x in range(side)))
write("big_sources.csv", "x,y\n" + "".join(f"{(k * 37) % side},{(k * 53) % side}\n" for k in range(300)))
write("big_targets.csv", "x,y\n" + "".join(f"{(k * 71 + 3) % side},{(k * 29 + 5) % side}\n" for k in range(160)))
EOF

gdal_translate -q -ot Byte -of GTiff "$inputs/d8.asc" "$inputs/d8.tif"
gdal_translate -q -ot Float32 -of GTiff "$inputs/friction.asc" "$inputs/friction.tif"
rm -f "$inputs"/*.asc "$inputs"/*.prj "$inputs"/*.aux.xml

# The Python cases' script: each array saved as .npy, the scalars as text.
cat >"$inputs/arrays.py" <<'EOF'
import numpy as np
import quorvane
grid = quorvane.Grid.from_points_file("mine_drifts.csv")
np.save("open_points.npy", grid.open_points())
np.save("costs.npy", grid.costs())
np.save("costs_part.npy", grid.costs([(5, 2), (6, 2)], grid.open_points()[:10], max_cost=500, dtype=np.float32, threads=2))
indices, nearest = grid.nearest(3)
np.save("nearest_indices.npy", indices)
np.save("nearest_costs.npy", nearest)
cost, route = grid.route((5, 2), (29, 19))
np.save("route.npy", route)
print("route cost", repr(cost))
cost, route = grid.route((5, 2), (17, 16))
print("unreached route", repr(cost), route.shape)
np.save("surface.npy", grid.surface((5, 2)))
costs, backlinks, allocation = grid.surface([(5, 2), (28, 10)], direction="to", backlink=True, allocation=True)
np.save("surface_to.npy", costs)
np.save("surface_backlink.npy", backlinks)
np.save("surface_allocation.npy", allocation)
np.save("surface_stop.npy", grid.surface((5, 2), max_cost=100, stop_at=[(24, 8)]))
friction = quorvane.Grid.from_points_file("mine_drifts.csv", prices=(1, 3, 50), friction="friction.csv",
                                          corner_cutting=False)
np.save("costs_friction.npy", friction.costs())
if quorvane.RASTER_SUPPORT:
    raster = quorvane.Grid.from_raster("mine_drifts.tif")
    np.save("raster_costs.npy", raster.costs())
    raster.write_raster("written.tif", raster.surface((5, 2)))
print("transform", grid.transform, "crs", repr(grid.crs), "shape", grid.shape, "points", len(grid))
EOF

# ---------------------------------------------------------------------------
# Running a case with each build.

declare -a table=()
differences=0

# mask_progress FILE: the speed and time left taken off the progress lines.
mask_progress() {
  sed -E -i 's/^(Calculating Distances - Percent Complete [0-9]+%) \(.*\)$/\1/' "$1"
}

# mask_numbers FILE: every number replaced by N (for the interrupted run's words).
mask_numbers() {
  sed -E -i 's/[0-9]+/N/g' "$1"
}

# run_side SIDE NAME SCRIPT: runs SCRIPT in SIDE's directory for case NAME,
# with that build's program first on the PATH, standard input from the
# case's stdin file if there is one.
run_side() {
  local side=$1 name=$2 script=$3 dir=$work/$1/$2
  mkdir -p "$dir"
  cp "$inputs"/* "$dir/"
  local pypath=$old_python
  [ "$side" = new ] && pypath=$new_python
  local stdin=/dev/null
  [ -f "$work/$name.stdin" ] && stdin=$work/$name.stdin
  (
    cd "$dir" || exit 99
    PATH="$work/$side/bin:$PATH" PYTHONPATH="$pypath" SIDE="$side" \
      timeout 300 bash -c "$script" >"$work/$side/$name.stdout" 2>"$work/$side/$name.stderr" <"$stdin"
    echo $? >"$work/$side/$name.status"
  )
}

# case_ NAME [--mask-numbers] SCRIPT: runs SCRIPT with both builds (the
# progress lines' speed masked always, with --mask-numbers every number of
# standard error too) and adds a row to the table.
case_() {
  local name=$1
  local -a masks=()
  shift
  while [ $# -gt 1 ]; do masks+=("$1"); shift; done
  if [ -n "$only" ] && ! [[ $name =~ $only ]]; then return 0; fi
  local side
  for side in old new; do
    run_side "$side" "$name" "$1"
    mask_progress "$work/$side/$name.stdout"
    local mask
    for mask in "${masks[@]}"; do
      case $mask in
        --mask-progress) mask_progress "$work/$side/$name.stdout" ;;
        --mask-numbers) mask_numbers "$work/$side/$name.stderr" ;;
      esac
    done
  done
  local verdict
  verdict=$(python3 - "$work" "$name" <<'EOF'
import os, re, subprocess, sys
work, name = sys.argv[1], sys.argv[2]
def read(path):
    with open(path, "rb") as f:
        return f.read()
def listing(root):
    found = set()
    for here, _, files in os.walk(root):
        for f in files:
            found.add(os.path.relpath(os.path.join(here, f), root))
    return found
def tool(args, env_extra=None):
    env = dict(os.environ, GDAL_PAM_ENABLED="NO")
    run = subprocess.run(args, capture_output=True, env=env)
    return run.stdout + run.stderr + str(run.returncode).encode()
def raster_view(path, scratch):
    info = tool(["gdalinfo", "-stats", "-mdd", "all", "-nofl", path]).replace(path.encode(), b"FILE")
    raw = os.path.join(scratch, "raw.bin")
    tool(["gdal_translate", "-q", "-of", "ENVI", path, raw])
    pixels = read(raw) if os.path.exists(raw) else b"none"
    return info, pixels
def layer_view(path, scratch):
    out = os.path.join(scratch, "layer.geojson")
    if os.path.exists(out):
        os.remove(out)
    tool(["ogr2ogr", "-f", "GeoJSON", "-lco", "RFC7946=NO", out, path])
    schema = tool(["ogrinfo", "-so", "-al", path]).replace(path.encode(), b"FILE")
    return schema, read(out) if os.path.exists(out) else b"none"
def record_view(path, scratch):
    # A matrix's record names the file by device, inode and time as well.
    return re.sub(rb"(?m)^file [0-9]+ [0-9]+ ([0-9]+) [0-9]+$", rb"file DEVICE INODE \1 TIME", read(path))
notes, different = [], []
for part in ("status", "stdout", "stderr"):
    if read(f"{work}/old/{name}.{part}") != read(f"{work}/new/{name}.{part}"):
        different.append(part)
old_dir, new_dir = f"{work}/old/{name}", f"{work}/new/{name}"
old_files, new_files = listing(old_dir), listing(new_dir)
for f in sorted(old_files - new_files):
    different.append(f"{f} only old")
for f in sorted(new_files - old_files):
    different.append(f"{f} only new")
for f in sorted(old_files & new_files):
    a, b = os.path.join(old_dir, f), os.path.join(new_dir, f)
    if read(a) == read(b):
        continue
    views = {".tif": raster_view, ".gpkg": layer_view, ".manifest": record_view}
    view = views.get(os.path.splitext(f)[1])
    if view:
        os.makedirs(f"{work}/views/old", exist_ok=True)
        os.makedirs(f"{work}/views/new", exist_ok=True)
        if view(a, f"{work}/views/old") == view(b, f"{work}/views/new"):
            notes.append(f"{f}: bytes differ, content same")
            continue
    different.append(f)
files = len(old_files | new_files)
if different:
    print("different\t" + ", ".join(different + notes))
else:
    print("same\t" + f"{files} files" + ("; " + ", ".join(notes) if notes else ""))
EOF
)
  table+=("$name	$verdict")
  case $verdict in different*) differences=$((differences + 1)) ;; esac
}

# resume_script OUTPUT: a run of the larger grid on one thread writing
# OUTPUT, sent SIGINT once its progress line passes 0%, then the same command
# with --resume; the resumed file is checked against an uninterrupted run.
resume_script() {
  local out=$1 ask="big.csv --sources big_sources.csv --targets big_targets.csv"
  cat <<SCRIPT
python3 - <<"PY"
import re, signal, subprocess
run = subprocess.Popen("quorvane $ask -o $out -j 1".split(), stdout=subprocess.PIPE,
                       stderr=open("interrupted.err", "w"))
seen = None
for line in run.stdout:
    match = re.search(rb"Complete ([0-9]+)%", line)
    if match and seen is None and int(match.group(1)) >= 1:
        seen = int(match.group(1))
        run.send_signal(signal.SIGINT)
print("interrupted run: status", run.wait(), "signal sent" if seen is not None else "finished before a progress line")
PY
kept() { [ -f "\$1" ] && echo yes || echo no; }
echo "partial kept: \$(kept $out.partial), state kept: \$(kept $out.resume), results: \$(kept $out)"
cp $out.partial interrupted.partial 2>/dev/null
quorvane $ask -o $out -j 2 --resume -q
echo "resumed: status \$?"
quorvane $ask -o clean.$out -q
cmp -s $out clean.$out && echo "resumed file equals an uninterrupted run" || echo "resumed file differs from an uninterrupted run"
size=\$(stat -c %s interrupted.partial 2>/dev/null || echo 0)
if [ "$out" = r.csv ]; then
  cmp -s -n "\$size" interrupted.partial clean.$out && echo "the partial was a prefix" || echo "the partial was no prefix"
  [ "\$size" -lt "\$(stat -c %s clean.$out)" ] && echo "the partial was short of the end" || echo "the partial was complete"
fi
rm -f interrupted.partial clean.$out
cat interrupted.err >&2 && rm -f interrupted.err
SCRIPT
}

echo "old: $old_program"
echo "new: $new_program"

# ---------------------------------------------------------------------------
# The battery.

m=mine_drifts.csv
t=mine_drifts.tif
q=quorvane

# All pairs: the default name, each precision, each answer form.
case_ all-pairs-default "$q $m -q"
case_ all-pairs-progress --mask-progress "$q $m"
for precision in 1 3 6 10 17 full; do
  case_ "precision-$precision" "$q $m -o r.csv --precision $precision -q"
done
case_ answer-csv-zst "$q $m -o r.csv.zst -q && zstd -dcq r.csv.zst | sha256sum"
case_ answer-zst-precision "$q $m -o r.csv.zst --precision full -q"
case_ answer-npy "$q $m -o r.npy -q"
case_ answer-npy-float32 "$q $m -o r.npy --dtype float32 -q"
case_ answer-format-option "$q $m -o answer.bin --format npy -q; $q $m -o answer.txt --format csv.zst -q"
case_ answer-raster "$q $t -o r.csv -q; $q $t -o r.npy -q"
case_ answer-map-coords "$q $t -o r.csv --coords map -q; $q $m -o c.csv --coords map --precision 4 -q"
case_ threads "$q $m -o one.csv -j 1 -q; $q $m -o three.csv -j 3 -q; cmp one.csv three.csv && echo same"
case_ forced-ways "for way in none measured batch-sweep; do $q $m --batching \$way -o b-\$way.csv -q; done
  for way in sources targets; do $q $m --sweeps \$way --targets exits.csv -o s-\$way.csv -q; done
  $q $m --batching none --max-cost 30 -o b-max.csv -q"
# Smaller questions, in each form.
case_ sources-targets "$q $m --sources sources.csv --targets targets.csv -o r.csv -q"
case_ sources-targets-npy "$q $m --sources sources.csv --targets targets.csv -o r.npy -q"
case_ sources-only "$q $m --sources sources.csv -o r.csv.zst -q"
case_ targets-only "$q $m --targets exits.csv -o r.csv -q"
case_ map-point-targets "$q $t --targets refuges.csv --coords map --nearest 1 -o nearest.csv"
case_ nearest "$q $m --nearest 3 -o r.csv -q"
case_ nearest-npy "$q $m --nearest 2 -o r.npy -q; $q $m --nearest 2 -o r.csv.zst -q"
case_ max-cost "$q $m --max-cost 50 -o r.csv"
case_ max-cost-npy "$q $m --max-cost 50 -o r.npy -q"
case_ nearest-max-cost "$q $m --nearest 4 --max-cost 20 --sources sources.csv -o r.csv"
case_ reading-rules "$q $m --prices 1,3,50 --no-corner-cutting -o a.csv -q; $q $m --friction friction.csv -o b.csv -q"
case_ angle-conventions "$q $t --angles math -o math.csv -q; $q $t --angles azimuth -o azimuth.npy -q"
case_ d8-raster "$q d8.tif --angles d8 -o r.csv -q; $q d8.tif --angles d8 --friction friction.tif -o f.npy -q"
case_ friction-raster "$q $t --friction friction.tif --nearest 3 -o r.csv -q; $q $t --friction friction.tif --engine reference --sources sources.csv -o ref.csv -q"
case_ reference-engine "$q $m --engine reference -o ref.csv -q; $q $m -o fast.csv -q; cmp ref.csv fast.csv && echo same"
case_ reference-engine-nearest "$q $m --engine reference --nearest 2 --sources sources.csv -o ref.csv -q"
# Shards, merge, the shared .npy, resume.
case_ shards-merge "for k in 1 2 3; do $q $m --shard \$k/3 -q; echo \"shard \$k: \$?\"; done
  $q merge results.csv results.part-3-of-3.csv results.part-1-of-3.csv results.part-2-of-3.csv; echo merge \$?"
case_ shards-merge-zst "for k in 1 2; do $q $m --shard \$k/2 -o results.part-\$k-of-2.csv.zst -q; done
  $q merge all.csv.zst results.part-1-of-2.csv.zst results.part-2-of-2.csv.zst; echo merge \$?"
case_ shards-nearest "for k in 1 2; do $q $m --shard \$k/2 --nearest 2 -q; done
  $q merge near.csv results.part-2-of-2.csv results.part-1-of-2.csv"
case_ merge-refused "$q $m --shard 1/2 -q; $q merge all.csv results.part-1-of-2.csv"
case_ shared-npy "$q $m -o m.npy --shard 2/2; echo \"shard 2: \$?\"; $q $m -o m.npy --shard 1/2; echo \"shard 1: \$?\"
  $q $m -o whole.npy -q; cmp m.npy whole.npy && echo same"
case_ resume --mask-numbers "$(resume_script r.csv)"
case_ resume-zst --mask-numbers "$(resume_script r.csv.zst)"
case_ resume-npy --mask-numbers "$(resume_script r.npy)"
case_ resume-nothing "$q $m -o r.csv --resume"
# Routes, escape routes and their files.
case_ route "$q route $m 5,2 29,19; $q route $m 29,19 5,2 --precision full"
case_ route-unreached "$q route $m 5,2 17,16"
case_ route-files "$q route $m start.csv 26,16 --prices 1,3,50 --no-corner-cutting; $q route $m 5,2 29,19 --friction friction.csv"
case_ route-raster "$q route $t 5.5,2.5 29.5,19.5 --coords map"
case_ route-friction-raster "$q route d8.tif 5,2 29,19 --angles d8 --friction friction.tif; $q route $t --from sources.csv --to exits.csv --friction friction.tif --precision full"
case_ route-geojson "$q route $m 5,2 29,19 -o r.geojson"
case_ route-gpkg "$q route $t 5,2 29,19 -o r.gpkg"
case_ escape-routes "$q route $m --from sources.csv --to targets.csv"
case_ escape-routes-geojson "$q route $m --from sources.csv --to exits.csv -o e.geojson"
case_ escape-routes-gpkg "$q route $t --from map_points.csv --to refuges.csv --coords map -o e.gpkg"
# Pictures.
case_ map-png "$q map $m -o m.png"
case_ map-from-png "$q map $m --from 5,2 -o f.png --no-corner-cutting; $q map $t --from 5.5,2.5 --coords map -o f.svg"
case_ map-svg "$q map $t -o m.svg"
case_ map-route-png "$q map $m --from 5,2 --to 29,19 -o r.png"
case_ map-route-svg "$q map $m --from 5,2 --to 29,19 -o r.svg --friction friction.csv"
case_ map-escape-png "$q map $m --escape-to refuges.csv --coords map --from sources.csv -o e.png"
case_ map-friction-raster "$q map d8.tif --angles d8 --friction friction.tif --from 5,2 --to 26,16 -o m.png"
case_ map-escape-svg "$q map $t --escape-to 0,9 --escape-to 29,10 -o e.svg"
# Surfaces.
case_ surface-from "$q surface $m --from 5,2 -o s.tif --backlink b.tif --allocation a.tif"
case_ surface-to "$q surface $m --to exits.csv -o s.tif --backlink b.tif --allocation a.tif"
case_ surface-several "$q surface $t --from 5,2 --from 29,19 --max-cost 200 -o s.tif --allocation a.tif"
case_ surface-stop-at "$q surface $m --from 5,2 --stop-at stops.csv --dtype float32 --compress deflate -o s.tif"
case_ surface-friction-raster "$q surface d8.tif --angles d8 --friction friction.tif --to exits.csv -o s.tif --backlink b.tif --allocation a.tif --dtype float32"
case_ surface-zstd "$q surface $m --to refuges.csv --coords map --compress zstd -o s.tif --friction friction.csv"
# Python arrays.
python=${PYTHON:-/usr/bin/python3}
if PYTHONPATH=$old_python $python -c 'import quorvane' 2>/dev/null &&
  PYTHONPATH=$new_python $python -c 'import quorvane' 2>/dev/null; then
  case_ python-arrays "$python arrays.py"
else
  table+=("python-arrays	skipped	the quorvane module is not importable from both $old_python and $new_python")
fi
# The dialogue, fed on standard input.
printf 'mine_drifts.csv\n\n' >"$work/dialogue.stdin"
case_ dialogue "$q"
printf 'missing.csv\n\n' >"$work/dialogue-missing.stdin"
case_ dialogue-missing "$q"
printf '' >"$work/dialogue-empty.stdin"
case_ dialogue-empty "$q"
# Mistakes.
case_ usage-error "$q $m --bogus"
case_ usage-bad-value "$q $m --precision lots"
case_ usage-route "$q route $m 5,2"
case_ input-missing "$q missing.csv -o r.csv"
case_ input-bad-row "$q bad_row.csv -o r.csv"
case_ route-rock "$q route $m 0,0 5,2"
case_ refusals "$q $m --dtype float32 -o r.csv; echo \$?; $q $m --shard 3/2; echo \$?
  $q route $m 5,2 29,19 --precision 3 -o r.geojson; echo \$?; $q map $m -o m.jpg; echo \$?
  $q surface $m --from 5,2 --to 0,9 -o s.tif; echo \$?; $q $m --sources missing.csv -o r.csv; echo \$?
  $q $m --batching batch-sweep --nearest 2 -o r.csv; echo \$?; $q surface $m --from 0,0 -o s.tif; echo \$?"
case_ output-refused "mkdir folder; $q $m -o folder -q; echo \$?; $q surface $m --from 5,2 -o folder; echo \$?"
case_ help "$q --help; $q --version; for c in route map surface merge; do $q \$c --help; done"

# ---------------------------------------------------------------------------
# The table.

printf '%-28s %s\n' case result
for row in "${table[@]}"; do
  IFS=$'\t' read -r name verdict detail <<<"$row"
  printf '%-28s %-10s %s\n' "$name" "$verdict" "$detail"
done
echo "$differences of ${#table[@]} cases differ"
if [ "$differences" -ne 0 ] && [ "${COMPARE_KEEP:-0}" != 1 ]; then
  echo "(COMPARE_KEEP=1 keeps each case's files, in old/CASE and new/CASE, with CASE.stdout, .stderr and .status)"
fi
[ "$differences" -eq 0 ]
