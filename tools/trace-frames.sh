#!/bin/bash
# Counts the wineserver requests of picker's frames: picker's magnifier (or tip) over a tiled picture
# while the cursor is set 1,000 times a second (tracedrive.exe), in a Wine session of its own
# whose server logs every request (-d1). Prints the requests a frame of picker's window
# thread, by kind, and of its other threads; a frame is picker's one cursor read.
#   tools/trace-frames.sh [ms [tip | tip-floor]]
#       the span traced, 5000 ms by default; tip: the tip; tip-floor: figure 2's snapper floor
#       (bench.exe floor-snapper, a message posted to it after each change), picker's tip live
# Under Wine nearly every call that touches a window, a queue, a timer or the cursor is such a
# request, so the counts do not depend on the machine's load; the trace slows every request,
# so it gives no times.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
ms=${1:-5000}
mode=${2:-magnifier}
BUILD_DIR=$build "$root/tools/build.sh" >/dev/null
work=$build/trace-frames
rm -rf "$work"
mkdir -p "$work"
session=$work/session
stop() { "$root/tests/e2e/wine-session.sh" stop "$session" >/dev/null 2>&1 || true; }
trap stop EXIT
"$root/tests/e2e/wine-session.sh" start "$session" >/dev/null
# shellcheck disable=SC1091
. "$session/env.sh"
wineserver -f -d1 2>"$work/trace.log" &
sleep 1
(cd "$build/win32/bin" && timeout 120 wine tracedrive.exe "$ms" "$mode") >"$work/drive.out" 2>&1
wineserver -k || true
sleep 1
window=$(sed -n 's/.*window thread \([0-9a-f]*\).*/\1/p' "$work/drive.out")
[ -n "$window" ] || { cat "$work/drive.out"; echo "trace-frames.sh: picker did not start" >&2; exit 1; }
start=$(grep -n 'add_atom( name=L"TRACE-START"' "$work/trace.log" | cut -d: -f1)
end=$(grep -n 'add_atom( name=L"TRACE-END"' "$work/trace.log" | cut -d: -f1)
# The requests alone: no replies, wake-ups or signals.
sed -n "${start},${end}p" "$work/trace.log" |
    grep -v ') = \|\*wakeup\*\|\*signal\*\|\*fd\*\|\*killed\*\|\*sent signal\*' >"$work/requests.log"
frames=$(grep -c "^$window: set_cursor" "$work/requests.log" || true)
[ "$frames" -gt 0 ] || { echo "trace-frames.sh: no frame traced" >&2; exit 1; }
who="picker's"
[ "$mode" = tip-floor ] && who="the floor's"
echo "$who window thread $window: $frames frames in $ms ms"
grep "^$window:" "$work/requests.log" | sed 's/(.*//; s/^[0-9a-f]*: //' | sort | uniq -c |
    sort -rn | awk -v f="$frames" '{ printf "  %-28s %6.2f a frame\n", $2, $1 / f; n += $1 }
        END { printf "  %-28s %6.2f a frame\n", "all", n / f }'
# Picker's other threads (the hook thread, the clock's wake, the listener): those its
# window thread made.
echo "$who threads made by its window thread, requests a frame:"
grep "^$window: new_thread() = 0 { tid=" "$work/trace.log" | sed 's/.*tid=\([0-9a-f]*\),.*/\1/' |
    while read -r thread; do
        kinds=$(grep "^$thread:" "$work/requests.log" | sed 's/(.*//; s/^[0-9a-f]*: //' | sort |
            uniq -c | sort -rn | awk '{printf " %s %s", $1, $2}')
        n=$(grep -c "^$thread:" "$work/requests.log" || true)
        awk -v n="$n" -v f="$frames" -v t="$thread" -v k="$kinds" \
            'BEGIN { printf "  %s %6.2f a frame (requests:%s)\n", t, n / f, k }'
    done
