#!/usr/bin/env bash
# Devices, FIFOs and binary files named as the points file, a list of
# sources or targets, a friction CSV or a route's endpoint file: each is
# refused in one line naming the file and the limit it passed, status 1,
# after a bounded read: under a memory limit far below what reading it all
# would take, and from a FIFO whose writer keeps it open, never waiting for more.
# Usage: hostile_inputs_end_to_end.sh PATH/TO/quorvane
set -uo pipefail
here=$(dirname "$0")
examples=$(realpath "$here/../../examples")
. "$here/e2e_support.sh"

cp "$examples/mine_drifts.csv" .
# AddressSanitizer reserves terabytes of address space, so a sanitized build
# cannot start under a memory limit at all.
memory=100000
if grep -qa __asan_init "$bin"; then memory=unlimited; fi

printf 'x,y,t\n0,9,0\n1,9\0,0\n' >nul.csv
awk 'BEGIN { printf "x,y\n"; for (i = 0; i < 70000; i++) printf "7"; printf ",9\n" }' >long.csv

writer=""
stop_writer() {
  if [ -n "$writer" ]; then
    kill -KILL "$writer" 2>/dev/null || true
    wait "$writer" 2>/dev/null || true
  fi
  writer=""
}
trap 'stop_writer; cleanup' EXIT

# hostile KIND: sets name to what to give for KIND, a FIFO's writer started
# in the background (not in a command substitution, whose output it would
# hold open). The writer keeps the FIFO open after its bytes, whatever
# they ended with (under pipefail, yes | head fails).
hostile() {
  case $1 in
    urandom) name=/dev/urandom ;;
    zero) name=/dev/zero ;;
    nul-file) name=nul.csv ;;
    long-line) name=long.csv ;;
    random-fifo | rows-fifo)
      name=feed.fifo
      rm -f feed.fifo && mkfifo feed.fifo
      if [ "$1" = random-fifo ]; then
        (head -c 4000000 /dev/urandom; exec sleep 300) >feed.fifo 2>/dev/null &
      else
        (yes 1,9,1 | head -n 1000000; exec sleep 300) >feed.fifo 2>/dev/null &
      fi
      writer=$!
      ;;
  esac
}

# The error line each gives, as an extended regular expression after
# "quorvane: error: NAME"; KIND is "file" for the points file, else "list".
says() {
  case $1 in
    urandom | random-fifo) echo ":[0-9]+: the line holds a NUL byte, which no text file does; this is not a points $2" ;;
    zero) echo ":1: the line holds a NUL byte, which no text file does; this is not a points $2" ;;
    nul-file) echo ":3: the line holds a NUL byte, which no text file does; this is not a points $2" ;;
    long-line) echo ":2: the line is longer than 65536 bytes; this is not a points $2" ;;
    rows-fifo) echo ":65538: more than 65536 rows, more than a points list on a grid of 600 cells may hold" ;;
  esac
}

# Where the hostile input goes: a label, then the arguments with NAME for it.
inputs=(
  "points file|NAME -q -o out.csv"
  "--sources|mine_drifts.csv --sources NAME -q -o out.csv"
  "--targets|mine_drifts.csv --targets NAME -q -o out.csv"
  "--friction|mine_drifts.csv --friction NAME -q -o out.csv"
  "a route's FROM|route mine_drifts.csv NAME 29,19"
)
for input in "${inputs[@]}"; do
  IFS='|' read -r where args <<<"$input"
  form=list
  kinds="urandom zero random-fifo nul-file long-line rows-fifo"
  if [ "$where" = "points file" ]; then
    form=file
    # A FIFO of good rows is a points file still being written: the run waits for its end.
    kinds="urandom zero random-fifo nul-file long-line"
  fi
  for kind in $kinds; do
    label="$where: $kind"
    hostile "$kind"
    rm -f out.csv
    status=0
    # shellcheck disable=SC2086
    (ulimit -v "$memory" && exec timeout -k 5 20 "$bin" ${args//NAME/$name}) >hostile.out 2>hostile.err </dev/null ||
      status=$?
    stop_writer
    expect_status "$label" 1 "$status" hostile.err
    count
    grep -qxE -- "quorvane: error: $name$(says "$kind" "$form")" hostile.err ||
      fail "$label: expected '$name$(says "$kind" "$form")', got: $(head -c 400 hostile.err)"
    count
    [ "$(wc -l <hostile.err)" -eq 1 ] || fail "$label: expected one line, got: $(head -c 600 hostile.err)"
    expect_missing "$label" out.csv
  done
done

# With GDAL: a FIFO (no writer) or a device where GDAL would be asked, a
# friction for a raster grid or a vector layer, is never opened by it. GDAL's
# own libraries take more address space than the limit above leaves.
gdal_memory=400000
[ "$memory" = unlimited ] && gdal_memory=unlimited
cp "$examples/mine_drifts.tif" .
run probe timeout -k 5 20 "$bin" mine_drifts.tif -q -o probe.csv
if [ "$status" -eq 0 ]; then
  mkfifo waiting.fifo waiting.geojson
  ln -s /dev/zero zero.geojson
  gdal_cases=(
    "a FIFO as a raster's friction|mine_drifts.tif --friction waiting.fifo -q -o out.csv|friction \"waiting.fifo\" is not a raster GDAL can read; the grid is a raster"
    "a device as a raster's friction|mine_drifts.tif --friction /dev/zero -q -o out.csv|friction \"/dev/zero\" is not a raster GDAL can read; the grid is a raster"
    "a FIFO as a vector layer|mine_drifts.tif --sources waiting.geojson -q -o out.csv|cannot read points \"waiting.geojson\": it is a FIFO, not a vector file"
    "a device as a vector layer|mine_drifts.csv --targets zero.geojson -q -o out.csv|cannot read points \"zero.geojson\": it is a device, not a vector file"
  )
  for entry in "${gdal_cases[@]}"; do
    IFS='|' read -r label args says <<<"$entry"
    rm -f out.csv
    status=0
    # shellcheck disable=SC2086
    (ulimit -v "$gdal_memory" && exec timeout -k 5 20 "$bin" $args) >gdal.out 2>gdal.err </dev/null || status=$?
    expect_status "$label" 1 "$status" gdal.err
    expect_line "$label" gdal.err "quorvane: error: $says"
    count
    [ "$(wc -l <gdal.err)" -eq 1 ] || fail "$label: expected one line, got: $(head -c 600 gdal.err)"
    expect_missing "$label" out.csv
  done
fi

finish
