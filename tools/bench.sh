#!/bin/bash
# Builds everything and runs the benchmark under Wine in a session of its own (a private
# virtual display and a fresh prefix in BUILD_DIR/bench-session), prints its figures, and
# removes the session again. Its exit code says whether the run worked (every reading taken),
# not whether every figure met its target. Arguments go to bench.exe.
#   tools/bench.sh [FIGURE...]            all of figures 1 to 11 when none is named
#   tools/bench.sh wake                   figure 12 (the wake candidates), only when named
#   BENCH_TRACE=FILE tools/bench.sh wake  the same with wineserver tracing every request
#                                         (-d1) into FILE, and figure 12's wineserver
#                                         requests per wake counted from it (the trace
#                                         slows every request: take CPU times from a
#                                         run without it)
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
args=()
for arg in "$@"; do
    if [ "$arg" = wake ]; then args+=(12); else args+=("$arg"); fi
done
trace=${BENCH_TRACE:-}
if [ -n "$trace" ]; then
    # A server of our own for the session's prefix, started before any of its programs,
    # logs every request of every thread (and its reply) on its standard error.
    wineserver -f -p -d1 2>"$trace" &
    # Its socket is in a folder named after the prefix's device and inode, under the folder
    # that the prefix's file "wineserver" names; a program started before it is there would
    # start a server of its own, untraced.
    socket=
    for _ in $(seq 100); do
        socket=$(printf '/tmp/%s/server-%x-%x/socket' "$(cat "$WINEPREFIX/wineserver" 2>/dev/null)" \
            "$(stat -c %d "$WINEPREFIX")" "$(stat -c %i "$WINEPREFIX")")
        [ -S "$socket" ] && break
        sleep 0.1
    done
    [ -S "$socket" ] || { echo "bench.sh: the traced wineserver did not start" >&2; exit 1; }
fi
out=$session/bench.out
LD_PRELOAD=$shim timeout -k 10 "${BENCH_TIMEOUT:-1500}" wine bench.exe "${args[@]}" \
    2> >(grep -v 'wrong ELF class' >&2) | tee "$out"
rc=${PIPESTATUS[0]}
[ $rc -eq 124 ] && echo "bench.sh: bench.exe did not finish in time" >&2
if [ -n "$trace" ]; then
    # Figure 12 prints, for each candidate and round, the Windows ids of its two threads
    # (as the trace names them, in hex) and the wakes between its two marks, requests the
    # trace shows by name. Every request a thread made between the marks is counted.
    awk -v out="$out" '
        BEGIN {
            while ((getline line < out) > 0) {
                sub(/\r$/, "", line)  # bench.exe writes text through Wine: CR LF
                if (line !~ /trace marks [a-d]-[0-9]+:/) continue
                n = split(line, f, /[ ,:]+/)
                for (i = 1; i <= n; ++i) {
                    if (f[i] == "marks") key = f[i + 1]
                    if (f[i] == "window") win[key] = f[i + 2]
                    if (f[i] == "waiting") wait[key] = f[i + 2]
                    if (f[i] == "wakes") wakes[key] = f[i - 1]
                }
                keys[key] = 1
            }
        }
        match($0, /BenchWake-(begin|end)-[a-d]-[0-9]+/) {
            split(substr($0, RSTART, RLENGTH), m, "-")
            on[m[3] "-" m[4]] = m[2] == "begin"
        }
        # A request: "TTTT: name( args )"; its reply: "TTTT: name() = STATUS {...}".
        $1 ~ /^[0-9a-f]+:$/ && $2 ~ /^[a-z_]+\(/ && $0 !~ /\) = / {
            tid = substr($1, 1, length($1) - 1)
            sub(/\($/, "", $2)
            for (k in on) {
                if (!on[k]) continue
                if (tid == win[k]) { wreq[k]++; wname[k, $2]++ }
                if (tid == wait[k]) { treq[k]++; tname[k, $2]++ }
            }
        }
        END {
            print "Figure 12, wineserver requests per wake (from the trace " FILENAME "):"
            for (k in keys) { c = substr(k, 1, 1); W[c] += wreq[k]; T[c] += treq[k]; N[c] += wakes[k] }
            for (c = 0; c < 4; ++c) {
                l = substr("abcd", c + 1, 1)
                if (!N[l]) { print "   " l ": not measured (no wakes between the marks)"; continue }
                printf "   %s: window thread %.2f, waiting thread %.2f, total %.2f a wake (%d wakes)\n",
                    l, W[l] / N[l], T[l] / N[l], (W[l] + T[l]) / N[l], N[l]
                for (kn in wname) { split(kn, p, SUBSEP); if (substr(p[1], 1, 1) == l) WN[l, p[2]] += wname[kn] }
                for (kn in tname) { split(kn, p, SUBSEP); if (substr(p[1], 1, 1) == l) TN[l, p[2]] += tname[kn] }
            }
            sort = "LC_ALL=C sort"
            for (kn in WN) { split(kn, p, SUBSEP); printf "   %s window  %-28s %.2f\n", p[1], p[2], WN[kn] / N[p[1]] | sort }
            for (kn in TN) { split(kn, p, SUBSEP); printf "   %s waiting %-28s %.2f\n", p[1], p[2], TN[kn] / N[p[1]] | sort }
            close(sort)
        }' "$trace" || rc=1
fi
exit $rc
