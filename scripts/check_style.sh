#!/usr/bin/env bash
# Checks formatting (clang-format 14, .clang-format) on every C++ file, and
# clang-tidy 14 (.clang-tidy) on the sources, through the compile database of
# the build given. Any finding fails.
# Usage: scripts/check_style.sh [BUILD_DIR]   (default build/test)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh clang-format-14 clang-tidy-14
build="${1:-build/test}"

mapfile -t files < <(git ls-files '*.cpp' '*.hpp')
if ! clang-format-14 --dry-run -Werror "${files[@]}" 2>/tmp/quorvane-format.$$; then
  head -n 40 /tmp/quorvane-format.$$ >&2
  rm -f /tmp/quorvane-format.$$
  echo "style: clang-format would change the files above (run: clang-format-14 -i FILE)" >&2
  exit 1
fi
rm -f /tmp/quorvane-format.$$

if [ ! -f "$build/compile_commands.json" ]; then
  echo "style: no $build/compile_commands.json; configure that build first" >&2
  exit 1
fi
# Only sources the build compiles (an optional component may be left out).
mapfile -t sources < <(git ls-files 'src/*.cpp' | while read -r f; do
  grep -q "\"file\": \"$PWD/$f\"" "$build/compile_commands.json" && echo "$f"; done)
echo "clang-tidy on ${#sources[@]} sources"
printf '%s\n' "${sources[@]}" | xargs -P "$(nproc)" -n 4 clang-tidy-14 -p "$build" --quiet 2>/dev/null
echo "style: clean"
