#!/bin/bash
# Pictures beyond the host's 16-bit coordinates, through the Linux host and
# through laminor.exe with the 32-bit module under Wine: time and peak memory
# of each run, and the planes' digests against the ones the writer printed.
#
#   bench/big_pictures.sh [--quick] [BUILD_FOLDER [WINDOWS_BUILD_FOLDER]]
#
# BUILD_FOLDER (build-bench unless given) gets a Release build, the
# documents (big/) and the outputs; WINDOWS_BUILD_FOLDER (build-win) the
# Windows build. The runs:
#   - a 40000 x 36000 three-channel PSB read with --planes on both sides:
#     every plane digest must equal the writer's;
#   - the 40-byte 30000 x 30000 corpus document to PNG and to TIFF;
#   - a 100000 x 100000 RGB PSB to BigTIFF on both sides (left out with --quick).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

quick=0
args=()
for arg in "$@"; do
    case "$arg" in
        --quick) quick=1 ;;
        -*) echo "usage: bench/big_pictures.sh [--quick] [BUILD_FOLDER [WINDOWS_BUILD_FOLDER]]" >&2; exit 2 ;;
        *) args+=("$arg") ;;
    esac
done
build=${args[0]:-build-bench}
build_win=${args[1]:-build-win}
corpus=${LAMINOR_CORPUS:-$root/../shared/corpus}
work=$build/big
mkdir -p "$work"

note() { printf '==> %s\n' "$*" >&2; }
failures=0
fail() { printf 'FAIL  %s\n' "$*"; failures=$((failures + 1)); }

note "Release build ($build/) and Windows build ($build_win/)"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DLAMINOR_BENCH=ON -DLAMINOR_TESTS=OFF \
    -DLAMINOR_SANITIZE=OFF >/dev/null
cmake --build "$build" -j4 --target Laminor laminor laminor_make_big_document >/dev/null
cmake -S . -B "$build_win" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -DLAMINOR_TESTS=OFF >/dev/null
cmake --build "$build_win" -j4 >/dev/null

# timed SIDE LABEL COMMAND...: runs it under /usr/bin/time and prints one line
# with its exit status, wall time and peak resident memory.
timed() {
    local side=$1 label=$2
    shift 2
    local log=$work/time.log status=0
    if [ "$side" = windows ]; then
        scripts/wine-env.sh "$build_win" /usr/bin/time -v -o "$log" wine "$@" >/dev/null 2>&1 || status=$?
    else
        /usr/bin/time -v -o "$log" "$@" >/dev/null 2>&1 || status=$?
    fi
    local seconds peak
    seconds=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$log")
    peak=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$log")
    printf '%-8s %-34s exit %d  %9s  peak %6d MB\n' "$side" "$label" "$status" "$seconds" \
        $((peak / 1024))
    LAST_PEAK_MB=$((peak / 1024))
    LAST_STATUS=$status
}

winpath() { scripts/wine-env.sh "$build_win" winepath -w "$1" 2>/dev/null | tr -d '\r'; }

host=$build/laminor
exe=$build_win/laminor.exe

# --- 40000 x 36000, three channels: the digests on both sides ---
doc=$work/rgb-40000x36000.psb
note "writing $doc"
"$build/bench/laminor_make_big_document" 40000 36000 3 "$doc" >"$work/digests.txt"
for side in linux windows; do
    planes=$work/planes-$side
    rm -rf "$planes"
    if [ $side = linux ]; then
        timed linux "40000 x 36000 --planes" "$host" --planes "$planes" "$doc"
    else
        mkdir -p "$planes"
        timed windows "40000 x 36000 --planes" "$exe" --planes "$(winpath "$planes")" "$(winpath "$doc")"
    fi
    grep -o '"[0-9a-f]\{64\}"' "$planes/record.json" | tr -d '"' >"$work/got-$side.txt" || true
    cmp -s "$work/digests.txt" "$work/got-$side.txt" ||
        fail "$side: the planes' digests are not the writer's"
done

# --- the 40-byte 30000 x 30000 document ---
bomb=$corpus/damaged/crash-bomb-30000.psd
for format in png tif; do
    rm -f "$work/bomb.$format"
    timed linux "crash-bomb-30000 -> .$format" "$host" -o "$work/bomb.$format" "$bomb"
    [ "$LAST_PEAK_MB" -lt 256 ] || fail "crash-bomb-30000 to .$format took $LAST_PEAK_MB MB"
done

# --- 100000 x 100000 RGB to BigTIFF ---
if [ "$quick" -eq 0 ]; then
    doc=$work/rgb-100000x100000.psb
    note "writing $doc"
    "$build/bench/laminor_make_big_document" --no-digests 100000 100000 3 "$doc"
    for side in linux windows; do
        out=$work/rgb-100000-$side.tif
        rm -f "$out"
        if [ $side = linux ]; then
            timed linux "100000 x 100000 -> BigTIFF" "$host" -o "$out" "$doc"
        else
            timed windows "100000 x 100000 -> BigTIFF" "$exe" -o "$(winpath "$out")" "$(winpath "$doc")"
        fi
        [ "$LAST_STATUS" -eq 0 ] || fail "$side: 100000 x 100000 exit status $LAST_STATUS"
        [ "$LAST_PEAK_MB" -lt 256 ] || fail "$side: 100000 x 100000 took $LAST_PEAK_MB MB"
        ls -l "$out" 2>/dev/null | awk '{printf "         %s: %d bytes\n", $NF, $5}'
        rm -f "$out"
    done
    rm -f "$doc"
fi

[ "$failures" -eq 0 ] || { echo "$failures failed"; exit 1; }
echo "all runs within their bars"
