#!/usr/bin/env bash
# Checks formatting (clang-format 14, .clang-format) on every C++ file, and
# clang-tidy 14 (.clang-tidy) on the sources, through the compile database of
# the build given. Any finding fails.
#
# clang-tidy takes minutes on the whole tree, so by default it checks only the
# sources changed since the tag "style-checked" (and those including a header
# changed since then); with STYLE_ALL=1, or when the tag is missing, every
# source. After a clean STYLE_ALL=1 run, move the tag: git tag -f style-checked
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
# The sources to check: changed ones, or all of them.
changed_sources() {
  if [ "${STYLE_ALL:-0}" = 1 ] || ! git rev-parse -q --verify style-checked >/dev/null; then
    git ls-files 'src/*.cpp'
    return
  fi
  local changed headers
  changed=$(git diff --name-only style-checked -- 'src/*.cpp' 'src/*.hpp' .clang-tidy)
  if grep -qx .clang-tidy <<<"$changed"; then
    git ls-files 'src/*.cpp'
    return
  fi
  headers=$(grep '\.hpp$' <<<"$changed" | sed 's|^src/||' || true)
  {
    grep '\.cpp$' <<<"$changed" || true
    for header in $headers; do git grep -l -F "#include \"$header\"" -- 'src/*.cpp' || true; done
  } | sort -u | while read -r f; do [ -f "$f" ] && echo "$f"; done
}
# Only sources the build compiles (an optional component may be left out).
mapfile -t sources < <(changed_sources | while read -r f; do
  grep -q "\"file\": \"$PWD/$f\"" "$build/compile_commands.json" && echo "$f"; done)
echo "clang-tidy on ${#sources[@]} sources"
if [ "${#sources[@]}" -gt 0 ]; then
  printf '%s\n' "${sources[@]}" | xargs -P "$(nproc)" -n 4 clang-tidy-14 -p "$build" --quiet 2>/dev/null
fi
echo "style: clean"
