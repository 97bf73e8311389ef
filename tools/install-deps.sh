#!/usr/bin/env bash
# Installs, on Debian, what is missing of what building MORVEL needs:
#
#   tools/install-deps.sh             the program alone: a C++20 compiler,
#                                     CMake, make and binutils (objcopy puts
#                                     the version block into the program)
#   tools/install-deps.sh --packages  that and what making and checking the
#                                     packages needs (dpkg-shlibdeps, groff)
#   tools/install-deps.sh --tests     everything the tests, the lint checks,
#                                     the fuzzing, the benchmarks, the
#                                     packages and the Windows cross build
#                                     need (tools/ci.sh), about 2 GB
set -euo pipefail

program="cmake g++ make binutils"
packaging="dpkg-dev groff-base"
tests="libgtest-dev libgmock-dev libbenchmark-dev util-linux
  clang libclang-rt-dev clang-format clang-tidy tzdata exfat-fuse exfatprogs
  dosfstools fusefat ntfs-3g sshfs openssh-server e2fsprogs xfsprogs btrfs-progs
  g++-mingw-w64-x86-64 wine64 locales"

case "${1:-}" in
"") packages=$program ;;
--packages) packages="$program $packaging" ;;
--tests) packages="$program $packaging $tests" ;;
*)
  echo "usage: $0 [--packages | --tests]" >&2
  exit 2
  ;;
esac

missing=""
for p in $packages; do
  dpkg -s "$p" >/dev/null 2>&1 || missing="$missing $p"
done
[ -n "$missing" ] || exit 0

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}
as_root apt-get update
as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y $missing
