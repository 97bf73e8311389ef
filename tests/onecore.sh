#!/usr/bin/env bash
# Runs a test program held to one core, where each run of the program under
# test counts one core and reads its trees without helper threads. The core
# is the one this script was started on: the tests held to one core run side
# by side, each on a core of its own choosing, rather than all on the first.
#
#   tests/onecore.sh PROGRAM [ARGUMENTS...]
set -euo pipefail

# Field 39 of the process's status line is the core it last ran on; the
# fields are counted after the program name, which is in parentheses.
read -r status </proc/self/stat
read -ra fields <<<"${status##*) }"
exec taskset -c "${fields[36]}" "$@"
