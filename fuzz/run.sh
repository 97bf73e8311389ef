#!/usr/bin/env bash
# Builds the libFuzzer targets with Clang (build-fuzz) and runs each for a
# bounded time over its seed corpus in fuzz/corpus/<target>. New inputs the
# fuzzer finds go to a scratch directory, not into the repository. A crash,
# a leak, undefined behaviour or a broken relation ends the run with the
# fuzzer's report and the input that caused it (crash-* in build-fuzz).
#
#   fuzz/run.sh [seconds per target, default 25]
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-25}
jobs=${JOBS:-$(nproc)}

CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DMORVEL_FUZZ=ON -DMORVEL_TESTS=OFF
cmake --build build-fuzz -j"$jobs" --target cmdline_fuzz version_fuzz paths_fuzz
# The targets are in no other build: clang-tidy reads them here.
run-clang-tidy -quiet -p build-fuzz -j"$jobs" "$(pwd)/fuzz/.*\.cpp$"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for target in cmdline version paths; do
  mkdir "$scratch/$target"
  echo "fuzzing $target for ${seconds}s"
  # The command-line target writes the program's console output: not wanted.
  (cd build-fuzz && TMPDIR="$scratch" "./fuzz/${target}_fuzz" -max_total_time="$seconds" \
    -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    "$scratch/$target" "../fuzz/corpus/$target" >/dev/null 2>"$scratch/$target.log") || {
    cat "$scratch/$target.log"
    exit 1
  }
  grep -E "^stat::number_of_executed_units|^Done " "$scratch/$target.log"
done
