#!/usr/bin/env bash
# Times the very first run of morvel over a master that was never
# synchronised (no file carries stored attributes yet, so the run writes
# them on every master file) against cp -a of the same tree, and the run
# over a master that was synchronised before (only the copy's attributes
# are written). Prints the medians and their ratios to cp -a.
#
#   bench/firstrun.sh MORVEL TREE [REPS] [WORKDIR]
#
# TREE is any directory tree without stored attributes (as a tree
# generator makes it); each round starts from a fresh copy of it.
set -euo pipefail

Morvel=${1:?usage: firstrun.sh MORVEL TREE [REPS] [WORKDIR]}
Tree=${2:?usage: firstrun.sh MORVEL TREE [REPS] [WORKDIR]}
Reps=${3:-3}
Work=$(mktemp -d "${4:-${TMPDIR:-/var/tmp}}/firstrun.XXXXXX")
trap 'rm -rf "$Work"' EXIT

. "$(dirname "$0")/timing.sh"

CpTimes=()
FirstTimes=()
AgainTimes=()
for ((I = 0; I <= Reps; ++I)); do
  rm -rf "$Work/master" "$Work/cp" "$Work/first" "$Work/again"
  cp -a "$Tree" "$Work/master"
  mkdir "$Work/first" "$Work/again"
  sync
  Cp=$(timed cp -a "$Work/master" "$Work/cp")
  sync
  First=$(timed "$Morvel" "$Work/master" "$Work/first" /ABS /Q1)
  sync
  Again=$(timed "$Morvel" "$Work/master" "$Work/again" /ABS /Q1)
  if ((I > 0)); then
    CpTimes+=("$Cp")
    FirstTimes+=("$First")
    AgainTimes+=("$Again")
  fi
done

CpMedian=$(printf '%s\n' "${CpTimes[@]}" | median)
FirstMedian=$(printf '%s\n' "${FirstTimes[@]}" | median)
AgainMedian=$(printf '%s\n' "${AgainTimes[@]}" | median)
printf '%d reps (median s)\n' "$Reps"
printf '  cp -a                         %8.3f   runs: %s\n' "$CpMedian" "${CpTimes[*]}"
printf '  morvel, master never synced   %8.3f   %5.2f x cp -a   runs: %s\n' "$FirstMedian" \
  "$(echo "$FirstMedian / $CpMedian" | bc -l)" "${FirstTimes[*]}"
printf '  morvel, master synced before  %8.3f   %5.2f x cp -a   runs: %s\n' "$AgainMedian" \
  "$(echo "$AgainMedian / $CpMedian" | bc -l)" "${AgainTimes[*]}"
