#!/bin/bash
# Runs one quorvane job split over a SLURM job array: task K of N computes the
# K-th slice of the starts, resuming its own slice if the node was lost.
#
# Into one shared matrix (the default, costs.npy): every task writes its rows
# straight into costs.npy.partial on the shared file system, and whichever
# task completes the last rows moves it to costs.npy. No merge, no copy.
#   sbatch --array=1-8 examples/slurm_shards.sh mine.csv
#   python3 -c 'import numpy; print(numpy.load("costs.npy", mmap_mode="r").shape)'
#
# As text: every task writes its own CSV part, merged when all have finished.
#   sbatch --array=1-8 examples/slurm_shards.sh mine.csv results.csv
#   quorvane merge results.csv results.part-{1..8}-of-8.csv
#
#SBATCH --job-name=quorvane
#SBATCH --cpus-per-task=8
#SBATCH --time=12:00:00
#SBATCH --requeue
#SBATCH --output=quorvane-%A_%a.log
set -euo pipefail

points="${1:?usage: sbatch --array=1-N slurm_shards.sh POINTS [OUTPUT]}"
output="${2:-costs.npy}"
shards="${SLURM_ARRAY_TASK_COUNT:?run this as a job array}"
# K counts the tasks from 1 whatever the array's numbering: --array=0-7 and
# --array=1-15:2 both give shards 1/8 to 8/8.
first="${SLURM_ARRAY_TASK_MIN:?run this as a job array}"
step="${SLURM_ARRAY_TASK_STEP:-1}"
shard=$(((SLURM_ARRAY_TASK_ID - first) / step + 1))
if [ $(((SLURM_ARRAY_TASK_ID - first) % step)) -ne 0 ] || [ "$shard" -lt 1 ] || [ "$shard" -gt "$shards" ]; then
  echo "slurm_shards.sh: task $SLURM_ARRAY_TASK_ID does not fit an evenly stepped array of $shards tasks from $first" >&2
  exit 1
fi

# A matrix is shared by the tasks; a text answer is one part per task.
case "$output" in
  *.npy) name="$output" ;;
  *.csv | *.csv.zst) name="${output%%.csv*}.part-$shard-of-$shards${output#"${output%%.csv*}"}" ;;
  *)
    echo "slurm_shards.sh: the output must end in .npy, .csv or .csv.zst: $output" >&2
    exit 1
    ;;
esac
# --resume continues this slice if an earlier attempt was interrupted or
# requeued, and starts afresh otherwise. Progress goes to the log as plain lines.
exec quorvane "$points" -o "$name" --shard "$shard/$shards" --threads "${SLURM_CPUS_PER_TASK:-1}" --resume
