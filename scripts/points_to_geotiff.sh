#!/usr/bin/env bash
# Writes the GeoTIFF twin of a points file: band 1 holds each listed cell's
# value (Int16), unlisted cells are NoData (rock), and cell (x, y) is column x,
# row maxY - y, so the raster's pixel placement is the points file's own.
# Needs gdal_translate. Usage: points_to_geotiff.sh POINTS.csv OUT.tif
set -euo pipefail
if [ $# -ne 2 ]; then
  echo "usage: $0 POINTS.csv OUT.tif" >&2
  exit 2
fi
ascii=$(mktemp --suffix=.asc)
trap 'rm -f "$ascii" "$ascii.aux.xml"' EXIT
# A later row for the same cell wins, as in the points file.
awk -F, -v nodata=-9999 '
  NR > 1 && NF >= 3 {
    x = $1 + 0; y = $2 + 0; value[x, y] = int($3 + 0)
    if (x > maxX) maxX = x
    if (y > maxY) maxY = y
  }
  END {
    printf "ncols %d\nnrows %d\nxllcorner 0\nyllcorner 0\ncellsize 1\nNODATA_value %d\n", maxX + 1, maxY + 1, nodata
    for (y = maxY; y >= 0; y--) {
      line = ""
      for (x = 0; x <= maxX; x++) line = line ((x, y) in value ? value[x, y] : nodata) (x < maxX ? " " : "")
      print line
    }
  }' "$1" >"$ascii"
gdal_translate -q -of GTiff -ot Int16 -co COMPRESS=DEFLATE "$ascii" "$2"
