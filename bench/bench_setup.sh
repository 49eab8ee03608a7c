# shellcheck shell=bash
# Sourced by the bench scripts, after they cd to the project root and set
# $root and $py: the program they time, their scratch folder, and the test
# raster they share.

# Sets $quorvane: BENCH_QUORVANE, or the release build, built first.
bench_program() {
  if [ -n "${BENCH_QUORVANE:-}" ]; then
    quorvane=$BENCH_QUORVANE
  else
    bash scripts/build.sh
    quorvane=$root/build/release/src/quorvane
  fi
}

# Sets $work to a fresh folder inside $1 (made if missing), removed when the
# script ends.
bench_workdir() {
  mkdir -p "$1"
  work=$(mktemp -d "$1/run.XXXXXX")
  trap 'rm -rf "$work"' EXIT
}

# Sets $raster to $2/$1.tif, the grid kind $1 of bench/gen_grid.py as a
# GeoTIFF, made once and kept for later runs.
bench_raster() {
  raster=$2/$1.tif
  if [ ! -f "$raster" ]; then
    echo "== making $raster" >&2
    "$py" bench/gen_grid.py "$1" "$work/$1.csv"
    bash scripts/points_to_geotiff.sh "$work/$1.csv" "$work/$1.tif"
    mv "$work/$1.tif" "$raster"
    rm -f "$work/$1.csv"
  fi
}

# timed NAME CMD...: wall seconds and peak RSS (MB) of one run of CMD,
# appended to $work/NAME.times as "seconds megabytes"; a failed run ends
# the script with the tail of its standard error.
timed() {
  local name=$1
  shift
  /usr/bin/time -f '%e %M' -o "$work/$name.time" "$@" >"$work/$name.out" 2>"$work/$name.err" || {
    echo "FAILED: $name: $*" >&2
    tail -n 5 "$work/$name.err" >&2
    exit 1
  }
  read -r seconds kilobytes <"$work/$name.time"
  echo "$seconds $(echo "$kilobytes / 1024" | bc -l)" >>"$work/$name.times"
}

# best NAME: the fastest of NAME's timed runs, "seconds megabytes".
best() { sort -g "$work/$1.times" | head -n 1; }

# Imports the raster $1 as `friction` into a fresh GRASS location in $work
# (EPSG:32633) with its region; grass_run then runs a GRASS module there.
bench_grass_friction() {
  echo "== importing the friction into a temporary GRASS location" >&2
  location=$work/grass
  grass -c EPSG:32633 "$location" -e >/dev/null 2>&1
  grass_run r.in.gdal --quiet input="$1" output=friction >/dev/null 2>&1
  grass_run g.region --quiet raster=friction >/dev/null 2>&1
}
grass_run() { grass "$location/PERMANENT" --exec "$@"; }

# Writes $work/rcost.sh: r.cost over the imported friction from the map point
# $1, timed inside the GRASS session (run it by grass_run) so that the
# session's own start is not counted against it; its time and peak memory go
# to $work/rcost.time.
bench_rcost_script() {
  cat >"$work/rcost.sh" <<SH
#!/usr/bin/env bash
set -euo pipefail
/usr/bin/time -f '%e %M' -o "$work/rcost.time" \
  r.cost --overwrite --quiet input=friction output=cost start_coordinates=$1 >"$work/rcost.out" 2>"$work/rcost.err"
SH
  chmod +x "$work/rcost.sh"
}
