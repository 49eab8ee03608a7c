#!/usr/bin/env bash
# End-to-end checks of the quorvane program as a user or a scheduler runs it:
# exit statuses, what goes to stdout and stderr, interrupted and resumed runs,
# shards, the route command and the dialogue.
# Usage: cli_end_to_end.sh PATH/TO/quorvane
set -euo pipefail

examples=$(realpath "$(dirname "$0")/../../examples")
# shellcheck source=e2e_support.sh
. "$(dirname "$0")/e2e_support.sh"

# The lines of stdout a batch run prints when it is not on a terminal:
# no carriage return anywhere, progress lines whose percentages strictly
# increase (so none repeats), and, when the run finished, the closing lines.
expect_plain_progress() { # LABEL FILE RESULTS-PATH|- FIRST-PERCENT|-
  local label=$1 file=$2 results=$3 first=$4
  count
  if grep -q $'\r' "$file"; then
    fail "$label: carriage return in redirected progress output: $(grep -c $'\r' "$file") lines"
    return
  fi
  local problem
  problem=$(awk -v results="$results" -v first="$first" '
    /^Calculating Distances - Percent Complete [0-9]+%( \([0-9.]+( [kMG])? pairs\/s, about [0-9]+ (s|min|h) left\))?$/ {
      value = $6; sub(/%$/, "", value); value += 0
      if (shown == 0 && first != "-" && value != first + 0) { print "first percentage is " value "%, expected " first "%"; bad = 1; exit }
      if (shown > 0 && value <= last) { print "line " NR ": " value "% after " last "%"; bad = 1; exit }
      if (value > 100) { print "line " NR ": " value "% is above 100"; bad = 1; exit }
      last = value; shown++; next
    }
    $0 == "Saving results. Do not close this window." || $0 == "" { next }
    results != "-" && $0 == "Results written to " results { done = NR; next }
    { print "unexpected line " NR ": " $0; bad = 1; exit }
    END {
      if (bad) exit
      if (shown == 0) { print "no progress lines"; exit }
      if (results != "-" && done != NR) print "the last line is not \"Results written to " results "\""
    }' "$file")
  [ -z "$problem" ] || fail "$label: $problem"
}

# ---------------------------------------------------------------------------
# Points files, written here so that each check shows what it needs.

# A fully open 40x40 grid, flow angles multiples of 45: 1600 sources, 2.56M rows,
# big enough to interrupt part way through even with the optimised build.
awk 'BEGIN { print "x,y,t"; for (x = 0; x < 40; x++) for (y = 0; y < 40; y++) print x "," y "," ((x * 7 + y * 3) % 8) * 45 - 135 }' >big.csv
big_sources=1600

# A mine-like 14x10 grid with rock (unlisted cells), blocked cells (t = 1),
# a point left of the rectangle, and a position listed twice.
awk 'BEGIN {
  print "x,y,t"
  for (y = 0; y < 10; y++) for (x = 0; x < 14; x++) {
    if ((x * 5 + y * 3) % 7 == 0 && x + y > 0) continue
    t = ((x + 2 * y) % 11 == 0) ? 1 : ((x * 3 + y) % 8) * 45 - 180
    print x "," y "," t
  }
  print "-1,4,0"
  print "2,2,90"
}' >mine.csv

# The worked example: a 2x2 grid whose least costs are known.
printf 'x,y,t\n0,0,45\n1,0,90\n0,1,0\n1,1,180\n' >worked.csv

# Three open points and a blocked one, for more shards than sources.
printf 'x,y,t\r\n0,0,0\r\n1,0,180\r\n\r\n0,1,90\r\n1,1,1\r\n' >tiny.csv

# ---------------------------------------------------------------------------
# Usage errors: exit 2, one error line then the usage of the command the
# mistake was made in, nothing on stdout.

option_errors=(
  "-j 0 mine.csv"
  "-j many mine.csv"
  "--shard 0/2 mine.csv"
  "--shard 3/2 mine.csv"
  "--shard 1/0 mine.csv"
  "--shard 2 mine.csv"
  "--engine slow mine.csv"
  "--precision 0 mine.csv"
  "--precision 18 mine.csv"
  "--bogus mine.csv"
  "-j 2"
  "mine.csv extra.csv"
  "route worked.csv 1,1"
  "route worked.csv 1,1 1;0"
  "merge out.csv"
)
for args in "${option_errors[@]}"; do
  # shellcheck disable=SC2086  # the table holds whole argument lists
  run usage "$bin" $args
  expect_status "quorvane $args" 2 "$status" usage.err
  [ "$status" = 2 ] || continue
  expect_empty usage.out "quorvane $args: stdout"
  count
  head -1 usage.err | grep -q '^quorvane: error:' ||
    fail "quorvane $args: stderr does not start with 'quorvane: error:': $(head -1 usage.err)"
  # The usage of the command the mistake was made in.
  command=${args%% *}
  case "$command" in route | merge) ;; *) command="" ;; esac
  count
  sed -n '2p' usage.err | grep -q "^Usage: quorvane ${command:+$command }" ||
    fail "quorvane $args: no usage of 'quorvane $command' after the error: $(sed -n '2p' usage.err)"
done
expect_missing "usage errors write no results" results.csv

run help "$bin" --help
expect_status "quorvane --help" 0 "$status" help.err
expect_contains "quorvane --help" help.out "--resume"
expect_empty help.err "quorvane --help: stderr"

run version "$bin" --version
expect_status "quorvane --version" 0 "$status" version.err
count
grep -qE '^quorvane [0-9]+\.[0-9]+\.[0-9]+$' version.out || fail "quorvane --version printed: $(cat version.out)"

# ---------------------------------------------------------------------------
# Progress when stdout is a file, with workers finishing out of order.

run progress "$bin" mine.csv -o mine-results.csv -j 2
expect_status "run of mine.csv" 0 "$status" progress.err
expect_plain_progress "progress to a file" progress.out mine-results.csv 0
# Its flows of -180 are outside -135..180: one note says so, nothing else.
expect_contains "run of mine.csv: the note on plain angles" progress.err "quorvane: note: 13 cells hold flows outside -135..180"
grep -v '^quorvane: note: ' progress.err >progress-other.err || true
expect_empty progress-other.err "run of mine.csv: stderr besides the note"
[ -f mine-results.csv ] || abort "run of mine.csv wrote no results; the checks that compare with it cannot run"
# Every open point is a source and a target: the distinct positions whose last
# listed value is not the blocked marker 1, counted here without the program.
mine_open=$(awk -F, 'NR > 1 { value[$1 "," $2] = $3 } END { for (p in value) if (value[p] != 1) n++; print n }' mine.csv)
mine_rows=$(($(wc -l <mine-results.csv) - 1))
count
[ "$mine_rows" -eq $((mine_open * mine_open)) ] ||
  fail "mine.csv gave $mine_rows rows, expected $mine_open open points squared"

run quiet "$bin" mine.csv -o quiet-results.csv -q
expect_status "quiet run" 0 "$status" quiet.err
expect_empty quiet.out "quiet run: stdout"
expect_same_file "quiet run, default threads" quiet-results.csv mine-results.csv

# The default thread count is the CPUs the run may use: confined to one CPU
# (the first this shell may use), a run starts no worker beside its main
# thread, as with -j 1; asked for two, it starts one.
if command -v taskset >/dev/null; then
  first_cpu=$(taskset -cp $$ | sed 's/.*: //; s/[-,].*//')
  for case in "default|0" "-j 1|0" "-j 2|1"; do
    threads=${case%|*}
    [ "$threads" = default ] && threads=""
    # shellcheck disable=SC2086 # the -j option and its value as two words
    run confined taskset -c "$first_cpu" "$bin" mine.csv -o confined.csv -q --count-workers $threads
    expect_status "one CPU, ${case%|*}" 0 "$status" confined.err
    expect_line "one CPU, ${case%|*}: workers started" confined.err \
      "quorvane: ${case#*|} worker threads started besides this one"
    expect_same_file "one CPU, ${case%|*}: results" confined.csv mine-results.csv
  done
fi

# ---------------------------------------------------------------------------
# Interrupted runs continue to the same bytes.

run clean "$bin" big.csv -o clean.csv -j 2 -q
expect_status "uninterrupted run of big.csv" 0 "$status" clean.err
[ -f clean.csv ] || abort "run of big.csv wrote no results; the resume checks compare with it"
count
[ "$(wc -l <clean.csv)" -eq $((big_sources * big_sources + 1)) ] || fail "big.csv gave $(wc -l <clean.csv) lines"
clean_size=$(stat -c %s clean.csv)

# Starts a one-thread run writing r.csv in the background, waits until its
# partial file is past a few blocks, sends SIGNAL and waits for the exit.
interrupt_run() { # SIGNAL
  rm -f r.csv r.csv.partial r.csv.resume
  "$bin" big.csv -o r.csv -j 1 >interrupted.out 2>interrupted.err </dev/null &
  background=$!
  local size=0 deadline=$((SECONDS + 120))
  while [ "$size" -le 2000000 ] && kill -0 "$background" 2>/dev/null && [ "$SECONDS" -lt "$deadline" ]; do
    sleep 0.01
    size=$(stat -c %s r.csv.partial 2>/dev/null || echo 0)
  done
  kill -s "$1" "$background" 2>/dev/null || true
  status=0
  { wait "$background" || status=$?; } 2>/dev/null  # no "Killed" note from the shell
  background=""
}

# What an interrupted run must leave: no results file, and a partial file that
# is a true prefix of the finished one.
expect_kept_state() { # LABEL
  expect_missing "$1" r.csv
  expect_exists "$1" r.csv.resume
  expect_exists "$1" r.csv.partial
  [ -f r.csv.partial ] || return 0
  local size
  size=$(stat -c %s r.csv.partial)
  count
  if [ "$size" -ge "$clean_size" ]; then
    fail "$1: the run finished before the signal ($size bytes written); the interrupt was not tested"
  elif ! cmp -s -n "$size" r.csv.partial clean.csv; then
    fail "$1: the partial file is not a prefix of the finished results ($(cmp -n "$size" r.csv.partial clean.csv 2>&1 | head -1))"
  fi
}

# SIGINT, then resumes that must be refused, then one that must succeed with
# another thread count.
interrupt_run INT
expect_status "SIGINT" 130 "$status" interrupted.err
expect_contains "SIGINT stops gracefully" interrupted.err "Run the same command with --resume"
count
[ "$(wc -l <interrupted.err)" -eq 1 ] && [ "$(head -c 1 interrupted.err)" = q ] ||
  fail "SIGINT: expected the one line saying so, got: $(head -c 400 interrupted.err | od -c | head -3)"
expect_kept_state "after SIGINT"
[ -f r.csv.partial ] && [ -f r.csv.resume ] || abort "no saved state after SIGINT; the resume checks need it"
count
rows=$(($(wc -l <r.csv.partial) - 1))
[ $((rows % big_sources)) -eq 0 ] || fail "after SIGINT the partial file holds $rows rows, not whole blocks of $big_sources"
cp r.csv.partial saved.partial
cp r.csv.resume saved.resume

run refused "$bin" big.csv -o r.csv -j 1 --resume --precision 4
expect_status "resume with another --precision" 1 "$status" refused.err
expect_contains "resume with another --precision" refused.err "precision"
expect_same_file "partial after a refused resume" r.csv.partial saved.partial
expect_same_file "run state after a refused resume" r.csv.resume saved.resume

run refused "$bin" big.csv -o r.csv -j 1 --resume --prices 1,3,2000
expect_status "resume with other --prices" 1 "$status" refused.err
expect_contains "resume with other --prices" refused.err \
  "it was started with prices 1,2.8284271247461903,1599.9999999999998, this run has prices 1,3,2000"
expect_same_file "partial after a resume at other prices" r.csv.partial saved.partial
expect_same_file "run state after a resume at other prices" r.csv.resume saved.resume

cp big.csv big.original
sed -i '500s/,[-0-9]*$/,45/' big.csv
count
! cmp -s big.csv big.original || fail "editing big.csv changed nothing; pick another row"
run refused "$bin" big.csv -o r.csv -j 1 --resume
expect_status "resume after the points file changed" 1 "$status" refused.err
expect_contains "resume after the points file changed" refused.err "points file has changed"
count
[ "$(wc -l <refused.err)" -eq 1 ] || fail "refused resume: expected one error line, got: $(cat refused.err)"
expect_missing "refused resume" r.csv
expect_same_file "partial after a refused resume" r.csv.partial saved.partial
mv big.original big.csv

run resumed "$bin" big.csv -o r.csv -j 2 --resume
expect_status "resume after SIGINT" 0 "$status" resumed.err
expect_same_file "resumed after SIGINT" r.csv clean.csv
expect_missing "resumed run" r.csv.partial
expect_missing "resumed run" r.csv.resume
expect_plain_progress "progress of a resumed run" resumed.out r.csv -
expect_empty resumed.err "resume after SIGINT: stderr"
count
first=$(grep -m1 -oE 'Complete [0-9]+%' resumed.out | grep -oE '[0-9]+%' || true)
[ "${first%\%}" != "" ] && [ "${first%\%}" -gt 0 ] ||
  fail "resume after SIGINT started its progress at '$first': it did not continue the saved blocks"

# SIGTERM stops the same way.
interrupt_run TERM
expect_status "SIGTERM" 130 "$status" interrupted.err
expect_kept_state "after SIGTERM"
[ -f r.csv.partial ] || abort "no partial file after SIGTERM"
run resumed "$bin" big.csv -o r.csv -j 1 --resume -q
expect_status "resume after SIGTERM" 0 "$status" resumed.err
expect_same_file "resumed after SIGTERM" r.csv clean.csv
expect_empty resumed.err "resume after SIGTERM: stderr"

# SIGKILL gives no chance to tidy up; tearing the last row as a crash
# mid-write would must not matter either.
interrupt_run KILL
expect_status "SIGKILL" 137 "$status" interrupted.err
expect_kept_state "after SIGKILL"
[ -f r.csv.partial ] || abort "no partial file after SIGKILL"
truncate -s -7 r.csv.partial
run resumed "$bin" big.csv -o r.csv -j 1 --resume -q
expect_status "resume after SIGKILL" 0 "$status" resumed.err
expect_same_file "resumed after SIGKILL and a torn row" r.csv clean.csv
expect_empty resumed.err "resume after SIGKILL: stderr"
rm -f r.csv clean.csv saved.partial

# ---------------------------------------------------------------------------
# Failures leave the previous results as they were.

printf 'x,y,t\n0,0,0\n1,0,0\n1,zz,0\n' >malformed.csv
failing_runs=(
  "malformed.csv|malformed.csv:4:"
  "absent.csv|absent.csv"
)
for entry in "${failing_runs[@]}"; do
  points=${entry%%|*}
  message=${entry#*|}
  printf 'previous results\n' >r.csv
  cp r.csv before.csv
  run failing "$bin" "$points" -o r.csv
  expect_status "run of $points" 1 "$status" failing.err
  expect_contains "run of $points" failing.err "$message"
  count
  [ "$(wc -l <failing.err)" -eq 1 ] && head -1 failing.err | grep -q '^quorvane: error:' ||
    fail "run of $points: expected one 'quorvane: error:' line, got: $(cat failing.err)"
  expect_same_file "results after a failed run of $points" r.csv before.csv
  expect_missing "failed run of $points" r.csv.partial
done

run unwritable "$bin" mine.csv -o no-such-dir/r.csv -q
expect_status "results in a missing folder" 1 "$status" unwritable.err
expect_contains "results in a missing folder" unwritable.err "no-such-dir/r.csv"

# ---------------------------------------------------------------------------
# Shards: merged, or joined by hand, they give the single run's bytes.

run single "$bin" tiny.csv -o tiny-results.csv -q
expect_status "run of tiny.csv" 0 "$status" single.err
shard_cases=("mine.csv mine-results.csv 3" "tiny.csv tiny-results.csv 3" "tiny.csv tiny-results.csv 5")
for entry in "${shard_cases[@]}"; do
  read -r points whole n <<<"$entry"
  rm -rf shards && mkdir shards
  parts=()
  for ((k = 1; k <= n; k++)); do
    run shard bash -c 'cd shards && exec "$@"' - "$bin" "../$points" --shard "$k/$n" -q
    expect_status "$points --shard $k/$n" 0 "$status" shard.err
    parts+=("shards/results.part-$k-of-$n.csv")
  done
  run merge "$bin" merge merged.csv "${parts[@]}"
  expect_status "merge of $n shards of $points" 0 "$status" merge.err
  expect_same_file "merge of $n shards of $points" merged.csv "$whole"
  # The join by hand of docs/batch.md.
  { cat "${parts[0]}"; tail -q -n +2 "${parts[@]:1}"; } >joined.csv
  expect_same_file "cat and tail of $n shards of $points" joined.csv "$whole"
done

# ---------------------------------------------------------------------------
# Chosen step prices: the standard ones named change nothing, not even a
# shard's manifest; other prices change the costs, shards at them merge into
# the whole run at them, and shards at different prices do not merge.

standard_prices=1,2.8284271247461903,1599.9999999999998
run standard "$bin" mine.csv -o mine-standard.csv -q --prices "$standard_prices"
expect_status "the standard prices named" 0 "$status" standard.err
expect_same_file "the standard prices named" mine-standard.csv mine-results.csv
run priced "$bin" mine.csv -o mine-priced.csv -q --prices 1,3,2000
expect_status "chosen prices" 0 "$status" priced.err
count
! cmp -s mine-priced.csv mine-results.csv || fail "--prices 1,3,2000 gave the standard results"
rm -rf shards named && mkdir shards named
for k in 1 2; do
  run shard bash -c 'cd shards && exec "$@"' - "$bin" ../mine.csv --shard "$k/2" -q --prices 1,3,2000
  expect_status "mine.csv --shard $k/2 at chosen prices" 0 "$status" shard.err
done
run merge "$bin" merge merged-priced.csv shards/results.part-1-of-2.csv shards/results.part-2-of-2.csv
expect_status "merge of shards at chosen prices" 0 "$status" merge.err
expect_same_file "merge of shards at chosen prices" merged-priced.csv mine-priced.csv
run shard bash -c 'cd named && exec "$@"' - "$bin" ../mine.csv --shard 2/2 -q --prices "$standard_prices"
expect_status "a shard at the standard prices named" 0 "$status" shard.err
run shard bash -c 'exec "$@"' - "$bin" mine.csv --shard 2/2 -q -o standard-part.csv
expect_same_file "manifest at the standard prices named" named/results.part-2-of-2.csv.manifest \
  standard-part.csv.manifest
run merge "$bin" merge mixed.csv shards/results.part-1-of-2.csv named/results.part-2-of-2.csv
expect_status "merge of shards at different prices" 1 "$status" merge.err
expect_contains "merge of shards at different prices" merge.err \
  "are not shards of one run: prices 1,2.8284271247461903,1599.9999999999998 against prices 1,3,2000"
expect_missing "merge of shards at different prices" mixed.csv
run shard bash -c 'cd named && exec "$@"' - "$bin" ../mine.csv --shard 1/2 -q --max-cost 3000
expect_status "a shard with --max-cost" 0 "$status" shard.err
run merge "$bin" merge mixed.csv named/results.part-1-of-2.csv standard-part.csv
expect_status "merge of a cut-off shard and a whole one" 1 "$status" merge.err
expect_contains "merge of a cut-off shard and a whole one" merge.err \
  "are not shards of one run: answer csv against answer csv max-cost"
expect_missing "merge of a cut-off shard and a whole one" mixed.csv

# ---------------------------------------------------------------------------
# route: the worked example, checked step by step, and refused targets.

run route "$bin" route worked.csv 1,1 1,0
expect_status "route 1,1 to 1,0" 0 "$status" route.err
count
[ "$(sed -n 1p route.out)" = "Least cost from (1,1) to (1,0): 2.41421" ] ||
  fail "route cost line: $(sed -n 1p route.out)"
count
[ "$(sed -n 2p route.out)" = "Route of 3 points:" ] || fail "route length line: $(sed -n 2p route.out)"
count
problem=$(tail -n +3 route.out | awk -F, '
  NR == 1 && $0 != "1,1" { print "starts at " $0; exit }
  NR > 1 { dx = $1 - px; dy = $2 - py
           if (dx < -1 || dx > 1 || dy < -1 || dy > 1 || (dx == 0 && dy == 0)) { print "jumps from " px "," py " to " $0; exit } }
  { px = $1; py = $2; last = $0; n++ }
  END { if (n != 3) print n " points"; else if (last != "1,0") print "ends at " last }')
[ -z "$problem" ] || fail "route path $problem: $(tail -n +3 route.out | tr '\n' ' ')"

run worked "$bin" worked.csv -o worked-results.csv -q
expect_status "run of worked.csv" 0 "$status" worked.err
expect_line "all-pairs cost agrees with route" worked-results.csv "1,1,1,0,2.41421,1"

# At prices 2,3,5 the step south from (1,1), whose flow is 180, is across the
# flow (3) and beats both ways round (2 + 2.83).
run route "$bin" route worked.csv 1,1 1,0 --prices 2,3,5
expect_status "route at chosen prices" 0 "$status" route.err
count
[ "$(head -2 route.out | tr '\n' '|')" = "Least cost from (1,1) to (1,0): 3|Route of 2 points:|" ] ||
  fail "route at chosen prices: $(head -2 route.out | tr '\n' '|')"
run worked "$bin" worked.csv -o worked-priced.csv -q --prices 2,3,5
expect_status "run of worked.csv at chosen prices" 0 "$status" worked.err
expect_line "all-pairs cost at chosen prices agrees with route" worked-priced.csv "1,1,1,0,3,1"

printf 'x,y,t\n0,0,45\n1,0,90\n0,1,0\n1,1,180\n2,2,1\n' >walled.csv
for target in 2,2 5,5; do
  run route "$bin" route walled.csv 1,1 "$target"
  expect_status "route to $target" 1 "$status" route.err
  expect_empty route.out "route to $target: stdout"
  count
  [ "$(wc -l <route.err)" -eq 1 ] && grep -q "^quorvane: error: ($target)" route.err ||
    fail "route to $target: expected one error line naming ($target), got: $(cat route.err)"
done

# ---------------------------------------------------------------------------
# The dialogue, answered through stdin, writes results.csv where it runs.

mkdir dialogue
cp mine.csv dialogue/points.csv
status=0
(cd dialogue && printf 'points.csv\n\n' | "$bin" >../dialogue.out 2>../dialogue.err) || status=$?
expect_status "dialogue" 0 "$status" dialogue.err
expect_contains "dialogue" dialogue.out "Results written to results.csv"
expect_same_file "dialogue results" dialogue/results.csv mine-results.csv

# ---------------------------------------------------------------------------
# Smaller questions and compact answers from the command line.

run zst "$bin" mine.csv -o mine.csv.zst -q
expect_status "compressed run" 0 "$status" zst.err
if command -v zstd >/dev/null; then
  zstd -q -dc mine.csv.zst >unpacked.csv
  expect_same_file "zstd -dc of the compressed answer" unpacked.csv mine-results.csv
fi
# Compressed shards merge, in any order given, into the single run's bytes;
# merge refuses to mix them with text shards either way, naming the shard.
rm -rf shards && mkdir shards
for k in 1 2 3; do
  run shard bash -c 'cd shards && exec "$@"' - "$bin" ../mine.csv --shard "$k/3" -q --format csv.zst
  expect_status "mine.csv --shard $k/3 --format csv.zst" 0 "$status" shard.err
  run shard bash -c 'cd shards && exec "$@"' - "$bin" ../mine.csv --shard "$k/3" -q
  expect_status "mine.csv --shard $k/3" 0 "$status" shard.err
done
run merge "$bin" merge merged.csv.zst shards/results.part-{3,1,2}-of-3.csv.zst
expect_status "merge of compressed shards" 0 "$status" merge.err
expect_same_file "merge of compressed shards" merged.csv.zst mine.csv.zst
mixes=(
  "mixed.csv.zst|shards/results.part-2-of-3.csv|holds CSV text (.csv), but \"mixed.csv.zst\" is named for compressed CSV (.csv.zst)"
  "mixed.csv|shards/results.part-2-of-3.csv.zst|holds compressed CSV (.csv.zst), but \"mixed.csv\" is named for CSV text (.csv)"
)
for entry in "${mixes[@]}"; do
  IFS='|' read -r output odd says <<<"$entry"
  ending=${output#mixed}
  run merge "$bin" merge "$output" "shards/results.part-1-of-3$ending" "$odd" "shards/results.part-3-of-3$ending"
  expect_status "merge into $output with $odd" 1 "$status" merge.err
  expect_line "merge into $output with $odd" merge.err "quorvane: error: \"$odd\" $says; merge shards into an output of their own form"
  expect_missing "merge into $output with $odd" "$output"
done
run npy "$bin" mine.csv -o mine.npy --dtype float32 -q
expect_status "matrix run" 0 "$status" npy.err
expect_exists "matrix companion" mine.axes.csv
for refused in "-o x.csv --dtype float32" "-o x.npy --precision 9" "-o x.csv --format npy" "--nearest 0" "--max-cost -1"; do
  # shellcheck disable=SC2086
  run refused "$bin" mine.csv $refused
  expect_status "refused: $refused" 2 "$status" refused.err
  count
  grep -q "^quorvane: error: " refused.err || fail "refused: $refused: no error line: $(cat refused.err)"
done
printf 'x,y\n1,0\n-7,-7\n' >bad-sources.csv
run badlist "$bin" mine.csv --sources bad-sources.csv -o bad.csv
expect_status "a listed point that is not open" 1 "$status" badlist.err
expect_contains "a listed point that is not open" badlist.err "bad-sources.csv:3: (-7,-7) is not a point of"

# Every form of answer, interrupted part way and resumed, ends as the
# uninterrupted one, and keeps the blocks finished before the signal.
for form in "f.npy" "f.csv.zst" "f.csv --max-cost 3000" "f.csv --nearest 400"; do
  read -r -a words <<<"$form"
  out=${words[0]}
  rm -f "$out" "$out.partial" "$out.resume"
  run form-clean "$bin" big.csv -q -j 2 -o "clean-$out" "${words[@]:1}"
  expect_status "$form: uninterrupted" 0 "$status" form-clean.err
  "$bin" big.csv -o "$out" -j 1 "${words[@]:1}" >form.out 2>form.err </dev/null &
  background=$!
  interrupt_when larger_than "$out.partial" 200000
  expect_status "$form: SIGINT" 130 "$status" form.err
  run form-resumed "$bin" big.csv -o "$out" -j 2 --resume "${words[@]:1}"
  expect_status "$form: resumed" 0 "$status" form-resumed.err
  expect_same_file "$form: resumed" "$out" "clean-$out"
  count
  first=$(grep -m1 -oE 'Complete [0-9]+%' form-resumed.out | grep -oE '[0-9]+' || true)
  [ -n "$first" ] && [ "$first" -gt 0 ] || fail "$form: the resumed run started its progress at '$first%'"
done

# ---------------------------------------------------------------------------
# The map command: a picture where drawing support was built in, else one
# line saying what is missing and status 1, with nothing written.

run map "$bin" map mine.csv -o mine.png
if grep -q "built without drawing support (Cairo)" map.err; then
  expect_status "map without Cairo" 1 "$status" map.err
  count
  [ "$(wc -l <map.err)" -eq 1 ] && [ ! -e mine.png ] || fail "map without Cairo: expected one line and no picture"
else
  expect_status "map" 0 "$status" map.err
  expect_exists "map" mine.png
  # Its costs and route are at the prices asked for.
  for prices in "" "--prices $standard_prices" "--prices 2,3,5"; do
    # shellcheck disable=SC2086
    run map "$bin" map worked.csv -o "worked${prices:+-${prices##* }}.svg" --from 1,1 --to 1,0 $prices
    expect_status "map of worked.csv $prices" 0 "$status" map.err
  done
  expect_same_file "map at the standard prices named" "worked-$standard_prices.svg" worked.svg
  count
  ! cmp -s worked-2,3,5.svg worked.svg || fail "map at prices 2,3,5 drew the standard costs and route"
fi

# ---------------------------------------------------------------------------
# The bundled example's GeoTIFF twin: the same results as its points file
# where GDAL was built in, else one line saying what is missing and status 1.

cp "$examples/mine_drifts.csv" "$examples/mine_drifts.tif" .
run drifts-csv "$bin" mine_drifts.csv -q -o drifts-csv.csv
expect_status "example points file" 0 "$status" drifts-csv.err
# The example, with its blocked row, serves as a list of its own open points.
run drifts-listed "$bin" mine_drifts.csv -q --sources mine_drifts.csv -o drifts-listed.csv
expect_status "example points file as the list of sources" 0 "$status" drifts-listed.err
expect_same_file "example points file as the list of sources" drifts-listed.csv drifts-csv.csv

# Sources and targets as map points: an X,Y CSV needs no GDAL, a vector layer does.
printf 'x,y\n5,2\n29,19\n' >cell-sources.csv
printf 'x,y\n0,9\n6,2\n' >cell-targets.csv
printf 'name,X,Y\nshaft,5.5,2.5\nstation,29,19\n' >map-sources.csv
printf '{"type": "FeatureCollection", "features": [%s, %s]}' \
  '{"type": "Feature", "properties": {}, "geometry": {"type": "Point", "coordinates": [0.5, 9]}}' \
  '{"type": "Feature", "properties": {}, "geometry": {"type": "Point", "coordinates": [6, 2.99]}}' >map-targets.geojson
run listed-cells "$bin" mine_drifts.csv -q --sources cell-sources.csv --targets cell-targets.csv -o listed-cells.csv
expect_status "cell lists" 0 "$status" listed-cells.err
run listed-map "$bin" mine_drifts.csv -q --sources map-sources.csv --targets cell-targets.csv -o listed-map.csv
expect_status "X,Y map points" 0 "$status" listed-map.err
expect_same_file "X,Y map points" listed-map.csv listed-cells.csv
run listed-layer "$bin" mine_drifts.csv -q --sources map-sources.csv --targets map-targets.geojson -o listed-layer.csv
layer_status=$status

run drifts-tif "$bin" mine_drifts.tif -q -o drifts-tif.csv
if grep -q "built without raster and vector support (GDAL)" drifts-tif.err; then
  gis=no
  expect_status "raster without GDAL" 1 "$status" drifts-tif.err
  expect_status "vector layer without GDAL" 1 "$layer_status" listed-layer.err
  expect_line "vector layer without GDAL" listed-layer.err \
    'quorvane: error: "map-targets.geojson" is a vector layer, but this quorvane was built without raster and vector support (GDAL)'
  expect_missing "vector layer without GDAL" listed-layer.csv
  count
  [ "$(wc -l <drifts-tif.err)" -eq 1 ] && [ ! -e drifts-tif.csv ] || fail "raster without GDAL: expected one line"
  run surface "$bin" surface mine_drifts.csv --from 0,9 -o cost.tif
  expect_status "surface without GDAL" 1 "$status" surface.err
  expect_contains "surface without GDAL" surface.err "built without raster and vector support (GDAL)"
  expect_missing "surface without GDAL" cost.tif
  run route-line "$bin" route mine_drifts.csv 0,9 29,19 -o route.gpkg
  expect_status "route line without GDAL" 1 "$status" route-line.err
  expect_contains "route line without GDAL" route-line.err "built without raster and vector support (GDAL)"
  expect_missing "route line without GDAL" route.gpkg
else
  gis=yes
  expect_status "raster" 0 "$status" drifts-tif.err
  expect_same_file "raster results" drifts-tif.csv drifts-csv.csv
  expect_status "vector layer" 0 "$layer_status" listed-layer.err
  expect_same_file "vector layer" listed-layer.csv listed-cells.csv
  run listed-tif "$bin" mine_drifts.tif -q --sources map-sources.csv --targets map-targets.geojson -o listed-tif.csv
  expect_status "map points on the raster" 0 "$status" listed-tif.err
  expect_same_file "map points on the raster" listed-tif.csv listed-cells.csv
  run surface "$bin" surface mine_drifts.tif --from 0,9 --from 29,19 -o cost.tif --backlink back.tif \
    --allocation alloc.tif --max-cost 5000
  expect_status "surface" 0 "$status" surface.err
  # The same picture from either, where drawing support was built in.
  mkdir -p twin-points twin-raster
  cp mine_drifts.csv twin-points/mine_drifts
  cp mine_drifts.tif twin-raster/mine_drifts
  run twin-points "$bin" map twin-points/mine_drifts -o twin-points.svg --from 0,9 --to 29,19
  if ! grep -q "built without drawing support (Cairo)" twin-points.err; then
    run twin-raster "$bin" map twin-raster/mine_drifts -o twin-raster.svg --from 0,9 --to 29,19
    expect_status "map from the raster" 0 "$status" twin-raster.err
    expect_same_file "map from the raster" twin-raster.svg twin-points.svg
  fi
  run route-line "$bin" route mine_drifts.tif 0,9 29,19 -o route.gpkg
  expect_status "route line" 0 "$status" route-line.err
  # A route line at chosen prices holds the text route's cost at them.
  run route-line "$bin" route mine_drifts.tif 0,9 29,19 -o priced.geojson --prices 1,1,1
  expect_status "route line at chosen prices" 0 "$status" route-line.err
  run route "$bin" route mine_drifts.csv 0,9 29,19 --precision full --prices 1,1,1
  line_cost=$(grep -oE '"cost": [0-9.e+-]+' priced.geojson | grep -oE '[0-9.e+-]+$' || true)
  text_cost=$(sed -n '1s/.*: //p' route.out)
  count
  awk -v a="$line_cost" -v b="$text_cost" 'BEGIN { exit !(a != "" && a + 0 == b + 0 && b + 0 < 100) }' ||
    fail "route line at prices 1,1,1 costs '$line_cost', the text route '$text_cost'"
  if command -v ogrinfo >/dev/null; then
    count
    ogrinfo -al -so route.gpkg >/dev/null 2>&1 || fail "ogrinfo cannot read route.gpkg"
  fi
  if command -v gdalinfo >/dev/null; then
    for raster in cost.tif back.tif alloc.tif; do
      count
      gdalinfo "$raster" >/dev/null 2>&1 || fail "gdalinfo cannot read $raster"
    done
  fi
fi

# ---------------------------------------------------------------------------
# Waits that a signal ends: a FIFO named as a list or as route's points file,
# and a raster that takes many seconds to read. Each run ends with status 130
# within moments of SIGINT or SIGTERM and leaves nothing behind. Background
# runs start with SIGINT ignored, as the program must not assume it is not.

# stopped_while_waiting SIGNAL LABEL SAYS COMMAND...: runs COMMAND in waits/,
# sends it SIGNAL once its handler is in place and it has reached its input
# (reading_input), and checks that it ended with status 130 and the line SAYS,
# waits/ holding what it held before. Its input never comes, so a run that
# ends at all has answered the signal; one still there after a generous
# deadline is killed and fails on its status.
stopped_while_waiting() {
  local signal=$1 label="$2: SIG$1" says=$3 bit=0x2 before deadline
  shift 3
  [ "$signal" = TERM ] && bit=0x4000
  before=$(ls -A waits)
  (cd waits && exec "$@") >waits.out 2>waits.err </dev/null &
  background=$!
  deadline=$((SECONDS + 30))
  until [ $((0x$(awk '/^SigCgt:/ { print $2 }' "/proc/$background/status" 2>/dev/null || echo 0) & bit)) -ne 0 ] ||
    [ "$SECONDS" -ge "$deadline" ]; do sleep 0.01; done
  count
  await 30 reading_input "$background" || fail "$label: the run was never seen reading its input"
  kill -s "$signal" "$background" 2>/dev/null || true
  deadline=$((SECONDS + 10))
  while kill -0 "$background" 2>/dev/null && [ "$SECONDS" -lt "$deadline" ]; do sleep 0.01; done
  kill -KILL "$background" 2>/dev/null || true
  status=0
  { wait "$background" || status=$?; } 2>/dev/null
  background=""
  expect_status "$label" 130 "$status" waits.err
  expect_line "$label" waits.err "quorvane: $says"
  count
  [ "$(ls -A waits)" = "$before" ] || fail "$label: left $(ls -A waits | tr '\n' ' ')"
}

mkdir -p waits
cp tiny.csv waits/
mkfifo waits/list.fifo waits/points.fifo
list_says="interrupted while reading the points list; nothing was computed or written"
points_says="interrupted while reading the points file; nothing was computed or written"
stopped_while_waiting INT "a FIFO as the sources" "$list_says" "$bin" tiny.csv --sources list.fifo -o r.csv -q
stopped_while_waiting TERM "a FIFO as the targets" "$list_says" "$bin" tiny.csv --targets list.fifo -o r.csv -q
for signal in INT TERM; do
  stopped_while_waiting "$signal" "a FIFO as route's points file" "$points_says" "$bin" route points.fifo 0,0 1,0
done
if [ "$gis" = yes ] && command -v gdal_create >/dev/null; then
  # 2^28 cells of NoData in sparse tiles: a small file, and many seconds to read.
  gdal_create -q -of GTiff -outsize 16384 16384 -bands 1 -ot Byte -a_nodata 0 -co TILED=YES -co SPARSE_OK=TRUE \
    waits/rock.tif || abort "gdal_create failed"
  raster_says="interrupted while reading the raster; nothing was computed or written"
  stopped_while_waiting INT "a large raster" "$raster_says" "$bin" rock.tif -o r.csv -q --all
  stopped_while_waiting TERM "a large raster" "$raster_says" "$bin" rock.tif -o r.npy -q --all
fi

# ---------------------------------------------------------------------------
# Faces walled off from the refuges: with --nearest, each face keeps a row,
# the sealed one "x,y,,,-1,", in every form; every run notes how many faces
# reach no refuge, one line on stderr, and exits 0.

awk 'BEGIN { print "x,y,t"; for (y = 0; y < 6; y++) for (x = 0; x < 12; x++) {
  if (x == 6 || (x > 8 && !(x == 11 && y == 3))) continue
  print x "," y "," ((x * 3 + y * 5) % 8) * 45 - 135 } }' >pockets.csv
printf 'x,y\n0,0\n5,5\n7,1\n11,3\n8,4\n' >faces.csv
printf 'x,y\n3,1\n0,5\n2,3\n7,5\n' >refuges.csv
sealed_note="quorvane: note: 1 of 5 sources reaches no target"
run nearest "$bin" pockets.csv --sources faces.csv --targets refuges.csv --nearest 2 -o n.csv
expect_status "nearest refuges of walled-off faces" 0 "$status" nearest.err
expect_line "nearest refuges of walled-off faces" n.csv "11,3,,,-1,"
count
[ "$(tail -n +2 n.csv | cut -d, -f1,2 | sort -u | wc -l)" -eq 5 ] || fail "n.csv has rows of fewer than 5 faces"
count
[ "$(grep -c '^7,1,' n.csv)" -eq 1 ] || fail "face 7,1 reaches one refuge, its rows: $(grep '^7,1,' n.csv)"
count
[ "$(cat nearest.err)" = "$sealed_note" ] || fail "walled-off faces: stderr is not the one note: $(cat nearest.err)"
run nearest-q "$bin" pockets.csv --sources faces.csv --targets refuges.csv --nearest 2 -o nq.csv -q
expect_same_file "nearest refuges, quiet" nq.csv n.csv
expect_empty nearest-q.err "nearest refuges, quiet: stderr (-q leaves the note out)"
run nearest-zst "$bin" pockets.csv --sources faces.csv --targets refuges.csv --nearest 2 -o n.csv.zst -q
zstd -q -dc n.csv.zst >n-zst.csv
expect_same_file "nearest refuges as .csv.zst" n-zst.csv n.csv
rm -rf near-shards && mkdir near-shards
for k in 1 2 3; do
  run near-shard bash -c 'cd near-shards && exec "$@"' - "$bin" ../pockets.csv --sources ../faces.csv \
    --targets ../refuges.csv --nearest 2 --shard "$k/3" -q
  expect_status "nearest refuges, shard $k/3" 0 "$status" near-shard.err
done
run near-merge "$bin" merge n-merged.csv near-shards/results.part-*-of-3.csv
expect_status "merge of nearest-refuge shards" 0 "$status" near-merge.err
expect_same_file "merge of nearest-refuge shards" n-merged.csv n.csv
run cut "$bin" pockets.csv --sources faces.csv --targets refuges.csv --max-cost 4.5 -o cut.csv
expect_status "refuges within a cost" 0 "$status" cut.err
expect_line "refuges within a cost" cut.err "quorvane: note: 3 of 5 sources reach no target within the cost 4.5"
run escape "$bin" route pockets.csv --from faces.csv --to refuges.csv
expect_status "escape routes of walled-off faces" 0 "$status" escape.err
expect_line "escape routes of walled-off faces" escape.err "$sealed_note"
expect_contains "escape routes of walled-off faces" escape.err "no target can be reached from (11,3)"

# ---------------------------------------------------------------------------
# SIGINT while a run sweeps from its targets: nothing after the kept blocks
# is saved, and the resume writes the uninterrupted run's bytes.

awk 'BEGIN { print "x,y,t"; for (y = 0; y < 400; y++) for (x = 0; x < 400; x++) print x "," y "," ((x * 7 + y * 3) % 8) * 45 - 135 }' >wide.csv
awk 'BEGIN { print "x,y"; for (k = 0; k < 150; k++) print (k * 53) % 400 "," (k * 29) % 400 }' >refuges.csv
run swept "$bin" wide.csv --targets refuges.csv --nearest 1 -o swept.csv -j 2 -q
expect_status "the nearest refuge of every cell" 0 "$status" swept.err
rm -f s.csv s.csv.partial s.csv.resume
"$bin" wide.csv --targets refuges.csv --nearest 1 -o s.csv -j 1 >sweeping.out 2>sweeping.err </dev/null &
background=$!
# Half way through the sweeps (the progress counts them), long before a block.
interrupt_when grep -q "Percent Complete 50%" sweeping.out
expect_status "SIGINT during the sweeps from the targets" 130 "$status" sweeping.err
expect_contains "SIGINT during the sweeps from the targets" sweeping.err "0 of 160000 source blocks are saved"
expect_missing "SIGINT during the sweeps from the targets" s.csv
run resumed-sweeps "$bin" wide.csv --targets refuges.csv --nearest 1 -o s.csv -j 2 -q --resume
expect_status "resume after SIGINT during the sweeps" 0 "$status" resumed-sweeps.err
expect_same_file "resumed after SIGINT during the sweeps" s.csv swept.csv

# ---------------------------------------------------------------------------
# What each command's help, usage and messages say. A mistake shows the usage
# of the command it was made in, naming every argument and option its --help
# lists; each help ends with what applies to that command alone.

# The arguments and options a --help lists, one entry a line: an option's
# names separated by commas ("-o,--output"), a positional by its name.
help_entries() { # HELP-FILE
  awk '/^(Positionals|Options):$/ { listing = 1; next }
       /^[^ ]/ { listing = 0 }
       listing && /^  [^ ]/ { print $1 }' "$1"
}

mistakes=(
  "|--bogus mine.csv"
  "route|route worked.csv 0,0 1,0 --bogus"
  "map|map worked.csv -o m.svg --bogus"
  "surface|surface worked.csv --from 0,0 -o s.tif --bogus"
  "merge|merge merged.csv --bogus"
)
for entry in "${mistakes[@]}"; do
  IFS='|' read -r command args <<<"$entry"
  label="quorvane${command:+ $command}"
  # shellcheck disable=SC2086  # the table holds whole argument lists
  run help "$bin" $command --help
  expect_status "$label --help" 0 "$status" help.err
  # shellcheck disable=SC2086
  run usage "$bin" $args
  expect_status "$label: a mistake" 2 "$status" usage.err
  count
  sed -n '2p' usage.err | grep -q "^Usage: $label " || fail "$label: the usage is not its own: $(sed -n '2p' usage.err)"
  # The usage's words, brackets and repeat marks taken off.
  usage_words=$(sed -n '/^Usage: /,/^Run /p' usage.err | tr ' ' '\n' | tr -d '[]' | sed 's/\.\.\.$//')
  entries=0
  while read -r names; do
    entries=$((entries + 1))
    found=""
    for name in ${names//,/ }; do
      if grep -qxF -- "$name" <<<"$usage_words"; then found=$name; fi
    done
    count
    [ -n "$found" ] || fail "$label: the usage after a mistake leaves out $names, which --help lists: $(head -c 600 usage.err)"
  done < <(help_entries help.out)
  count
  [ "$entries" -ge 2 ] || fail "$label --help: only $entries arguments and options read from it: $(head -c 400 help.out)"
  # The prompt and --resume belong to the all-pairs run alone.
  count
  if help_entries help.out | grep -qx -- --resume; then
    grep -qF "asks for the points file at a prompt" help.out && grep -qF "continues with the same command and --resume" help.out ||
      fail "$label --help: no note on the prompt and resuming: $(tail -4 help.out)"
  elif grep -qE -- "--resume|prompt" help.out; then
    fail "$label --help mentions what it does not take: $(grep -E -- '--resume|prompt' help.out)"
  fi
done

# Every failure is one line from its first byte (no empty line before it,
# whether or not progress was shown), -q or not.
printf 'x,y,t\n0,0,0\n1,0,0\n5,5,0\n' >isolated.csv
failures_said=(
  "2|--bogus mine.csv"
  "1|absent.csv -o absent-results.csv"
  "1|absent.csv -o absent-results.csv -q"
  "2|-o x.csv --dtype float32 mine.csv"
  "1|route walled.csv 1,1 2,2"
  "1|route walled.csv 1,1 2,2 -q"
  "2|route worked.csv 1,1"
  "1|route isolated.csv --from 5,5 --to 1,0"
  "2|surface worked.csv -o s.tif"
  "1|surface absent.csv --from 0,0 -o s.tif -q"
  "1|map absent.csv -o m.svg"
  "1|map absent.csv -o m.svg -q"
  "2|map worked.csv -o m.svg --to 1,0"
  "1|merge merged.csv shards/results.part-1-of-3.csv absent.part"
  "1|merge no/such/folder/merged.csv shards/results.part-1-of-3.csv shards/results.part-2-of-3.csv"
  "1|merge no/such/folder/merged.csv shards/results.part-1-of-3.csv shards/results.part-2-of-3.csv -q"
)
for entry in "${failures_said[@]}"; do
  IFS='|' read -r expected args <<<"$entry"
  # shellcheck disable=SC2086
  run said "$bin" $args
  expect_status "quorvane $args" "$expected" "$status" said.err
  count
  head -1 said.err | grep -q '^quorvane: error: ' ||
    fail "quorvane $args: stderr does not start with the error: $(head -c 200 said.err | od -c | head -3)"
  count
  [ "$expected" = 2 ] || [ "$(wc -l <said.err)" -eq 1 ] || fail "quorvane $args: more than the error line: $(cat said.err)"
done

# On a terminal the progress line is taken off before an error, which then
# starts that line: a write that fails part way (a file-size limit, as a
# full disk) under a pseudo-terminal.
if command -v script >/dev/null; then
  rm -f limited.csv limited.csv.partial limited.csv.resume
  status=0
  script -qec "ulimit -f 2048; exec '$bin' big.csv -o limited.csv -j 2" /dev/null </dev/null >tty.out || status=$?
  expect_status "a failed write on a terminal" 1 "$status" tty.out
  expect_contains "a failed write on a terminal: progress" tty.out "Percent Complete 0%"
  count
  grep -qaF -- $'%\r\x1b[Kquorvane: error: cannot write results file' tty.out ||
    grep -qaF -- $'left)\x1b[K\r\x1b[Kquorvane: error: cannot write results file' tty.out ||
    fail "a failed write on a terminal: the error does not start on the cleared progress line: $(tail -c 300 tty.out | od -c | head -8)"
  rm -f limited.csv.partial limited.csv.resume
fi

# -q leaves nothing on stderr of a run that otherwise writes notes there.
printf 'x,y,t\n0,0,90\n1,0,270\n2,0,359\n' >bearings.csv
printf 'x,y\n0,0\n5,5\n' >starts.csv
noted_runs=(
  "mine.csv -o noted.csv|flows outside"
  "worked.csv -o fresh.csv --resume|No interrupted run to resume"
  "worked.csv -o fresh.npy --shard 1/2 --resume|No rows of shard 1/2 to keep"
  "route bearings.csv 0,0 1,0|flows outside"
  "route isolated.csv --from starts.csv --to 1,0|no target can be reached from (5,5)"
)
if [ "$gis" = yes ]; then noted_runs+=("surface bearings.csv --from 0,0 -o noted.tif|flows outside"); fi
if ! grep -q "built without drawing support (Cairo)" map.err; then
  noted_runs+=(
    "map bearings.csv -o noted.svg|flows outside"
    "map isolated.csv -o noted.svg --escape-to 1,0 --from 0,0 --from 5,5|no target can be reached from (5,5)"
  )
fi
for entry in "${noted_runs[@]}"; do
  IFS='|' read -r args says <<<"$entry"
  rm -f fresh.csv fresh.npy fresh.npy.partial fresh.axes.csv
  # shellcheck disable=SC2086
  run noted "$bin" $args
  expect_status "quorvane $args" 0 "$status" noted.err
  expect_contains "quorvane $args: the note" noted.err "$says"
  rm -f fresh.csv fresh.npy fresh.npy.partial fresh.axes.csv
  # shellcheck disable=SC2086
  run noted "$bin" $args -q
  expect_status "quorvane $args -q" 0 "$status" noted.err
  expect_empty noted.err "quorvane $args -q: stderr"
done

finish
