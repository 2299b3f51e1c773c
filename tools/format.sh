#!/bin/bash
# Applies .clang-format to every C and C++ source in the tree, or with --check only lists
# the files that differ from it and fails when there are any (CTest runs that as "format").
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
mapfile -t files < <(git ls-files '*.cpp' '*.h' '*.c')
if [ "${1:-}" = "--check" ]; then
    bad=0
    for f in "${files[@]}"; do
        if ! clang-format "$f" | cmp -s - "$f"; then
            echo "not formatted: $f (run tools/format.sh)"
            bad=1
        fi
    done
    exit $bad
fi
clang-format -i "${files[@]}"
