#!/bin/bash
# A picture of the module's real layer chooser under Wine, its list dropped
# down, cut to the dialog.
#     tests/wine-e2e/screenshot.sh [--in-session] [WIN_BUILD [OUT [CORPUS]]]
# WIN_BUILD defaults to build-win beside this tree's top, OUT to
# docs/chooser-dialog.png, CORPUS to ../shared/corpus from the top.
# --in-session: use the Wine setup and display of a caller that sourced
# scripts/wine-env.sh, instead of making one.
#
# The host keeps the dialog open while it asks a terminal user for a row, so
# laminor.exe runs on a pseudo-terminal; once the picture is taken, Ctrl-C
# on that terminal ends it.
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
in_session=0
if [ "${1:-}" = --in-session ]; then
    in_session=1
    shift
fi
win_build=${1:-$root/build-win}
out=${2:-$root/docs/chooser-dialog.png}
corpus=${3:-$root/../shared/corpus}
# Five rows, and group markers that have none.
document="$corpus/real/rgb8-groups.psd"
caption="Laminor - Choose Layer"

die() {
    echo "screenshot: $*" >&2
    exit 1
}

[ -f "$win_build/laminor.exe" ] || die "no $win_build/laminor.exe"
[ -f "$document" ] || die "no $document"
for tool in script import xwininfo; do
    command -v "$tool" >/dev/null || die "$tool is missing: run scripts/install-deps.sh"
done
win_build=$(cd "$win_build" && pwd)

if [ "$in_session" -eq 0 ]; then
    # shellcheck source=scripts/wine-env.sh source-path=SCRIPTDIR/../..
    . "$root/scripts/wine-env.sh"
    wine_env_setup "$win_build" --display || die "no Wine setup"
fi
if [ -z "${DISPLAY:-}" ] || [ -z "${WINEPREFIX:-}" ]; then
    die "no Wine display"
fi

scratch=$(mktemp -d)
script_pid=""
cleanup() {
    if [ -n "$script_pid" ] && kill -0 "$script_pid" 2>/dev/null; then
        # Ctrl-C did not end it: the program, then the terminal.
        local child
        for child in $(ps -o pid= --ppid "$script_pid"); do
            kill -KILL "$child" 2>/dev/null
        done
        kill "$script_pid" 2>/dev/null
        wait "$script_pid" 2>/dev/null
    fi
    [ -n "${keyboard:-}" ] && exec {keyboard}>&-
    rm -rf "$scratch"
    [ "$in_session" -eq 1 ] || wine_env_teardown
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# The terminal's keyboard: held open, so the program waits for a line.
mkfifo "$scratch/keyboard" || die "cannot make a pipe"
exec {keyboard}<>"$scratch/keyboard"
export SCREENSHOT_EXE="$win_build/laminor.exe" SCREENSHOT_DOCUMENT="$document"
# shellcheck disable=SC2016 # expanded by the terminal's shell
script -qfc 'wine "$SCREENSHOT_EXE" --report "$SCREENSHOT_DOCUMENT" >/dev/null' /dev/null \
    <"$scratch/keyboard" >"$scratch/terminal.log" 2>&1 &
script_pid=$!

# The program's mapped top-level windows bigger than a point, as
# "ID WIDTHxHEIGHT+X+Y NAME".
shown_windows() {
    local id geometry name
    xwininfo -root -children 2>/dev/null |
        sed -nE 's/^ *(0x[0-9a-f]+) (.*): \("laminor\.exe" "laminor\.exe"\) +([0-9]+x[0-9]+\+-?[0-9]+\+-?[0-9]+) .*/\1 \3 \2/p' |
        while read -r id geometry name; do
            case "$geometry" in 1x1+*) continue ;; esac
            xwininfo -id "$id" 2>/dev/null | grep -q 'Map State: IsViewable' &&
                echo "$id $geometry $name"
        done
}

dialog=""
for ((tries = 0; tries < 200; tries++)); do
    dialog=$(shown_windows | grep -F "\"$caption\"" | head -1)
    [ -n "$dialog" ] && break
    kill -0 "$script_pid" 2>/dev/null || break
    sleep 0.1
done
[ -n "$dialog" ] || die "the chooser did not appear: $(tr -d '\r' <"$scratch/terminal.log" | tail -3)"
read -r _ geometry _ <<<"$dialog"
IFS='x+' read -r width height left top <<<"$geometry"

# A click on the list drops its rows down, as for a user about to choose.
if command -v python3 >/dev/null; then
    python3 "$here/xclick.py" $((left + width / 2)) $((top + height * 55 / 100)) ||
        echo "screenshot: no click; the list stays closed" >&2
    for ((tries = 0; tries < 20; tries++)); do
        [ "$(shown_windows | wc -l)" -gt 1 ] && break
        sleep 0.1
    done
fi
sleep 0.3

# The box around the dialog and its dropped-down list.
right=$((left + width))
bottom=$((top + height))
while read -r _ geometry _; do
    IFS='x+' read -r w h x y <<<"$geometry"
    ((x < left)) && left=$x
    ((y < top)) && top=$y
    ((x + w > right)) && right=$((x + w))
    ((y + h > bottom)) && bottom=$((y + h))
done < <(shown_windows)

mkdir -p "$(dirname "$out")" || die "cannot make the folder of $out"
import -window root -crop "$((right - left))x$((bottom - top))+$left+$top" +repage -strip \
    "$out" || die "import failed"

printf '\003' >&"$keyboard"
for ((tries = 0; tries < 50; tries++)); do
    kill -0 "$script_pid" 2>/dev/null || break
    sleep 0.1
done
echo "screenshot: $out ($((right - left))x$((bottom - top)))"
