#!/usr/bin/env bash
# Counts the system calls that one copy of a new file and one copy over an
# older file cost, on the program's thread and on its helper threads, with
# strace -f. Each run is counted less a simulated run (/X) over the same
# trees, which scans them alike and changes nothing; a run that copies 2N
# files less one that copies N, divided by N, is the cost of a copy, so that
# what a run does once (learning what a file system offers) falls out.
#
#   bench/calls.sh [-v] MORVEL DSTDIR [N]
#
# The sources are made in a scratch directory of TMPDIR (/var/tmp when
# unset), the destinations in a scratch directory of DSTDIR: a folder of the
# file system to be measured (a mount of FAT, exFAT, NTFS, an sshfs share).
# Calls that do not reach a file system are left out: waits on and wakes of
# threads (futex), memory (mmap, munmap, mprotect, madvise, brk), signal
# masks, the console's own writes to standard output, and the calls that
# start and end threads, and those on /proc (where the server of a FUSE
# mount is looked for, once a run, on whichever thread asks first). Prints, for each kind of copy, the calls per copy
# on each side and, with -v, the calls by name.
set -euo pipefail
Verbose=0
[ "${1:-}" = -v ] && { Verbose=1; shift; }
Morvel=$1
DstDir=$2
N=${3:-50}
Work=$(mktemp -d "${TMPDIR:-/var/tmp}/calls.XXXXXX")
Dst=$(mktemp -d "$DstDir/calls.XXXXXX")
trap 'rm -rf -- "$Work" "$Dst"' EXIT

# A log of a run: the calls of the process's own thread and of the others,
# by name, as "side name count" lines.
count() {
  awk -v Main="$1" '
    /resumed>/ || /^[0-9]+ \+\+\+/ || /^[0-9]+ ---/ || /\/proc\// { next }
    {
      Tid = $1
      Name = $2
      sub(/\(.*/, "", Name)
      if (Name ~ /^(futex|mmap|munmap|mprotect|madvise|brk|rt_sigprocmask|rt_sigaction|clone3?|set_robust_list|rseq|exit|exit_group|sched_yield|gettid|getpid)$/) next
      if ((Name == "write" || Name == "writev") && $2 ~ /^writev?\(1[,<]/) next
      Side = Tid == Main ? "main" : "helpers"
      Calls[Side " " Name]++
    }
    END { for (Key in Calls) print Key, Calls[Key] }' "$2"
}

# Runs MORVEL over ONE and TWO under strace; the counts by name go to the
# file OUT.
traced() {
  local Out=$1
  shift
  strace -f -qq -y -o "$Work/log" "$Morvel" "$Work/one" "$Dst/two" /MS /Q1 "$@" >/dev/null
  count "$(awk 'NR == 1 { print $1 }' "$Work/log")" "$Work/log" >"$Out"
}

# The trees of COUNT copies of one kind: new files, or files newer than
# theirs.
make_trees() {
  rm -rf -- "$Work/one" "$Dst/two"
  mkdir -p "$Work/one" "$Dst/two"
  for ((I = 0; I < $2; I++)); do
    head -c 4096 /dev/urandom >"$Work/one/f$I"
    touch -d '2024-01-02 03:04:06' "$Work/one/f$I"
    if [ "$1" = replace ]; then
      echo old >"$Dst/two/f$I"
      touch -d '2023-01-02 03:04:06' "$Dst/two/f$I"
    fi
  done
}

for Kind in new replace; do
  for Count in "$N" $((2 * N)); do
    make_trees "$Kind" "$Count"
    traced "$Work/simulated$Count" /X
    traced "$Work/calls$Count"
    for ((I = 0; I < Count; I++)); do
      cmp -s "$Work/one/f$I" "$Dst/two/f$I" || { echo "calls.sh: f$I was not copied" >&2; exit 1; }
    done
  done
  # The counts of the copies of each run: the run's less the simulation's.
  for Count in "$N" $((2 * N)); do
    awk 'FNR == NR { Less[$1 " " $2] = $3; next }
         { print $1, $2, $3 - Less[$1 " " $2]; delete Less[$1 " " $2] }
         END { for (Key in Less) print Key, -Less[Key] }' \
      "$Work/simulated$Count" "$Work/calls$Count" >"$Work/copies$Count"
  done
  awk -v N="$N" -v Kind="$Kind" -v Verbose="$Verbose" '
    FNR == NR { Before[$1 " " $2] = $3; next }
    { Calls[$1 " " $2] = $3 - Before[$1 " " $2]; delete Before[$1 " " $2] }
    END {
      for (Key in Before) Calls[Key] = -Before[Key]
      for (Key in Calls) { split(Key, Part, " "); Side[Part[1]] += Calls[Key] }
      printf "%s: main %.1f, helpers %.1f calls per copy\n", Kind, Side["main"] / N, Side["helpers"] / N
      if (Verbose)
        for (Key in Calls)
          if (Calls[Key] != 0) printf "  %s %s %.2f\n", Kind, Key, Calls[Key] / N | "sort"
    }' "$Work/copies$N" "$Work/copies$((2 * N))"
done
