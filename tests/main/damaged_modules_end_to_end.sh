#!/usr/bin/env bash
# Damaged files in a module's place: cut short, text, built for another
# class or machine, a FIFO, a directory, a device, the other module. A copy
# of the program in a scratch folder finds each beside it; every one ends
# the command that needs the module with one line naming the file and what
# is wrong with it, status 1, never a signal or a hang, and a run that needs
# no module still works.
# Usage: damaged_modules_end_to_end.sh PATH/TO/quorvane
# Environment: QUORVANE_MODULES, the modules this build makes ("gis", "map" or both).
set -uo pipefail
here=$(dirname "$0")
examples=$(realpath "$here/../../examples")
. "$here/e2e_support.sh"

cp "$examples/mine_drifts.csv" "$examples/mine_drifts.tif" .
mkdir bin
cp "$bin" bin/quorvane
program="$work/bin/quorvane"

# patched FILE OFFSET HEX...: FILE with the bytes at OFFSET replaced.
patched() {
  local file=$1 offset=$2
  shift 2
  printf "$(printf '\\x%s' "$@")" | dd of="$file" bs=1 seek="$offset" conv=notrunc status=none
}

# damage NAME ORIGINAL KIND OTHER: puts a damaged NAME of kind KIND beside
# the program; OTHER, another module, sound but not this one.
damage() {
  local name=$1 original=$2 size
  size=$(stat -c %s "$original")
  rm -rf "bin/$name"
  case $3 in
    100-bytes) head -c 100 "$original" >"bin/$name" ;;
    half) head -c $((size / 2)) "$original" >"bin/$name" ;;
    last-byte-cut) head -c $((size - 1)) "$original" >"bin/$name" ;;
    empty) : >"bin/$name" ;;
    text) printf 'not a library\n%.0s' $(seq 200) >"bin/$name" ;;
    32-bit) cp "$original" "bin/$name" && patched "bin/$name" 4 01 ;;
    big-endian) cp "$original" "bin/$name" && patched "bin/$name" 5 02 ;;
    other-machine) cp "$original" "bin/$name" && patched "bin/$name" 18 b7 00 ;;
    fifo) mkfifo "bin/$name" ;;
    directory) mkdir "bin/$name" ;;
    device) ln -s /dev/zero "bin/$name" ;;
    other-module) cp "$(dirname "$bin")/$4" "bin/$name" ;;
  esac
}

# The damage, and the reason each gives after "cannot load FILE: ".
cases=(
  "100-bytes|it is cut short: it holds 100 bytes of the "
  "half|it is cut short: it holds "
  "last-byte-cut|it is cut short: it holds "
  "empty|it holds 0 bytes, too few for a library"
  "text|it is not a library (it has no ELF header)"
  "32-bit|it is a 32-bit library; this program is 64-bit"
  "big-endian|it is a big-endian library; this program is little-endian"
  "other-machine|it is a library for another machine (ELF machine 183; this program's is "
  "fifo|it is a FIFO, not a library"
  "directory|it is a directory, not a library"
  "device|it is a device, not a library"
  "other-module|it has no entry point "
)

# check_module MODULE OTHER LEAD COMMAND...: each damage in turn under
# MODULE's name, COMMAND run against it; OTHER, the other module; LEAD,
# what its error line says before "is missing or damaged".
check_module() {
  local module=$1 other=$2 lead=$3 original entry kind reason label
  shift 3
  original="$(dirname "$bin")/$module"
  [ -f "$original" ] || abort "$original is missing"
  for entry in "${cases[@]}"; do
    kind=${entry%%|*}
    reason=${entry#*|}
    label="$module $kind"
    if [ "$kind" = other-module ] && [ ! -f "$(dirname "$bin")/$other" ]; then continue; fi
    damage "$module" "$original" "$kind" "$other"
    rm -f out.csv out.png
    run "$kind" timeout -k 5 20 "$@"
    expect_status "$label" 1 "$status" "$kind.err"
    expect_contains "$label" "$kind.err" \
      "${lead} is missing or damaged: cannot load \"$work/bin/$module\": $reason"
    count
    [ "$(wc -l <"$kind.err")" -eq 1 ] || fail "$label: expected one line, got: $(head -c 600 "$kind.err")"
    expect_missing "$label" out.csv
    expect_missing "$label" out.png
    run "$kind-csv" timeout -k 5 20 "$program" mine_drifts.csv -q -o points.csv
    expect_status "$label: a points-file run beside it" 0 "$status" "$kind-csv.err"
  done
  rm -rf "bin/$module"
}

if grep -qw gis <<<"${QUORVANE_MODULES:-}"; then
  check_module quorvane-gis.so quorvane-map.so "quorvane: error: \"mine_drifts.tif\" is a raster, but this quorvane's raster and vector support (GDAL)" \
    "$program" mine_drifts.tif -q -o out.csv
fi
if grep -qw map <<<"${QUORVANE_MODULES:-}"; then
  check_module quorvane-map.so quorvane-gis.so "quorvane: error: this quorvane's drawing support (Cairo)" \
    "$program" map mine_drifts.csv -o out.png --from 0,9 --to 29,19
fi

finish
