#!/usr/bin/env bash
# End-to-end checks of the files a command names and cannot use: a missing
# one under every option that names files, an empty grid, and a binary file
# that no reader takes. Each is one error line naming the file, status 1,
# and nothing written. And a signed-byte raster, read as signed by every
# command that reads rasters.
# Usage: inputs_end_to_end.sh PATH/TO/quorvane
set -euo pipefail

examples=$(realpath "$(dirname "$0")/../../examples")
# shellcheck source=e2e_support.sh
. "$(dirname "$0")/e2e_support.sh"

cp "$examples/mine_drifts.csv" "$examples/mine_drifts.tif" .
printf 'x,y\n5,2\n' >sources.csv
printf 'previous\n' >previous.csv

# refused LABEL SAYS COMMAND...: status 1, stderr the single line SAYS, stdout
# empty, and no file left in the folder that was not there before.
listing() { find . -mindepth 1 -maxdepth 1 ! -name 'run.*' | sort; }
refused() {
  local label=$1 says=$2
  shift 2
  local before
  before=$(listing)
  run run "$@"
  expect_status "$label" 1 "$status" run.err
  count
  [ "$(cat run.err)" = "quorvane: error: $says" ] || fail "$label: stderr is '$(head -c 400 run.err)', expected '$says'"
  expect_empty run.out "$label: stdout"
  count
  [ "$(listing)" = "$before" ] || fail "$label: left $(listing | tr '\n' ' ')"
  expect_same_file "$label: earlier results" previous.csv <(printf 'previous\n')
}

if "$bin" mine_drifts.tif -q -o gis-probe.csv 2>/dev/null; then gis=yes; else gis=no; fi
rm -f gis-probe.csv

# ---------------------------------------------------------------------------
# A missing file, whatever names it: its name and the system's reason.

# Rows: label|what the line calls the file|the command line, "@" standing
# for the missing file.
missing_cases=(
  "the grid|points file|@ -o previous.csv"
  "a route's grid|points file|route @ 0,9 5,2"
  "--sources|points file|mine_drifts.csv --sources @ -o previous.csv"
  "--targets|points file|mine_drifts.csv --targets @ -o previous.csv"
  "--friction of a points file|friction|mine_drifts.csv --friction @ -o previous.csv"
  "route FROM|points file|route mine_drifts.csv @ 5,2"
  "route TO|points file|route mine_drifts.csv 0,9 @"
  "route --from|points file|route mine_drifts.csv --from @ --to 5,2"
  "route --to|points file|route mine_drifts.csv --from 0,9 --to @"
  "merge SHARD|shard|merge merged.csv @"
)
run probe "$bin" map mine_drifts.csv -o probe.svg
if ! grep -q "built without drawing support" probe.err; then
  missing_cases+=(
    "a map's grid|points file|map @ -o m.svg"
    "map --from|points file|map mine_drifts.csv -o m.svg --from @"
    "map --escape-to|points file|map mine_drifts.csv -o m.svg --escape-to @"
  )
fi
rm -f probe.svg probe.out probe.err
if [ "$gis" = yes ]; then
  missing_cases+=(
    "a surface's grid|points file|surface @ --from 0,9 -o cost.tif"
    "surface --from|points file|surface mine_drifts.tif --from @ -o cost.tif"
    "surface --to|points file|surface mine_drifts.tif --to @ -o cost.tif"
    "surface --stop-at|points file|surface mine_drifts.tif --from 0,9 --stop-at @ -o cost.tif"
    "--friction of a raster|friction|mine_drifts.tif --friction @ -o previous.csv"
    "surface --friction|friction|surface mine_drifts.tif --from 0,9 --friction @ -o cost.tif"
    "a vector layer as --targets|points|mine_drifts.tif --targets @.gpkg -o previous.csv"
    "a vector layer as --from|points|surface mine_drifts.tif --from @.geojson -o cost.tif"
  )
fi
for row in "${missing_cases[@]}"; do
  IFS='|' read -r label what line <<<"$row"
  read -r -a words <<<"$line"
  for name in absent.csv absent.tif; do
    args=()
    for word in "${words[@]}"; do args+=("${word//@/$name}"); done
    file=$(printf '%s\n' "${args[@]}" | grep -m1 '^absent')
    refused "$label: missing $file" "cannot open $what \"$file\": No such file or directory" "$bin" "${args[@]}" -q
  done
done

# ---------------------------------------------------------------------------
# An empty grid file is refused on the command line; the dialogue, which
# has always read it as a grid of no points, still does.

: >empty.csv
refused "an empty grid" '"empty.csv": empty file' "$bin" empty.csv -o previous.csv -q
refused "an empty grid for a route" '"empty.csv": empty file' "$bin" route empty.csv 0,0 1,0
if [ "$gis" = yes ]; then
  refused "an empty grid for a surface" '"empty.csv": empty file' "$bin" surface empty.csv --from 0,0 -o cost.tif
fi
mkdir dialogue
: >dialogue/empty.csv
status=0
(cd dialogue && printf 'empty.csv\n\n' | "$bin" >../dialogue.out 2>../dialogue.err) || status=$?
expect_status "an empty grid at the prompt" 0 "$status" dialogue.out
expect_contains "an empty grid at the prompt" dialogue.out "Results written to results.csv"
expect_same_file "an empty grid at the prompt" dialogue/results.csv <(printf 'x1,y1,x2,y2,cost,distance\n')

# ---------------------------------------------------------------------------
# A binary file no reader takes: a GeoTIFF cut short, and NUL bytes without
# a row. Binary rows after a first line are the points reader's to refuse.

head -c 100 mine_drifts.tif >cut.tif
printf '\0\0\0\0' >nul.bin
printf 'x,y,t\n\0\0\0\0' >nul.csv
if [ "$gis" = yes ]; then
  reason="cut.tif: TIFFReadDirectory:Failed to read directory at offset 8"
  refused "a GeoTIFF cut short" "\"cut.tif\" is not a raster that GDAL can read: $reason" \
    "$bin" cut.tif -o previous.csv -q
  refused "a GeoTIFF cut short for a route" "\"cut.tif\" is not a raster that GDAL can read: $reason" \
    "$bin" route cut.tif 0,0 1,0
  refused "NUL bytes" "\"nul.bin\" is not a raster that GDAL can read: \`nul.bin' not recognized as a supported file format." \
    "$bin" nul.bin -o previous.csv -q
else
  refused "a GeoTIFF cut short" \
    '"cut.tif" is a raster, but this quorvane was built without raster and vector support (GDAL) and reads only points files' \
    "$bin" cut.tif -o previous.csv -q
  refused "NUL bytes" '"nul.bin" holds binary data, not the text rows of a points file' "$bin" nul.bin -o previous.csv -q
fi
refused "a row of NUL bytes" 'nul.csv:2: the line holds a NUL byte, which no text file does; this is not a points file' "$bin" nul.csv -o previous.csv -q

# ---------------------------------------------------------------------------
# A signed-byte raster (PIXELTYPE=SIGNEDBYTE, as GDAL before 3.7 marks one):
# the same answers as the Int16 raster of the same values. Its bytes are
# written unsigned, since gdal_translate would clamp -45 to 0.

if [ "$gis" = yes ] && command -v gdal_translate >/dev/null; then
  grid_header='ncols 4\nnrows 3\nxllcorner 0\nyllcorner 0\ncellsize 1\n'
  printf '%b' "$grid_header" 'NODATA_value -128\n-45 -90 0 45\n90 -128 -45 -90\n0 45 90 -45\n' >signed.asc
  printf '%b' "$grid_header" '211 166 0 45\n90 128 211 166\n0 45 90 211\n' >bytes.asc
  gdal_translate -q -ot Int16 signed.asc int16.tif || abort "gdal_translate failed"
  gdal_translate -q -ot Byte -co PIXELTYPE=SIGNEDBYTE -a_nodata -128 bytes.asc int8.tif || abort "gdal_translate failed"
  for type in int16 int8; do
    run "pairs-$type" "$bin" "$type.tif" -q -o "pairs-$type.csv"
    expect_status "pairs of the $type raster" 0 "$status" "pairs-$type.err"
    run "route-$type" "$bin" route "$type.tif" 0,0 3,2
    expect_status "route of the $type raster" 0 "$status" "route-$type.err"
    run "surface-$type" "$bin" surface "$type.tif" --from 0,0 -o "surface-$type.tif" -q
    expect_status "surface of the $type raster" 0 "$status" "surface-$type.err"
    run "friction-$type" "$bin" int16.tif --friction "$type.tif" --prices 1,1,1 -q -o "friction-$type.csv"
    expect_status "friction of the $type raster" 0 "$status" "friction-$type.err"
  done
  for check in pairs-int8.csv route-int8.out surface-int8.tif friction-int8.csv; do
    expect_same_file "a signed-byte raster: $check" "$check" "${check/int8/int16}"
  done
fi

finish
