#!/bin/sh
# The module's reads on several threads against one thread, in process, in
# the same run: the time and GB/s of delivered planes of laminor_read_timing
# (the fastest of five reads) at --threads 1 and --threads N (4 unless
# given), on documents this script writes into BUILD_FOLDER/read-threads/:
#
#   - a merged image of short RLE runs, 4000 x 4000: ImageMagick's
#     plasma:fractal -blur 0x1 -posterize 48, stored as RGB (ImageMagick would
#     store its few colours as an indexed picture, whose RLE it writes wrong);
#   - a merged image stored as ZIP, 4000 x 4000, photo-like: the compare.sh
#     document stored again by psd-tools;
#   - one layer of ZIP channels, 4000 x 4000, photo-like, as ImageMagick
#     stores it.
#
# and the bars: RLE at least 3 times one thread, merged ZIP at least
# 0.8 GB/s, layer ZIP channels at least 1 GB/s.
#
#   bench/read_threads.sh [BUILD_FOLDER] [THREADS]
set -eu
cd "$(dirname "$0")/.."
build=${1:-build-bench}
threads=${2:-4}
convert=/usr/bin/convert
[ -x "$convert" ] || { echo "read_threads.sh: ImageMagick is missing (apt-get install imagemagick)" >&2; exit 1; }
/usr/bin/python3 -c 'import psd_tools' 2>/dev/null ||
    { echo "read_threads.sh: psd-tools is missing (apt-get install python3-psd-tools)" >&2; exit 1; }

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DLAMINOR_SANITIZE=OFF -DLAMINOR_TESTS=OFF \
    -DLAMINOR_BENCH=ON >/dev/null
cmake --build "$build" --parallel 4 --target laminor Laminor laminor_read_timing \
    laminor_make_documents >/dev/null
work="$build/read-threads"
mkdir -p "$work"
plasma="$work/plasma-4000-rle.psd"
zip_merged="$work/photo-4000-zip-merged.psd"
zip_layer="$work/photo-4000-zip-layer.psd"
[ -f "$plasma" ] || "$convert" -size 4000x4000 -seed 7 plasma:fractal -blur 0x1 -posterize 48 \
    -type TrueColor -depth 8 -compress RLE "$plasma"
if [ ! -f "$zip_merged" ] || [ ! -f "$zip_layer" ]; then
    "$build/bench/laminor_make_documents" "$work" photo-4000-rle.psd >/dev/null
    /usr/bin/python3 - "$work/photo-4000-rle.psd" "$zip_merged" <<'PY'
import sys
sys.path.insert(0, "tests/corpus")
from compare_psd_tools import recompress
from psd_tools.constants import Compression
sys.exit(0 if recompress(sys.argv[1], sys.argv[2], Compression.ZIP) else 1)
PY
    "$build/laminor" -q --merged -o "$work/photo-4000.tif" "$work/photo-4000-rle.psd" >/dev/null 2>&1
    "$convert" "$work/photo-4000.tif" -compress zip "$zip_layer"
    rm -f "$work/photo-4000.tif" "$work/photo-4000-rle.psd"
fi

field() { printf '%s\n' "$2" | tr ' ' '\n' | sed -n "s/^$1=//p"; }

echo "$(nproc) cores; each the fastest of 5 reads in process"
printf '%-34s %10s %8s %10s %8s %8s\n' read "1 thread" GB/s "$threads threads" GB/s speedup
row() {
    name=$1
    shift
    one=$("$build/bench/laminor_read_timing" --threads 1 "$@")
    many=$("$build/bench/laminor_read_timing" --threads "$threads" "$@")
    one_gbps=$(field gbps "$one")
    many_gbps=$(field gbps "$many")
    speedup=$(echo "$(field seconds "$one") $(field seconds "$many")" | awk '{printf "%.2f", $1 / $2}')
    printf '%-34s %10s %8s %10s %8s %8s\n' "$name" "$(field seconds "$one")" "$one_gbps" \
        "$(field seconds "$many")" "$many_gbps" "${speedup}x"
    last_speedup=$speedup last_gbps=$many_gbps
}
row "merged RLE, short runs" "$plasma"
rle_speedup=$last_speedup
row "merged ZIP, photo" "$zip_merged"
zip_gbps=$last_gbps
row "layer ZIP channels, photo" --layer 1 "$zip_layer"
layer_gbps=$last_gbps
echo "$rle_speedup $zip_gbps $layer_gbps $threads" | awk '{
    printf "merged RLE at %d threads over 1: %.2fx (bar >= 3: %s)\n", $4, $1, ($1 >= 3 ? "meets" : "misses")
    printf "merged ZIP at %d threads: %.2f GB/s (bar >= 0.8: %s)\n", $4, $2, ($2 >= 0.8 ? "meets" : "misses")
    printf "layer ZIP at %d threads: %.2f GB/s (bar >= 1: %s)\n", $4, $3, ($3 >= 1 ? "meets" : "misses")
}'
