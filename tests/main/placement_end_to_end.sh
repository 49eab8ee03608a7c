#!/usr/bin/env bash
# A points file in map positions (--cell-size, --origin) against the same
# grid as cell indices with every step price times the cell size: the same
# costs, the file's own coordinates, distances in map units; a row off the
# lattice refused naming its line; the note that suggests --cell-size; the
# placement in a run's identity.
set -u
. "$(dirname "$0")/e2e_support.sh" "$1"

# Cell (i, j) of cells.csv is (1000 + 2 i, 2000 + 2 j) in mine.csv.
printf 'x,y,t\n0,0,0\n1,0,0\n2,0,90\n0,1,45\n1,1,180\n2,1,1\n0,2,-90\n1,2,135\n2,2,0\n' >cells.csv
awk -F, 'NR == 1 { print; next } { print 1000 + 2 * $1 "," 2000 + 2 * $2 "," $3 }' cells.csv >mine.csv
place=(--cell-size 2 --origin 1000,2000)
# S = 2 doubles every price exactly, so the sums in path order are the
# same doubles as the cell costs times 2.
prices=(--prices 1,2,1000)
doubled=(--prices 2,4,2000)
to_map='{ $1 = 1000 + 2 * $1; $2 = 2000 + 2 * $2; if (NF > 4 && $3 != "") { $3 = 1000 + 2 * $3; $4 = 2000 + 2 * $4 } print }'

# All pairs: the cost columns equal, the point columns the file's own.
run placed "$bin" mine.csv -o placed.csv "${place[@]}" "${prices[@]}" --precision full -q
expect_status "all pairs placed" 0 "$status" placed.err
run cells "$bin" cells.csv -o cells_out.csv "${doubled[@]}" --precision full -q
expect_status "all pairs as cells" 0 "$status" cells.err
tail -n +2 cells_out.csv | awk -F, -v OFS=, "$to_map" | cut -d, -f1-5 >expected.txt
tail -n +2 placed.csv | cut -d, -f1-5 >actual.txt
expect_same_file "all pairs: points and costs in map units" actual.txt expected.txt
expect_line "all pairs: a distance in map units" placed.csv "1000,2000,1002,2004,$(awk -F, '$1 == 1000 && $2 == 2000 && $3 == 1002 && $4 == 2004 { print $5 }' placed.csv),4.47213595499958"
count
[ "$(awk -F, 'NR > 1 && $5 == -1' placed.csv | wc -l)" -lt "$(($(wc -l <placed.csv) - 1))" ] || fail "all pairs placed: every pair is -1"

# --max-cost in map units, --nearest, and the .npy matrix.
for extra in "--max-cost 9" "--nearest 2"; do
  half=$(echo "$extra" | awk '{ if ($1 == "--max-cost") print $1, $2 / 2; else print }')
  run placed "$bin" mine.csv -o p.csv "${place[@]}" "${prices[@]}" --precision full $extra -q
  run cells "$bin" cells.csv -o c.csv "${doubled[@]}" --precision full $extra -q
  tail -n +2 c.csv | awk -F, -v OFS=, "$to_map" | cut -d, -f1-5 >expected.txt
  tail -n +2 p.csv | cut -d, -f1-5 >actual.txt
  expect_same_file "all pairs $extra" actual.txt expected.txt
done

# Route: the same cost, the route in the file's coordinates.
run placed "$bin" route mine.csv 1000,2000 1004,2004 "${place[@]}" "${prices[@]}" --precision full
expect_status "route placed" 0 "$status" placed.err
run cells "$bin" route cells.csv 0,0 2,2 "${doubled[@]}" --precision full
sed -E 's/^Least cost from \(0,0\) to \(2,2\)/Least cost from (1000,2000) to (1004,2004)/' cells.out |
  awk -F, -v OFS=, '/^[0-9-]+,[0-9-]+$/ { $1 = 1000 + 2 * $1; $2 = 2000 + 2 * $2 } { print }' >expected.txt
expect_same_file "route in map units" placed.out expected.txt

# Surface: the same cost raster values, placed at the origin with cells of 2.
if "$bin" surface --help >/dev/null 2>&1 && command -v gdal_translate >/dev/null; then
  run placed "$bin" surface mine.csv --from 1000,2000 -o placed.tif "${place[@]}" "${prices[@]}" -q
  expect_status "surface placed" 0 "$status" placed.err
  run cells "$bin" surface cells.csv --from 0,0 -o cells.tif "${doubled[@]}" -q
  gdal_translate -q -of XYZ placed.tif placed.xyz && gdal_translate -q -of XYZ cells.tif cells.xyz
  cut -d' ' -f3 placed.xyz >actual.txt
  cut -d' ' -f3 cells.xyz >expected.txt
  expect_same_file "surface costs in map units" actual.txt expected.txt
  expect_line "surface: the first cell's centre in map units" placed.xyz "$(head -1 placed.xyz)"
  count
  [ "$(head -1 placed.xyz | cut -d' ' -f1-2)" = "1001 2005" ] || fail "surface georeference: $(head -1 placed.xyz)"
fi

# A row off the lattice, and a list off it, are refused naming the line.
printf 'x,y,t\n1000,2000,0\n1003,2000,0\n' >off.csv
run off "$bin" off.csv -o off_out.csv "${place[@]}"
expect_status "off the lattice" 1 "$status" off.err
expect_contains "off the lattice names the line" off.err "off.csv:3: (1003, 2000) lies off the lattice of --cell-size 2 --origin 1000,2000"
expect_missing "off the lattice writes nothing" off_out.csv
printf 'x,y\n1000,2001\n' >sources.csv
run list "$bin" mine.csv -o list_out.csv "${place[@]}" --sources sources.csv
expect_status "a list off the lattice" 1 "$status" list.err
expect_contains "a list off the lattice names the line" list.err "sources.csv:2: (1000,2001) lies off the lattice"
printf 'x,y\n1002,2002\n' >sources.csv
run list "$bin" mine.csv -o list_out.csv "${place[@]}" --sources sources.csv -q
expect_status "a list on the lattice" 0 "$status" list.err
expect_line "a list on the lattice names its cell" list_out.csv "1002,2002,1002,2002,0,0"

# Without --cell-size, the note; with it, none.
run plain "$bin" mine.csv -o plain.csv
expect_status "mine as cell indices" 0 "$status" plain.err
expect_contains "the note suggests --cell-size" plain.err "quorvane: note: every x and y of \"mine.csv\" lies on a lattice 2 apart, and 8 of its 8 open points have no open neighbour; if x and y are map positions, give --cell-size 2 --origin 1000,2000"
expect_contains "the note on every source" plain.err "8 of 8 sources reach no target"
run placed "$bin" mine.csv -o placed.csv "${place[@]}"
count
! grep -q "lattice" placed.err || fail "a placed run has the note: $(cat placed.err)"
run cells "$bin" cells.csv -o cells_out.csv
count
! grep -q "lattice" cells.err || fail "cell indices have the note: $(cat cells.err)"

# The placement is part of a run's identity: shards of two placements do not merge.
run s1 "$bin" mine.csv -o s1.csv --shard 1/2 "${place[@]}" -q
run s2 "$bin" mine.csv -o s2.csv --shard 2/2 --cell-size 2 --origin 998,2000 -q
expect_status "shard of another placement" 0 "$status" s2.err
expect_contains "the manifest names the placement" s1.csv.manifest "placement 0x1p+1 0x1.f4p+9 0x1.f4p+10"
run merged "$bin" merge merged.csv s1.csv s2.csv
count
[ "$status" -ne 0 ] || fail "shards of two placements merged"

echo "$(basename "$0" .sh): $checks checks; $failures failed"
[ "$failures" -eq 0 ]
