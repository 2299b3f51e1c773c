#!/bin/bash
# Builds picker and runs it under Wine on a 1024 x 768 virtual desktop with a taskbar,
# beside a window with a colourful test image to pick from (the one the screenshots use).
# It builds only what it runs: the release (GCC) picker.exe and nbmsg.dll, and the image's
# program; tools/test.sh builds the rest.
# On your X display when DISPLAY is set; otherwise on a private virtual display, whose
# number is printed: watch it with a VNC viewer after `x11vnc -display :N`, or take a
# picture with `import -display :N -window root shot.png`. Ctrl+C stops picker and the
# image; so does Exit in picker's menu.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
bin=$build/win32/bin
"$root/tools/build.sh" win32-run
session=$build/run-session
if [ -n "${DISPLAY:-}" ]; then export E2E_DISPLAY=$DISPLAY; fi
KEEP_PREFIX=1 "$root/tests/e2e/wine-session.sh" start "$session"
# Ending the session ends every program in it, the image's window included.
trap '"$root/tests/e2e/wine-session.sh" stop "$session"' EXIT
trap 'exit 130' INT TERM
# shellcheck disable=SC1091
. "$session/env.sh"
(cd "$bin" && exec wine shotscene.exe window) >/dev/null 2>&1 &
echo "picker is running on display $DISPLAY; its icon is in the taskbar's notification area."
echo "Move the mouse over the window \"Colours to pick\" to see the magnifier at work."
wine "$bin/picker.exe"
