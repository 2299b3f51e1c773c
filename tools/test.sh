#!/bin/bash
# Builds everything and runs every test: the native unit tests and the end-to-end tests
# under Wine on a private virtual display, through CTest; then lists the end-to-end
# programs' failed checks with their likely causes, and counts the cursor placements that
# were tried again or seen to wander.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
"$root/tools/build.sh"
cd "$build"
rc=0
# Beside the Wine tests, which CTest runs no more at once than there are Wine sessions
# (tests/e2e/CMakeLists.txt), two others: the unit tests, the sessions' start-up.
ctest --output-on-failure -j"$(($(nproc) + 2))" "$@" || rc=$?
failures=$(cat "$build"/wine-session*/failures.log 2>/dev/null || true)
if [ -n "$failures" ]; then
    echo "Failed checks of the end-to-end programs, with the likely cause where the harness saw one:"
    echo "$failures"
else
    echo "No failed check in the end-to-end programs."
fi
wandered=$(cat "$build"/wine-session*/wanderings.log 2>/dev/null | awk '{n += $2} END {print n + 0}')
echo "Cursor placements seen to wander before their check: $wandered."
retried=$(cat "$build"/wine-session*/retries.log 2>/dev/null | awk '{n += $2} END {print n + 0}')
echo "Cursor placements tried again after a late report: $retried."
exit $rc
