#!/bin/bash
# Builds everything and runs every test: the native unit tests and the end-to-end tests
# under Wine on a private virtual display, through CTest.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
"$root/tools/build.sh"
cd "$build"
ctest --output-on-failure "$@"
