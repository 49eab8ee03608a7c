#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (preset "fuzz": AddressSanitizer and
# UndefinedBehaviorSanitizer on), checks the seed corpus, then fuzzes the
# points reader for a while and resuming from damaged saved state briefly.
# Any crash, leak, timeout, disagreement or wrongly resumed file fails.
# Usage: scripts/fuzz.sh [SECONDS [RESUME-SECONDS]]   (default 60 and 20;
# QUORVANE_FUZZ_SECONDS also works for the first)
# Inputs that fail are kept in build/fuzz/artifacts/ for reproduction:
#   build/fuzz/tests/fuzz/points_reader_fuzz build/fuzz/artifacts/crash-...
set -euo pipefail
cd "$(dirname "$0")/.."
# libclang-rt-14-dev holds libFuzzer and the sanitizer runtimes for clang 14.
bash scripts/deps.sh clang libclang-rt-14-dev cmake make libcli11-dev libzstd-dev libxxhash-dev pkg-config
export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
cmake --workflow --preset fuzz

seconds="${1:-${QUORVANE_FUZZ_SECONDS:-60}}"
fuzzer=build/fuzz/tests/fuzz/points_reader_fuzz
artifacts="$PWD/build/fuzz/artifacts"
mkdir -p "$artifacts"
# New inputs the fuzzer finds go into a scratch copy, never into the repository.
scratch=$(mktemp -d "${TMPDIR:-/tmp}/quorvane-fuzz.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/corpus"
cp tests/fuzz/corpus/* "$scratch/corpus/"
log="$scratch/fuzz.log"

echo "Fuzzing the points reader for ${seconds} s"
status=0
"$fuzzer" "$scratch/corpus" -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix="$artifacts/" -print_final_stats=1 >"$log" 2>&1 || status=$?
if [ "$status" -ne 0 ]; then
  tail -n 60 "$log" >&2
  echo "fuzz: points_reader_fuzz failed (exit $status); inputs kept in $artifacts" >&2
  exit 1
fi
grep -E '^(Done|stat::number_of_executed_units|stat::peak_rss_mb)' "$log" || true

resume_seconds="${2:-20}"
echo "Fuzzing resumes from damaged state for ${resume_seconds} s"
mkdir "$scratch/resume"
status=0
build/fuzz/tests/fuzz/resume_fuzz "$scratch/resume" -max_total_time="$resume_seconds" -max_len=256 -timeout=10 \
  -rss_limit_mb=2048 -artifact_prefix="$artifacts/" -print_final_stats=1 >"$log" 2>&1 || status=$?
if [ "$status" -ne 0 ]; then
  tail -n 60 "$log" >&2
  echo "fuzz: resume_fuzz failed (exit $status); inputs kept in $artifacts" >&2
  exit 1
fi
grep -E '^(Done|stat::number_of_executed_units|stat::peak_rss_mb)' "$log" || true
