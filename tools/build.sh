#!/bin/bash
# Builds everything into build/: the native unit tests and tools, and the 32-bit Windows
# deliverables (build/win32/bin/picker.exe and nbmsg.dll) with their test programs; the
# same again by clang (build/native-clang, build/win32-clang/bin).
#   tools/build.sh [TARGET...]   only these targets of the native build, and what they
#                                need (win32-run: what tools/run.sh runs)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
"$root/tools/setup.sh"
# The end-to-end tests' pool of Wine sessions: one for each processor this build may use,
# at most four (with more, the longest program alone sets the suite's time).
sessions=$(nproc)
[ "$sessions" -le 4 ] || sessions=4
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DE2E_SESSIONS="${E2E_SESSIONS:-$sessions}" >/dev/null
if [ $# -gt 0 ]; then
    cmake --build "$build" -j"$(nproc)" --target "$@"
else
    cmake --build "$build" -j"$(nproc)"
fi
