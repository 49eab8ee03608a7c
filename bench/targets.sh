#!/usr/bin/env bash
# Every speed and memory target of the table in docs/performance.md,
# measured in one run on this machine by the bench scripts that own them,
# and printed as one markdown table (figure, target, measured, reached) with
# the machine it ran on and its load average at the start and the end.
#
#   bash bench/targets.sh QUORVANE [BASELINE]
#
# QUORVANE is the program to measure (build/release/src/quorvane, say; its
# Python module is taken from the python folder beside it). BASELINE, if
# given, is an earlier build timed beside it in the same runs of the
# scripts (start-up, the surface, the route, the drift network, the open
# grid's .npy and .csv.zst); the question with few targets and the Python
# module are timed for QUORVANE alone.
#
# Repetitions (each script's default where its figure is noisy, fewer where
# it is stable): start-up 9 runs of each command; the surface and r.cost
# best of 3; the other reading rules and r.cost over a friction best of 3;
# the big surfaces (40 refuges, 4000², bearings) and r.cost best of 3;
# the route and its surface 8 runs each; the drift network best of
# up to 3; the open grid's float32 .npy (both ways), CSV and .csv.zst best
# of 3 each in turns, the Boost peer once (20 s); Python best of 3 against
# the command line; few targets best of 2. The whole run takes about 10
# minutes.
#
# Environment:
#   BENCH_DIR  scratch directory, default /tmp/quorvane-targets; the grids
#              and rasters are kept there for the next run, and the full
#              output of every script under logs-DATE/
#   CMAKE_BUILD_PARALLEL_LEVEL  jobs for building the bench preset, default 4
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: bash bench/targets.sh QUORVANE [BASELINE]" >&2
  exit 2
fi
quorvane=$(realpath "$1")
baseline=""
[ $# -ge 2 ] && baseline=$(realpath "$2")
programs=("$quorvane")
[ -n "$baseline" ] && programs+=("$baseline")
for program in "${programs[@]}"; do
  [ -x "$program" ] || {
    echo "targets: no program at $program" >&2
    exit 2
  }
done
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-4}
dir=${BENCH_DIR:-/tmp/quorvane-targets}
logs=$dir/logs-$(date +%Y%m%d-%H%M%S)
mkdir -p "$logs"
figures=$logs/figures.txt
: >"$figures"

# step NAME VAR=VALUE... -- CMD...: runs CMD with the settings and
# BENCH_FIGURES=$figures, its output in $logs/NAME.md and NAME.err; stops the
# whole run if it fails (a failed check of the answers included).
step() {
  local name=$1
  shift
  local settings=()
  while [ "$1" != -- ]; do
    settings+=("$1")
    shift
  done
  shift
  local began=$SECONDS
  echo "== $name" >&2
  if ! env BENCH_FIGURES="$figures" "${settings[@]}" "$@" >"$logs/$name.md" 2>"$logs/$name.err"; then
    echo "targets: $name failed; its output is in $logs/$name.md and $logs/$name.err:" >&2
    tail -n 10 "$logs/$name.err" >&2
    exit 1
  fi
  echo "$name $((SECONDS - began))" >>"$logs/seconds.txt"
}

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
began=$SECONDS
step startup BENCH_RUNS=9 -- bash bench/startup_bench.sh "${programs[@]}"
step surface BENCH_DIR="$dir/surface" BENCH_QUORVANE="$quorvane" BENCH_BASELINE="$baseline" \
  BENCH_RUNS=3 BENCH_ROUTE=0 -- bash bench/surface_bench.sh
step rules BENCH_DIR="$dir/surface" BENCH_QUORVANE="$quorvane" BENCH_BASELINE="$baseline" \
  BENCH_RUNS=3 -- bash bench/rules_bench.sh
step big-surfaces BENCH_DIR="$dir/big-surfaces" BENCH_QUORVANE="$quorvane" BENCH_BASELINE="$baseline" \
  BENCH_RUNS=3 -- bash bench/big_surfaces.sh
step route BENCH_DIR="$dir/route" BENCH_QUORVANE="$quorvane" BENCH_BASELINE="$baseline" \
  BENCH_RUNS=8 -- bash bench/route_bench.sh
step drift BENCH_DIR="$dir/drift" BENCH_KINDS=drift200 BENCH_SKIP_REFERENCE=1 BENCH_SKIP_MEMORY=1 \
  BENCH_QUORVANE="$quorvane" BENCH_BASELINE="$baseline" -- bash bench/run_benchmarks.sh
step answers BENCH_DIR="$dir/answers" BENCH_SKIP_LARGE=1 BENCH_QUORVANE="$quorvane" BENCH_BASELINE="$baseline" \
  -- bash bench/answers_bench.sh
step python PYTHONPATH="$(dirname "$quorvane")/python" -- /usr/bin/python3 bench/python_costs_bench.py \
  --cli "$quorvane" --dir "$dir/python" --runs 3 --interrupt-sources 64,384 --interrupt-targets 1000 --interrupt-delays 0.5,2 --longest 20
step few-targets BENCH_DIR="$dir/few-targets" BENCH_QUORVANE="$quorvane" BENCH_RUNS=2 \
  -- bash bench/few_targets_bench.sh
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)
memory=$(awk '/^MemTotal/ { printf "%.0f GB", $2 / 1048576 }' /proc/meminfo)
echo "Measured $(date -u '+%Y-%m-%d %H:%M UTC') on $(nproc) hardware threads ($cpu, $memory)," \
  "load average (1, 5, 15 min) $load_before at the start and $load_after at the end;" \
  "$(((SECONDS - began) / 60)) min $(((SECONDS - began) % 60)) s in all. Program: $quorvane${baseline:+; the build before: $baseline}." \
  "Every script's full output: $logs."
echo
/usr/bin/python3 - "$figures" <<'PY'
import sys

def read(path):
    values = {}
    for line in open(path):
        name, value = line.split()
        if value != "-":
            values[name] = float(value)
    return values

now = read(sys.argv[1])

def ratio(a, b, table=now):
    return table[a] / table[b] if a in table and b in table else None

def row(figure, target, kind, limit, value, text, before_text=None):
    reached = "not measured" if value is None else (
        "yes" if (value <= limit if kind == "<=" else value >= limit) else "no")
    measured = "-" if value is None else text
    if before_text:
        measured += f" (the build before: {before_text})"
    print(f"| {figure} | {target} | {measured} | {reached} |")

print("| figure | target | measured | reached |")
print("|---|---:|---|---|")
b = lambda name, fmt: fmt.format(now[name]) if name in now else None
row("`quorvane --version` (wall, median of 9)", "<= 25 ms", "<=", 25, now.get("startup.version.0"),
    b("startup.version.0", "{:.1f} ms"), b("startup.version.1", "{:.1f} ms"))
row("a 2-point run, results file synced (wall, median of 9)", "<= 25 ms", "<=", 25, now.get("startup.two.0"),
    b("startup.two.0", "{:.1f} ms"), b("startup.two.1", "{:.1f} ms"))
surface = ratio("surface.rcost.s", "surface.s")
surface_before = ratio("surface.rcost.s", "surface.baseline.s")
row("`surface --prices 1,1,1` 2000², every step its length, no friction: whole command vs `r.cost` alone (best of 3)", ">= 1.5x", ">=", 1.5, surface,
    surface and f"{surface:.2f}x ({now['surface.s']:.2f} s against {now['surface.rcost.s']:.2f} s; "
    f"float32 {now['surface32.s']:.2f} s)", surface_before and f"{surface_before:.2f}x")
row("the same, peak memory", "<= 200 MB", "<=", 200, now.get("surface.mb"),
    b("surface.mb", "{:.0f} MB") and f"{now['surface.mb']:.0f} MB (float32: {now['surface32.mb']:.0f} MB)",
    b("surface.baseline.mb", "{:.0f} MB"))
friction = ratio("rules.rcost.s", "rules.friction.s")
row("`surface --prices 1,1,1 --friction F` 2000² whole command vs `r.cost` alone (best of 3)", ">= 2x", ">=", 2,
    friction, friction and f"{friction:.2f}x ({now['rules.friction.s']:.2f} s against {now['rules.rcost.s']:.2f} s; "
    f"`--angles azimuth` {now['rules.azimuth.s']:.2f} s, plain angles {now['rules.plain.s']:.2f} s)")
row("`surface --friction` 2000² peak memory", "<= 64 bytes a cell", "<=", 64, now.get("rules.friction.bytes"),
    b("rules.friction.bytes", "{:.1f} bytes a cell") and
    f"{now['rules.friction.bytes']:.1f} bytes a cell (`--angles azimuth`: {now['rules.azimuth.bytes']:.0f})")
refuges = ratio("big.rcost.refuges.s", "big.this.refuges.s")
refuges_before = ratio("big.rcost.refuges.s", "big.base.refuges.s")
row("`surface --to` 40 refuges `--friction F --allocation A` 2000² vs `r.cost` from the 40 with `nearest=` (best of 3)",
    ">= 1.5x", ">=", 1.5, refuges,
    refuges and f"{refuges:.2f}x ({now['big.this.refuges.s']:.2f} s against {now['big.rcost.refuges.s']:.2f} s)",
    refuges_before and f"{refuges_before:.2f}x")
row("`surface --friction F --backlink B` 4000² peak memory", "<= 1024 MB", "<=", 1024, now.get("big.this.big.mb"),
    b("big.this.big.mb", "{:.0f} MB") and f"{now['big.this.big.mb']:.0f} MB ({now['big.this.big.s']:.2f} s; "
    f"`r.cost` {now['big.rcost.big.s']:.2f} s, {now['big.rcost.big.mb']:.0f} MB)", b("big.base.big.mb", "{:.0f} MB"))
bearings = ratio("big.rcost.bearings.s", "big.this.bearings.s")
row("`surface --angles azimuth --prices 1,1,1 --friction F` 2000² whole command vs `r.cost` alone (best of 3)",
    ">= 2x", ">=", 2, bearings,
    bearings and f"{bearings:.2f}x ({now['big.this.bearings.s']:.2f} s against {now['big.rcost.bearings.s']:.2f} s)",
    b("big.base.bearings.s", "{:.2f} s"))
row("the same, peak memory", "<= 256 MB", "<=", 256, now.get("big.this.bearings.mb"),
    b("big.this.bearings.mb", "{:.0f} MB") and
    f"{now['big.this.bearings.mb']:.0f} MB ({now['big.this.bearings.mb'] * 1048576 / 4e6:.0f} bytes a cell)",
    b("big.base.bearings.mb", "{:.0f} MB"))
route = ratio("route.s", "route.surface.s")
route_before = ratio("route.baseline.s", "route.baseline.surface.s")
row("`route` across 2000² vs a `surface` from its start (mean of 8)", "<= 1.25x", "<=", 1.25, route,
    route and f"{route:.2f}x ({now['route.s']:.3f} s against {now['route.surface.s']:.3f} s; "
    f"{now['route.mb']:.0f} MB against {now['route.surface.mb']:.0f} MB)", route_before and f"{route_before:.2f}x")
drift = ratio("drift200.boost.search.s", "drift200.npy1.s")
drift_before = ratio("drift200.boost.search.s", "drift200.baseline.npy1.s")
row("drift network, 1 thread, whole `.npy` run vs Boost's searches alone (best of 3)", ">= 3x", ">=", 3, drift,
    drift and f"{drift:.2f}x ({now['drift200.npy1.s']:.3f} s against {now['drift200.boost.search.s']:.3f} s)",
    drift_before and f"{drift_before:.2f}x, {now['drift200.baseline.npy1.s']:.3f} s")
npy = ratio("answers.boost.search.s", "answers.npy.s")
npy_before = ratio("answers.boost.search.s", "answers.baseline.npy.s")
row("open 100², float32 `.npy`, 2 threads vs Boost's searches alone (best of 3)", ">= 12x", ">=", 12, npy,
    npy and f"{npy:.1f}x ({now['answers.npy.s']:.2f} s against {now['answers.boost.search.s']:.2f} s; "
    f"one source at a time {now['answers.npynone.s']:.2f} s)",
    npy_before and f"{npy_before:.1f}x, {now['answers.baseline.npy.s']:.2f} s; "
    f"one source at a time {now['answers.baseline.npynone.s']:.2f} s")
python = ratio("python.best.s", "python.cli.best.s")
row("Python `costs(16 sources, None)` 1000² vs the command line (best of 3)", "<= 1.3x", "<=", 1.3, python,
    python and f"{python:.2f}x ({now['python.best.s']:.2f} s against {now['python.cli.best.s']:.2f} s; "
    f"medians {ratio('python.median.s', 'python.cli.median.s'):.2f}x)")
stops = sorted((int(k.split(".")[2]), v) for k, v in now.items() if k.startswith("python.interrupt."))
row("Python Ctrl-C during `costs()` on 1000² (64 and 384 sources to 1000 targets, 0.5 s and 2 s in)", "<= 1 s", "<=", 1,
    max(v for _, v in stops) if stops else None,
    stops and "at most " + ", ".join(f"{v:.3f} s for {count} sources" for count, v in stops))
zst = ratio("answers.zst6.s", "answers.csv6.s")
zst_before = ratio("answers.baseline.zst6.s", "answers.baseline.csv6.s")
row("`.csv.zst` vs CSV time, default precision, open 100² (best of 3 each)", "<= 1.3x", "<=", 1.3, zst,
    zst and f"{zst:.2f}x ({now['answers.zst6.s']:.2f} s against {now['answers.csv6.s']:.2f} s; "
    f"{ratio('answers.csv6.bytes', 'answers.zst6.bytes'):.2f}x smaller than the CSV)",
    zst_before and f"{zst_before:.2f}x, {ratio('answers.csv6.bytes', 'answers.baseline.zst6.bytes'):.2f}x smaller")
row("the 3 cheapest of 40 refuges for every cell of 1000², 2 threads (best of 2)", "< 60 s", "<=", 60,
    now.get("few.targets.s"), b("few.targets.s", "{:.2f} s") and
    f"{now['few.targets.s']:.2f} s, {now['few.targets.mb']:.0f} MB (a sweep per source: about {now['few.sources.s']:.0f} s, extrapolated)")
PY
echo
echo "Seconds per script: $(tr '\n' ' ' <"$logs/seconds.txt")"
