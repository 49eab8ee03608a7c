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
