#!/bin/bash
# The bundled escape-routes example run as a user runs it: its outputs, the
# five worst-placed points it picks, and their routes, each to a refuge.
# Skipped (77) when the program was built without GDAL or Cairo.
# Usage: escape_example_end_to_end.sh PATH/TO/quorvane
set -uo pipefail
examples=$(realpath "$(dirname "${BASH_SOURCE[0]}")/../../examples")
. "$(dirname "${BASH_SOURCE[0]}")/e2e_support.sh"

run probe-map "$bin" map "$examples/mine_drifts.csv" -o probe.png
run probe-gis "$bin" surface "$examples/mine_drifts.csv" --to 2,10 -o probe.tif -q
if grep -q 'drawing support' probe-map.err || grep -q 'raster and vector support' probe-gis.err; then
  echo "escape_example_end_to_end: skipped, this quorvane has no GDAL or no Cairo" >&2
  exit 77
fi

run example bash "$examples/escape_routes.sh" "$bin" out
count
[ "$status" -eq 0 ] || abort "the example failed ($status): $(cat example.err)"
# Nothing on standard error but the all-pairs run's note on the cells walled
# off from every refuge.
grep -v '^quorvane: note: [0-9]* of [0-9]* sources reach no target$' example.err >example-other.err || true
expect_empty example-other.err "the example's standard error"
for file in escape_cost.tif refuge.tif nearest.csv worst5.csv escape.png escape_routes.txt routes.geojson; do
  count
  [ -s "out/$file" ] || fail "out/$file is missing or empty"
done
count
[ "$(head -c 4 out/escape.png | od -An -tx1 | tr -d ' ')" = "89504e47" ] || fail "escape.png is no PNG"

# The refuges, and each cell's cost from the all-pairs run, as "x,y cost".
tail -n +2 "$examples/refuges.csv" | sort >refuges.txt
awk -F, 'FNR > 1 { print $1 "," $2, $5 }' out/nearest.csv >costs.txt

# Five distinct open cells that are no refuge, the dearest first, and no
# other cell that reaches a refuge dearer than the fifth.
tail -n +2 out/worst5.csv >worst.txt
count
[ "$(wc -l <worst.txt)" -eq 5 ] || fail "worst5.csv holds $(wc -l <worst.txt) points, not 5"
count
[ "$(sort -u worst.txt | wc -l)" -eq 5 ] || fail "worst5.csv names a point twice"
count
[ -z "$(sort worst.txt | comm -12 - refuges.txt)" ] || fail "worst5.csv names a refuge"
fifth=$(awk -v cell="$(tail -n 1 worst.txt)" '$1 == cell { print $2 }' costs.txt)
count
[ -n "$fifth" ] || fail "the fifth worst point has no cost in nearest.csv"
dearer=$(awk -v fifth="$fifth" 'NR == FNR { skip[$1] = 1; next }
                                !($1 in skip) && $2 > fifth { print $1 }' <(cat worst.txt refuges.txt) costs.txt)
count
[ -z "$dearer" ] || fail "cells dearer than the fifth worst ($fifth) were left out: $dearer"
previous=""
while read -r cell; do
  cost=$(awk -v cell="$cell" '$1 == cell { print $2 }' costs.txt)
  count
  [ -z "$previous" ] || awk -v a="$previous" -v b="$cost" 'BEGIN { exit !(a >= b) }' ||
    fail "worst5.csv is not dearest first: $cost after $previous"
  previous=$cost
done <worst.txt

# Each worst point's route, in their order, from the point to a refuge at the
# cost the all-pairs run gives it (the sums taken from the other end, so
# equal to a rounding).
grep '^Least cost from' out/escape_routes.txt |
  sed -E 's/^Least cost from \(([0-9]+),([0-9]+)\) to \(([0-9]+),([0-9]+)\): (.*)$/\1,\2 \3,\4 \5/' >routes.txt
count
[ "$(cut -d' ' -f1 routes.txt)" = "$(cat worst.txt)" ] || fail "the routes do not start at the worst points in order"
while read -r from to cost; do
  count
  grep -qx "$to" refuges.txt || fail "the route from $from ends at $to, which is no refuge"
  expected=$(awk -v cell="$from" '$1 == cell { print $2 }' costs.txt)
  count
  awk -v a="$cost" -v b="$expected" 'BEGIN { d = a - b; if (d < 0) d = -d; exit !(d <= 1e-5 * b) }' ||
    fail "the route from $from costs $cost, the all-pairs run $expected"
done <routes.txt

# The layer of lines: one feature per worst point, each ending at a refuge's
# cell centre in map coordinates.
grep -o '"to_x": [0-9.]*, "to_y": [0-9.]*' out/routes.geojson |
  awk '{ sub(",", "", $2); print ($2 - 0.5) "," ($4 - 0.5) }' >line_ends.txt
count
[ "$(wc -l <line_ends.txt)" -eq 5 ] || fail "routes.geojson holds $(wc -l <line_ends.txt) routes, not 5"
count
[ "$(cat line_ends.txt)" = "$(cut -d' ' -f2 routes.txt)" ] || fail "the lines end elsewhere than the routes"

# Where GDAL's own tools are installed: the surface's cost and refuge at each
# worst point are the route's.
if command -v gdallocationinfo >/dev/null; then
  while read -r from to cost; do
    x=${from%,*}
    y=${from#*,}
    surface=$(gdallocationinfo -valonly -geoloc out/escape_cost.tif "$x.5" "$y.5")
    refuge=$(gdallocationinfo -valonly -geoloc out/refuge.tif "$x.5" "$y.5")
    count
    awk -v a="$surface" -v b="$cost" 'BEGIN { d = a - b; if (d < 0) d = -d; exit !(d <= 1e-5 * b) }' ||
      fail "escape_cost.tif has $surface at $from, the route costs $cost"
    count
    [ "$(tail -n +2 "$examples/refuges.csv" | sed -n "$((refuge + 1))p")" = "$to" ] ||
      fail "refuge.tif names refuge $refuge at $from, the route ends at $to"
  done <routes.txt
fi

echo "escape_example_end_to_end: $checks checks, $failures failed"
[ "$failures" -eq 0 ]
