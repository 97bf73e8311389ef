#!/usr/bin/env bash
# Installs what building and testing MORVEL needs on Debian, if it is missing.
set -euo pipefail

packages="cmake g++ make libgtest-dev libgmock-dev libbenchmark-dev binutils util-linux
  clang libclang-rt-dev clang-format clang-tidy tzdata exfat-fuse exfatprogs
  dpkg-dev groff-base
  dosfstools fusefat ntfs-3g sshfs openssh-server e2fsprogs xfsprogs btrfs-progs
  g++-mingw-w64-x86-64 wine64"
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
