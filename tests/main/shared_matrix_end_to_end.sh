#!/usr/bin/env bash
# Shards of one .npy answer writing one shared matrix: in any order, at the
# same time, interrupted and resumed, each ends as the single run's file; the
# matrix appears under its name only when complete and every row checked;
# another run's partial and a damaged record are refused, a damaged slot or
# row computed again; a failed move keeps every row; each shard has its own
# lock, and the job's shards exclude every other writer of the output.
# Usage: shared_matrix_end_to_end.sh PATH/TO/quorvane
set -uo pipefail
. "$(dirname "$0")/e2e_support.sh"

# A fully open 50 x 50 grid: 2,500 rows of 2,500 costs.
awk 'BEGIN { print "x,y,t"; for (x = 0; x < 50; x++) for (y = 0; y < 50; y++) print x "," y "," ((x * 5 + y * 3) % 8) * 45 - 135 }' >big.csv
run whole "$bin" big.csv -o whole.npy -q -j 2
expect_status "the single run" 0 "$status" whole.err
[ -f whole.npy ] || abort "the single run wrote no matrix; the shard checks need it"

# expect_complete LABEL NAME REFERENCE: NAME.npy and its axes equal the
# reference's, and nothing of the shared run is left beside them but the
# record that the job's matrix is in place (NAME.npy.manifest).
expect_complete() {
  expect_same_file "$1" "$2.npy" "$3.npy"
  expect_same_file "$1: axes" "$2.axes.csv" "$3.axes.csv"
  expect_exists "$1: the record of the job" "$2.npy.manifest"
  count
  leftovers=$(ls | grep -E "^$2\.npy\." | grep -vxF "$2.npy.manifest" || true)
  [ -z "$leftovers" ] || fail "$1: left beside the matrix: $leftovers"
}

# Out of order, one after another: the matrix appears only with the last.
for k in 3 1; do
  run "shard$k" "$bin" big.csv -o seq.npy --shard "$k/3" -j 2
  expect_status "shard $k/3" 0 "$status" "shard$k.err"
  expect_missing "the matrix before every shard has finished" seq.npy
  expect_contains "shard $k/3 says what is missing" "shard$k.out" "it becomes seq.npy when every shard has finished"
done
expect_exists "the shared partial" seq.npy.partial
run shard2 "$bin" big.csv -o seq.npy --shard 2/3 -j 2
expect_status "the last shard" 0 "$status" shard2.err
expect_contains "the last shard" shard2.out "Results written to seq.npy"
expect_complete "three shards one after another" seq whole

# A finished shard run again once the matrix is whole: it says so, and
# neither computes nor writes a thing. Once the matrix is changed, the
# shard is a new job's start again.
run again "$bin" big.csv -o seq.npy --shard 1/3 -j 2
expect_status "a finished shard run again" 0 "$status" again.err
expect_contains "a finished shard run again" again.out "Shard 1/3 is in seq.npy already"
expect_missing "a finished shard run again: no new partial" seq.npy.partial
expect_complete "a finished shard run again" seq whole
printf 'x' | dd of=seq.npy bs=1 seek=200 conv=notrunc status=none
run changed "$bin" big.csv -o seq.npy --shard 1/3 -j 2 -q
expect_status "a shard run again after the matrix changed" 0 "$status" changed.err
expect_exists "a shard run again after the matrix changed: a new partial" seq.npy.partial
rm -f seq.npy.partial

# At the same time: four shards start together and share one file.
pids=()
for k in 1 2 3 4; do
  "$bin" big.csv -o together.npy --shard "$k/4" -j 1 -q >"together$k.out" 2>"together$k.err" </dev/null &
  pids+=($!)
done
for k in 1 2 3 4; do
  status=0
  wait "${pids[$((k - 1))]}" || status=$?
  expect_status "shard $k/4 at the same time" 0 "$status" "together$k.err"
done
expect_complete "four shards at the same time" together whole

# The nearest targets as a shared matrix of records.
run near-whole "$bin" big.csv -o near-whole.npy --nearest 7 -q
for k in 2 1; do
  run near "$bin" big.csv -o near.npy --nearest 7 --shard "$k/2" -q
  expect_status "--nearest shard $k/2" 0 "$status" near.err
done
expect_complete "--nearest in two shards" near near-whole

# Interrupted part way, the shard keeps the rows it recorded and continues.
"$bin" big.csv -o int.npy --shard 2/2 -j 1 --dtype float32 >int.out 2>int.err </dev/null &
background=$!
interrupt_when grep -q "Complete [1-9][0-9]*%" int.out
expect_status "a shard stopped by SIGINT" 130 "$status" int.err
expect_contains "a shard stopped by SIGINT" int.err "Run the same command with --resume"
run int-whole "$bin" big.csv -o int-whole.npy --dtype float32 -q
run int1 "$bin" big.csv -o int.npy --shard 1/2 --dtype float32 -q
expect_status "the other shard meanwhile" 0 "$status" int1.err
expect_missing "the matrix while a shard is interrupted" int.npy
run int2 "$bin" big.csv -o int.npy --shard 2/2 --dtype float32 --resume
expect_status "the interrupted shard resumed" 0 "$status" int2.err
count
first=$(grep -m1 -oE 'Complete [0-9]+%' int2.out | grep -oE '[0-9]+' || true)
[ -n "$first" ] && [ "$first" -gt 0 ] || fail "the resumed shard started its progress at '$first%', keeping nothing"
expect_complete "an interrupted shard resumed" int int-whole

matrix_bytes=$(stat -c %s whole.npy)
header_bytes=$(($(od -An -tu2 -j8 -N2 whole.npy) + 10))
row_bytes=$((2500 * 8))
# flip_byte FILE OFFSET: one bit of the byte at OFFSET changed in place.
flip_byte() {
  local byte
  byte=$(od -An -tu1 -j "$2" -N1 "$1")
  # shellcheck disable=SC2059  # the octal escape is the format
  printf "$(printf '\\%03o' $((byte ^ 1)))" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none
}

# One job per output: while the shards of a job hold it, a whole run is
# refused, and while a whole run holds it, a shard; neither writes a thing.
# The holder waits on a FIFO for its points after taking the locks.
mkfifo hold.fifo
holders=(
  "a whole run while a shard runs|--shard 1/2||is being written by the shards of another quorvane job"
  "a shard while a whole run runs||--shard 2/2|is being written by another quorvane run (process"
)
for entry in "${holders[@]}"; do
  IFS='|' read -r label holder comer says <<<"$entry"
  read -r -a holder_words <<<"$holder"
  read -r -a comer_words <<<"$comer"
  "$bin" hold.fifo -o mixed.npy -q "${holder_words[@]}" >/dev/null 2>&1 </dev/null &
  background=$!
  deadline=$((SECONDS + 30))
  until grep -qx "$background" mixed.npy.lock 2>/dev/null || [ "$SECONDS" -ge "$deadline" ]; do sleep 0.01; done
  run comer "$bin" big.csv -o mixed.npy -q "${comer_words[@]}"
  expect_status "$label" 1 "$status" comer.err
  expect_contains "$label" comer.err "$says"
  expect_contains "$label: the lock is named" comer.err '"mixed.npy.lock"'
  expect_missing "$label: no matrix" mixed.npy
  expect_missing "$label: no partial" mixed.npy.partial
  kill -KILL "$background" 2>/dev/null || true
  wait "$background" 2>/dev/null || true
  background=""
done

# A whole run, resuming or not, never takes over the shards' partial: it is
# refused naming the job and how to finish it, and the shards go on.
run job1 "$bin" big.csv -o job.npy --shard 1/2 -q
cp job.npy.partial job.before
for resume in "" --resume; do
  run takeover "$bin" big.csv -o job.npy -q $resume
  expect_status "a whole run ${resume:-afresh} on the shards' partial" 1 "$status" takeover.err
  expect_contains "a whole run ${resume:-afresh} on the shards' partial" takeover.err \
    '"job.npy.partial" is the shared matrix of a job split into 2 shards, with 1250 of 2500 rows complete'
  expect_contains "a whole run ${resume:-afresh}: how to go on" takeover.err "run its shards with --resume to finish it"
  expect_same_file "a whole run ${resume:-afresh}: the partial is left as it was" job.npy.partial job.before
done
run job2 "$bin" big.csv -o job.npy --shard 2/2 -q
expect_status "the job's other shard after the refusals" 0 "$status" job2.err
expect_complete "a shared matrix after refused whole runs" job whole

# One damaged byte in the record never passes for a complete row: a dot of
# the first slot of shard 1/2, which has not run, changed; shard 1/2 resumed
# computes that row.
run slot2 "$bin" big.csv -o slot.npy --shard 2/2 -q
first_dots=$(tail -c +$((matrix_bytes + 1)) slot.npy.partial | grep -obaF -m1 '................' | head -1 | cut -d: -f1)
[ -n "$first_dots" ] || abort "no incomplete slot found in the record of slot.npy.partial"
printf 'a' | dd of=slot.npy.partial bs=1 seek=$((matrix_bytes + first_dots + 3)) conv=notrunc status=none
run slot1 "$bin" big.csv -o slot.npy --shard 1/2 --resume -q
expect_status "a damaged slot of the resumed shard" 0 "$status" slot1.err
expect_complete "a damaged slot of the resumed shard" slot whole

# A changed byte in a finished row never reaches the matrix: the shard that
# completes it checks every row it did not write, and a resumed shard checks
# its own; either way the row is computed again.
flips=(
  "a row of the other shard|2/2|1|row 3 of \"flip.npy.partial\" failed its check"
  "a row of the resumed shard|1/2 --resume|0|"
)
for entry in "${flips[@]}"; do
  IFS='|' read -r label second expected says <<<"$entry"
  read -r -a second_words <<<"$second"
  rm -f flip.npy flip.npy.partial flip.axes.csv
  run flip1 "$bin" big.csv -o flip.npy --shard 1/2 -q
  flip_byte flip.npy.partial $((header_bytes + 3 * row_bytes + 17))
  run flip2 "$bin" big.csv -o flip.npy -q --shard "${second_words[@]}"
  expect_status "$label" "$expected" "$status" flip2.err
  if [ "$expected" = 1 ]; then
    expect_contains "$label" flip2.err "$says"
    expect_contains "$label: how to go on" flip2.err "run shard 1/2 again with --resume"
    expect_missing "$label: no matrix" flip.npy
    run flip3 "$bin" big.csv -o flip.npy --shard 1/2 --resume -q
  else
    run flip3 "$bin" big.csv -o flip.npy --shard 2/2 -q
  fi
  expect_status "$label: the job finished" 0 "$status" flip3.err
  expect_complete "$label" flip whole
done

# A move that fails (a folder appeared at the name while the last shard ran)
# keeps every row recorded, and the shard resumed moves the matrix into place
# without computing anything.
run late1 "$bin" big.csv -o late.npy --shard 1/2 -q
mkfifo late.fifo
"$bin" late.fifo -o late.npy --shard 2/2 -q >late.out 2>late.err </dev/null &
background=$!
deadline=$((SECONDS + 30))
while [ ! -s late.npy.part-2-of-2.lock ] && [ "$SECONDS" -lt "$deadline" ]; do sleep 0.01; done
mkdir late.npy
cat big.csv >late.fifo
status=0
{ wait "$background" || status=$?; } 2>/dev/null
background=""
expect_status "a folder at the matrix's name" 1 "$status" late.err
expect_contains "a folder at the matrix's name" late.err 'cannot replace results file "late.npy": it is a directory'
expect_contains "a folder at the matrix's name: how to go on" late.err "every row stays recorded complete"
rmdir late.npy
run late2 "$bin" big.csv -o late.npy --shard 2/2 --resume
expect_status "the last shard resumed after the failed move" 0 "$status" late2.err
count
! grep -qE 'Complete [0-9]{1,2}%' late2.out || fail "the last shard resumed after the failed move computed rows again"
expect_complete "the last shard resumed after the failed move" late whole

# Another run's partial, of the same shape or not, is refused and left as it is.
run other1 "$bin" big.csv -o other.npy --shard 1/2 -q
cp other.npy.partial other.before
refusals=(
  "another value type|holds a matrix of another shape or type|--dtype float32"
  "another question|is the shared matrix of another run (it was started with answer npy float64, this run has answer npy float64 max-cost|--max-cost 30"
  "another split|is the shared matrix of another run (it was started with shard */2, this run has shard */3|--shard 2/3"
)
for entry in "${refusals[@]}"; do
  IFS='|' read -r label message options <<<"$entry"
  read -r -a words <<<"$options"
  shard_words=(--shard 2/2)
  [[ "$options" == --shard* ]] && shard_words=()
  run other "$bin" big.csv -o other.npy -q "${shard_words[@]}" "${words[@]}"
  expect_status "$label" 1 "$status" other.err
  expect_contains "$label" other.err "$message"
  expect_contains "$label: how to go on" other.err "remove it to start afresh"
  expect_same_file "$label: the partial is left as it was" other.npy.partial other.before
done

# A damaged record is refused, never trusted.
damages=(
  "the record cut short|truncate -s -20 other.npy.partial"
  "the record's first line changed|printf 'X' | dd of=other.npy.partial bs=1 seek=$((matrix_bytes + 1)) conv=notrunc status=none"
  "the record cut off|truncate -s $matrix_bytes other.npy.partial"
)
for entry in "${damages[@]}"; do
  IFS='|' read -r label damage <<<"$entry"
  cp other.before other.npy.partial
  bash -c "$damage"
  run damaged "$bin" big.csv -o other.npy --shard 2/2 -q
  expect_status "$label" 1 "$status" damaged.err
  expect_contains "$label" damaged.err "other.npy.partial"
  expect_missing "$label: no matrix" other.npy
done

# Each shard has its own lock: the same shard twice is refused at once, any
# other shard of the same output goes ahead. The holder waits on a FIFO for
# its points after taking its lock.
mkfifo holder.fifo
"$bin" holder.fifo -o locked.npy --shard 1/2 -q >/dev/null 2>&1 </dev/null &
background=$!
deadline=$((SECONDS + 30))
while [ ! -s locked.npy.part-1-of-2.lock ] && [ "$SECONDS" -lt "$deadline" ]; do sleep 0.01; done
run same-shard "$bin" big.csv -o locked.npy --shard 1/2 -q
expect_status "the same shard twice" 1 "$status" same-shard.err
expect_contains "the same shard twice" same-shard.err "process $background"
expect_contains "the same shard twice: the shard's lock is named" same-shard.err \
  'shard 1/2 of results file "locked.npy" is being written by another quorvane run'
expect_contains "the same shard twice: the shard's lock is named" same-shard.err '"locked.npy.part-1-of-2.lock"'
run other-shard "$bin" big.csv -o locked.npy --shard 2/2 -q
expect_status "another shard of a locked output" 0 "$status" other-shard.err
kill -KILL "$background" 2>/dev/null || true
wait "$background" 2>/dev/null || true
background=""

finish
