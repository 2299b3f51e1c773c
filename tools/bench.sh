#!/bin/bash
# Builds everything and runs the benchmark under Wine in a session of its own (a private
# virtual display and a fresh prefix in BUILD_DIR/bench-session), prints its figures, and
# removes the session again. Its exit code says whether the run worked, not whether every
# figure met its target. Arguments go to bench.exe.
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
session=$build/bench-session
log=$build/bench-build.log
mkdir -p "$build"
BUILD_DIR=$build "$root/tools/build.sh" >"$log" 2>&1 || {
    tail -30 "$log"
    echo "bench.sh: the build failed (log: $log)" >&2
    exit 1
}
rm -f "$log"

cleanup() {
    "$root/tests/e2e/wine-session.sh" stop "$session"
    rm -rf "$session"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
"$root/tests/e2e/wine-session.sh" start "$session" || exit 1
# shellcheck disable=SC1091
. "$session/env.sh"
cd "$build/win32/bin" || exit 1
timeout -k 10 "${BENCH_TIMEOUT:-900}" wine bench.exe "$@"
rc=$?
[ $rc -eq 124 ] && echo "bench.sh: bench.exe did not finish in time" >&2
exit $rc
