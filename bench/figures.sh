# shellcheck shell=bash
# Sourced by the bench scripts: `figure NAME VALUE` appends the line
# "NAME VALUE" to the file named by BENCH_FIGURES, if set, for a script that
# gathers the figures of several benchmarks (bench/targets.sh).
figure() {
  [ -z "${BENCH_FIGURES:-}" ] || echo "$1 $2" >>"$BENCH_FIGURES"
}
