#!/bin/bash
# Builds everything and runs every test: the native unit tests and the end-to-end tests
# under Wine on a private virtual display, through CTest; then counts the end-to-end
# tests' harness excursions (checks that failed while the cursor had left its spot).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
"$root/tools/build.sh"
cd "$build"
rc=0
# Beside the Wine tests, which CTest runs no more at once than there are Wine sessions
# (tests/e2e/CMakeLists.txt), two others: the unit tests, the sessions' start-up.
ctest --output-on-failure -j"$(($(nproc) + 2))" "$@" || rc=$?
excursions=$(cat "$build"/wine-session*/excursions.log 2>/dev/null || true)
if [ -n "$excursions" ]; then
    echo "Harness excursions (the cursor left its spot during a check that then failed):"
    echo "$excursions"
else
    echo "No harness excursions."
fi
retried=$(cat "$build"/wine-session*/retries.log 2>/dev/null | awk '{n += $2} END {print n + 0}')
echo "Cursor placements tried again after a late report: $retried."
exit $rc
