#!/bin/sh
# PNG writing against ImageMagick's, and against itself on one thread: the
# time and peak memory of `laminor -o out.png` at --threads 1 and at
# --threads N (4 unless given), of `convert FILE[0] out.png`, on a photo-like
# RGB document this script writes (8000 x 8000 unless a side is given), and
# the files' sizes. The threads' files must be the same; the bars: N threads
# at least 3x faster than one, at least 20x faster than convert, and the
# threads' peak memory within 1 MB for each thread beyond one.
#
#   bench/png_speed.sh [SIDE] [BUILD_FOLDER] [THREADS]
#
# BUILD_FOLDER (build-bench unless given) gets a Release build without
# sanitizers; the document and the PNG files go to its png-speed/ folder.
set -eu
cd "$(dirname "$0")/.."
side=${1:-8000}
build=${2:-build-bench}
threads=${3:-4}
# The real ImageMagick: a convert earlier in PATH may be something else.
convert=/usr/bin/convert
[ -x "$convert" ] || { echo "png_speed.sh: ImageMagick is missing (apt-get install imagemagick)" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "png_speed.sh: GNU time is missing (apt-get install time)" >&2; exit 1; }

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DLAMINOR_SANITIZE=OFF -DLAMINOR_TESTS=OFF \
    -DLAMINOR_BENCH=ON >/dev/null
cmake --build "$build" --parallel 4 --target laminor Laminor laminor_png_document >/dev/null
work="$build/png-speed"
mkdir -p "$work"
document="$work/photo-$side.psd"
[ -f "$document" ] || "$build/bench/laminor_png_document" "$document" "$side"

# The fastest of RUNS runs: sets wall (seconds) and rss (peak, KB) of it.
timed() {
    runs=$1
    shift
    wall=""
    for _ in $(seq "$runs"); do
        start=$(date +%s.%N)
        /usr/bin/time -f '%M' -o "$work/time" "$@" >/dev/null 2>&1
        end=$(date +%s.%N)
        this=$(echo "$start $end" | awk '{printf "%.2f", $2 - $1}')
        if [ -z "$wall" ] || [ "$(echo "$this $wall" | awk '{print ($1 < $2)}')" -eq 1 ]; then
            wall=$this
            rss=$(tail -n 1 "$work/time")
        fi
    done
}

timed 3 "$build/laminor" --threads 1 -o "$work/laminor-1.png" "$document"
one=$wall one_rss=$rss
timed 3 "$build/laminor" --threads "$threads" -o "$work/laminor-$threads.png" "$document"
many=$wall many_rss=$rss
# convert once: it takes many times as long.
timed 1 "$convert" "${document}[0]" "$work/convert.png"
theirs=$wall their_rss=$rss
our_size=$(stat -c %s "$work/laminor-1.png")
their_size=$(stat -c %s "$work/convert.png")
if cmp -s "$work/laminor-1.png" "$work/laminor-$threads.png"; then same=yes; else same=NO; fi

echo "$(nproc) cores; laminor the fastest of 3 runs, convert one"
printf '%-20s %10s %12s %14s\n' writer seconds "peak MB" bytes
printf '%-20s %10s %12s %14s\n' "laminor --threads 1" "$one" "$((one_rss / 1024))" "$our_size"
printf '%-20s %10s %12s %14s\n' "laminor --threads $threads" "$many" "$((many_rss / 1024))" \
    "$(stat -c %s "$work/laminor-$threads.png")"
printf '%-20s %10s %12s %14s\n' convert "$theirs" "$((their_rss / 1024))" "$their_size"
echo "the files of 1 and $threads threads the same: $same"
echo "$one $many $theirs $our_size $their_size $one_rss $many_rss $threads" | awk '{
    speedup = $1 / $2; against = $3 / $2; extra = ($7 - $6) / 1024
    printf "%d threads over 1: %.2fx (bar >= 3: %s)\n", $8, speedup, (speedup >= 3 ? "meets" : "misses")
    printf "%d threads over convert: %.1fx (bar >= 20: %s)\n", $8, against, (against >= 20 ? "meets" : "misses")
    printf "peak memory of %d threads over 1: %.1f MB (bar <= %d: %s)\n", $8, extra, $8 - 1,
        (extra <= $8 - 1 ? "meets" : "misses")
    printf "size laminor/convert %.3f\n", $4 / $5
}'
