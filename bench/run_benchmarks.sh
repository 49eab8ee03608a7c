#!/usr/bin/env bash
# Side-by-side benchmark of quorvane against the Boost Graph and SciPy peers.
#
#   bash bench/run_benchmarks.sh
#
# Installs what is missing, builds the tool, the bench preset and the Boost
# peer, then on each generated grid runs, one after the other in this run:
# quorvane (fast engine, 1 thread and all threads; reference engine on open32),
# the Boost peer and the SciPy peer. For each it records wall time, search-only
# time, peak RSS and rows/s, requires every results file to be byte-identical
# to the fast engine's, and prints a markdown table and the target ratios.
# On every grid also the whole one-thread run to a float64 .npy matrix, with
# the sources in batches as the program chooses and one by one
# (--batching none), and the rows of the matrix alone in batches
# (bench/matrix_rows, as the Python module takes them); both matrices must
# be identical.
# Ends with the peak RSS of quorvane on a fully open 100x100 grid (100 M rows).
#
# Environment:
#   BENCH_KINDS           grids to run (default "open32 open64 blocked100 drift200")
#   BENCH_SKIP_REFERENCE  1: do not run the reference engine
#   BENCH_DIR             scratch directory (default /tmp/quorvane-bench)
#   BENCH_SCIPY_MAX_ROWS  skip the SciPy peer above this many rows (default 60000000)
#   BENCH_SKIP_MEMORY     1: skip the 100x100 memory run
#   BENCH_SEED            seed for bench/gen_grid.py (default 1)
#   BENCH_QUORVANE        the program to time (default: the release build,
#                         built first by scripts/build.sh)
#   BENCH_BASELINE        another build of the program (an earlier commit's, say)
#                         whose whole one-thread .npy run is timed beside this
#                         one's on every grid; its matrix must be the same
#   BENCH_FIGURES         a file to append the figures to (bench/figures.sh)
#
# Exits 1 if any output differs from the fast engine's or any program fails.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
source bench/figures.sh
py=/usr/bin/python3
read -r -a kinds <<< "${BENCH_KINDS:-open32 open64 blocked100 drift200}"
skip_reference=${BENCH_SKIP_REFERENCE:-0}
scipy_max_rows=${BENCH_SCIPY_MAX_ROWS:-60000000}
skip_memory=${BENCH_SKIP_MEMORY:-0}
seed=${BENCH_SEED:-1}
reference_kinds=" open32 "  # the reference engine finishes in minutes only here
dir=${BENCH_DIR:-/tmp/quorvane-bench}
quorvane=${BENCH_QUORVANE:-$root/build/release/src/quorvane}
bench_bin=$root/build/bench/bench
threads_all=$(nproc)

log() { echo "== $*" >&2; }

# --- Build --------------------------------------------------------------------
log "installing missing packages"
bash scripts/deps.sh g++ cmake make time hyperfine libbenchmark-dev libboost-graph-dev python3-scipy python3-numpy
if [ -z "${BENCH_QUORVANE:-}" ]; then
  log "building the release tool"
  bash scripts/build.sh
fi
log "building the benchmarks"
CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$threads_all} cmake --workflow --preset bench >/dev/null
mkdir -p "$dir"
# Points and results files (gigabytes) live in a directory of this run only,
# removed however the script ends; logs stay in $dir.
work=$(mktemp -d "$dir/run.XXXXXX")
trap 'rm -rf "$work"' EXIT
log "building the Boost peer"
g++ -O2 -std=c++17 -o "$dir/boost_allpairs" bench/peers/boost_allpairs.cpp

if ! "$quorvane" --help 2>&1 | grep -q -- '--engine'; then
  echo "run_benchmarks: $quorvane has no batch command line (-o, -j, --engine, -q)" >&2
  exit 1
fi

failed=0
mismatches=()

# --- Measurement helpers --------------------------------------------------------
# measure NAME CMD...: runs CMD with stdout to $dir/NAME.out and stderr to
# $dir/NAME.err; sets wall (s), cpu (user + system s), rss (MB), search (s,
# from search_seconds= or "-") and ok (1/0).
measure() {
  local name=$1
  shift
  local began ended
  began=$(date +%s.%N)
  if /usr/bin/time -f '%M %U %S' -o "$dir/$name.time" "$@" >"$dir/$name.out" 2>"$dir/$name.err"; then
    ok=1
  else
    ok=0
    failed=1
    echo "FAILED: $name: $*" >&2
    tail -n 5 "$dir/$name.err" >&2 || true
  fi
  ended=$(date +%s.%N)
  wall=$(awk -v a="$began" -v b="$ended" 'BEGIN { printf "%.3f", b - a }')
  rss=$(awk 'NF { kb = $1 } END { printf "%.1f", kb / 1024 }' "$dir/$name.time")
  cpu=$(awk 'NF { c = $2 + $3 } END { printf "%.2f", c }' "$dir/$name.time")
  search=$(sed -n 's/^search_seconds=//p' "$dir/$name.err" | tail -n 1)
  search=${search:--}
}

# best_of NAME CMD...: measure, repeated up to three times while a run takes
# under 5 s; keeps the fastest wall time (with its CPU, RSS and search time).
best_of() {
  local name=$1
  shift
  measure "$name" "$@"
  local best_wall=$wall best_cpu=$cpu best_rss=$rss best_search=$search best_ok=$ok tries=1
  while [ "$ok" = 1 ] && [ "$tries" -lt 3 ] && awk -v w="$wall" 'BEGIN { exit !(w < 5) }'; do
    measure "$name" "$@"
    tries=$((tries + 1))
    if [ "$ok" = 1 ] && awk -v w="$wall" -v b="$best_wall" 'BEGIN { exit !(w < b) }'; then
      best_wall=$wall best_cpu=$cpu best_rss=$rss best_search=$search
    fi
    [ "$ok" = 1 ] || best_ok=0
  done
  wall=$best_wall cpu=$best_cpu rss=$best_rss search=$best_search ok=$best_ok
}

div() { awk -v a="$1" -v b="$2" 'BEGIN { if (a == "-" || b == "-" || b + 0 == 0) print "-"; else printf "%.2f", a / b }'; }
rate() { awk -v r="$1" -v s="$2" 'BEGIN { if (s + 0 == 0) print "-"; else printf "%.2fM", r / s / 1e6 }'; }

table=$'| grid | open points | rows | program | threads | wall s | CPU s | search s | peak RSS MB | rows/s | output |\n'
table+=$'|---|---:|---:|---|---:|---:|---:|---:|---:|---:|---|\n'
declare -A W S R  # wall and search seconds by "kind/key", rows by kind
notes=()

# row KIND KEY PROGRAM THREADS: appends the last measurement to the table and
# keeps its times under KIND/KEY; the output column is $verdict.
row() {
  W[$1/$2]=$wall
  S[$1/$2]=$search
  [ "$ok" = 1 ] || { W[$1/$2]=-; S[$1/$2]=-; cpu=-; rss=-; }
  table+="| $1 | $open | $rows | $3 | $4 | ${W[$1/$2]} | $cpu | ${S[$1/$2]} | $rss | $(rate "$rows" "${W[$1/$2]}") | $verdict |"$'\n'
}

# check_output KIND NAME FILE: sets $verdict from cmp against the fast
# engine's output, and records a mismatch.
check_output() {
  if [ "$ok" != 1 ]; then
    verdict=failed
  elif cmp -s "$work/$1.fast.csv" "$3"; then
    verdict=identical
  else
    verdict="**MISMATCH**"
    mismatches+=("$1: $2")
    echo "MISMATCH: $1: $2 output differs from the fast engine's" >&2
    cmp "$work/$1.fast.csv" "$3" >&2 || true
  fi
}

# headroom: how many cores this run really gets on a shared machine: one
# search_only on open64 alone, then $threads_all at once; prints
# threads * alone / together (equal to the core count when the machine is idle).
headroom() {
  local points=$work/headroom.csv
  [ -f "$points" ] || "$py" bench/gen_grid.py open64 "$points" --seed "$seed" 2>/dev/null
  local began alone together
  began=$(date +%s.%N)
  "$bench_bin/search_only" "$points" >/dev/null 2>&1
  alone=$(awk -v a="$began" -v b="$(date +%s.%N)" 'BEGIN { print b - a }')
  began=$(date +%s.%N)
  local pids=() k
  for ((k = 0; k < threads_all; ++k)); do
    "$bench_bin/search_only" "$points" >/dev/null 2>&1 &
    pids+=($!)
  done
  wait "${pids[@]}"
  together=$(awk -v a="$began" -v b="$(date +%s.%N)" 'BEGIN { print b - a }')
  awk -v n="$threads_all" -v a="$alone" -v t="$together" 'BEGIN { printf "%.2f", n * a / t }'
}

# --- Side-by-side runs ----------------------------------------------------------
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
headroom_before=$(headroom)
for kind in "${kinds[@]}"; do
  points=$work/$kind.csv
  "$py" bench/gen_grid.py "$kind" "$points" --seed "$seed" 2>/dev/null
  # Open points: listed positions whose last value is not 1 (blocked).
  open=$(awk -F, 'NR > 1 && NF >= 3 { t[$1 "," $2] = $3 + 0 } END { n = 0; for (k in t) if (t[k] != 1) n++; print n }' "$points")
  rows=$((open * open))
  R[$kind]=$rows
  log "$kind: $open open points, $rows rows"

  # Search-only time of quorvane: the sweeps alone, one thread.
  log "$kind: search_only"
  best_of "$kind.search" "$bench_bin/search_only" "$points"
  quorvane_search=$search
  [ "$ok" = 1 ] || quorvane_search=-
  S[$kind/search_only]=$quorvane_search

  log "$kind: quorvane fast, all threads"
  best_of "$kind.fast" "$quorvane" "$points" -o "$work/$kind.fast.csv" -j "$threads_all" --engine fast -q
  search=$quorvane_search verdict="(the reference output)"
  [ "$ok" = 1 ] || verdict=failed
  row "$kind" fast "quorvane fast" "$threads_all"
  [ "$ok" = 1 ] || continue

  log "$kind: quorvane fast, 1 thread"
  best_of "$kind.fast1" "$quorvane" "$points" -o "$work/$kind.fast1.csv" -j 1 --engine fast -q
  search=$quorvane_search
  check_output "$kind" "quorvane fast -j 1" "$work/$kind.fast1.csv"
  row "$kind" fast1 "quorvane fast" 1
  rm -f "$work/$kind.fast1.csv"

  if [ "$skip_reference" != 1 ] && [[ $reference_kinds == *" $kind "* ]]; then
    log "$kind: quorvane reference, all threads"
    measure "$kind.reference" "$quorvane" "$points" -o "$work/$kind.reference.csv" -j "$threads_all" --engine reference -q
    search=-
    check_output "$kind" "quorvane reference" "$work/$kind.reference.csv"
    row "$kind" reference "quorvane reference" "$threads_all"
    rm -f "$work/$kind.reference.csv"
  fi

  # The matrix, one thread, whole runs: batches as chosen, then one by one.
  log "$kind: quorvane .npy, 1 thread"
  best_of "$kind.npy1" "$quorvane" "$points" -o "$work/$kind.npy" -j 1 -q
  search=$quorvane_search verdict="(the .npy reference)"
  [ "$ok" = 1 ] || verdict=failed
  row "$kind" npy1 "quorvane .npy" 1
  log "$kind: quorvane .npy, 1 thread, one source at a time"
  best_of "$kind.npy1none" "$quorvane" "$points" -o "$work/$kind.none.npy" -j 1 -q --batching none
  verdict=identical
  if [ "$ok" != 1 ]; then
    verdict=failed
  elif ! cmp -s "$work/$kind.npy" "$work/$kind.none.npy"; then
    verdict="**MISMATCH**"
    mismatches+=("$kind: .npy with --batching none")
  fi
  row "$kind" npy1none "quorvane .npy --batching none" 1
  if [ -n "${BENCH_BASELINE:-}" ]; then
    log "$kind: the baseline's .npy, 1 thread"
    best_of "$kind.npy1baseline" "$BENCH_BASELINE" "$points" -o "$work/$kind.baseline.npy" -j 1 -q
    verdict=identical
    if [ "$ok" != 1 ]; then
      verdict=failed
    elif ! cmp -s "$work/$kind.npy" "$work/$kind.baseline.npy"; then
      verdict="**MISMATCH**"
      mismatches+=("$kind: the baseline's .npy")
    fi
    row "$kind" npy1baseline "baseline .npy" 1
    rm -f "$work/$kind.baseline.npy"
  fi
  rm -f "$work/$kind.npy" "$work/$kind.none.npy"
  best_of "$kind.rows" "$bench_bin/matrix_rows" "$points"
  S[$kind/matrix_rows]=$(sed -n 's/^rows_seconds=//p' "$dir/$kind.rows.err" | tail -n 1)

  log "$kind: Boost peer"
  best_of "$kind.boost" "$dir/boost_allpairs" "$points" "$work/$kind.boost.csv"
  check_output "$kind" "Boost peer" "$work/$kind.boost.csv"
  row "$kind" boost "Boost peer" 1
  rm -f "$work/$kind.boost.csv"

  if [ "$rows" -le "$scipy_max_rows" ]; then
    log "$kind: SciPy peer"
    best_of "$kind.scipy" "$py" bench/peers/scipy_allpairs.py "$points" "$work/$kind.scipy.csv"
    check_output "$kind" "SciPy peer" "$work/$kind.scipy.csv"
    row "$kind" scipy "SciPy peer" 1
    rm -f "$work/$kind.scipy.csv"
  else
    notes+=("SciPy peer skipped on $kind: $rows rows is over BENCH_SCIPY_MAX_ROWS=$scipy_max_rows; it takes about a minute per 50 M rows.")
  fi
  rm -f "$work/$kind.fast.csv"
done

# --- Formatting and writing alone -------------------------------------------------
log "row_format_bench: formatting and writing alone"
"$bench_bin/row_format_bench" --benchmark_filter='ColumnsAndWrite' --benchmark_format=json \
  >"$dir/row_format.json" 2>/dev/null
write_rate=$("$py" -c 'import json, sys; b = json.load(open(sys.argv[1]))["benchmarks"]; print(max(x["items_per_second"] for x in b))' \
  "$dir/row_format.json")

# --- Memory: fully open 100x100 ---------------------------------------------------
memory_line="skipped (BENCH_SKIP_MEMORY=1)"
if [ "$skip_memory" != 1 ]; then
  free_kb=$(df -Pk "$work" | awk 'NR == 2 { print $4 }')
  if [ "$free_kb" -lt $((10 * 1024 * 1024)) ]; then
    memory_line="skipped: only $((free_kb / 1024 / 1024)) GB free in $dir, the run needs 10 GB"
  else
    log "memory: quorvane on a fully open 100x100 grid (100 M rows)"
    "$py" - "$work/open100.csv" <<'EOF'
import random, sys
rng = random.Random(100)
compass = [-135, -90, -45, 0, 45, 90, 135, 180]
with open(sys.argv[1], "w", newline="\n") as f:
    f.write("x,y,t\n")
    for y in range(100):
        for x in range(100):
            f.write(f"{x},{y},{rng.choice(compass)}\n")
EOF
    measure open100.fast "$quorvane" "$work/open100.csv" -o "$work/open100.fast.csv" -j "$threads_all" --engine fast -q
    if [ "$ok" = 1 ]; then
      lines=$(wc -l <"$work/open100.fast.csv")
      size=$(du -BM --apparent-size "$work/open100.fast.csv" | cut -f1)
      [ "$lines" -eq 100000001 ] || { failed=1; echo "open100: expected 100000001 lines, got $lines" >&2; }
      memory_line="peak RSS $rss MB; wall $wall s for 100,000,000 rows ($size, $lines lines) with $threads_all threads"
    else
      memory_line="FAILED"
    fi
    rm -f "$work/open100.fast.csv"
  fi
fi

headroom_after=$(headroom)

# --- Report ---------------------------------------------------------------------------
echo
echo "## Side by side ($(nproc) cores; wall = best of up to 3 runs under 5 s)"
echo
echo "Load average (1, 5, 15 min) before the runs: $load_before; after: $(cut -d' ' -f1-3 /proc/loadavg)."
echo "Cores free for this run ($threads_all copies of search_only at once vs one alone):" \
  "$headroom_before before the runs, $headroom_after after (the machine is shared)."
echo "CPU s: user + system time. Search s: time inside the searches alone, one thread"
echo "(quorvane: bench/search_only; peers: their own search_seconds). rows/s: rows over wall time."
echo
printf '%s' "$table"
for n in "${notes[@]}"; do echo; echo "$n"; done
echo
echo "## Ratios (higher is better for quorvane)"
echo
has() { [ -n "${W[$1/fast]:-}" ]; }
if has open32 && [ -n "${W[open32/reference]:-}" ]; then
  echo "- open32 whole run, reference / fast ($threads_all threads): $(div "${W[open32/reference]}" "${W[open32/fast]}")"
fi
for kind in "${kinds[@]}"; do
  has "$kind" || continue
  echo "- $kind: search only (1 thread) Boost/quorvane $(div "${S[$kind/boost]:--}" "${S[$kind/search_only]}")," \
    "SciPy/quorvane $(div "${S[$kind/scipy]:--}" "${S[$kind/search_only]}");" \
    "whole run Boost/quorvane($threads_all threads) $(div "${W[$kind/boost]:--}" "${W[$kind/fast]}");" \
    "SciPy search/quorvane whole run $(div "${S[$kind/scipy]:--}" "${W[$kind/fast]}")"
done
for kind in "${kinds[@]}"; do
  has "$kind" || continue
  figure "$kind.npy1.s" "${W[$kind/npy1]:--}"
  figure "$kind.npy1none.s" "${W[$kind/npy1none]:--}"
  figure "$kind.boost.search.s" "${S[$kind/boost]:--}"
  [ -z "${BENCH_BASELINE:-}" ] || figure "$kind.baseline.npy1.s" "${W[$kind/npy1baseline]:--}"
  echo "- $kind: whole one-thread .npy run vs Boost's searches alone: $(div "${S[$kind/boost]:--}" "${W[$kind/npy1]:--}")" \
    "(one source at a time: $(div "${S[$kind/boost]:--}" "${W[$kind/npy1none]:--}"));" \
    "rows alone, batches (matrix_rows) ${S[$kind/matrix_rows]:--} s against the sweeps one by one (search_only) ${S[$kind/search_only]:--} s"
done
if has open64; then
  floor=$(awk -v r="$write_rate" -v n="${R[open64]}" 'BEGIN { printf "%.3f", n / r }')
  echo "- open64: formatting+writing alone (row_format_bench ColumnsAndWrite, one thread," \
    "$(rate "$write_rate" 1) rows/s) takes $floor s for ${R[open64]} rows;" \
    "whole run / that: $threads_all threads $(div "${W[open64/fast]}" "$floor"), 1 thread $(div "${W[open64/fast1]:--}" "$floor")"
fi
if has blocked100; then
  echo "- blocked100 thread scaling, whole run 1 thread / $threads_all threads: $(div "${W[blocked100/fast1]:--}" "${W[blocked100/fast]}")" \
    "(compare with the free cores above)"
fi
echo
echo "## Memory"
echo
echo "- fully open 100x100 (10,000 open points): $memory_line"

if [ ${#mismatches[@]} -gt 0 ]; then
  echo
  echo "**MISMATCH** in: ${mismatches[*]}"
  exit 1
fi
exit $failed
