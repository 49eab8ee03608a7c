#!/usr/bin/env bash
# Builds the optimised tool into build/release/src/quorvane.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh g++ cmake make libcli11-dev libzstd-dev libxxhash-dev libcairo2-dev pkg-config libgdal-dev
export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
cmake --workflow --preset release >/dev/null
