#!/bin/bash
# Runs one quorvane job split over a SLURM job array: task K of N computes the
# K-th slice of the starts, resuming its own slice if the node was lost, and
# the last step merges the slices into results.csv.
#
#   sbatch --array=1-8 examples/slurm_shards.sh mine.csv
#   # when every task has finished:
#   quorvane merge results.csv results.part-{1..8}-of-8.csv
#
#SBATCH --job-name=quorvane
#SBATCH --cpus-per-task=8
#SBATCH --time=12:00:00
#SBATCH --requeue
#SBATCH --output=quorvane-%A_%a.log
set -euo pipefail

points="${1:?usage: sbatch --array=1-N slurm_shards.sh POINTS}"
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

# --resume continues this slice if an earlier attempt was interrupted or
# requeued, and starts afresh otherwise. Progress goes to the log as plain lines.
exec quorvane "$points" --shard "$shard/$shards" --threads "${SLURM_CPUS_PER_TASK:-1}" --resume
