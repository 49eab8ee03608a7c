#!/usr/bin/env bash
# Cross-check the two reference peers.
#
#   bench/peers/check_peers.sh [KIND...]      (default kinds: mine open32)
#
# 1. Runs both peers on a tiny hand-worked grid and compares each against the
#    expected results written out below.
# 2. For each KIND, generates a points file with bench/gen_grid.py, runs both
#    peers and requires byte-identical results files.
#
# Prints OK per check, or the first differing lines; exits non-zero on any
# mismatch.  Builds the Boost peer into a temporary directory.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
bench=$(dirname "$here")
py=/usr/bin/python3
kinds=("$@")
[ ${#kinds[@]} -eq 0 ] && kinds=(mine open32)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

g++ -O2 -std=c++17 -o "$work/boost_allpairs" "$here/boost_allpairs.cpp"

failed=0

# compare NAME EXPECTED ACTUAL: report OK or the first differing lines.
compare() {
  if cmp -s "$2" "$3"; then
    echo "OK   $1"
  else
    echo "FAIL $1"
    diff "$2" "$3" | head -n 10 || true
    failed=1
  fi
}

# Hand-worked grid (A..F in open-point order):
#   A (0,0) listed twice: the second value (135) counts, the first position stays.
#   (2,0) is listed with t=1 (blocked); (2,1) is not listed (rock), so E and F
#   are cut off from A..D.  F -> E runs against F's flow (1599.9999999999998,
#   printed 1600); D -> A is a 315-degree difference (along), D -> B a
#   270-degree one (across).
cat > "$work/tiny.csv" <<'EOF'
x,y,t
0,0,0
1,0,90
2,0,1
0,1,45
1,1,180
0,0,135
3,1,0
3,0,-90
EOF
cat > "$work/tiny.expected" <<'EOF'
x1,y1,x2,y2,cost,distance
0,0,0,0,0,0
0,0,1,0,4.82843,1
0,0,0,1,1,1
0,0,1,1,2,1.41421
0,0,3,1,-1,3.16228
0,0,3,0,-1,3
1,0,0,0,2.41421,1
1,0,1,0,0,0
1,0,0,1,1.41421,1.41421
1,0,1,1,1,1
1,0,3,1,-1,2.23607
1,0,3,0,-1,2
0,1,0,0,2.41421,1
0,1,1,0,3.82843,1.41421
0,1,0,1,0,0
0,1,1,1,1,1
0,1,3,1,-1,3
0,1,3,0,-1,3.16228
1,1,0,0,1.41421,1.41421
1,1,1,0,2.82843,1
1,1,0,1,1,1
1,1,1,1,0,0
1,1,3,1,-1,2
1,1,3,0,-1,2.23607
3,1,0,0,-1,3.16228
3,1,1,0,-1,2.23607
3,1,0,1,-1,3
3,1,1,1,-1,2
3,1,3,1,0,0
3,1,3,0,2.82843,1
3,0,0,0,-1,3
3,0,1,0,-1,2
3,0,0,1,-1,3.16228
3,0,1,1,-1,2.23607
3,0,3,1,1600,1
3,0,3,0,0,0
EOF
"$work/boost_allpairs" "$work/tiny.csv" "$work/tiny.boost" 2>/dev/null
"$py" "$here/scipy_allpairs.py" "$work/tiny.csv" "$work/tiny.scipy" 2>/dev/null
compare "tiny: boost vs hand-worked" "$work/tiny.expected" "$work/tiny.boost"
compare "tiny: scipy vs hand-worked" "$work/tiny.expected" "$work/tiny.scipy"

for kind in "${kinds[@]}"; do
  "$py" "$bench/gen_grid.py" "$kind" "$work/$kind.csv" 2>/dev/null
  "$work/boost_allpairs" "$work/$kind.csv" "$work/$kind.boost" 2>/dev/null
  "$py" "$here/scipy_allpairs.py" "$work/$kind.csv" "$work/$kind.scipy" 2>/dev/null
  lines=$(wc -l < "$work/$kind.boost")
  compare "$kind: boost vs scipy ($((lines - 1)) pairs)" "$work/$kind.boost" "$work/$kind.scipy"
done

exit $failed
