#!/bin/bash
# Runs one Win32 test program in each of several Wine sessions in turn; fails when it
# fails in any of them.
#   run-in-sessions.sh PROGRAM.exe DIR...
# A DIR given as pool:BASE is the shared desktop of the pool's session this test holds,
# BASE-ID, where ID is the slot of the "sessions" resource that CTest gave it (1 without
# one), started on first use (from E2E_PREFIX_TEMPLATE's prefix when that is set).
set -u
program=$1
shift
here=$(dirname "$0")
rc=0
for dir in "$@"; do
    case $dir in
    pool:*)
        # CTest names the slot as "id:ID,slots:1".
        id=$(printf '%s\n' "${CTEST_RESOURCE_GROUP_0_SESSIONS:-}" | sed -n 's/^id:\([^,]*\),.*/\1/p')
        dir=${dir#pool:}-${id:-1}
        if [ ! -f "$dir/env.sh" ]; then
            "$here/wine-session.sh" start "$dir" || { echo "FAIL: no Wine session in $dir"; rc=1; continue; }
        fi
        ;;
    esac
    echo "== $(basename "$program") in $(basename "$dir")"
    "$here/run-test.sh" "$dir" "$program" || rc=1
done
exit $rc
