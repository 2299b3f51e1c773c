#!/bin/bash
# Runs one Win32 test program in the Wine session of DIR, bounded in time, and ends
# whatever it left running in that session afterwards. A run's harness excursions (checks
# that failed while the cursor had left its spot) are noted in DIR/excursions.log, and its
# cursor placements that were tried again in DIR/retries.log.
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
excursions=$(sed -n 's/.* skipped, \([0-9]*\) excursions.*/\1/p' "$out" | tail -1)
if [ "${excursions:-0}" -gt 0 ]; then
    echo "$(basename "$1"): $excursions harness excursions" >>"$dir/excursions.log"
fi
retries=$(sed -n "s/^(\([0-9]*\) cursor placements tried again).*/\1/p" "$out" | tail -1)
echo "$(basename "$1"): ${retries:-0}" >>"$dir/retries.log"
rm -f "$out"
wineserver -k 2>/dev/null
timeout 20 wineserver -w 2>/dev/null
exit $rc
