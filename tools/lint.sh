#!/usr/bin/env bash
# The format and lint checks of CI: every C and C++ file exactly as
# clang-format leaves it, and clang-tidy with the project's .clang-tidy, every
# warning an error, over the compile database of a Clang build (which is
# built too, so that Clang's own warnings count as well).
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)

git ls-files -z '*.c' '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror

CC=clang CXX=clang++ cmake -S . -B build-clang -DCMAKE_BUILD_TYPE=Debug -DMORVEL_BENCH=ON
cmake --build build-clang -j"$jobs"
# .clang-tidy makes every warning an error, so any finding fails the run.
run-clang-tidy -quiet -p build-clang -j"$jobs" "$(pwd)/(src|tests|bench|tools)/.*\.(c|cpp)$"
