#!/usr/bin/env bash
# Builds and runs every test: the optimised build with warnings as errors,
# the format and clang-tidy check, the same tests under AddressSanitizer and
# UndefinedBehaviorSanitizer, the threaded ones under ThreadSanitizer, a build
# without the optional components, then a minute of fuzzing.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh g++ cmake make libgtest-dev libcli11-dev libzstd-dev libxxhash-dev libcairo2-dev pkg-config libgdal-dev gdal-bin zstd \
  python3-dev pybind11-dev python3-numpy python3-pytest python3-matplotlib slurm-wlm munge
export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
export CTEST_PARALLEL_LEVEL="${CTEST_PARALLEL_LEVEL:-$(nproc)}"
cmake --workflow --preset test
bash scripts/check_style.sh build/test
cmake --workflow --preset asan
cmake --workflow --preset tsan
cmake --workflow --preset minimal
bash scripts/fuzz.sh
