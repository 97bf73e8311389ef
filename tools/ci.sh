#!/usr/bin/env bash
# Sets up a fresh Debian machine with everything the tests need
# (tools/install-deps.sh --tests), then builds and runs every test: a Release
# build, an AddressSanitizer/UndefinedBehaviorSanitizer build and a
# ThreadSanitizer build, and the Windows cross build with its tests under
# Wine; the fuzz targets run after the lint checks.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh --tests

jobs=$(nproc)

# Format, lint and the Clang build first: they are quick and fail early.
tools/lint.sh

# Bad input never crashes: each libFuzzer target for a bounded time, under
# AddressSanitizer and UndefinedBehaviorSanitizer.
fuzz/run.sh 25

# Each build asks for its tests, whatever an earlier configuration of the same
# directory (the README's program-only build) left in its cache, and a test
# run that finds no tests fails.
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DMORVEL_TESTS=ON -DMORVEL_BENCH=ON
cmake --build build -j"$jobs"
ctest --no-tests=error --test-dir build --output-on-failure -j"$jobs"

# The Linux packages, checked as a user gets them: unpacked into a scratch
# root and run from there.
(cd build && cpack)
tools/package-test.sh deb build

cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DMORVEL_TESTS=ON -DMORVEL_SANITIZE=ON
cmake --build build-sanitize -j"$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --no-tests=error --test-dir build-sanitize --output-on-failure -j"$jobs"

# The platform reads the entries of a listing on several threads.
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Debug -DMORVEL_TESTS=ON -DMORVEL_SANITIZE_THREAD=ON
cmake --build build-tsan -j"$jobs"
TSAN_OPTIONS=halt_on_error=1 ctest --no-tests=error --test-dir build-tsan --output-on-failure -j"$jobs"

# The Windows program: cross-compiled with MinGW-w64, its tests run under
# Wine, in a Wine prefix of the build tree that the first test makes (no
# display needed).
cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DMORVEL_TESTS=ON
cmake --build build-win -j"$jobs"
ctest --no-tests=error --test-dir build-win --output-on-failure -j"$jobs"

# The Windows package: unpacked into a scratch directory and run under Wine.
(cd build-win && cpack)
tools/package-test.sh zip build-win
