#!/usr/bin/env bash
# Checks formatting (clang-format 14, .clang-format) on every C++ file, that
# every include runs downward (the table below), and clang-tidy 14
# (.clang-tidy) on the sources through the compile database of the build
# given. Any finding fails; clang-tidy's own errors are shown.
#
# clang-tidy checks every source by default. With STYLE_BASE=REF (a branch
# such as main), only the sources changed since the merge base of HEAD and
# REF, and those including a header changed since then: the same answer for
# everyone on the same commits.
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

# Which folders of src/ a folder's files may include: each floor only those
# below it, so that no include runs back up and no two folders need each
# other. docs/architecture.md draws the same floors. The front ends
# (src/main, src/map, src/python) skip src/search: they reach the searches
# only through the services of src/run (the jobs, SweepObserver, CostRows
# and the types their headers re-export).
declare -A may_include=(
  [system]="system"
  [grid]="system grid"
  [search]="system grid search"
  [results]="system grid search results"
  [gis]="system grid search results gis"
  [run]="system grid search results gis run"
  [map]="system grid results gis run map"
  [python]="system grid results gis run python"
  [main]="system grid results gis run map main"
)
bad_includes=0
while IFS= read -r file; do
  folder=$(cut -d/ -f2 <<<"$file")
  allowed="${may_include[$folder]:-}"
  if [ -z "$allowed" ]; then
    echo "style: $file: the folder src/$folder has no row in the include table of scripts/check_style.sh" >&2
    bad_includes=1
    continue
  fi
  while IFS=: read -r line included; do
    if ! grep -qw -- "$included" <<<"$allowed"; then
      echo "style: $file:$line includes from src/$included, which src/$folder may not (it may: $allowed)" >&2
      bad_includes=1
    fi
  done < <(grep -n -o '^#include "[a-z_]*/' "$file" | sed 's|#include "||; s|/$||')
done < <(git ls-files 'src/*.cpp' 'src/*.hpp')
if [ "$bad_includes" -ne 0 ]; then
  echo "style: includes must run downward, and the front ends reach src/search only through src/run (see the table in scripts/check_style.sh)" >&2
  exit 1
fi

# The sweeps are src/search's own: everyone else asks its cost model, its
# surfaces, its routes and its column costs, which pick the sweep themselves.
engine_names='\b(CellSweep|FlowSweep|BatchSweep|StepGraph|TargetSweeps|TargetColumn)\b'
bad_names=0
while IFS= read -r file; do
  while IFS= read -r line; do
    echo "style: $file:$line names a sweep of src/search; ask its cost model or a src/run service instead" >&2
    bad_names=1
  done < <(grep -n -E -- "$engine_names" "$file" | cut -d: -f1)
done < <(git ls-files 'src/*.cpp' 'src/*.hpp' | grep -v '^src/search/')
if [ "$bad_names" -ne 0 ]; then exit 1; fi

if [ ! -f "$build/compile_commands.json" ]; then
  echo "style: no $build/compile_commands.json; configure that build first" >&2
  exit 1
fi
# The sources to check: all of them, or those the change since the merge base touches.
sources_to_check() {
  if [ -z "${STYLE_BASE:-}" ]; then
    git ls-files 'src/*.cpp'
    return
  fi
  local base changed headers
  base=$(git merge-base HEAD "$STYLE_BASE")
  changed=$(git diff --name-only "$base" -- 'src/*.cpp' 'src/*.hpp' .clang-tidy)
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
mapfile -t sources < <(sources_to_check | while read -r f; do
  grep -q "\"file\": \"$PWD/$f\"" "$build/compile_commands.json" && echo "$f"; done)
echo "clang-tidy on ${#sources[@]} sources"
if [ "${#sources[@]}" -gt 0 ]; then
  # Its count of warnings in system headers is noise; everything else it says is shown.
  printf '%s\n' "${sources[@]}" | xargs -P "$(nproc)" -n 4 clang-tidy-14 -p "$build" --quiet \
    2> >(grep -v -E '^[0-9]+ warnings? generated\.$' >&2)
fi
echo "style: clean"
