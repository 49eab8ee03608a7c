#!/usr/bin/env bash
# End-to-end checks of what every command that writes files promises: its
# outputs checked and locked before any work, put in place together as one
# set, SIGINT and SIGTERM ending it with status 130 and nothing of it left
# behind, a failure between the set's files leaving the earlier set whole,
# and what a killed run left removed by the next run.
# Usage: output_sets_end_to_end.sh PATH/TO/quorvane
set -euo pipefail

# shellcheck source=e2e_support.sh
. "$(dirname "$0")/e2e_support.sh"

# A small mine, and the two shards of its all-pairs run for merges.
awk 'BEGIN { print "x,y,t"; for (y = 0; y < 8; y++) for (x = 0; x < 9; x++) if ((x + y) % 5) print x "," y "," ((x * 3 + y) % 8) * 45 - 135 }' >mine.csv
for k in 1 2; do
  run shard "$bin" mine.csv --shard "$k/2" -q
  [ "$status" = 0 ] || abort "shard $k/2 failed: $(cat shard.err)"
done

printf 'x,y\n1,1\n2,4\n' >starts.csv

# Which optional parts this program has.
gis=yes
run probe "$bin" surface mine.csv --from 1,1 -o probe.tif -q
grep -q "built without raster and vector support" probe.err && gis=no
cairo=yes
run probe "$bin" map mine.csv -o probe.png
grep -q "built without drawing support" probe.err && cairo=no
rm -f probe.tif probe.png

# LABEL|NEEDS|OUTPUTS (the set, in the order written)|ARGUMENTS
commands=("merge|-|merged.csv|merge merged.csv results.part-2-of-2.csv results.part-1-of-2.csv")
if [ "$gis" = yes ]; then
  commands+=(
    "surface|gis|c.tif b.tif a.tif|surface mine.csv --from 1,1 --from 7,6 -o c.tif --backlink b.tif --allocation a.tif -q"
    "route -o|gis|r.gpkg|route mine.csv 1,1 7,6 -o r.gpkg -q"
    "escape routes -o|gis|e.geojson|route mine.csv --from starts.csv --to 7,6 -o e.geojson -q"
  )
fi
if [ "$cairo" = yes ]; then
  commands+=("map|cairo|m.png|map mine.csv -o m.png --from 1,1 --to 7,6")
fi

# Each output starts as a file of its own, which an interrupted or failed
# run must leave byte for byte.
earlier() { for name in "$@"; do printf 'earlier %s\n' "$name" >"$name"; done; }
expect_earlier() { # LABEL NAME...
  local label=$1 name
  shift
  for name in "$@"; do expect_same_file "$label: $name" "$name" <(printf 'earlier %s\n' "$name"); done
}
expect_no_leftovers() { # LABEL NAME...
  local label=$1 name
  shift
  for name in "$@"; do
    count
    [ -z "$(ls -A | grep -F "$name.tmp-" || true)" ] || fail "$label: temporaries of $name left: $(ls -A | tr '\n' ' ')"
    expect_missing "$label: the lock" "$name.lock"
  done
}

# '"a" is as it was', '"a" and "b" are as they were', '"a", "b" and "c" are ...'
said_as_they_were() {
  local text="" k
  for ((k = 1; k <= $#; k++)); do
    if [ "$k" -gt 1 ]; then
      if [ "$k" = $# ]; then text+=" and "; else text+=", "; fi
    fi
    text+="\"${!k}\""
  done
  if [ $# = 1 ]; then echo "$text is as it was"; else echo "$text are as they were"; fi
}

# paused_run ARGUMENT...: starts the command in the background with the
# test hook that stops it once the first temporary of its set is complete
# (its handlers and locks long in place), and waits until it says so.
paused_run() {
  # The last run's words must not be read as this one's: the background
  # shell may open paused.err only after the wait below has begun.
  rm -f paused.out paused.err
  QUORVANE_TEST_OUTPUT_SET=pause:1 "$bin" "$@" >paused.out 2>paused.err </dev/null &
  background=$!
  local deadline=$((SECONDS + 120)) ended=0
  until grep -q "quorvane: test: paused" paused.err 2>/dev/null; do
    if ! kill -0 "$background" 2>/dev/null || [ "$SECONDS" -ge "$deadline" ]; then
      kill -KILL "$background" 2>/dev/null || true
      wait "$background" || ended=$?
      background=""
      abort "the paused run of '$*' never paused (status $ended): $(cat paused.err paused.out)"
    fi
    sleep 0.01
  done
}

for entry in "${commands[@]}"; do
  IFS='|' read -r label needs names arguments <<<"$entry"
  read -r -a outputs <<<"$names"
  read -r -a words <<<"$arguments"
  last=${#outputs[@]}

  # A signal while the set is written: status 130, one line saying nothing
  # was written, the earlier files intact, no temporary and no lock; and
  # meanwhile a second run of the same outputs is refused at once.
  for signal in INT TERM; do
    earlier "${outputs[@]}"
    paused_run "${words[@]}"
    expect_exists "$label, paused: the lock" "${outputs[0]}.lock"
    run second "$bin" "${words[@]}"
    expect_status "$label: a second run while the first writes" 1 "$status" second.err
    expect_contains "$label: a second run while the first writes" second.err \
      "is being written by another quorvane run (process $background"
    kill -s "$signal" "$background"
    # Bounded: a run deaf to the signal (background runs start with SIGINT
    # ignored) would otherwise wait on forever.
    deadline=$((SECONDS + 60))
    while kill -0 "$background" 2>/dev/null && [ "$SECONDS" -lt "$deadline" ]; do sleep 0.01; done
    kill -KILL "$background" 2>/dev/null || true
    status=0
    { wait "$background" || status=$?; } 2>/dev/null
    background=""
    expect_status "$label: SIG$signal" 130 "$status" paused.err
    expect_line "$label: SIG$signal" paused.err "quorvane: interrupted; nothing was written, and $(said_as_they_were "${outputs[@]}")"
    expect_earlier "$label: SIG$signal" "${outputs[@]}"
    expect_no_leftovers "$label: SIG$signal" "${outputs[@]}"
  done

  # The last temporary of the set fails to be written (as on a full disk):
  # one line naming it, and the earlier set whole.
  earlier "${outputs[@]}"
  status=0
  QUORVANE_TEST_OUTPUT_SET=fail-write:$last "$bin" "${words[@]}" >failed.out 2>failed.err </dev/null || status=$?
  expect_status "$label: a failed write" 1 "$status" failed.err
  count
  [ "$(grep -c '^quorvane: error: ' failed.err)" = 1 ] || fail "$label: a failed write: not one error line: $(cat failed.err)"
  expect_contains "$label: a failed write" failed.err "\"${outputs[$((last - 1))]}\": No space left on device"
  expect_earlier "$label: a failed write" "${outputs[@]}"
  expect_no_leftovers "$label: a failed write" "${outputs[@]}"

  # A killed run leaves its temporaries and its lock file; the next run of
  # the same outputs removes the temporaries (not names merely like them,
  # nor those of a process still running) and writes the set.
  paused_run "${words[@]}"
  kill -KILL "$background"
  wait "$background" 2>/dev/null || true
  background=""
  count
  [ -n "$(ls -A | grep -F "${outputs[0]}.tmp-" || true)" ] || fail "$label: the killed run left no temporary"
  decoys=("${outputs[0]}.tmp-x-0" "${outputs[0]}.tmp-$$-0" "other.${outputs[0]}.tmp-9999999-0")
  for name in "${decoys[@]}"; do printf 'not ours\n' >"$name"; done
  run after "$bin" "${words[@]}"
  expect_status "$label after a killed run" 0 "$status" after.err
  for name in "${decoys[@]}"; do expect_same_file "$label after a killed run: $name" "$name" <(printf 'not ours\n'); done
  rm -f "${decoys[@]}"
  expect_no_leftovers "$label after a killed run" "${outputs[@]}"
  for name in "${outputs[@]}"; do
    count
    ! cmp -s "$name" <(printf 'earlier %s\n' "$name") || fail "$label after a killed run: $name was not written"
  done
done

if [ "$gis" = yes ]; then
  # A rename that fails part way through surface's set: the line says which
  # rasters were replaced and which are as they were, and it is so.
  earlier c.tif b.tif a.tif
  status=0
  QUORVANE_TEST_OUTPUT_SET=fail-rename:2 "$bin" surface mine.csv --from 1,1 -o c.tif --backlink b.tif \
    --allocation a.tif -q >renamed.out 2>renamed.err </dev/null || status=$?
  expect_status "a failed rename in surface's set" 1 "$status" renamed.err
  expect_contains "a failed rename in surface's set" renamed.err \
    '"c.tif" was replaced already, and "b.tif" and "a.tif" are as they were'
  count
  ! cmp -s c.tif <(printf 'earlier c.tif\n') || fail "a failed rename: c.tif was said replaced but is not"
  expect_earlier "a failed rename in surface's set" b.tif a.tif
  expect_no_leftovers "a failed rename in surface's set" c.tif b.tif a.tif

  # A signal once the set is in place: status 130, the line says the
  # rasters were written, and they are the new ones, with nothing beside.
  earlier c.tif b.tif a.tif
  QUORVANE_TEST_OUTPUT_SET=pause:4 "$bin" surface mine.csv --from 1,1 -o c.tif --backlink b.tif --allocation a.tif \
    -q >placed.out 2>placed.err </dev/null &
  background=$!
  deadline=$((SECONDS + 120))
  until grep -q "paused with the set in place" placed.err 2>/dev/null || [ "$SECONDS" -ge "$deadline" ]; do sleep 0.01; done
  kill -s TERM "$background"
  status=0
  { wait "$background" || status=$?; } 2>/dev/null
  background=""
  expect_status "SIGTERM once the set is in place" 130 "$status" placed.err
  expect_line "SIGTERM once the set is in place" placed.err \
    'quorvane: interrupted; "c.tif", "b.tif" and "a.tif" were written in full before the signal'
  for name in c.tif b.tif a.tif; do
    count
    ! cmp -s "$name" <(printf 'earlier %s\n' "$name") || fail "SIGTERM once the set is in place: $name is the earlier one"
  done
  expect_no_leftovers "SIGTERM once the set is in place" c.tif b.tif a.tif

  # route -o refuses a bad output before it reads the grid: the points file
  # is a FIFO no one writes, which a route that read first would wait on.
  mkfifo never.fifo
  for target in "missing/r.gpkg|does not exist" "mine.csv.gpkg|" ; do
    IFS='|' read -r name says <<<"$target"
    [ -n "$says" ] || { ln -sf mine.csv "$name" && says="a symbolic link"; }
    status=0
    timeout 60 "$bin" route never.fifo 1,1 7,6 -o "$name" >early.out 2>early.err </dev/null || status=$?
    expect_status "route -o $name before the search" 1 "$status" early.err
    expect_contains "route -o $name before the search" early.err "$says"
  done
fi

finish
