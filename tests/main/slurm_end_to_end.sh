#!/usr/bin/env bash
# The SLURM job array of examples/slurm_shards.sh run on a real one-node
# cluster brought up here (munged with its own key, slurmctld and slurmd with
# their state in the scratch directory): the tasks' shared .npy matrix, their
# CSV parts once merged, and a shared matrix one of whose tasks is requeued
# while it runs all end byte for byte as the single run's files.
# Needs root and the Debian packages slurm-wlm and munge (installed when
# missing); skipped with status 77 when that cannot be had. Whatever happens,
# the jobs are cancelled and the daemons it started are stopped on exit.
# Usage: slurm_end_to_end.sh PATH/TO/quorvane
set -uo pipefail

here=$(realpath "$(dirname "$0")")
example=$(realpath "$here/../../examples/slurm_shards.sh")
deps=$(realpath "$here/../../scripts/deps.sh")
# shellcheck source-path=SCRIPTDIR source=e2e_support.sh
. "$here/e2e_support.sh"

skip() {
  echo "skipped: $*"
  exit 77
}

# ---------------------------------------------------------------------------
# What the cluster needs.

[ "$(id -u)" -eq 0 ] || skip "bringing up a SLURM cluster (munged, slurmctld, slurmd) needs root"
PATH="$PATH:/usr/sbin:/sbin"
needed=(munged munge unmunge slurmctld slurmd sbatch squeue sinfo scontrol scancel)
missing_commands() {
  local name
  for name in "${needed[@]}"; do command -v "$name" >/dev/null || echo "$name"; done
}
if [ -n "$(missing_commands)" ]; then
  bash "$deps" slurm-wlm munge >deps.log 2>&1 ||
    skip "slurm-wlm and munge are missing and could not be installed: $(tail -1 deps.log)"
  [ -z "$(missing_commands)" ] || skip "not found after installing slurm-wlm and munge: $(missing_commands | xargs)"
fi

# Nothing of a SLURM job this may itself run in, nor of the caller's defaults,
# reaches the cluster brought up here.
while IFS= read -r name; do
  unset "$name"
done < <(compgen -e | grep -E '^(SLURM|SBATCH|SALLOC|SRUN|SQUEUE|SINFO|SCONTROL|SCANCEL)_')

# Every wait of the checks below ends within three minutes of here (the
# clean-up takes at most 50 s more), inside the TIMEOUT CTest gives the test.
give_up=$((SECONDS + 180))
# limit SECONDS: SECONDS, or what is left of the three minutes if that is less.
limit() {
  local left=$((give_up - SECONDS))
  [ "$left" -gt 1 ] || left=1
  echo $(($1 < left ? $1 : left))
}

# ---------------------------------------------------------------------------
# Stopping what was started, on any exit.

munged_pid=""
slurmctld_pid=""
slurmd_pid=""
cluster="$work/cluster"

# stop PID: SIGTERM, then SIGKILL if it is still there after ten seconds.
stop() {
  [ -n "$1" ] || return 0
  kill -TERM "$1" 2>/dev/null || return 0
  local deadline=$((SECONDS + 10))
  while kill -0 "$1" 2>/dev/null && [ "$SECONDS" -lt "$deadline" ]; do sleep 0.1; done
  kill -KILL "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}

stop_cluster() {
  if [ -n "$slurmctld_pid" ] && kill -0 "$slurmctld_pid" 2>/dev/null; then
    scancel --quiet --user="$(id -un)" 2>/dev/null || true
    local deadline=$((SECONDS + 20))
    while [ -n "$(squeue -h -o %i 2>/dev/null)" ] && [ "$SECONDS" -lt "$deadline" ]; do sleep 0.2; done
  fi
  if [ -n "$background" ]; then
    kill -KILL "$background" 2>/dev/null || true
    wait "$background" 2>/dev/null || true
    background=""
  fi
  stop "$slurmd_pid"
  stop "$slurmctld_pid"
  # A job step the daemons could not end works in this directory: end it by its id.
  local proc pid
  for proc in /proc/[0-9]*; do
    pid=${proc#/proc/}
    if [ "$pid" = $$ ] || [ "$pid" = "$munged_pid" ]; then continue; fi
    case "$(readlink "$proc/cwd" 2>/dev/null)" in
      "$work" | "$work"/*) kill -KILL "$pid" 2>/dev/null || true ;;
    esac
  done
  stop "$munged_pid"
  munged_pid="" slurmctld_pid="" slurmd_pid=""
}
trap 'stop_cluster; cleanup' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# ---------------------------------------------------------------------------
# A one-node cluster: munged, slurmctld and slurmd on this host.

# A TCP port that nothing listens on, below the range of ephemeral ports.
free_port() {
  local port _
  for _ in $(seq 100); do
    port=$((20000 + RANDOM % 12000))
    [ "$port" != "${1:-}" ] || continue
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
      echo "$port"
      return 0
    fi
  done
  return 1
}
# The daemons' logs, shown when the cluster does not come up.
cluster_logs() {
  local file
  for file in "$cluster"/*.log "$cluster"/*.out; do
    [ -s "$file" ] && echo "--- $(basename "$file"):" && tail -n 15 "$file"
  done
}

mkdir -p "$cluster/munge" "$cluster/state" "$cluster/spool"
# munged insists that everyone may pass through the directories of its socket.
chmod 711 "$work" "$cluster" "$cluster/munge"
head -c 1024 /dev/urandom >"$cluster/munge/munge.key"
chmod 400 "$cluster/munge/munge.key"
socket="$cluster/munge/munge.socket"
munged --foreground --key-file="$cluster/munge/munge.key" --socket="$socket" \
  --pid-file="$cluster/munge/munged.pid" --seed-file="$cluster/munge/munged.seed" \
  --log-file="$cluster/munged.log" >"$cluster/munged.out" 2>&1 &
munged_pid=$!
deadline=$((SECONDS + $(limit 15)))
until munge -S "$socket" -n 2>/dev/null | unmunge -S "$socket" >/dev/null 2>&1; do
  { kill -0 "$munged_pid" 2>/dev/null && [ "$SECONDS" -lt "$deadline" ]; } ||
    abort "munged did not answer on $socket in time:
$(cluster_logs)"
  sleep 0.1
done

host=$(hostname -s 2>/dev/null || uname -n)
host=${host%%.*}
cpus=$(nproc)
# A little under the memory slurmd finds, so that the node is never refused for it.
memory=$(awk '/^MemTotal:/ { print int($2 / 1024 * 0.95) }' /proc/meminfo)
ctld_port=$(free_port) || abort "no free TCP port for slurmctld"
slurmd_port=$(free_port "$ctld_port") || abort "no free TCP port for slurmd"
export SLURM_CONF="$cluster/slurm.conf"
# MinJobAge of 4 s: sbatch --wait then polls every 2 s instead of backing off
# to 32 s, and still sees every task's end before its record is purged.
cat >"$SLURM_CONF" <<EOF
ClusterName=quorvane-e2e
SlurmctldHost=$host(127.0.0.1)
SlurmctldPort=$ctld_port
SlurmdPort=$slurmd_port
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$socket
SlurmUser=root
SlurmdUser=root
StateSaveLocation=$cluster/state
SlurmdSpoolDir=$cluster/spool
SlurmctldPidFile=$cluster/slurmctld.pid
SlurmdPidFile=$cluster/slurmd.pid
SlurmctldLogFile=$cluster/slurmctld.log
SlurmdLogFile=$cluster/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
MpiDefault=none
MailProg=/bin/true
SchedulerType=sched/backfill
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
ReturnToService=2
KillWait=5
MinJobAge=4
NodeName=$host NodeAddr=127.0.0.1 CPUs=$cpus RealMemory=$memory State=UNKNOWN
PartitionName=quorvane Nodes=$host Default=YES MaxTime=INFINITE State=UP
EOF
slurmctld -D -c -f "$SLURM_CONF" >"$cluster/slurmctld.out" 2>&1 &
slurmctld_pid=$!
slurmd -D -f "$SLURM_CONF" >"$cluster/slurmd.out" 2>&1 &
slurmd_pid=$!
deadline=$((SECONDS + $(limit 30)))
until [ "$(sinfo -h -n "$host" -o %T 2>/dev/null)" = idle ]; do
  if ! kill -0 "$slurmctld_pid" 2>/dev/null || ! kill -0 "$slurmd_pid" 2>/dev/null || [ "$SECONDS" -ge "$deadline" ]; then
    abort "the node $host did not become idle in time (sinfo: $(sinfo -h -o '%T %E' 2>&1 | head -3)):
$(cluster_logs)"
  fi
  sleep 0.2
done

# The jobs find the program as quorvane on their PATH, as on a cluster.
mkdir bin
ln -s "$bin" bin/quorvane
export PATH="$work/bin:$PATH"

# ---------------------------------------------------------------------------
# Helpers.

# grid N FILE: an N x N points file, about a fifth of its cells blocked and
# flow angles in steps of 45 degrees, from a fixed seed (the Park-Miller
# generator, exact in any awk's doubles).
grid() {
  awk -v n="$1" 'BEGIN {
    s = 20240611; print "x,y,t"
    for (y = 0; y < n; y++) for (x = 0; x < n; x++) {
      s = (s * 16807) % 2147483647; blocked = s % 5 == 0
      s = (s * 16807) % 2147483647
      print x "," y "," (blocked ? 1 : (s % 8) * 45 - 135)
    }
  }' >"$2"
}

# submit PREFIX ARGS...: sbatch --wait of the example as a job array, at most
# a minute; the array's job id in $job.
submit() {
  local prefix=$1 seconds
  shift
  seconds=$(limit 60)
  run "$prefix" timeout "$seconds" sbatch --wait --cpus-per-task=1 "$@"
  job=$(sed -n 's/^Submitted batch job \([0-9][0-9]*\)$/\1/p' "$prefix.out")
  [ "$status" != 124 ] || fail "$prefix: sbatch --wait still waiting after $seconds s; queue: $(squeue -h 2>&1 | head -5)"
}

# expect_shared_logs LABEL JOB NAME TASKS: every task's log shows its own
# shard written into NAME's partial, but the one that completed the matrix.
expect_shared_logs() {
  local label=$1 job=$2 name=$3 tasks=$4 k log completed=0
  for k in $(seq "$tasks"); do
    log="quorvane-${job}_$k.log"
    count
    if grep -qxF "Results written to $name" "$log" 2>/dev/null; then
      completed=$((completed + 1))
    elif ! grep -qF "Shard $k/$tasks written into $name.partial" "$log" 2>/dev/null; then
      fail "$label: the log of task $k does not show shard $k/$tasks written: $(tail -c 400 "$log" 2>&1)"
    fi
  done
  count
  [ "$completed" = 1 ] || fail "$label: $completed tasks say they completed $name, expected one"
}

# expect_complete LABEL NAME REFERENCE: the matrix and its axes equal the
# single run's, and nothing of the shared run is left beside them but the
# record that the job's matrix is in place.
expect_complete() {
  expect_same_file "$1" "$2.npy" "$3.npy"
  if [ -f "$3.axes.csv" ]; then expect_same_file "$1: axes" "$2.axes.csv" "$3.axes.csv"; fi
  count
  local leftovers=() name
  # All but the record that the job's matrix is in place.
  for name in "$2".npy.*; do [ ! -e "$name" ] || [ "$name" = "$2.npy.manifest" ] || leftovers+=("$name"); done
  [ ${#leftovers[@]} -eq 0 ] || fail "$1: left beside the matrix: ${leftovers[*]}"
}

# ---------------------------------------------------------------------------
# Three tasks into one shared matrix, and three CSV parts merged.

grid 40 grid.csv
run single "$bin" grid.csv -o single.npy -q
expect_status "the single run to .npy" 0 "$status" single.err
run single-csv "$bin" grid.csv -o single.csv -q
expect_status "the single run to .csv" 0 "$status" single-csv.err
{ [ -f single.npy ] && [ -f single.csv ]; } || abort "the single runs wrote no results; the array checks need them"

submit matrix --array=1-3 "$example" grid.csv
expect_status "the array into costs.npy" 0 "$status" matrix.err
expect_complete "three tasks into one costs.npy" costs single
expect_shared_logs "three tasks into one costs.npy" "$job" costs.npy 3

submit parts --array=1-3 "$example" grid.csv results.csv
expect_status "the array into CSV parts" 0 "$status" parts.err
run merge "$bin" merge merged.csv results.part-{1..3}-of-3.csv
expect_status "merge of the three parts" 0 "$status" merge.err
expect_same_file "three CSV parts merged" merged.csv single.csv

# An output the example does not take fails every task, and sbatch --wait with them.
submit refused --array=1-2 "$example" grid.csv costs.txt
count
{ [ "$status" != 0 ] && [ "$status" != 124 ]; } || fail "the array with costs.txt: sbatch --wait exited with $status, expected a task's failure"
for k in 1 2; do
  expect_contains "the array with costs.txt, task $k" "quorvane-${job}_$k.log" "the output must end in .npy, .csv or .csv.zst"
done

# ---------------------------------------------------------------------------
# A task requeued while it runs continues its slice: a grid large enough that
# its tasks run for seconds, their logs appended to across attempts.

grid 120 big.csv
run big-single "$bin" big.csv -o big-single.npy -q -j 2
expect_status "the single run of the larger grid" 0 "$status" big-single.err
[ -f big-single.npy ] || abort "the single run of the larger grid wrote no matrix"

timeout "$(limit 90)" sbatch --wait --cpus-per-task=1 --open-mode=append --array=1-3 "$example" big.csv big.npy \
  >requeue-array.out 2>requeue-array.err </dev/null &
background=$!
# A running task whose log shows a few per cent done and that is not saving yet.
target="" target_log=""
deadline=$((SECONDS + $(limit 60)))
while [ -z "$target" ] && kill -0 "$background" 2>/dev/null && [ "$SECONDS" -lt "$deadline" ]; do
  while read -r array task; do
    log="quorvane-${array}_$task.log"
    if grep -qE "Complete ([5-9]|[1-9][0-9])%" "$log" 2>/dev/null && ! grep -q "Saving results" "$log"; then
      target="${array}_$task" target_log=$log
      break
    fi
  done < <(squeue -h -t RUNNING -o '%F %K' 2>/dev/null)
  [ -n "$target" ] || sleep 0.05
done
[ -n "$target" ] || abort "no task of the larger grid was seen running part way (queue: $(squeue -h 2>&1 | head -5))"
run requeue scontrol requeue "$target"
expect_status "scontrol requeue $target" 0 "$status" requeue.err
scontrol show job "$target" >requeued.txt 2>&1
count
grep -qE '(^| )Restarts=1( |$)' requeued.txt || fail "$target after its requeue: $(grep -oE 'Restarts=[0-9]+|JobState=[A-Z]+' requeued.txt | xargs)"
# The stopped attempt completes, then SLURM holds the requeued task back for
# two minutes; let it start again at once.
deadline=$((SECONDS + $(limit 30)))
while state=$(squeue -h -j "$target" -o '%T %r' 2>/dev/null) && [ -n "$state" ] && [ "${state%% *}" != RUNNING ] &&
  [ "$SECONDS" -lt "$deadline" ]; do
  [ "$state" != "PENDING BeginTime" ] || scontrol update JobId="$target" StartTime=now >/dev/null 2>&1 || true
  sleep 0.2
done
status=0
wait "$background" || status=$?
background=""
expect_status "the array with a requeued task" 0 "$status" requeue-array.err
expect_complete "three tasks into one big.npy, one requeued" big big-single
# The task was stopped by SIGTERM, said how to go on, and its next attempt
# started from the rows the first had recorded.
expect_contains "the requeued task's log" "$target_log" "DUE TO JOB REQUEUE"
expect_contains "the requeued task's log" "$target_log" "Run the same command with --resume to continue."
count
first=$(awk '/Run the same command with --resume/ { after = 1; first = ""; next }
  after && first == "" && match($0, /Complete [0-9]+%/) { first = substr($0, RSTART + 9, RLENGTH - 10) }
  END { print first }' "$target_log")
{ [ -n "$first" ] && [ "$first" -gt 0 ]; } ||
  fail "the requeued task $target started its progress again at '$first%', keeping nothing: $(tail -c 600 "$target_log")"

finish
