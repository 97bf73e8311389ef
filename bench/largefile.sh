#!/usr/bin/env bash
# Times the copy of one large file by morvel against cp, both into an empty
# directory on the same file system, and prints the ratio of the medians.
#
#   bench/largefile.sh MORVEL [SIZE_MIB] [REPS] [WORKDIR]
#
# SIZE_MIB defaults to 2048 (2 GiB of random data), REPS to 4, WORKDIR to
# $TMPDIR or /var/tmp. The page cache is not dropped: both tools read a
# source that is in memory, as a second copy of a file would.
set -euo pipefail

Morvel=${1:?usage: largefile.sh MORVEL [SIZE_MIB] [REPS] [WORKDIR]}
SizeMiB=${2:-2048}
Reps=${3:-4}
Work=$(mktemp -d "${4:-${TMPDIR:-/var/tmp}}/largefile.XXXXXX")
trap 'rm -rf "$Work"' EXIT

mkdir "$Work/src"
head -c "$((SizeMiB * 1024 * 1024))" /dev/urandom >"$Work/src/big"
touch -d @1600000000 "$Work/src/big"

. "$(dirname "$0")/timing.sh"

CpTimes=()
MorvelTimes=()
for ((I = 0; I <= Reps; ++I)); do
  rm -rf "$Work/cp" "$Work/morvel" && mkdir "$Work/cp" "$Work/morvel"
  # The tools take turns at going first: the second copy of a round finds
  # the disk still busy with the first.
  if ((I % 2 == 0)); then
    sync
    Cp=$(timed cp "$Work/src/big" "$Work/cp/big")
    sync
    M=$(timed "$Morvel" "$Work/src" "$Work/morvel" /ABS /Q1)
  else
    sync
    M=$(timed "$Morvel" "$Work/src" "$Work/morvel" /ABS /Q1)
    sync
    Cp=$(timed cp "$Work/src/big" "$Work/cp/big")
  fi
  cmp -s "$Work/src/big" "$Work/morvel/big" || { echo "copy differs" >&2; exit 1; }
  # The first round only warms the cache.
  if ((I > 0)); then
    CpTimes+=("$Cp")
    MorvelTimes+=("$M")
  fi
done

CpMedian=$(printf '%s\n' "${CpTimes[@]}" | median)
MorvelMedian=$(printf '%s\n' "${MorvelTimes[@]}" | median)
printf 'file of %d MiB, %d reps (median s)\n' "$SizeMiB" "$Reps"
printf '  cp      %8.3f   runs: %s\n' "$CpMedian" "${CpTimes[*]}"
printf '  morvel  %8.3f   runs: %s\n' "$MorvelMedian" "${MorvelTimes[*]}"
printf '  ratio   %8.2f x cp\n' "$(echo "$MorvelMedian / $CpMedian" | bc -l)"
