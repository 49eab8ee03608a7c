#!/usr/bin/env bash
# Start-up of the program, side by side with another build of it (a build of
# main, say) in one run: hyperfine's median of 9 runs of `quorvane --version`
# and of an all-pairs run over a 2-point points file (wall time, and the
# mean CPU time, which a busy machine disturbs less), and how many shared
# libraries each executable names (NEEDED) and loads (ldd). Prints a markdown
# table.
#
#   bash bench/startup_bench.sh [QUORVANE [OTHER_QUORVANE]]
#
# QUORVANE defaults to build/test/src/quorvane; OTHER_QUORVANE, if given, is
# timed in the same run, each command of the two alternating with the other.
# Environment: BENCH_RUNS, runs of each command, default 9; BENCH_FIGURES, a
# file to which the medians are appended as `startup.version.I MS` and
# `startup.two.I MS` lines (I: 0 for QUORVANE, 1 for OTHER_QUORVANE).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/deps.sh" hyperfine binutils python3 >/dev/null
runs=${BENCH_RUNS:-9}
programs=("$(realpath "${1:-$root/build/test/src/quorvane}")")
[ $# -ge 2 ] && programs+=("$(realpath "$2")")
for program in "${programs[@]}"; do
  [ -x "$program" ] || {
    echo "startup_bench: no program at $program" >&2
    exit 2
  }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/quorvane-startup.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
printf 'x,y,t\n0,0,90\n1,0,90\n' >two.csv

commands=()
names=()
for i in "${!programs[@]}"; do
  program=${programs[$i]}
  names+=("$i --version" "$i 2-point run")
  commands+=("$program --version" "$program two.csv -q -o two-$i.csv")
done
# The answer file is removed before each run, so that every run writes it anew.
hyperfine -N --runs "$runs" --warmup 2 --prepare 'rm -f two-0.csv two-1.csv' --export-json times.json \
  "${commands[@]}" >/dev/null

/usr/bin/python3 - "$runs" "${programs[@]}" <<'PY'
import json, subprocess, sys
import os
runs, programs = sys.argv[1], sys.argv[2:]
results = json.load(open("times.json"))["results"]
if os.environ.get("BENCH_FIGURES"):
    with open(os.environ["BENCH_FIGURES"], "a") as figures:
        for i in range(len(programs)):
            figures.write(f"startup.version.{i} {results[2 * i]['median'] * 1000:.1f}\n"
                          f"startup.two.{i} {results[2 * i + 1]['median'] * 1000:.1f}\n")
def count(command):
    return len([l for l in subprocess.run(command, capture_output=True, text=True).stdout.splitlines() if l.strip()])
def cpu(result):
    return (result["user"] + result["system"]) * 1000
print(f"| program | --version, wall (median of {runs}) | 2-point run, wall (median of {runs}) "
      "| --version, CPU (user+sys, mean) | 2-point run, CPU | NEEDED | ldd |")
print("|---|---:|---:|---:|---:|---:|---:|")
for i, program in enumerate(programs):
    version, two = results[2 * i], results[2 * i + 1]
    needed = len([l for l in subprocess.run(["readelf", "-d", program], capture_output=True, text=True).stdout.splitlines() if "NEEDED" in l])
    print(f"| {program} | {version['median'] * 1000:.1f} ms | {two['median'] * 1000:.1f} ms "
          f"| {cpu(version):.1f} ms | {cpu(two):.1f} ms | {needed} | {count(['ldd', program])} |")
PY
