#!/bin/bash
# Remakes the README screenshots, docs/snapper.png and docs/magnifier.png, and the tip at
# 144 DPI, docs/snapper-144dpi.png: builds, then under Wine on a session of its own (a
# private virtual display and a fresh prefix in BUILD_DIR/shots-session) shows a colourful test image with picker in each mode, takes a
# picture of the screen and crops it to the tip or the magnifier. The cursor, which the
# display leaves out of its pictures, is drawn in where it stood.
#   tools/screenshots.sh [--no-build]
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
session=$build/shots-session
bin=$build/win32/bin
out=$root/docs

if [ "${1:-}" != "--no-build" ]; then
    BUILD_DIR=$build "$root/tools/build.sh" >"$build.shots-build.log" 2>&1 || {
        tail -30 "$build.shots-build.log"
        echo "screenshots.sh: the build failed (log: $build.shots-build.log)" >&2
        exit 1
    }
    rm -f "$build.shots-build.log"
fi
[ -f "$bin/shotscene.exe" ] || { echo "screenshots.sh: no $bin/shotscene.exe" >&2; exit 1; }

cleanup() {
    "$root/tests/e2e/wine-session.sh" stop "$session"
    rm -rf "$session"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
# Always a private display: the pictures must not show whatever else is on yours.
unset E2E_DISPLAY
mkdir -p "$out"

# start LAYOUT: a fresh session of that layout (see wine-session.sh).
start() {
    "$root/tests/e2e/wine-session.sh" stop "$session"
    "$root/tests/e2e/wine-session.sh" start "$session" "$1" || exit 1
    # shellcheck disable=SC1091
    . "$session/env.sh"
}

# shot MODE [NAME]: runs the scene, waits for its CROP line, takes and crops the picture
# into docs/NAME.png (NAME defaults to MODE).
shot() {
    local mode=$1 name=${2:-$1} log=$session/$1.log raw=$session/$1-screen.png line=""
    (cd "$bin" && exec timeout -k 5 120 wine shotscene.exe "$mode") >"$log" 2>&1 &
    local scene=$!
    for _ in $(seq 600); do
        line=$(grep -m1 '^CROP ' "$log" 2>/dev/null) && break
        kill -0 "$scene" 2>/dev/null || break
        sleep 0.1
    done
    if [ -z "$line" ]; then
        cat "$log" >&2
        echo "screenshots.sh: the $mode scene did not get ready" >&2
        return 1
    fi
    # CROP width height left top CURSOR x y
    read -r _ w h x y _ cx cy <<<"${line//$'\r'/}"
    import -display "$DISPLAY" -window root "$raw" || return 1
    wineserver -k 2>/dev/null
    wait "$scene" 2>/dev/null
    local ax=$((cx - x)) ay=$((cy - y))
    # The arrow cursor: white with a black edge, its tip on the picked pixel.
    local arrow="$ax,$ay $ax,$((ay + 16)) $((ax + 4)),$((ay + 12)) $((ax + 7)),$((ay + 19))"
    arrow="$arrow $((ax + 9)),$((ay + 18)) $((ax + 6)),$((ay + 11)) $((ax + 11)),$((ay + 11))"
    convert "$raw" -crop "${w}x${h}+${x}+${y}" +repage \
        -fill white -stroke black -strokewidth 1 -draw "polygon $arrow" \
        -strip -define png:compression-level=9 "$out/$name.png" || return 1
    echo "wrote docs/$name.png (${w} x ${h}, $(stat -c %s "$out/$name.png") bytes)"
}

start shell && shot snapper && shot magnifier && start dpi144 && shot snapper snapper-144dpi
