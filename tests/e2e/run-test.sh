#!/bin/bash
# Runs one Win32 test program in the Wine session of DIR, bounded in time, and ends
# whatever it left running in that session afterwards.
#   run-test.sh DIR PROGRAM.exe [ARGS...]
set -u
dir=$1
shift
[ -f "$dir/env.sh" ] || { echo "no Wine session in $dir: run wine-session.sh start first" >&2; exit 1; }
# shellcheck disable=SC1090
. "$dir/env.sh"
cd "$(dirname "$1")" || exit 1
timeout -k 5 "${E2E_TIMEOUT:-420}" wine "$@"
rc=$?
[ $rc -eq 124 ] && echo "FAIL: $(basename "$1") did not finish in time"
wineserver -k 2>/dev/null
timeout 20 wineserver -w 2>/dev/null
exit $rc
