#!/usr/bin/env bash
# Builds and runs every test: the optimised build with warnings as errors,
# the format and clang-tidy check, the same tests under AddressSanitizer and
# UndefinedBehaviorSanitizer, the threaded ones under ThreadSanitizer, a build
# without the optional components, then a minute of fuzzing.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh g++ cmake make libgtest-dev libcli11-dev libzstd-dev libxxhash-dev libcairo2-dev pkg-config libgdal-dev gdal-bin zstd \
  python3-dev pybind11-dev python3-numpy python3-pytest python3-matplotlib python3-gdal python3-networkx python3-xarray slurm-wlm munge ccache chromium
export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
export CTEST_PARALLEL_LEVEL="${CTEST_PARALLEL_LEVEL:-$(nproc)}"
# A compiler cache: the build without the optional components shares most
# objects with the test build, and the next run on this machine (any clone
# of it: paths are hashed relative to the checkout) rebuilds only what changed.
export CMAKE_CXX_COMPILER_LAUNCHER="${CMAKE_CXX_COMPILER_LAUNCHER:-ccache}"
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}" CCACHE_NOHASHDIR=true
stage() { echo "== $(date +%T) $*" >&2; }
stage test preset
cmake --workflow --preset test
stage style
bash scripts/check_style.sh build/test
stage asan
cmake --workflow --preset asan
stage tsan
cmake --workflow --preset tsan
stage minimal
cmake --workflow --preset minimal
stage fuzz
bash scripts/fuzz.sh
stage done
