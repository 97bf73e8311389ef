#!/usr/bin/env bash
# Checks a package as a user gets it: unpacks it into a scratch root, checks
# what it holds, runs the program from there over a small pair of trees and
# compares its output byte for byte, its exit code and both trees afterwards.
#
#   tools/package-test.sh deb BUILD   the .deb (and the .tar.gz) cpack made in BUILD
#   tools/package-test.sh zip BUILD   the Windows .zip cpack made in BUILD
#                                     (one folder named as the package), run
#                                     under Wine
set -euo pipefail

[ $# -eq 2 ] || { echo "usage: $0 deb|zip BUILD" >&2; exit 2; }
kind=$1
build=$(cd "$2" && pwd)
cd "$(dirname "$0")/.."
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() {
  echo "package-test: $*" >&2
  exit 1
}

# The only file in BUILD that matches the pattern.
one_file() {
  local found
  found=$(find "$build" -maxdepth 1 -name "$1")
  [ -n "$found" ] && [ "$(printf '%s\n' "$found" | wc -l)" -eq 1 ] ||
    fail "expected one $1 in $build, found: ${found:-none}"
  printf '%s\n' "$found"
}

have() {
  [ -e "$root/$1" ] || fail "the package holds no $1"
}

# Each argument as a line ended by CR LF, as the program writes them.
lines() {
  printf '%s\r\n' "$@"
}

repeat() {
  local i
  for ((i = 0; i < $2; i++)); do printf '%b' "$1"; done
}

# What a Master-slave run over the trees below writes; $1 and $2 are the two
# directories as the program shows them.
expected_output() {
  local rule
  rule=$(repeat '\xC4' 72)
  lines "" \
    "$(printf '\xC9')$(repeat '\xCD' 70)$(printf '\xBB')" \
    "$(printf '\xBA')            MORVEL:  Directory Tree File Synchroniser v1.2            $(printf '\xBA')" \
    "$(printf '\xC8')$(repeat '\xCD' 70)$(printf '\xBC')" \
    "" \
    "Synchronising directories in Master-slave mode." \
    "    Master directory:  $1" \
    "    Slave directory:   $2" \
    "" \
    "Searching for files in $1... 3 entries." \
    "Searching for files in $2... 1 entries." \
    "" "$rule" "Processing entries in $1... " "" \
    "a.txt: Copying new file to Slave directory... done." \
    "sub: Creating directory in Slave directory... done." \
    "sub\\b.txt: Copying new file to Slave directory... done." \
    "" "$rule" "Processing entries in $2... " "" \
    "gone.txt: Deleting file in Slave directory... done." \
    "" "$rule" "Processed a total of 4 entries."
}

make_trees() {
  trees="$scratch/trees"
  mkdir -p "$trees/one/sub" "$trees/two"
  printf 'alpha\n' >"$trees/one/a.txt"
  printf 'beta\n' >"$trees/one/sub/b.txt"
  printf 'old\n' >"$trees/two/gone.txt"
}

# Runs "$@" over the trees, then compares the output with the run expected
# for the directories shown as $1 and $2 (the first two arguments after the
# program) and the slave tree with the master.
check_run() {
  local shown1=$1 shown2=$2
  shift 2
  local status=0
  "$@" >"$scratch/out" 2>"$scratch/err" || status=$?
  [ "$status" -eq 0 ] || fail "the run ended with exit code $status: $(cat "$scratch/err")"
  expected_output "$shown1" "$shown2" >"$scratch/expected"
  cmp "$scratch/expected" "$scratch/out" ||
    fail "unexpected output: $(od -c "$scratch/out" | head -40)"
  diff -r "$trees/one" "$trees/two" || fail "the trees differ after the run"
  [ ! -e "$trees/two/gone.txt" ] || fail "gone.txt is still in the slave tree"
}

case "$kind" in
deb)
  deb=$(one_file 'morvel_*.deb')
  tgz=$(one_file 'morvel-*-linux-*.tar.gz')
  root="$scratch/root"
  dpkg -x "$deb" "$root"
  [ "$(dpkg-deb -f "$deb" Package)" = morvel ] || fail "the package is not called morvel"
  have usr/bin/morvel
  have usr/share/man/man1/morvel.1.gz
  have usr/share/doc/morvel/copyright
  cmp docs/MORVEL.TXT "$root/usr/share/doc/morvel/MORVEL.TXT" || fail "MORVEL.TXT differs"
  cmp LICENSE "$root/usr/share/doc/morvel/LICENSE" || fail "LICENSE differs"
  if command -v groff >/dev/null; then
    warnings=$(zcat "$root/usr/share/man/man1/morvel.1.gz" | groff -man -ww -z 2>&1)
    [ -z "$warnings" ] || fail "the manual page does not format cleanly: $warnings"
  fi
  # The .tar.gz holds the same files.
  diff <(dpkg-deb --fsys-tarfile "$deb" | tar t | sed 's|^\./||; s|/$||' | grep . | sort) \
    <(tar tzf "$tgz" | sed 's|^\./||; s|/$||' | grep . | sort) ||
    fail "the .tar.gz and the .deb hold different files"

  make_trees
  shown() { printf '%s' "$1" | tr / '\\'; }
  check_run "$(shown "$trees/one")" "$(shown "$trees/two")" \
    "$root/usr/bin/morvel" "$trees/one/" "$trees/two/" /MS
  ;;
zip)
  zip=$(one_file 'morvel-*-win64.zip')
  # Everything in one folder of its own, named as the package.
  folder=$(basename "$zip" .zip)
  unpacked="$scratch/unpacked"
  mkdir -p "$unpacked"
  (cd "$unpacked" && cmake -E tar xf "$zip")
  [ "$(ls -A "$unpacked")" = "$folder" ] ||
    fail "the zip does not unpack into one folder $folder/: $(ls -A "$unpacked" | tr '\n' ' ')"
  root="$unpacked/$folder"
  have morvel.exe
  sed 's/$/\r/' docs/MORVEL.TXT | cmp - "$root/MORVEL.TXT" || fail "MORVEL.TXT is not the manual with CR LF"
  sed 's/$/\r/' LICENSE | cmp - "$root/LICENSE" || fail "LICENSE is not the licence with CR LF"

  make_trees
  # Wine shows the host's root as drive Z:.
  shown() { printf 'Z:%s' "$1" | tr / '\\'; }
  WINEDEBUG=-all check_run "$(shown "$trees/one")" "$(shown "$trees/two")" \
    wine "$root/morvel.exe" "$(shown "$trees/one")\\" "$(shown "$trees/two")\\" /MS
  ;;
*)
  fail "unknown package kind $kind (deb or zip)"
  ;;
esac
echo "package-test: the $kind package works"
