#!/usr/bin/env bash
# End-to-end checks of what a run promises about files: output names (and
# every name written beside them) refused before any work, a write failure
# or a failed last step that keeps the finished blocks, damaged run state and
# shards that end right or refused, another run's partial left alone, one run
# per output, what killed runs left cleaned up, and inputs or grids too large
# for the machine refused with one line.
# Usage: output_safety_end_to_end.sh PATH/TO/quorvane
set -euo pipefail
examples=$(cd "$(dirname "$0")/../../examples" && pwd)

# shellcheck source=e2e_support.sh
. "$(dirname "$0")/e2e_support.sh"

# One error line starting "quorvane: error:" and containing TEXT, and
# nothing else (no empty line before it, though progress was shown).
expect_error_line() { # LABEL FILE TEXT
  count
  if [ "$(wc -l <"$2")" -ne 1 ] || ! grep -q '^quorvane: error:' "$2"; then
    fail "$1: expected one 'quorvane: error:' line, got: $(head -c 400 "$2")"
  fi
  expect_contains "$1" "$2" "$3"
}

# A fully open 40x40 grid: 1600 blocks of 1600 rows, about 60 KB each.
awk 'BEGIN { print "x,y,t"; for (x = 0; x < 40; x++) for (y = 0; y < 40; y++) print x "," y "," ((x * 7 + y * 3) % 8) * 45 - 135 }' >big.csv
# The same positions with other flows: another run with as many points.
awk 'BEGIN { print "x,y,t"; for (x = 0; x < 40; x++) for (y = 0; y < 40; y++) print x "," y "," ((x + y) % 8) * 45 - 135 }' >other.csv
# A small mine for merges.
awk 'BEGIN { print "x,y,t"; for (y = 0; y < 6; y++) for (x = 0; x < 7; x++) if ((x + y) % 5) print x "," y "," ((x * 3 + y) % 8) * 45 - 180 }' >mine.csv
awk 'BEGIN { print "x,y,t"; for (y = 0; y < 6; y++) for (x = 0; x < 7; x++) if ((x + y) % 5) print x "," y "," ((x + y) % 8) * 45 - 180 }' >mine2.csv

run clean "$bin" big.csv -o clean.csv -q
[ "$status" = 0 ] && [ -f clean.csv ] || abort "the run of big.csv failed: $(cat clean.err)"
run clean "$bin" other.csv -o other-clean.csv -q
[ "$status" = 0 ] || abort "the run of other.csv failed: $(cat clean.err)"
run clean "$bin" mine.csv -o mine-clean.csv -q
[ "$status" = 0 ] || abort "the run of mine.csv failed: $(cat clean.err)"

# ---------------------------------------------------------------------------
# Output names refused before any work: status 1 (2 for an empty name), one
# line, and nothing written anywhere. The input's third line is no point: a
# run that read its input before the output's checks would fail on that line.

mkdir folder
mkfifo fifo.csv
printf 'precious\n' >victim.txt
ln -s victim.txt planted.csv.partial
ln -s victim.txt stateplanted.csv.resume
ln -s victim.txt linked.csv
printf 'x,y,t\n0,0,45\nnot a point\n' >unread.csv
ln unread.csv hardlink.csv
mkdir axesfolder.axes.csv
ln -s victim.txt axeslink.axes.csv
long=$(printf 'n%.0s' $(seq 1 240)).csv
targets=(
  "unread.csv|1|the input"
  "./folder/../unread.csv|1|the input"
  "hardlink.csv|1|the input"
  "folder|1|a directory"
  "/dev/null|1|a device"
  "fifo.csv|1|a FIFO"
  "planted.csv|1|planted.csv.partial"
  "stateplanted.csv|1|stateplanted.csv.resume"
  "linked.csv|1|a symbolic link"
  "axesfolder.npy|1|axesfolder.axes.csv\" is a directory"
  "axeslink.npy|1|axeslink.axes.csv\" is a symbolic link"
  "$long|1|companion files"
  "missing-folder/r.csv|1|does not exist"
  "|2|expected a file name"
)
if python3 -c 'import socket; socket.socket(socket.AF_UNIX).bind("socket.csv")' 2>/dev/null; then
  targets+=("socket.csv|1|a socket")
fi
if [ "$(id -u)" -ne 0 ]; then # the superuser may write anywhere
  mkdir closed && chmod a-w closed
  targets+=("closed/r.csv|1|cannot be created")
fi
cp unread.csv unread.before
for entry in "${targets[@]}"; do
  IFS='|' read -r target expected says <<<"$entry"
  run target "$bin" unread.csv -o "$target" -q
  expect_status "-o '$target'" "$expected" "$status" target.err
  count
  grep -qF -- "$says" target.err || fail "-o '$target': '$says' not in: $(head -c 300 target.err)"
  count
  ! grep -qF 'unread.csv:3:' target.err || fail "-o '$target': the input was read before the output was refused"
done
expect_same_file "the points file after every refusal" unread.csv unread.before
expect_same_file "a link's target after every refusal" victim.txt <(printf 'precious\n')
count
[ -c /dev/null ] && [ -p fifo.csv ] && [ -d folder ] || fail "a special file was replaced"
count
[ -z "$(ls ./*.partial ./*.resume 2>/dev/null | grep -v planted)" ] || fail "a refused run left files: $(ls)"

# An input under a name written beside the output (a matrix's axes file, a
# shard's lock, a temporary) is refused before any work and left as it was.
companion_inputs=(
  "x.axes.csv|-o x.npy"
  "y.npy.part-1-of-2.lock|-o y.npy --shard 1/2"
  "z.csv.resume.tmp-1-0|-o z.csv"
)
for entry in "${companion_inputs[@]}"; do
  IFS='|' read -r input options <<<"$entry"
  read -r -a words <<<"$options"
  cp mine.csv "$input"
  run companion "$bin" "$input" "${words[@]}" -q
  expect_status "the input named $input" 1 "$status" companion.err
  expect_error_line "the input named $input" companion.err "\"$input\" is the input"
  expect_same_file "the input named $input: left as it was" "$input" mine.csv
  expect_missing "the input named $input: no output" "${words[1]}"
done

# The same file however named, merge's output among its shards, and the map's picture.
run merge-self "$bin" merge mine-clean.csv mine-clean.csv
expect_status "merge onto one of its shards" 1 "$status" merge-self.err
expect_contains "merge onto one of its shards" merge-self.err "itself"

# ---------------------------------------------------------------------------
# A write failure (a file-size limit, as a full disk) keeps every finished
# block; --resume continues from there to the exact file.

limited_run() { # OUTPUT POINTS: a run that hits a 1 MB file-size limit
  status=0
  (ulimit -f 2048 && exec "$bin" "$2" -o "$1" -j 2) >limited.out 2>limited.err </dev/null || status=$?
}
printf 'previous\n' >r.csv
limited_run r.csv big.csv
expect_status "a run past the file-size limit" 1 "$status" limited.err
expect_error_line "a run past the file-size limit" limited.err "File too large"
expect_contains "a run past the file-size limit" limited.err "source blocks are kept"
expect_contains "a run past the file-size limit" limited.err "--resume"
expect_same_file "the previous results after a failed write" r.csv <(printf 'previous\n')
[ -f r.csv.partial ] && [ -f r.csv.resume ] || abort "a failed write left no partial file and state"
kept=$(sed -n 's/.*; \([0-9]*\) of 1600 source blocks are kept.*/\1/p' limited.err)
partial_rows=$(($(wc -l <r.csv.partial) - 1))
count
[ -n "$kept" ] && [ "$kept" -gt 0 ] && [ "$partial_rows" -eq $((kept * 1600)) ] ||
  fail "after the failed write: '$kept' blocks said kept, $partial_rows rows in the partial file"
count
cmp -s -n "$(stat -c %s r.csv.partial)" r.csv.partial clean.csv || fail "the kept partial file is not a prefix of the results"
cp r.csv.partial base.partial
cp r.csv.resume base.resume
run resumed "$bin" big.csv -o r.csv --resume
expect_status "resume after the failed write" 0 "$status" resumed.err
expect_same_file "resumed after the failed write" r.csv clean.csv
count
first=$(grep -m1 -oE 'Complete [0-9]+%' resumed.out | grep -oE '[0-9]+%' || true)
[ -n "$first" ] && [ "${first%\%}" -ge $((kept * 100 / 1600)) ] ||
  fail "the resume started at '$first': finished blocks were computed again"

limited_run o.csv other.csv
[ -f o.csv.partial ] || abort "no partial file from other.csv"
cp o.csv.partial other.partial

# ---------------------------------------------------------------------------
# Damaged run state: every resume ends with the exact file, or is refused
# with the partial file and the state left as they were.

middle=$(($(stat -c %s base.partial) / 2))
damages=(
  "a changed byte in the partial|partial|printf 9 | dd of=r.csv.partial bs=1 seek=$middle conv=notrunc status=none"
  "a newline removed from the partial|partial|sed -i '100s/\$/X/;100{N;s/X\\n//}' r.csv.partial"
  "a newline added to the partial|partial|sed -i '2000s/,/\\n/' r.csv.partial"
  "a 64 KiB range of zeros in the partial|partial|dd if=/dev/zero of=r.csv.partial bs=65536 seek=1 count=1 conv=notrunc status=none"
  "a partial swapped in from another run|partial|cp other.partial r.csv.partial"
  "a partial cut at a row boundary|partial|head -n 5000 base.partial >r.csv.partial"
  "the state cut inside its identity|damaged|head -c 40 base.resume >r.csv.resume"
  "the state cut inside its block records|state|head -c -30 base.resume >r.csv.resume"
  "a changed byte in the state's identity|damaged|sed -i '3s/fast/fbst/' r.csv.resume"
  "a changed byte in a block record|state|sed -i '10s/ \\([0-9a-f]\\)\\([0-9a-f]*\\)\$/ 0\\2/' r.csv.resume"
  "a newline removed from the state|damaged|sed -i '9{N;s/\\n//}' r.csv.resume"
  "the state zeroed|damaged|dd if=/dev/zero of=r.csv.resume bs=100 count=1 conv=notrunc status=none"
  "the state emptied|damaged|: >r.csv.resume"
)
for entry in "${damages[@]}"; do
  IFS='|' read -r label kind command <<<"$entry"
  rm -f r.csv
  cp base.partial r.csv.partial
  cp base.resume r.csv.resume
  eval "$command"
  count
  cmp -s r.csv.partial base.partial && cmp -s r.csv.resume base.resume && fail "$label: the damage changed nothing"
  cp r.csv.partial damaged.partial
  cp r.csv.resume damaged.resume
  run damaged "$bin" big.csv -o r.csv --resume -q
  if [ "$kind" = damaged ]; then
    expect_status "$label" 1 "$status" damaged.err
    expect_error_line "$label" damaged.err "saved state is damaged"
  fi
  if [ "$status" = 0 ]; then
    expect_same_file "$label: resumed" r.csv clean.csv
  else
    expect_status "$label: refused" 1 "$status" damaged.err
    expect_missing "$label: refused" r.csv
    expect_same_file "$label: partial after the refusal" r.csv.partial damaged.partial
    expect_same_file "$label: state after the refusal" r.csv.resume damaged.resume
  fi
done

# A run that finds the partial of another run (started with other options)
# refuses it, naming the difference and how to go on, and leaves it.
cp base.partial r.csv.partial
cp base.resume r.csv.resume
run other-run "$bin" big.csv -o r.csv --precision 9 -q
expect_status "another run's partial" 1 "$status" other-run.err
expect_error_line "another run's partial" other-run.err \
  '"r.csv.partial" holds the rows of another run (it was started with precision 6, this run has precision 9)'
expect_contains "another run's partial: how to go on" other-run.err "run it again as it was started, with --resume"
expect_same_file "another run's partial: left as it was" r.csv.partial base.partial
expect_same_file "another run's state: left as it was" r.csv.resume base.resume
expect_missing "another run's partial: no results" r.csv
rm -f r.csv r.csv.partial r.csv.resume

# ---------------------------------------------------------------------------
# A last step that fails (a folder appeared at the name while the run went
# on) keeps the finished results and their state; --resume puts them in
# place without computing anything again. The run waits on a FIFO for its
# points until the folder is there.

run clean "$bin" big.csv -o clean.npy -q
mkfifo late.fifo
for target in f.csv f.npy; do
  reference=clean.${target#f.}
  "$bin" late.fifo -o "$target" -q >late.out 2>late.err </dev/null &
  background=$!
  deadline=$((SECONDS + 30))
  until grep -qx "$background" "$target.lock" 2>/dev/null || [ "$SECONDS" -ge "$deadline" ]; do sleep 0.01; done
  mkdir "$target"
  cat big.csv >late.fifo
  status=0
  { wait "$background" || status=$?; } 2>/dev/null
  background=""
  expect_status "a folder at $target when the run ends" 1 "$status" late.err
  expect_error_line "a folder at $target when the run ends" late.err "\"$target\": it is a directory"
  expect_contains "a folder at $target: how to go on" late.err \
    "the finished results stay in \"$target.partial\", and the same command with --resume puts them in place"
  expect_exists "a folder at $target: the partial is kept" "$target.partial"
  expect_exists "a folder at $target: the state is kept" "$target.resume"
  rmdir "$target"
  run late "$bin" big.csv -o "$target" --resume
  expect_status "$target resumed after the failed last step" 0 "$status" late.err
  count
  ! grep -qE 'Complete [0-9]{1,2}%' late.out || fail "$target resumed after the failed last step computed blocks again"
  expect_same_file "$target resumed after the failed last step" "$target" "$reference"
done
expect_same_file "f.npy's axes after the resume" f.axes.csv clean.axes.csv

# ---------------------------------------------------------------------------
# Temporaries that killed runs left beside an output (the output's own and
# its companions') are removed by the next run of it; nothing else is.

leftovers=(
  "t.csv||t.csv.tmp-9999999-0 t.csv.partial.tmp-9999999-1 t.csv.resume.tmp-9999999-2 t.csv.manifest.tmp-9999999-3"
  "t.npy||t.npy.resume.tmp-9999999-0 t.axes.csv.tmp-9999999-1 t.npy.partial.tmp-9999999-2"
  "s.npy|--shard 1/2|s.npy.partial.tmp-9999999-0 s.axes.csv.tmp-9999999-1 s.npy.tmp-9999999-2"
)
decoys=(t.csv.tmp-x-0 t.csv.resume.tmp-1 t.csv.resumes.tmp-1-0 s.npy.part-1-of-2.tmp-1-0 other.csv.tmp-1-0)
for name in "${decoys[@]}"; do printf 'not a temporary\n' >"$name"; done
for entry in "${leftovers[@]}"; do
  IFS='|' read -r target options names <<<"$entry"
  read -r -a words <<<"$options"
  read -r -a temporaries <<<"$names"
  for name in "${temporaries[@]}"; do printf 'left by a killed run\n' >"$name"; done
  run leftover "$bin" mine.csv -o "$target" -q "${words[@]}"
  expect_status "a run of $target" 0 "$status" leftover.err
  for name in "${temporaries[@]}"; do expect_missing "a run of $target: what a killed run left" "$name"; done
done
for name in "${decoys[@]}"; do
  expect_same_file "a name like a temporary's" "$name" <(printf 'not a temporary\n')
done

# ---------------------------------------------------------------------------
# Merges: merge orders the shards itself, and refuses any that do not make
# exactly one run's whole file, leaving the output as it was.

shard_run() { # DIR POINTS K N [OPTION...]
  local dir=$1 points=$2 k=$3 n=$4
  shift 4
  mkdir -p "$dir"
  run shard bash -c 'cd "$1" && shift && exec "$@"' - "$dir" "$bin" "$work/$points" --shard "$k/$n" -q "$@"
  [ "$status" = 0 ] || abort "shard $k/$n of $points in $dir failed: $(cat shard.err)"
}
for k in $(seq 1 11); do shard_run s11 mine.csv "$k" 11; done
for k in 1 2 3; do shard_run s3 mine.csv "$k" 3; done
shard_run foreign mine2.csv 2 3
shard_run precise mine.csv 2 3 --precision 9
shard_run four mine.csv 2 4
mkdir -p damaged && cp s3/results.part-2-of-3.csv* damaged/
sed -i '3s/[0-9]$/7/' damaged/results.part-2-of-3.csv
cmp -s damaged/results.part-2-of-3.csv s3/results.part-2-of-3.csv && abort "damaging a shard changed nothing"
mkdir -p cut && cp s3/results.part-2-of-3.csv* cut/ && sed -i '$d' cut/results.part-2-of-3.csv
mkdir -p bare && cp s3/results.part-2-of-3.csv bare/

p() { echo "s3/results.part-$1-of-3.csv"; }
merges=(
  "in order|0||$(p 1) $(p 2) $(p 3)"
  "shuffled|0||$(p 3) $(p 1) $(p 2)"
  "eleven in the shell's glob order|0||$(echo s11/results.part-*-of-11.csv)"
  "duplicated|1|given twice|$(p 1) $(p 2) $(p 2) $(p 3)"
  "missing the middle|1|shard 2/3 is missing|$(p 1) $(p 3)"
  "missing the last|1|shard 3/3 is missing|$(p 1) $(p 2)"
  "from another points file|1|different points files|$(p 1) foreign/results.part-2-of-3.csv $(p 3)"
  "with another precision|1|precision|$(p 1) precise/results.part-2-of-3.csv $(p 3)"
  "from another split|1|split into|$(p 1) four/results.part-2-of-4.csv $(p 3)"
  "with a changed byte|1|does not match its manifest|$(p 1) damaged/results.part-2-of-3.csv $(p 3)"
  "cut at a row boundary|1|does not match its manifest|$(p 1) cut/results.part-2-of-3.csv $(p 3)"
  "without a manifest|1|has no manifest|$(p 1) bare/results.part-2-of-3.csv $(p 3)"
)
for entry in "${merges[@]}"; do
  IFS='|' read -r label expected says shards <<<"$entry"
  printf 'earlier merge\n' >merged.csv
  # shellcheck disable=SC2086  # the table holds whole argument lists
  run merge "$bin" merge merged.csv $shards
  expect_status "merge $label" "$expected" "$status" merge.err
  if [ "$expected" = 0 ]; then
    expect_same_file "merge $label" merged.csv mine-clean.csv
  else
    expect_error_line "merge $label" merge.err "$says"
    expect_same_file "merge $label: the output" merged.csv <(printf 'earlier merge\n')
  fi
done

# Shards beyond the range of any count of points: no overflow, the last source.
run huge "$bin" mine.csv --shard 18446744073709551615/18446744073709551615 -o huge.csv -q
expect_status "--shard with the largest K/N" 0 "$status" huge.err
mine_open=$(($(wc -l <mine.csv) - 1))
expect_same_file "--shard with the largest K/N" huge.csv <(head -1 mine-clean.csv; tail -n "$mine_open" mine-clean.csv)

# ---------------------------------------------------------------------------
# One run per output: a second run refuses at once naming the first; a
# killed run leaves no stale lock.

# The holder waits on a FIFO with no writer as its points file: it takes the
# lock first and then holds it for as long as the checks need.
mkfifo holder.fifo
"$bin" holder.fifo -o locked.csv -j 1 -q >/dev/null 2>&1 </dev/null &
background=$!
deadline=$((SECONDS + 30))
while [ ! -s locked.csv.lock ] && [ "$SECONDS" -lt "$deadline" ]; do sleep 0.01; done
# The holder never ends by itself: a second run that waited for the lock
# would wait until the deadline (its SIGTERM only sets the stop flag, so a
# KILL follows), and its refusal comes while the holder runs.
run second timeout -k 5 60 "$bin" mine.csv -o locked.csv -q
expect_status "a second run on a locked output" 1 "$status" second.err
expect_error_line "a second run on a locked output" second.err "process $background"
count
kill -0 "$background" 2>/dev/null || fail "the second run ended only once the holder of the lock had gone"
run merge-locked "$bin" merge locked.csv "$(p 1)" "$(p 2)" "$(p 3)"
expect_status "a merge onto a locked output" 1 "$status" merge-locked.err
kill -KILL "$background" 2>/dev/null || true
wait "$background" 2>/dev/null || true
background=""
run after-kill "$bin" mine.csv -o locked.csv -q
expect_status "a run after the lock holder was killed" 0 "$status" after-kill.err
expect_same_file "a run after the lock holder was killed" locked.csv mine-clean.csv
expect_missing "the lock after a finished run" locked.csv.lock

# ---------------------------------------------------------------------------
# Inputs and grids too large: one line, status 1, never an abort.

printf 'x,y,t\n0,0,0\n16383,16383,0\n' >vast.csv
resources=("/dev/zero as the points file|a NUL byte|unlimited|/dev/zero -o zero.csv -q")
# AddressSanitizer reserves terabytes of address space, so a sanitized build
# cannot start under a memory limit at all.
if ! grep -qa __asan_init "$bin"; then
  resources+=(
    "a 16384 x 16384 grid under a 300 MB limit|needs about|300000|vast.csv -o vast.csv.out -q"
    "a route on it|needs about|300000|route vast.csv 0,0 16383,16383"
  )
  if ! grep -q "built without drawing support" <("$bin" map mine.csv -o probe.png 2>&1); then
    resources+=("a picture of it|needs about|300000|map vast.csv -o vast.png --from 0,0")
  fi
  # Refused before the grid's tables or the friction, a double a cell, are built.
  printf 'x,y,f\n0,0,1\n16383,16383,1\n' >vast-friction.csv
  if "$bin" surface mine.csv --from 1,0 -o probe.tif -q >/dev/null 2>&1; then
    resources+=(
      "a surface of it|needs about|300000|surface vast.csv --from 0,0 -o vast.tif"
      "a surface of it with a friction|needs about|300000|surface vast.csv --friction vast-friction.csv --from 0,0 -o vast.tif"
    )
  fi
  resources+=(
    "every pair of it with a friction|needs about|300000|vast.csv --friction vast-friction.csv -o vast.csv.out -q"
    "a route on it with a friction|needs about|300000|route vast.csv 0,0 16383,16383 --friction vast-friction.csv"
  )
fi
# 100,000 cells to 2,000 targets: sweeps from the targets pay, but their
# 1.6 GB of costs do not fit where a sweep per source does.
awk 'BEGIN { print "x,y,t"; for (y = 0; y < 200; y++) for (x = 0; x < 500; x++) print x "," y "," ((x * 5 + y) % 8) * 45 - 135 }' >wide.csv
awk 'BEGIN { print "x,y"; for (k = 0; k < 2000; k++) print (k * 37) % 500 "," (k * 11) % 200 }' >wide-targets.csv
if ! grep -qa __asan_init "$bin"; then
  resources+=("2000 targets swept from under a 300 MB limit|swept from the targets|300000|wide.csv --targets wide-targets.csv --sweeps targets -o wide.csv.out -q -j 1")
fi
for entry in "${resources[@]}"; do
  IFS='|' read -r label says limit args <<<"$entry"
  status=0
  # shellcheck disable=SC2086
  (ulimit -v "$limit" && exec "$bin" $args) >resource.out 2>resource.err </dev/null || status=$?
  expect_status "$label" 1 "$status" resource.err
  expect_error_line "$label" resource.err "$says"
done
if ! grep -qa __asan_init "$bin"; then
  # Left to choose, the same run sweeps from the sources instead (each
  # stopped at the cut-off, so it takes moments), and writes their file.
  run wide-sources "$bin" wide.csv --targets wide-targets.csv --max-cost 3 --sweeps sources -o wide-sources.csv -q -j 2
  expect_status "2000 targets, sweeps from the sources" 0 "$status" wide-sources.err
  status=0
  (ulimit -v 300000 && exec "$bin" wide.csv --targets wide-targets.csv --max-cost 3 -o wide-auto.csv -q -j 2) \
    >wide-auto.out 2>wide-auto.err </dev/null || status=$?
  expect_status "2000 targets under a 300 MB limit, left to choose" 0 "$status" wide-auto.err
  expect_same_file "2000 targets under a 300 MB limit, left to choose" wide-auto.csv wide-sources.csv
fi

# Far more threads than fit under an address-space limit, sweeping from the
# sources and from the targets: the run goes on with those that fit and
# writes the bytes of a run on two, never aborting for lack of room for a
# thread's stack or its allocator's heap.
if ! grep -qa __asan_init "$bin"; then
  awk 'BEGIN { print "x,y"; for (k = 0; k < 40; k++) print k "," (k * 7) % 40 }' >few-targets.csv
  for way in sources targets; do
    run "threads-$way" "$bin" big.csv --targets few-targets.csv --sweeps "$way" -o "threads-$way.csv" -q -j 2
    expect_status "sweeps from the $way on two threads" 0 "$status" "threads-$way.err"
    for limit in 60000 100000 200000 300000 800000; do
      label="64 threads under a $limit kB limit, sweeps from the $way"
      status=0
      (ulimit -v "$limit" && exec "$bin" big.csv --targets few-targets.csv --sweeps "$way" -o limited.csv -q -j 64) \
        >limited.out 2>limited.err </dev/null || status=$?
      expect_status "$label" 0 "$status" limited.err
      expect_same_file "$label" limited.csv "threads-$way.csv"
      rm -f limited.csv
    done
  done
fi

# ---------------------------------------------------------------------------
# Signals while the points file is opened and read; escaped bytes.

mkfifo waiting.csv
"$bin" waiting.csv -o w.csv -q >waiting.out 2>waiting.err </dev/null &
background=$!
# Once its SIGTERM handler is in place (bit 15 of the caught signals), the
# program goes on to open the FIFO, where it waits.
deadline=$((SECONDS + 30))
until [ $((0x$(awk '/^SigCgt:/ { print $2 }' "/proc/$background/status" 2>/dev/null || echo 0) & 0x4000)) -ne 0 ] ||
  [ "$SECONDS" -ge "$deadline" ]; do sleep 0.01; done
count
await 30 reading_input "$background" || fail "SIGTERM while waiting for a FIFO's writer: never seen waiting there"
kill -TERM "$background"
status=0
{ wait "$background" || status=$?; } 2>/dev/null
background=""
expect_status "SIGTERM while waiting for a FIFO's writer" 130 "$status" waiting.err
expect_missing "SIGTERM while waiting for a FIFO's writer" w.csv.resume

printf 'x,y,t\n0,0,0\n1,\033[2J,0\n' >escape.csv
run escape "$bin" escape.csv -o e.csv
expect_status "a row with a terminal escape" 1 "$status" escape.err
count
grep -q $'\033' escape.err && fail "a raw escape byte reached the terminal: $(od -c escape.err | head -3)"
expect_contains "a row with a terminal escape" escape.err '\x1b[2J'
run escape-name "$bin" $'absent\033]0;title\a.csv' -o e.csv
expect_status "a points file name with escapes" 1 "$status" escape-name.err
count
grep -q $'[\033\a]' escape-name.err && fail "a raw control byte of a file name reached the terminal"
expect_contains "a points file name with escapes" escape-name.err 'absent\x1b]0;title\x07.csv'

# ---------------------------------------------------------------------------
# The SLURM example numbers the shards from the array's first id and step.

mkdir -p fake
printf '#!/bin/sh\necho "$@"\n' >fake/quorvane
chmod +x fake/quorvane
arrays=("0 0 1 8|1/8" "7 0 1 8|8/8" "5 1 2 4|3/4" "7 1 2 4|4/4" "1 1 1 1|1/1")
for entry in "${arrays[@]}"; do
  read -r id first step tasks <<<"${entry%|*}"
  run slurm env PATH="$work/fake:$PATH" SLURM_ARRAY_TASK_ID="$id" SLURM_ARRAY_TASK_MIN="$first" \
    SLURM_ARRAY_TASK_STEP="$step" SLURM_ARRAY_TASK_COUNT="$tasks" bash "$examples/slurm_shards.sh" mine.csv
  expect_status "SLURM task $id of $first..step $step" 0 "$status" slurm.err
  expect_contains "SLURM task $id of $first..step $step" slurm.out "--shard ${entry#*|} "
  expect_contains "SLURM task $id: one shared matrix by default" slurm.out "-o costs.npy "
done
# A text answer is one part per task, named as --shard names them.
outputs=("results.csv|results.part-3-of-4.csv" "my.runs.csv.zst|my.runs.part-3-of-4.csv.zst" "m.npy|m.npy")
for entry in "${outputs[@]}"; do
  run slurm env PATH="$work/fake:$PATH" SLURM_ARRAY_TASK_ID=5 SLURM_ARRAY_TASK_MIN=1 SLURM_ARRAY_TASK_STEP=2 \
    SLURM_ARRAY_TASK_COUNT=4 bash "$examples/slurm_shards.sh" mine.csv "${entry%|*}"
  expect_status "SLURM output ${entry%|*}" 0 "$status" slurm.err
  expect_contains "SLURM output ${entry%|*}" slurm.out "-o ${entry#*|} --shard 3/4 "
done

finish
