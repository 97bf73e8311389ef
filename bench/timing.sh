# Helpers of the timing scripts here; sourced, not run.

# Seconds of wall time of one command, at microsecond resolution.
timed() {
  local Start=$EPOCHREALTIME
  "$@" >/dev/null
  echo "$EPOCHREALTIME - $Start" | bc -l
}

# The median of the numbers on standard input, one a line.
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
