#!/bin/bash
# Runs one Win32 test program in each of several Wine sessions in turn; fails when it
# fails in any of them.
#   run-in-sessions.sh PROGRAM.exe DIR...
set -u
program=$1
shift
here=$(dirname "$0")
rc=0
for dir in "$@"; do
    echo "== $(basename "$program") in $(basename "$dir")"
    "$here/run-test.sh" "$dir" "$program" || rc=1
done
exit $rc
