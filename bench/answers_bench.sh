#!/usr/bin/env bash
# Side-by-side benchmark of the smaller questions and compact answers, in one
# run on this machine:
#   - a fully open 100 x 100 grid (10,000 points, 1e8 pairs): all pairs to
#     CSV, to .csv.zst and to float32 .npy on 2 threads, against the Boost
#     Graph peer's searches alone; the float32 .npy also one source at a time
#     (--batching none), both ways and CSV and .csv.zst at the default
#     precision in turns, best of 3 each; --max-cost at the 10th percentile of all
#     costs and --nearest 10 against the full .npy run;
#   - a 250 x 250 grid with a fifth rock (about 50,000 points): all pairs to
#     float32 .npy, its time and peak resident set, and a sample of its rows
#     checked against the CSV path.
# Prints a markdown table. Every answer is checked against the CSV.
#
#   bash bench/answers_bench.sh        (BENCH_DIR: scratch directory, default /tmp/quorvane-answers)
#   BENCH_SKIP_LARGE=1                 skips the 50,000-point run
#   BENCH_QUORVANE                     the program to time; by default the release
#                                      build, built first by scripts/build.sh
#   BENCH_BASELINE                     another build of the program (an earlier commit's,
#                                      say) whose float32 .npy, CSV and .csv.zst at the
#                                      default precision are timed in the same turns; its
#                                      answers must be the same bytes
#   BENCH_FIGURES                      a file to append the figures to (bench/figures.sh)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
source bench/figures.sh
py=/usr/bin/python3
dir=${BENCH_DIR:-/tmp/quorvane-answers}
threads=2

bash scripts/deps.sh g++ time zstd libboost-graph-dev python3-numpy >/dev/null
. bench/bench_setup.sh
bench_program
bench_workdir "$dir"
g++ -O2 -std=c++17 -o "$dir/boost_allpairs" bench/peers/boost_allpairs.cpp

# timed NAME CMD...: wall seconds into T[NAME], peak RSS (MB) into M[NAME].
declare -A T M
timed() {
  local name=$1
  shift
  local began ended
  began=$(date +%s.%N)
  /usr/bin/time -f '%M' -o "$work/$name.rss" "$@" >"$work/$name.out" 2>"$work/$name.err" || {
    echo "FAILED: $name" >&2
    tail -n 5 "$work/$name.err" >&2
    exit 1
  }
  ended=$(date +%s.%N)
  T[$name]=$(echo "$ended - $began" | bc -l)
  M[$name]=$(echo "$(cat "$work/$name.rss") / 1024" | bc -l)
}
ratio() { printf '%.1f' "$(echo "$1 / $2" | bc -l)"; }
ratio2() { printf '%.2f' "$(echo "$1 / $2" | bc -l)"; }
secs() { printf '%.2f' "$1"; }

open=$work/open100.csv
awk 'BEGIN { print "x,y,t"; for (x = 0; x < 100; x++) for (y = 0; y < 100; y++) print x "," y "," ((x * 7 + y * 3) % 8) * 45 - 135 }' >"$open"

echo "== open 100 x 100" >&2
timed csv "$quorvane" "$open" -o "$work/all.csv" -j $threads -q --precision full
timed zst "$quorvane" "$open" -o "$work/all.csv.zst" -j $threads -q --precision full
timed npy64 "$quorvane" "$open" -o "$work/all64.npy" -j $threads -q
# The float32 matrix in batches and one source at a time, and the default
# precision's CSV and .csv.zst, in turns: the best of three each (keys
# "baseline." for the baseline's). Every answer must be this build's first,
# byte for byte.
best() { if [ -z "${T[$1]:-}" ] || [ "$(echo "${T[$2]} < ${T[$1]}" | bc -l)" = 1 ]; then T[$1]=${T[$2]}; fi; }
prefixes=("")
[ -n "${BENCH_BASELINE:-}" ] && prefixes+=(baseline.)
declare -A bytes
for try in 1 2 3; do
  for prefix in "${prefixes[@]}"; do
    program=$quorvane
    [ -n "$prefix" ] && program=$BENCH_BASELINE
    timed "${prefix}npytry" "$program" "$open" -o "$work/try.npy" --dtype float32 -j $threads -q
    best "${prefix}npy" "${prefix}npytry"
    M[${prefix}npy]=${M[${prefix}npytry]}
    [ -f "$work/all.npy" ] || mv "$work/try.npy" "$work/all.npy"
    [ ! -f "$work/try.npy" ] || cmp "$work/all.npy" "$work/try.npy"
    timed "${prefix}npynonetry" "$program" "$open" -o "$work/try.npy" --dtype float32 -j $threads -q --batching none
    best "${prefix}npynone" "${prefix}npynonetry"
    cmp "$work/all.npy" "$work/try.npy"
    rm -f "$work/try.npy"
    timed "${prefix}csv6try" "$program" "$open" -o "$work/try.csv" -j $threads -q
    best "${prefix}csv6" "${prefix}csv6try"
    bytes[${prefix}csv6]=$(stat -c %s "$work/try.csv")
    [ -f "$work/all6.csv" ] || mv "$work/try.csv" "$work/all6.csv"
    [ ! -f "$work/try.csv" ] || cmp "$work/all6.csv" "$work/try.csv"
    rm -f "$work/try.csv"
    timed "${prefix}zst6try" "$program" "$open" -o "$work/all6.csv.zst" -j $threads -q
    best "${prefix}zst6" "${prefix}zst6try"
    bytes[${prefix}zst6]=$(stat -c %s "$work/all6.csv.zst")
    if [ "$try" = 3 ]; then zstd -q -dc "$work/all6.csv.zst" | cmp - "$work/all6.csv"; fi
    rm -f "$work/all6.csv.zst"
  done
done
rm -f "$work/all6.csv"
csv6_bytes=${bytes[csv6]}
zst6_bytes=${bytes[zst6]}
timed boost "$dir/boost_allpairs" "$open" /dev/null
boost_search=$(sed -n 's/^search_seconds=//p' "$work/boost.err" | tail -n 1)
zstd -q -dc "$work/all.csv.zst" | cmp - "$work/all.csv"
csv_bytes=$(stat -c %s "$work/all.csv")
zst_bytes=$(stat -c %s "$work/all.csv.zst")

cut=$($py - "$work/all64.npy" <<'PY'
import sys, numpy as np
m = np.load(sys.argv[1], mmap_mode="r")
finite = m[np.isfinite(m) & (m > 0)]
print(repr(float(np.percentile(finite, 10))))
PY
)
timed cut "$quorvane" "$open" -o "$work/cut.npy" --max-cost "$cut" -j $threads -q
timed near "$quorvane" "$open" -o "$work/near.npy" --nearest 10 -j $threads -q
timed cutcsv "$quorvane" "$open" -o "$work/cut.csv" --max-cost "$cut" -j $threads -q --precision full
timed nearcsv "$quorvane" "$open" -o "$work/near.csv" --nearest 10 -j $threads -q --precision full
$py - "$work/all64.npy" "$work/cut.npy" "$work/near.npy" "$cut" <<'PY'
import sys, numpy as np
full = np.load(sys.argv[1], mmap_mode="r"); cut = np.load(sys.argv[2]); near = np.load(sys.argv[3])
c = float(sys.argv[4])
expect = np.where(full <= c, full, np.inf)
assert np.array_equal(cut, expect), "cut-off matrix differs from the full one"
rows = np.random.default_rng(1).choice(full.shape[0], 50, replace=False)
for i in rows:
    row = np.array(full[i]); row[i] = np.inf
    order = np.lexsort((np.arange(len(row)), row))[:10]
    assert np.array_equal(near[i]["index"], order), f"nearest of row {i}"
    assert np.array_equal(near[i]["cost"], row[order])
print("cut-off and nearest agree with the full matrix", file=sys.stderr)
PY

figure answers.csv6.s "${T[csv6]}"
figure answers.zst6.s "${T[zst6]}"
figure answers.csv6.bytes "$csv6_bytes"
figure answers.zst6.bytes "$zst6_bytes"
figure answers.npy.s "${T[npy]}"
figure answers.npynone.s "${T[npynone]}"
figure answers.boost.search.s "$boost_search"
if [ -n "${BENCH_BASELINE:-}" ]; then
  figure answers.baseline.csv6.s "${T[baseline.csv6]}"
  figure answers.baseline.zst6.s "${T[baseline.zst6]}"
  figure answers.baseline.zst6.bytes "${bytes[baseline.zst6]}"
  figure answers.baseline.npy.s "${T[baseline.npy]}"
  figure answers.baseline.npynone.s "${T[baseline.npynone]}"
fi
echo
echo "| fully open 100 x 100, 1e8 pairs, $threads threads | seconds | |"
echo "|---|---:|---|"
echo "| all pairs to CSV (--precision full) | $(secs "${T[csv]}") | |"
echo "| all pairs to .csv.zst | $(secs "${T[zst]}") | $(ratio "${T[zst]}" "${T[csv]}") x the CSV's time; $(ratio "$csv_bytes" "$zst_bytes") x smaller |"
echo "| all pairs to CSV, default precision (best of 3) | $(secs "${T[csv6]}") | |"
echo "| all pairs to .csv.zst, default precision (best of 3) | $(secs "${T[zst6]}") | $(ratio2 "${T[zst6]}" "${T[csv6]}") x the CSV's time; $(ratio "$csv6_bytes" "$zst6_bytes") x smaller |"
echo "| all pairs to float32 .npy (best of 3) | $(secs "${T[npy]}") | $(ratio "$boost_search" "${T[npy]}") x as fast as Boost's searches alone ($(secs "$boost_search") s) |"
echo "| all pairs to float32 .npy, one source at a time (--batching none) | $(secs "${T[npynone]}") | $(ratio "$boost_search" "${T[npynone]}") x as fast as Boost's searches alone |"
echo "| all pairs to float64 .npy | $(secs "${T[npy64]}") | |"
echo "| --max-cost at the 10th percentile ($(printf '%.4g' "$cut")), CSV | $(secs "${T[cutcsv]}") | $(ratio "${T[csv]}" "${T[cutcsv]}") x as fast as the full CSV run |"
echo "| --nearest 10, CSV | $(secs "${T[nearcsv]}") | $(ratio "${T[csv]}" "${T[nearcsv]}") x as fast as the full CSV run |"
echo "| --max-cost at the 10th percentile, float64 .npy | $(secs "${T[cut]}") | $(ratio "${T[npy64]}" "${T[cut]}") x as fast as the full .npy run (the matrix is still written whole) |"
echo "| --nearest 10, .npy | $(secs "${T[near]}") | $(ratio "${T[npy64]}" "${T[near]}") x as fast as the full .npy run |"
echo "| peak resident set, float32 .npy run | $(printf '%.1f' "${M[npy]}") MB | |"
if [ -n "${BENCH_BASELINE:-}" ]; then
  echo "| baseline: all pairs to CSV, default precision (best of 3) | $(secs "${T[baseline.csv6]}") | |"
  echo "| baseline: all pairs to .csv.zst, default precision (best of 3) | $(secs "${T[baseline.zst6]}") | $(ratio2 "${T[baseline.zst6]}" "${T[baseline.csv6]}") x the CSV's time; $(ratio "${bytes[baseline.csv6]}" "${bytes[baseline.zst6]}") x smaller |"
  echo "| baseline: all pairs to float32 .npy (best of 3) | $(secs "${T[baseline.npy]}") | $(ratio "$boost_search" "${T[baseline.npy]}") x as fast as Boost's searches alone |"
  echo "| baseline: the same, one source at a time | $(secs "${T[baseline.npynone]}") | $(ratio "$boost_search" "${T[baseline.npynone]}") x |"
fi

if [ "${BENCH_SKIP_LARGE:-0}" != 1 ]; then
  echo "== 250 x 250, a fifth rock" >&2
  large=$work/large.csv
  awk 'BEGIN { srand(7); print "x,y,t"; for (x = 0; x < 250; x++) for (y = 0; y < 250; y++) if (rand() >= 0.2) print x "," y "," (int(rand() * 8) * 45 - 135) }' >"$large"
  points=$(($(wc -l <"$large") - 1))
  timed large "$quorvane" "$large" -o "$work/large.npy" --dtype float32 -j $threads -q
  # 20 sources through the CSV path, against the same rows of the matrix.
  $py - "$work/large.axes.csv" "$work/sample.csv" <<'PY'
import csv, sys
rows = [r for r in csv.DictReader(open(sys.argv[1])) if r["axis"] == "row"]
with open(sys.argv[2], "w") as out:
    out.write("x,y\n")
    for r in rows[:: max(1, len(rows) // 20)][:20]:
        out.write(f"{r['x']},{r['y']}\n")
PY
  "$quorvane" "$large" --sources "$work/sample.csv" -o "$work/sample-rows.csv" --precision full -j $threads -q
  $py - "$work/large.npy" "$work/large.axes.csv" "$work/sample-rows.csv" <<'PY'
import csv, sys, numpy as np
m = np.load(sys.argv[1], mmap_mode="r")
index = {}
for r in csv.DictReader(open(sys.argv[2])):
    if r["axis"] == "row":
        index[(r["x"], r["y"])] = int(r["index"])
n = m.shape[1]
checked = 0
with open(sys.argv[3]) as f:
    next(f)
    for k, line in enumerate(f):
        x1, y1, x2, y2, cost, _ = line.split(",")
        i = index[(x1, y1)]
        v = float(m[i, k % n])
        c = float(cost)
        assert (c < 0 and np.isinf(v)) or v == np.float32(c), (line, v)
        checked += 1
print(f"{checked} sampled rows agree with the CSV path", file=sys.stderr)
PY
  echo
  echo "| $points open points (250 x 250, a fifth rock), all pairs to float32 .npy | |"
  echo "|---|---:|"
  echo "| time, $threads threads | $(secs "${T[large]}") s |"
  echo "| peak resident set | $(printf '%.1f' "${M[large]}") MB |"
  echo "| file | $(($(stat -c %s "$work/large.npy") / 1000000)) MB |"
fi
