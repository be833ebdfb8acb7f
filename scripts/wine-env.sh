#!/bin/bash
# A Wine setup of its own for running the Windows build's programs: a 32-bit
# prefix inside the build tree, quiet, without the .NET and HTML add-ons,
# with Wine's bitmap fonts, and optionally a virtual display for dialogs.
#
# Run one command in it:
#     scripts/wine-env.sh [--display] BUILD_DIR COMMAND [ARG...]
# e.g. scripts/wine-env.sh build-win wine build-win/laminor.exe --help
# The command's standard output and standard error come back with the \r of
# the Windows line ends removed, and its exit status is passed on.
#
# Or source it and call the functions:
#     . scripts/wine-env.sh
#     wine_env_setup BUILD_DIR [--display]
#     wine_run PROGRAM.exe ARG...      # \r stripped, status passed on
#     wine_env_teardown
#
# Without --display, DISPLAY is unset: a program that opens a dialog then
# gets -1 from DialogBoxParamA at once instead of waiting for a user.

wine_env_log() { printf 'wine-env: %s\n' "$*" >&2; }

wine_env_start_display() {
    local fdfile
    fdfile=$(mktemp)
    # -displayfd lets the server pick a free display number and say which.
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fdfile" \
        </dev/null >/dev/null 2>&1 &
    WINE_ENV_XVFB_PID=$!
    local tries
    for ((tries = 0; tries < 100; tries++)); do
        if [ -s "$fdfile" ]; then
            DISPLAY=":$(tr -dc 0-9 <"$fdfile")"
            export DISPLAY
            rm -f "$fdfile"
            return 0
        fi
        kill -0 "$WINE_ENV_XVFB_PID" 2>/dev/null || break
        sleep 0.1
    done
    rm -f "$fdfile"
    wine_env_log "Xvfb did not start"
    return 1
}

wine_env_make_prefix() {
    local stamp="$WINEPREFIX/.laminor-ready"
    [ -e "$stamp" ] && return 0
    wine_env_log "creating the Wine prefix $WINEPREFIX (takes a few seconds)"
    rm -rf "$WINEPREFIX"
    mkdir -p "$WINEPREFIX"
    wineboot -i </dev/null >/dev/null 2>&1 || { wine_env_log "wineboot failed"; return 1; }
    wineserver -w
    # Unmanaged windows: Wine draws the caption itself, and closing a
    # window no longer waits for a window manager that is not there.
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f \
        </dev/null >/dev/null 2>&1 || { wine_env_log "reg add failed"; return 1; }
    wineserver -w
    # Wine's own bitmap fonts, so that "MS Sans Serif" is the real one.
    local fonts="$WINEPREFIX/drive_c/windows/Fonts"
    mkdir -p "$fonts"
    local f
    for f in /usr/share/wine/fonts/*; do
        [ -e "$f" ] && ln -sf "$f" "$fonts/"
    done
    touch "$stamp"
}

wine_env_setup() {
    local build_dir="" display=0 arg
    for arg in "$@"; do
        case "$arg" in
            --display) display=1 ;;
            *) build_dir=$arg ;;
        esac
    done
    if [ -z "$build_dir" ]; then
        wine_env_log "usage: wine_env_setup BUILD_DIR [--display]"
        return 2
    fi
    mkdir -p "$build_dir" || return 1
    build_dir=$(cd "$build_dir" && pwd) || return 1

    export WINEPREFIX="$build_dir/wineprefix"
    export WINEARCH=win32
    export WINEDEBUG=-all
    export WINEDLLOVERRIDES="mscoree,mshtml="
    unset DISPLAY WAYLAND_DISPLAY
    WINE_ENV_XVFB_PID=""

    # One run at a time per prefix: each run owns the prefix's wineserver.
    exec {WINE_ENV_LOCK_FD}>"$build_dir/wineprefix.lock"
    flock "$WINE_ENV_LOCK_FD"

    if [ "$display" -eq 1 ]; then
        wine_env_start_display || { wine_env_teardown; return 1; }
    fi
    # Closing the lock descriptor for the server keeps the lock from
    # outliving this run through it.
    wine_env_make_prefix {WINE_ENV_LOCK_FD}>&- || { wine_env_teardown; return 1; }
    # A persistent server for the whole run, so that each program starts
    # quickly; its helper processes start now, away from the caller's pipes.
    wineserver -p {WINE_ENV_LOCK_FD}>&- </dev/null >/dev/null 2>&1
    wine cmd /c exit {WINE_ENV_LOCK_FD}>&- </dev/null >/dev/null 2>&1
    return 0
}

# Runs one command (usually `wine PROGRAM ...`) with \r removed from what it
# prints. Output goes through files, not pipes: a helper process that Wine
# starts and keeps could otherwise hold a pipe open and stall the caller.
wine_env_exec() {
    local out err status=0
    out=$(mktemp) && err=$(mktemp) || return 1
    "$@" {WINE_ENV_LOCK_FD}>&- >"$out" 2>"$err" || status=$?
    tr -d '\r' <"$out"
    tr -d '\r' <"$err" >&2
    rm -f "$out" "$err"
    return "$status"
}

wine_run() {
    wine_env_exec wine "$@"
}

wine_env_teardown() {
    if [ -n "${WINEPREFIX:-}" ]; then
        wineserver -k {WINE_ENV_LOCK_FD}>&- >/dev/null 2>&1
        wineserver -w {WINE_ENV_LOCK_FD}>&- >/dev/null 2>&1
    fi
    if [ -n "${WINE_ENV_XVFB_PID:-}" ]; then
        kill "$WINE_ENV_XVFB_PID" 2>/dev/null
        wait "$WINE_ENV_XVFB_PID" 2>/dev/null
        WINE_ENV_XVFB_PID=""
    fi
    if [ -n "${WINE_ENV_LOCK_FD:-}" ]; then
        exec {WINE_ENV_LOCK_FD}>&-
        WINE_ENV_LOCK_FD=""
    fi
    return 0
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    set -u
    setup_args=()
    if [ "${1:-}" = "--display" ]; then
        setup_args+=(--display)
        shift
    fi
    if [ $# -lt 2 ]; then
        echo "usage: $0 [--display] BUILD_DIR COMMAND [ARG...]" >&2
        exit 2
    fi
    setup_args+=("$1")
    shift
    wine_env_setup "${setup_args[@]}" || exit 1
    trap wine_env_teardown EXIT
    trap 'exit 130' INT TERM
    status=0
    wine_env_exec "$@" || status=$?
    exit "$status"
fi
