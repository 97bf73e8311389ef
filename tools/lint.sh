#!/usr/bin/env bash
# The format and lint checks of CI: every C and C++ file exactly as
# clang-format leaves it, and clang-tidy with the project's .clang-tidy, every
# warning an error, over the compile database of a Clang build (which is
# built too, so that Clang's own warnings count as well).
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)

git ls-files -z '*.c' '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror

CC=clang CXX=clang++ cmake -S . -B build-clang -DCMAKE_BUILD_TYPE=Debug -DMORVEL_TESTS=ON \
  -DMORVEL_BENCH=ON
cmake --build build-clang -j"$jobs"
# .clang-tidy makes every warning an error, so any finding fails the run.
run-clang-tidy -quiet -p build-clang -j"$jobs" "$(pwd)/(src|tests|bench|tools)/.*\.(c|cpp)$"

# The Windows sources, which the Clang build does not compile, as Clang sees
# them for the MinGW-w64 target, where that compiler is installed.
mingw_gcc=$(ls -d /usr/lib/gcc/x86_64-w64-mingw32/*-posix 2>/dev/null | sort -V | tail -n 1 || true)
if [ -n "$mingw_gcc" ]; then
  git ls-files 'src/platform/win32/*.cpp' 'tests/support/win32/*.cpp' |
    xargs -P "$jobs" -I{} clang-tidy -quiet {} -- -std=c++20 --target=x86_64-w64-mingw32 \
      -Isrc -Itests -I. -isystem /usr/src/googletest/googletest/include \
      -nostdinc++ -isystem "$mingw_gcc/include/c++" \
      -isystem "$mingw_gcc/include/c++/x86_64-w64-mingw32" \
      -DMORVEL_BINARY='""' -DMORVEL_VERSION='""' -DMORVEL_SOURCE_DIR='""'
fi
