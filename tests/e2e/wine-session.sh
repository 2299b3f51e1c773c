#!/bin/bash
# Starts or stops the Wine session that the end-to-end tests run in: a virtual X display
# (unless E2E_DISPLAY names one), a fresh Wine prefix inside the build folder, and a
# 1024 x 768 virtual desktop with a taskbar that every program joins.
# The prefix is made anew unless KEEP_PREFIX is set.
# Other layouts, each on a display of its own:
#   dpi144           the same desktop at 144 DPI
#   monitors-left    no virtual desktop; a 1024 x 768 primary with an 800 x 600 monitor
#                    left of it (at x = -800..0)
#   monitors-right   no virtual desktop; a 1024 x 768 primary with an 800 x 900 monitor
#                    right of it (at x = 1024..1824)
#   wine-session.sh start DIR [LAYOUT]    wine-session.sh stop DIR
set -u
action=$1
dir=$2
layout=${3:-shell}
case $layout in
shell | dpi144) screen=1024x768 ;;
monitors-left) screen=1824x768 ;;
monitors-right) screen=1824x900 ;;
*) echo "unknown layout $layout" >&2; exit 2 ;;
esac
env_file=$dir/env.sh

stop_session() {
    [ -f "$env_file" ] || return 0
    # shellcheck disable=SC1090
    . "$env_file"
    wineserver -k 2>/dev/null
    timeout 20 wineserver -w 2>/dev/null
    if [ -f "$dir/xvfb.pid" ]; then
        kill "$(cat "$dir/xvfb.pid")" 2>/dev/null
        rm -f "$dir/xvfb.pid"
    fi
    rm -f "$env_file"
}

free_display() {
    local n
    for n in $(seq 90 250); do
        if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then
            echo "$n"
            return 0
        fi
    done
    return 1
}

start_session() {
    stop_session
    mkdir -p "$dir"
    rm -f "$dir/failures.log" "$dir/retries.log" "$dir/wanderings.log"
    local display
    # E2E_DISPLAY serves the shared desktop only: the other layouts set up a screen of
    # their own.
    [ "$layout" = shell ] || unset E2E_DISPLAY
    if [ -n "${E2E_DISPLAY:-}" ]; then
        display=$E2E_DISPLAY
    else
        local n pid tries
        # Another session may pick the same free number at the same moment: only a
        # display whose lock file names our own server counts. (A server that lost the
        # race can take a while to exit, so its being alive proves nothing.)
        for tries in $(seq 10); do
            n=$(free_display) || { echo "no free X display number" >&2; exit 1; }
            # -noreset: the monitors set below last only while the server is not reset.
            Xvfb ":$n" -screen 0 "${screen}x24" -nolisten tcp -noreset >"$dir/xvfb.log" 2>&1 &
            pid=$!
            for _ in $(seq 100); do
                [ -e "/tmp/.X11-unix/X$n" ] && break
                kill -0 "$pid" 2>/dev/null || break
                sleep 0.1
            done
            sleep 0.2
            if kill -0 "$pid" 2>/dev/null && [ -e "/tmp/.X11-unix/X$n" ] &&
                [ "$(tr -d ' \n' <"/tmp/.X$n-lock" 2>/dev/null)" = "$pid" ]; then
                echo "$pid" >"$dir/xvfb.pid"
                display=:$n
                break
            fi
            kill "$pid" 2>/dev/null
            sleep "0.$((RANDOM % 9 + 1))"
        done
        [ -n "${display:-}" ] || { echo "Xvfb did not start" >&2; exit 1; }
    fi
    cat >"$env_file" <<ENV
export DISPLAY=$display
export WINEPREFIX=$dir/prefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
ENV
    # shellcheck disable=SC1090
    . "$env_file"
    # Wine reads the monitors when its server starts, so they are set before anything runs.
    case $layout in
    monitors-left)
        xrandr --setmonitor '*MAIN' 1024/271x768/203+800+0 screen &&
            xrandr --setmonitor SIDE 800/211x600/159+0+0 none || { echo "xrandr failed" >&2; exit 1; } ;;
    monitors-right)
        xrandr --setmonitor '*MAIN' 1024/271x768/203+0+0 screen &&
            xrandr --setmonitor SIDE 800/211x900/238+1024+0 none || { echo "xrandr failed" >&2; exit 1; } ;;
    esac
    # KEEP_PREFIX=1 reuses an existing prefix, and with it the settings of earlier runs.
    if [ -z "${KEEP_PREFIX:-}" ] || [ ! -f "$WINEPREFIX/user.reg" ]; then
        rm -rf "$WINEPREFIX"
        timeout 120 wineboot -i >"$dir/wineboot.log" 2>&1 || { echo "wineboot failed" >&2; exit 1; }
    fi
    case $layout in
    monitors-*)
        # Several monitors only without a virtual desktop, read through Xinerama.
        cat >"$dir/desktop.reg" <<'REG'
REGEDIT4

[HKEY_CURRENT_USER\Software\Wine\X11 Driver]
"UseXRandR"="N"
REG
        ;;
    *)
        cat >"$dir/desktop.reg" <<'REG'
REGEDIT4

[HKEY_CURRENT_USER\Software\Wine\Explorer]
"Desktop"="shell"

[HKEY_CURRENT_USER\Software\Wine\Explorer\Desktops]
"shell"="1024x768"
REG
        if [ "$layout" = dpi144 ]; then
            printf '\n[HKEY_CURRENT_USER\\Control Panel\\Desktop]\n"LogPixels"=dword:00000090\n' \
                >>"$dir/desktop.reg"
        fi
        ;;
    esac
    wine regedit /S "$dir/desktop.reg"
    timeout 60 wineserver -w
    echo "Wine session ready on $display, prefix $WINEPREFIX"
}

case $action in
start) start_session ;;
stop) stop_session ;;
*) echo "usage: $0 start|stop DIR" >&2; exit 2 ;;
esac
