#!/bin/bash
# The cost from every cell of the bundled mine to its nearest refuge chamber,
# the five worst-placed points (the open cells that pay the most to reach a
# refuge at all) and each one's escape route, drawn on the map.
#
#   bash examples/escape_routes.sh build/release/src/quorvane OUTDIR
#
# Writes into OUTDIR (made if missing):
#   escape_cost.tif     each cell's least cost to its nearest refuge
#   refuge.tif          which refuge that is (0 for the first in refuges.csv)
#   nearest.csv         the same costs from the all-pairs run, one row a cell
#   worst5.csv          the five worst-placed points, X,Y
#   escape.png          the costs, the refuges and the five escape routes
#   escape_routes.txt   the five routes as text, cell by cell
#   routes.geojson      the five routes as lines, with their ends and costs
# Needs a quorvane built with GDAL and Cairo.
set -euo pipefail

bin="${1:?usage: escape_routes.sh PATH/TO/quorvane OUTDIR}"
out="${2:?usage: escape_routes.sh PATH/TO/quorvane OUTDIR}"
here=$(dirname "$0")
mine="$here/mine_drifts.tif"
refuges="$here/refuges.csv"
mkdir -p "$out"

# One sweep toward the refuges gives every cell its cost and its refuge.
"$bin" surface "$mine" --to "$refuges" -o "$out/escape_cost.tif" --allocation "$out/refuge.tif" -q

# The same costs from the all-pairs run: each cell's nearest refuge. A cell
# is never its own target there, so the refuges' own rows (which name the
# next refuge) are dropped; cells that reach no refuge keep a row of cost -1
# (also dropped here), and a note on standard error counts them.
"$bin" "$mine" --targets "$refuges" --nearest 1 -o "$out/nearest.csv" -q
awk -F, 'NR == FNR { if (FNR > 1) refuge[$1 "," $2] = 1; next }
         FNR > 1 && $5 >= 0 && !(($1 "," $2) in refuge)' "$refuges" "$out/nearest.csv" |
  sort -t, -k5,5gr -k1,1n -k2,2n | head -n 5 |
  awk -F, 'BEGIN { print "X,Y" } { print $1 "," $2 }' >"$out/worst5.csv"

# The picture: the costs to the nearest refuge, and the five escape routes.
"$bin" map "$mine" --escape-to "$refuges" --from "$out/worst5.csv" -o "$out/escape.png"

# The same routes as text and as a layer of lines.
"$bin" route "$mine" --from "$out/worst5.csv" --to "$refuges" >"$out/escape_routes.txt"
"$bin" route "$mine" --from "$out/worst5.csv" --to "$refuges" -o "$out/routes.geojson" -q

echo "Worst-placed points (cell, cost to the nearest refuge):"
awk -F, 'NR == FNR { if (FNR > 1) worst[$1 "," $2] = 1; next }
         FNR > 1 && (($1 "," $2) in worst) { print "  (" $1 "," $2 ")  " $5 }' "$out/worst5.csv" "$out/nearest.csv" |
  sort -k2,2gr
echo "Written to $out: escape_cost.tif refuge.tif nearest.csv worst5.csv escape.png escape_routes.txt routes.geojson"
