#!/usr/bin/env bash
# Runs a test program as the unprivileged user (nobody), for the checks that
# root would pass by its privilege alone: permission bits that refuse a write,
# attributes that need write permission, directories that cannot be read. The
# program is copied where that user can run it (the build tree may lie below a
# directory only root may enter), and its temporary trees go in a directory
# of that user's own. Exits 77 (skipped) unless started as root with setpriv
# at hand.
#
#   tests/unprivileged.sh PROGRAM [ARGUMENTS...]
set -euo pipefail

program=$1
shift
if [ "$(id -u)" -ne 0 ]; then
  echo "skipped: needs root: only root can become the unprivileged user"
  exit 77
fi
if ! command -v setpriv >/dev/null; then
  echo "skipped: setpriv (util-linux) is not installed"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/tmp"
cp "$program" "$work/"
chmod 755 "$work"
chown -R 65534:65534 "$work"
TMPDIR="$work/tmp" setpriv --reuid 65534 --regid 65534 --clear-groups \
  "$work/$(basename "$program")" "$@"
