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
shard="${SLURM_ARRAY_TASK_ID}"

# --resume continues this slice if an earlier attempt was interrupted or
# requeued, and starts afresh otherwise. Progress goes to the log as plain lines.
exec quorvane "$points" --shard "$shard/$shards" --threads "${SLURM_CPUS_PER_TASK:-1}" --resume
