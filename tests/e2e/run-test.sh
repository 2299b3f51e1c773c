#!/bin/bash
# Runs one Win32 test program in the Wine session of DIR, bounded in time, and ends
# whatever it left running in that session afterwards. A run's failed checks (each with its
# likely cause, where the harness saw the cursor leave its spot) are noted in
# DIR/failures.log, its cursor placements that were tried again in DIR/retries.log, and
# those the watch saw wander before their check in DIR/wanderings.log.
#   run-test.sh DIR PROGRAM.exe [ARGS...]
set -u
dir=$1
shift
[ -f "$dir/env.sh" ] || { echo "no Wine session in $dir: run wine-session.sh start first" >&2; exit 1; }
# shellcheck disable=SC1090
. "$dir/env.sh"
cd "$(dirname "$1")" || exit 1
out=$(mktemp)
timeout -k 5 "${E2E_TIMEOUT:-420}" wine "$@" | tee "$out"
rc=${PIPESTATUS[0]}
[ $rc -eq 124 ] && echo "FAIL: $(basename "$1") did not finish in time"
# Each failed check, with its likely cause where the harness saw one, for the summary.
name=$(basename "$1")
awk -v name="$name" '/: FAIL: / || /^    likely cause: / { print name ": " $0 }' "$out" \
    >>"$dir/failures.log"
if [ $rc -eq 124 ]; then
    echo "$name: did not finish in time" >>"$dir/failures.log"
elif [ $rc -ne 0 ] && ! grep -q ': FAIL: ' "$out"; then
    echo "$name: exited with $rc without a failed check" >>"$dir/failures.log"
fi
retries=$(sed -n "s/^(\([0-9]*\) cursor placements tried again).*/\1/p" "$out" | tail -1)
echo "$name: ${retries:-0}" >>"$dir/retries.log"
wanderings=$(sed -n "s/^(\([0-9]*\) cursor placements seen to wander.*/\1/p" "$out" | tail -1)
echo "$name: ${wanderings:-0}" >>"$dir/wanderings.log"
rm -f "$out"
wineserver -k 2>/dev/null
timeout 20 wineserver -w 2>/dev/null
exit $rc
