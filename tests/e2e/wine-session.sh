#!/bin/bash
# Starts or stops the Wine session that the end-to-end tests run in: a virtual X display
# (unless E2E_DISPLAY names one), a fresh Wine prefix inside the build folder, and a
# 1024 x 768 virtual desktop with a taskbar that every program joins.
# The prefix is made anew unless KEEP_PREFIX is set: copied from E2E_PREFIX_TEMPLATE's
# when that names a template made by "template", which saves a wineboot per session.
# Other layouts, each on a display of its own:
#   dpi144           the same desktop at 144 DPI
#   monitors-left    no virtual desktop; a 1024 x 768 primary with an 800 x 600 monitor
#                    left of it (at x = -800..0)
#   monitors-right   no virtual desktop; a 1024 x 768 primary with an 800 x 900 monitor
#                    right of it (at x = 1024..1824)
#   wine-session.sh start DIR [LAYOUT]    wine-session.sh stop DIR
# The test suite's pool of shared desktops, BASE-1, BASE-2, ... (run-in-sessions.sh starts
# each on first use):
#   wine-session.sh template DIR [BASE]   a fresh prefix in DIR/prefix, made by wineboot on
#                                         a display of its own, which is then stopped; the
#                                         pool's sessions of earlier runs are removed first
#   wine-session.sh stop-pool BASE        stops the pool's sessions and removes their
#                                         prefixes
set -u
action=$1
dir=$2
layout=shell
[ "$action" = start ] && layout=${3:-shell}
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

# Starts Xvfb on a free display number for the session of $dir; sets display.
start_display() {
    local n pid _try
    # Another session may pick the same free number at the same moment: only a display
    # whose lock file names our own server counts. (A server that lost the race for the
    # number can take a while to exit, so its being alive proves nothing.)
    for _try in $(seq 10); do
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
            return 0
        fi
        kill "$pid" 2>/dev/null
        sleep "0.$((RANDOM % 9 + 1))"
    done
    echo "Xvfb did not start" >&2
    exit 1
}

write_env() {
    cat >"$env_file" <<ENV
export DISPLAY=$display
export WINEPREFIX=$dir/prefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
ENV
    # shellcheck disable=SC1090
    . "$env_file"
}

make_template() {
    stop_session
    mkdir -p "$dir"
    local display
    start_display
    write_env
    rm -rf "$WINEPREFIX"
    timeout 120 wineboot -i >"$dir/wineboot.log" 2>&1 || { echo "wineboot failed" >&2; exit 1; }
    timeout 60 wineserver -w
    stop_session
    echo "Wine prefix template ready in $dir/prefix"
}

stop_pool() {
    local session
    for session in "$1"-[0-9]*; do
        [ -d "$session" ] || continue
        dir=$session env_file=$session/env.sh stop_session
        # The logs stay for tools/test.sh's summary.
        if [ "$2" = remove ]; then rm -rf "$session"; else rm -rf "$session/prefix"; fi
    done
    # The one shared session that suites of earlier versions left, with its logs.
    if [ "$2" = remove ] && [ -d "$1" ]; then
        dir=$1 env_file=$1/env.sh stop_session
        rm -rf "$1"
    fi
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
        start_display
    fi
    write_env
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
    local template=${E2E_PREFIX_TEMPLATE:-}/prefix
    if [ -z "${KEEP_PREFIX:-}" ] || [ ! -f "$WINEPREFIX/user.reg" ]; then
        rm -rf "$WINEPREFIX"
        if [ -n "${E2E_PREFIX_TEMPLATE:-}" ] && [ -f "$template/user.reg" ]; then
            # Wine's programs, libraries and tables (nearly all of the prefix's 600 MB) are
            # only ever read: they are linked to the template's. Every other file (the
            # registry, win.ini) is a copy of its own; the file naming the template's
            # server folder is left out, so that the copy gets a folder of its own.
            (cd "$template" && cp -al . "$WINEPREFIX" && rm -f "$WINEPREFIX/wineserver" &&
                find . -type f ! -name wineserver ! \( -iname '*.dll' -o -iname '*.exe' \
                    -o -iname '*.drv' -o -iname '*.sys' -o -iname '*.nls' \) -print0 |
                xargs -0 cp -a --remove-destination --parents -t "$WINEPREFIX") ||
                { echo "copying $template failed" >&2; exit 1; }
        else
            timeout 120 wineboot -i >"$dir/wineboot.log" 2>&1 || { echo "wineboot failed" >&2; exit 1; }
        fi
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
template)
    [ -n "${3:-}" ] && stop_pool "$3" remove
    make_template ;;
stop-pool) stop_pool "$dir" keep-logs ;;
*) echo "usage: $0 start|stop|template|stop-pool DIR" >&2; exit 2 ;;
esac
