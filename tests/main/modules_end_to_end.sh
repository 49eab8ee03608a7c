#!/usr/bin/env bash
# The optional components as modules the program loads on first use: found
# beside the executable in the build tree and in lib/quorvane of an installed
# tree; without them a points-file run still works, never loads GDAL, and a
# command that needs one fails with one line naming the file looked for.
# Usage: modules_end_to_end.sh PATH/TO/quorvane
# Environment: QUORVANE_BUILD_DIR, the build tree to install from;
# QUORVANE_MODULES, the modules this build makes ("gis", "map" or both).
set -uo pipefail
here=$(dirname "$0")
examples=$(realpath "$here/../../examples")
. "$here/e2e_support.sh"

has_module() { grep -qw "$1" <<<"${QUORVANE_MODULES:-}"; }

cp "$examples/mine_drifts.csv" "$examples/mine_drifts.tif" .
head -n 3 mine_drifts.csv >two.csv
run csv "$bin" mine_drifts.csv -q -o csv.csv
expect_status "points file" 0 "$status" csv.err

# The program itself needs neither library, and a points-file run loads neither.
count
if readelf -d "$bin" | grep NEEDED | grep -Eq 'gdal|cairo'; then
  fail "the executable needs GDAL or Cairo: $(readelf -d "$bin" | grep NEEDED | tr -s ' ' | tr '\n' ' ')"
fi
run loaded env LD_DEBUG=files "$bin" two.csv -q -o two-loaded.csv
expect_status "points file, loader traced" 0 "$status" loaded.err
count
if grep -Eq 'quorvane-(gis|map)|libgdal|libcairo' loaded.err; then
  fail "a points-file run loaded: $(grep -Eo 'file=[^ ]*(quorvane-|gdal|cairo)[^ ]*' loaded.err | sort -u | tr '\n' ' ')"
fi

# Beside the executable: the build tree.
if has_module gis; then
  run tif "$bin" mine_drifts.tif -q -o tif.csv
  expect_status "raster with the module beside" 0 "$status" tif.err
  expect_same_file "raster with the module beside" tif.csv csv.csv
  run surface "$bin" surface two.csv --from 5,2 -o cost.tif
  expect_status "surface with the module beside" 0 "$status" surface.err
  expect_exists "surface with the module beside" cost.tif
fi
if has_module map; then
  run map "$bin" map mine_drifts.csv -o map.png --from 0,9 --to 29,19
  expect_status "map with the module beside" 0 "$status" map.err
  count
  [ "$(head -c 4 map.png | od -An -tx1 | tr -d ' ')" = "89504e47" ] || fail "map.png is not a PNG"
  if has_module gis; then
    # The picture names its file: the twins share a name.
    mkdir -p twin-points twin-raster
    cp mine_drifts.csv twin-points/mine_drifts
    cp mine_drifts.tif twin-raster/mine_drifts
    run twin-points "$bin" map twin-points/mine_drifts -o twin-points.png --from 0,9 --to 29,19
    run twin-raster "$bin" map twin-raster/mine_drifts -o twin-raster.png --from 0,9 --to 29,19
    expect_status "map of a raster, both modules" 0 "$status" twin-raster.err
    expect_same_file "map of a raster, both modules" twin-raster.png twin-points.png
  fi
fi

# The executable alone: its modules are not where it looks.
mkdir -p alone/bin
cp "$bin" alone/bin/quorvane
lone="$work/alone/bin/quorvane"
run lone-version "$lone" --version
expect_status "--version without modules" 0 "$status" lone-version.err
run lone-csv "$lone" mine_drifts.csv -q -o lone-csv.csv
expect_status "points file without modules" 0 "$status" lone-csv.err
expect_same_file "points file without modules" lone-csv.csv csv.csv
run lone-route "$lone" route mine_drifts.csv 0,9 29,19
expect_status "text route without modules" 0 "$status" lone-route.err
if has_module gis; then
  looked="found no quorvane-gis.so (looked for \"$work/alone/bin/quorvane-gis.so\" and \"$work/alone/lib/quorvane/quorvane-gis.so\")"
  run lone-tif "$lone" mine_drifts.tif -q -o lone-tif.csv
  expect_status "raster without the module" 1 "$status" lone-tif.err
  expect_line "raster without the module" lone-tif.err \
    "quorvane: error: \"mine_drifts.tif\" is a raster, but this quorvane's raster and vector support (GDAL) is missing: $looked"
  count
  [ "$(wc -l <lone-tif.err)" -eq 1 ] || fail "raster without the module: expected one line, got $(cat lone-tif.err)"
  expect_missing "raster without the module" lone-tif.csv
  run lone-surface "$lone" surface mine_drifts.csv --from 0,9 -o lone-cost.tif
  expect_status "surface without the module" 1 "$status" lone-surface.err
  expect_line "surface without the module" lone-surface.err \
    "quorvane: error: this quorvane's raster and vector support (GDAL) is missing: $looked, so it cannot write cost rasters"
  expect_missing "surface without the module" lone-cost.tif

  # A file in the module's place that is not one: the loader's reason, and still one line.
  : >alone/bin/quorvane-gis.so
  run broken "$lone" mine_drifts.tif -q -o broken.csv
  expect_status "a broken module" 1 "$status" broken.err
  expect_contains "a broken module" broken.err \
    "raster and vector support (GDAL) is missing or damaged: cannot load \"$work/alone/bin/quorvane-gis.so\": it holds 0 bytes, too few for a library"
  count
  [ "$(wc -l <broken.err)" -eq 1 ] || fail "a broken module: expected one line, got $(cat broken.err)"
  run broken-csv "$lone" mine_drifts.csv -q -o broken-csv.csv
  expect_status "points file beside a broken module" 0 "$status" broken-csv.err
  rm alone/bin/quorvane-gis.so
fi
if has_module map; then
  run lone-map "$lone" map mine_drifts.csv -o lone-map.png
  expect_status "map without the module" 1 "$status" lone-map.err
  expect_line "map without the module" lone-map.err \
    "quorvane: error: this quorvane's drawing support (Cairo) is missing: found no quorvane-map.so (looked for \"$work/alone/bin/quorvane-map.so\" and \"$work/alone/lib/quorvane/quorvane-map.so\"), so it cannot draw maps"
  expect_missing "map without the module" lone-map.png
fi

# An installed tree: bin/quorvane finds its modules in lib/quorvane.
if [ -n "${QUORVANE_BUILD_DIR:-}" ]; then
  run install cmake --install "$QUORVANE_BUILD_DIR" --prefix "$work/prefix"
  expect_status "cmake --install" 0 "$status" install.err
  installed="$work/prefix/bin/quorvane"
  expect_exists "installed program" "$installed"
  if has_module gis; then
    expect_exists "installed GIS module" "$work/prefix/lib/quorvane/quorvane-gis.so"
    run installed-tif "$installed" mine_drifts.tif -q -o installed-tif.csv
    expect_status "raster, installed" 0 "$status" installed-tif.err
    expect_same_file "raster, installed" installed-tif.csv csv.csv
  fi
  if has_module map; then
    expect_exists "installed drawing module" "$work/prefix/lib/quorvane/quorvane-map.so"
    run installed-map "$installed" map mine_drifts.csv -o installed-map.png --from 0,9 --to 29,19
    expect_status "map, installed" 0 "$status" installed-map.err
    expect_same_file "map, installed" installed-map.png map.png
  fi
fi

finish
