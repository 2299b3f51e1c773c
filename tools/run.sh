#!/bin/bash
# Builds picker and runs it under Wine on a 1024 x 768 virtual desktop with a taskbar.
# On your X display when DISPLAY is set; otherwise on a private virtual display, whose
# number is printed: watch it with a VNC viewer after `x11vnc -display :N`, or take a
# picture with `import -display :N -window root shot.png`. Ctrl+C stops picker.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
"$root/tools/build.sh"
session=$build/run-session
if [ -n "${DISPLAY:-}" ]; then export E2E_DISPLAY=$DISPLAY; fi
KEEP_PREFIX=1 "$root/tests/e2e/wine-session.sh" start "$session"
trap '"$root/tests/e2e/wine-session.sh" stop "$session"' EXIT
# shellcheck disable=SC1091
. "$session/env.sh"
echo "picker is running on display $DISPLAY; its icon is in the taskbar's notification area."
wine "$build/win32/bin/picker.exe"
