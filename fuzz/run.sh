#!/usr/bin/env bash
# Builds the libFuzzer targets with Clang (build-fuzz) and runs them side by
# side, each for a bounded time over its seed corpus in fuzz/corpus/<target>.
# New inputs the fuzzer finds go to a scratch directory, not into the
# repository. A crash, a leak, undefined behaviour or a broken relation in
# any target fails the run with that fuzzer's report and the input that
# caused it (crash-* in build-fuzz), once every target has ended.
#
#   fuzz/run.sh [seconds per target, default 25]
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-25}
# JOBS may ask for fewer build jobs than there are cores, never for more.
jobs=$(nproc)
if [ -n "${JOBS:-}" ] && [ "$JOBS" -lt "$jobs" ]; then
  jobs=$JOBS
fi

CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DMORVEL_FUZZ=ON -DMORVEL_TESTS=OFF
cmake --build build-fuzz -j"$jobs" --target cmdline_fuzz version_fuzz paths_fuzz
# The targets are in no other build: clang-tidy reads them here.
run-clang-tidy -quiet -p build-fuzz -j"$jobs" "$(pwd)/fuzz/.*\.cpp$"

targets="cmdline version paths"
declare -A running
scratch=$(mktemp -d)
# A fuzzer still running when the script ends (interrupted) ends with it.
trap 'kill "${running[@]}" 2>/dev/null || true; rm -rf "$scratch"' EXIT
# Each target's report goes to a log of its own.
echo "fuzzing $targets for ${seconds}s each, side by side"
for target in $targets; do
  mkdir "$scratch/$target"
  # The command-line target writes the program's console output: not wanted.
  (cd build-fuzz && TMPDIR="$scratch" exec "./fuzz/${target}_fuzz" -max_total_time="$seconds" \
    -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    "$scratch/$target" "../fuzz/corpus/$target" >/dev/null 2>"$scratch/$target.log") &
  running[$target]=$!
done
failed=""
for target in $targets; do
  if wait "${running[$target]}"; then
    unset "running[$target]"
    echo "$target:"
    grep -E "^stat::number_of_executed_units|^Done " "$scratch/$target.log"
  else
    unset "running[$target]"
    failed="$failed $target"
  fi
done
for target in $failed; do
  echo "fuzzing $target failed:"
  cat "$scratch/$target.log"
done
[ -z "$failed" ]
