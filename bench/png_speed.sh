#!/bin/sh
# PNG writing against ImageMagick's: the time of `laminor -o out.png` and of
# `convert FILE[0] out.png` on a photo-like RGB document this script writes
# (8000 x 8000 unless a side is given), and the two files' sizes.
#
#   bench/png_speed.sh [SIDE] [BUILD_FOLDER]
#
# BUILD_FOLDER (build-bench unless given) gets a Release build without
# sanitizers; the document and the PNG files go to its png-speed/ folder.
set -eu
cd "$(dirname "$0")/.."
side=${1:-8000}
build=${2:-build-bench}
# The real ImageMagick: a convert earlier in PATH may be something else.
convert=/usr/bin/convert
[ -x "$convert" ] || { echo "png_speed.sh: ImageMagick is missing (apt-get install imagemagick)" >&2; exit 1; }

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DLAMINOR_SANITIZE=OFF -DLAMINOR_TESTS=OFF \
    -DLAMINOR_BENCH=ON >/dev/null
cmake --build "$build" --parallel 4 --target laminor Laminor laminor_png_document >/dev/null
work="$build/png-speed"
mkdir -p "$work"
document="$work/photo-$side.psd"
[ -f "$document" ] || "$build/bench/laminor_png_document" "$document" "$side"

seconds() {
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s.%N)
    echo "$start $end" | awk '{printf "%.2f", $2 - $1}'
}

ours=$(seconds "$build/laminor" -o "$work/laminor.png" "$document")
theirs=$(seconds "$convert" "${document}[0]" "$work/convert.png")
our_size=$(stat -c %s "$work/laminor.png")
their_size=$(stat -c %s "$work/convert.png")
printf '%-8s %10s %14s\n' writer seconds bytes
printf '%-8s %10s %14s\n' laminor "$ours" "$our_size"
printf '%-8s %10s %14s\n' convert "$theirs" "$their_size"
echo "$ours $theirs $our_size $their_size" |
    awk '{printf "time laminor/convert %.2f, size laminor/convert %.3f\n", $1 / $2, $3 / $4}'
