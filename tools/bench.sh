#!/bin/bash
# Builds everything and runs the benchmark under Wine in a session of its own (a private
# virtual display and a fresh prefix in BUILD_DIR/bench-session), prints its figures, and
# removes the session again. Its exit code says whether the run worked (every reading taken),
# not whether every figure met its target. Arguments go to bench.exe.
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
# Figure 9's slow screen reads: the shim is preloaded into bench.exe and every process it
# starts, and is active only in picker and the floors, where it also counts their frames.
# The 64-bit tools that Wine's start script runs cannot load a 32-bit library and say so;
# that line is dropped.
shim=$build/tests/bench/slowread.so
[ -f "$shim" ] || { echo "bench.sh: $shim was not built" >&2; exit 1; }
export BENCH_SLOWREAD_DIR=$session/slowread
export BENCH_SLOWREAD_PROGRAMS="picker.exe floor-magnifier floor-snapper"
mkdir -p "$BENCH_SLOWREAD_DIR"
printf '\0\0\0\0' >"$BENCH_SLOWREAD_DIR/delay-us"
LD_PRELOAD=$shim timeout -k 10 "${BENCH_TIMEOUT:-1500}" wine bench.exe "$@" \
    2> >(grep -v 'wrong ELF class' >&2)
rc=$?
[ $rc -eq 124 ] && echo "bench.sh: bench.exe did not finish in time" >&2
exit $rc
