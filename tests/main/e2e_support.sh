# Shared by the end-to-end scripts: the program's path from the command line,
# a scratch working directory removed on exit, and the check helpers, which
# count checks and failures without stopping at the first.
# Usage (sourced): . e2e_support.sh PATH/TO/quorvane
if [ $# -ne 1 ] || [ ! -x "$1" ]; then
  echo "usage: $0 PATH/TO/quorvane" >&2
  exit 2
fi
bin=$(realpath "$1")
work=$(mktemp -d "${TMPDIR:-/tmp}/quorvane-e2e.XXXXXX")
background=""
cleanup() {
  if [ -n "$background" ]; then kill -KILL "$background" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work"

checks=0
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
count() { checks=$((checks + 1)); }
# For a missing precondition that the checks after it cannot do without.
abort() {
  fail "$*"
  echo "$(basename "$0" .sh): stopped after $checks checks; $failures failed" >&2
  exit 1
}

# run PREFIX COMMAND...: stdout to PREFIX.out, stderr to PREFIX.err, exit status in $status.
run() {
  local prefix=$1
  shift
  status=0
  "$@" >"$prefix.out" 2>"$prefix.err" </dev/null || status=$?
}

expect_status() { # LABEL EXPECTED ACTUAL [STDERR-FILE]
  count
  [ "$2" = "$3" ] || fail "$1: exit status $3, expected $2${4:+; stderr: $(head -c 400 "$4")}"
}

expect_same_file() { # LABEL ACTUAL EXPECTED
  count
  if [ ! -f "$2" ]; then
    fail "$1: $2 does not exist"
  elif ! cmp -s "$2" "$3"; then
    fail "$1: $2 differs from $3 ($(cmp "$2" "$3" 2>&1 | head -1); sizes $(stat -c %s "$2") and $(stat -c %s "$3"))"
  fi
}

expect_exists() { # LABEL PATH
  count
  [ -e "$2" ] || fail "$1: $2 is missing"
}

expect_missing() { # LABEL PATH
  count
  [ ! -e "$2" ] || fail "$1: $2 exists but should not"
}

expect_contains() { # LABEL FILE TEXT
  count
  grep -qF -- "$3" "$2" || fail "$1: '$3' not found in $2: $(head -c 400 "$2")"
}

expect_empty() { # FILE LABEL
  count
  [ ! -s "$1" ] || fail "$2: expected nothing, got: $(head -c 400 "$1")"
}

expect_line() { # LABEL FILE LINE: FILE has LINE as one of its lines
  count
  grep -qxF -- "$3" "$2" || fail "$1: no line '$3' in $2"
}

# interrupt_when CONDITION...: waits, at most two minutes, until CONDITION
# holds or the run started in the background as $background has ended, then
# sends that run SIGINT and leaves its exit status in $status.
interrupt_when() {
  local deadline=$((SECONDS + 120))
  while ! "$@" && kill -0 "$background" 2>/dev/null && [ "$SECONDS" -lt "$deadline" ]; do
    sleep 0.01
  done
  kill -s INT "$background" 2>/dev/null || true
  status=0
  { wait "$background" || status=$?; } 2>/dev/null
  background=""
}

# reading_input PID: the run PID has reached its input: it waits in the
# opening of a FIFO for a writer, or holds a raster (.tif) open.
reading_input() {
  [ "$(cat "/proc/$1/wchan" 2>/dev/null)" = wait_for_partner ] && return 0
  local fd
  for fd in /proc/"$1"/fd/*; do
    case $(readlink "$fd" 2>/dev/null) in *.tif) return 0 ;; esac
  done
  return 1
}

# await DEADLINE-SECONDS CONDITION...: waits until CONDITION holds, looking
# every 10 ms; fails once DEADLINE-SECONDS have passed without it.
await() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.01
  done
}

# larger_than FILE BYTES: FILE exists and holds more than BYTES.
larger_than() { [ "$(stat -c %s "$1" 2>/dev/null || echo 0)" -gt "$2" ]; }

# Ends the script with the tally.
finish() {
  local name
  name=$(basename "$0" .sh)
  if [ "$failures" -ne 0 ]; then
    echo "$name: $failures of $checks checks failed" >&2
    exit 1
  fi
  echo "$name: all $checks checks passed"
}
