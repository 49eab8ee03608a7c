#!/usr/bin/env bash
# Builds and runs every test: the optimised build, then again under
# AddressSanitizer and UndefinedBehaviorSanitizer, then a minute of fuzzing.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh g++ cmake make libgtest-dev libcli11-dev libcairo2-dev pkg-config
export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
export CTEST_PARALLEL_LEVEL="${CTEST_PARALLEL_LEVEL:-$(nproc)}"
cmake --workflow --preset test
cmake --workflow --preset asan
bash scripts/fuzz.sh
