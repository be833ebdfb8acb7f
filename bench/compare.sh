#!/bin/sh
# The module's merged read side by side with ImageMagick, psd-tools and
# ag-psd on documents this script writes itself, then the figures the read is
# held to: GB/s of delivered planes, peak heap against one plane, the whole
# `laminor --report` process against `convert`, reading one layer against
# reading the file's bytes up to the end of that layer's channel data, and
# the composite of the layers: `laminor --compose` on one core against
# ImageMagick flattening the same layers, its peak resident memory on a
# 10000 x 10000 document of 20 layers, and psd-tools' composite as a
# reference.
#
#   bench/compare.sh [--quick] [BUILD_FOLDER]
#
# BUILD_FOLDER (build-bench unless given) gets a Release build without
# sanitizers, the documents (documents/), ag-psd (npm/) and the tables
# (compare-results.txt). --quick leaves out the 10000 x 10000 documents.
# Run it as root on a machine that lacks the peers: it installs them.
set -eu
cd "$(dirname "$0")/.."

quick=0
build="build-bench"
for arg in "$@"; do
    case "$arg" in
        --quick) quick=1 ;;
        -*) echo "usage: bench/compare.sh [--quick] [BUILD_FOLDER]" >&2; exit 2 ;;
        *) build=$arg ;;
    esac
done

note() { printf '==> %s\n' "$*" >&2; }

# --- What it needs ---------------------------------------------------------
# The real ImageMagick is /usr/bin/convert (a convert earlier in PATH may be
# something else), and psd-tools is Debian's, for Debian's python3.
installed() { dpkg-query -W -f='${db:Status-Abbrev}' "$1" 2>/dev/null | grep -q '^ii'; }
apt_install() {
    if [ "$(id -u)" -ne 0 ]; then
        echo "compare.sh: missing packages:$* (run as root to install them)" >&2
        return 1
    fi
    export DEBIAN_FRONTEND=noninteractive
    if ! find /var/lib/apt/lists -maxdepth 1 -name '*_Packages*' 2>/dev/null | grep -q .; then
        apt-get update -qq
    fi
    note "installing $*"
    apt-get install -y -qq --no-install-recommends "$@" >/dev/null ||
        { apt-get update -qq && apt-get install -y -qq --no-install-recommends "$@" >/dev/null; }
}

sh scripts/install-deps.sh --linux
missing=""
installed libbenchmark-dev || missing="$missing libbenchmark-dev"
/usr/bin/convert -version 2>/dev/null | grep -q ImageMagick || missing="$missing imagemagick"
/usr/bin/python3 -c 'import psd_tools' 2>/dev/null || missing="$missing python3-psd-tools"
[ -x /usr/bin/time ] || missing="$missing time"
# shellcheck disable=SC2086
[ -z "$missing" ] || apt_install $missing
# ag-psd is measured when Node.js and npm can be had; the rest runs without.
command -v npm >/dev/null 2>&1 || apt_install nodejs npm || true

note "Release build ($build/)"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DLAMINOR_BENCH=ON -DLAMINOR_TESTS=OFF \
    -DLAMINOR_SANITIZE=OFF >/dev/null
cmake --build "$build" -j4 --target Laminor laminor laminor_read_timing laminor_make_documents \
    >/dev/null
timing=$build/bench/laminor_read_timing
host=$build/laminor

ag_psd_version=31.0.2
npm_folder=$build/npm
have_ag_psd=0
if [ -f "$npm_folder/node_modules/ag-psd/package.json" ]; then
    have_ag_psd=1
elif command -v npm >/dev/null 2>&1; then
    note "installing ag-psd $ag_psd_version into $npm_folder/"
    mkdir -p "$npm_folder"
    if npm install --prefix "$npm_folder" --no-audit --no-fund --no-save \
        "ag-psd@$ag_psd_version" >/dev/null 2>&1; then
        have_ag_psd=1
    fi
fi
[ "$have_ag_psd" -eq 1 ] || note "ag-psd did not install: it is left out"

# --- The documents ---------------------------------------------------------
docs=$build/documents
maker=$build/bench/laminor_make_documents
mkdir -p "$docs"
merged_documents="photo-4000-rle.psd flat-4000-rle.psd"
[ "$quick" -eq 1 ] ||
    merged_documents="$merged_documents photo-10000-rle.psd flat-10000-rle.psd photo-10000-raw.psd"
layered=layers-20x2000-rle.psd
# The composite's documents: 12 layers of 2000 x 2000 against ImageMagick,
# 20 of 4000 x 4000 against psd-tools, 20 of 10000 x 10000 for the memory.
compose_speed=compose-12x2000.psd
compose_reference=compose-20x4000.psd
compose_memory=compose-20x10000.psd
composed_documents="$compose_speed $compose_reference"
[ "$quick" -eq 1 ] || composed_documents="$composed_documents $compose_memory"
for name in $merged_documents $layered $composed_documents; do
    # Written again whenever the generator is newer than the document.
    if [ ! -f "$docs/$name.info" ] || [ -n "$(find "$maker" -newer "$docs/$name.info")" ]; then
        note "writing $docs/$name"
        "$maker" "$docs" "$name" >"$docs/$name.info.new"
        mv "$docs/$name.info.new" "$docs/$name.info"
    fi
done

# --- Measuring -------------------------------------------------------------
results=$build/compare-results.txt
: >"$results"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

say() { printf '%s\n' "$*" | tee -a "$results"; }
# The expression is bracketed: a bare > in awk's printf sends it to a file.
calc() { awk "BEGIN { printf \"$1\", ($2) }"; }
# name=value fields of a reader's line.
field() { printf '%s\n' "$2" | tr ' ' '\n' | sed -n "s/^$1=//p"; }
now_ns() { date +%s%N; }

# Runs a command under GNU time. Sets wall (seconds, from the clock around
# it), cpu (user + system seconds), rss (maximum resident set size, MB) and
# line (what it printed); on failure, why.
timed() {
    start=$(now_ns)
    if /usr/bin/time -f '%U %S %M' -o "$scratch/time" "$@" >"$scratch/out" 2>"$scratch/err"; then
        end=$(now_ns)
        read -r user system kb <"$scratch/time"
        wall=$(calc '%.3f' "($end - $start) / 1e9")
        cpu=$(calc '%.2f' "$user + $system")
        rss=$(calc '%.0f' "$kb / 1024")
        line=$(cat "$scratch/out")
        return 0
    fi
    why=$(grep -v '^Command exited' "$scratch/err" | tail -n 1 | cut -c 1-60)
    [ -n "$why" ] || why="failed"
    return 1
}

# The fastest of five runs of a whole process: sets best, and best_cpu and
# best_rss of that run. Processes of a few tens of milliseconds need that
# many on a busy machine.
best_of_five() {
    best=""
    for _ in 1 2 3 4 5; do
        timed "$@" || return 1
        if [ -z "$best" ] || [ "$(calc '%d' "$wall < $best")" -eq 1 ]; then
            best=$wall
            best_cpu=$cpu
            best_rss=$rss
        fi
    done
}

# A reader's figures over Laminor's: its read seconds (or - when it has none
# of its own), then the last timed process's.
ratios() {
    if [ "$1" = - ]; then x_read=-; else x_read=$(calc '%.1f' "$1 / $m_read"); fi
    x_wall=$(calc '%.1f' "$wall / $m_wall")
    x_rss=$(calc '%.1f' "$rss / $m_rss")
}

row_format='%-22s %-10s %9s %9s %7s %8s %8s %8s %6s'
# shellcheck disable=SC2059 # one format for every row
row() { say "$(printf "$row_format" "$@")"; }

bar_rows=""
bar() { bar_rows="$bar_rows$(printf '%-60s %10s %10s  %s' "$1" "$2" "$3" "$4")
"; }
verdict() { if [ "$(calc '%d' "$1")" -eq 1 ]; then echo meets; else echo misses; fi; }

say "Laminor: $(git log -1 --format='%h %s' 2>/dev/null || echo 'not a git checkout')"
say "$(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, $(uname -m)"
say ""
say "The documents (RGB, 8 bit; packed: RLE bytes over unpacked bytes; runs: unpacked bytes that come from runs)"
say "$(printf '%-24s %12s %15s %12s %7s %6s' document size pixels compression packed runs)"
for name in $merged_documents $layered $composed_documents; do
    # shellcheck disable=SC2046 # the fields of the info line
    set -- $(cat "$docs/$name.info")
    if [ "$4" = raw ]; then packed=-; runs=-; else packed=$6; runs=$7; fi
    say "$(printf '%-24s %9s MB %15s %12s %7s %6s' "$1" "$(calc '%.1f' "$5 / 1e6")" "$2 x $3" "$4" "$packed" "$runs")"
done
say ""
say "Readers side by side: the merged image of each document"
say "  read s: the read alone, timed inside the process (Laminor: the fastest of 5 after a warm-up)"
say "  process s: the whole process making one read; cpu s: its user + system time; RSS: its peak"
say "  x Laminor: this reader's read s, process s and RSS over Laminor's"
row document reader "read s" "process s" "cpu s" "RSS MB" "x read" "x proc" "x RSS"
for name in $merged_documents; do
    doc=$docs/$name
    line=$("$timing" --repeat 5 "$doc")
    m_read=$(calc '%.3f' "$(field seconds "$line")")
    gbps=$(field gbps "$line")
    heap=$(field peak_heap "$line")
    plane=$(field plane_bytes "$line")
    timed "$timing" --repeat 0 "$doc"
    m_wall=$wall
    m_rss=$rss
    row "$name" Laminor "$m_read" "$m_wall" "$cpu" "$rss" 1.0 1.0 1.0
    if timed /usr/bin/convert "${doc}[0]" null:; then
        ratios -
        row "" convert - "$wall" "$cpu" "$rss" "$x_read" "$x_wall" "$x_rss"
    else
        row "" convert "failed: $why"
    fi
    if timed /usr/bin/python3 bench/psd_tools_merged.py "$doc"; then
        p_read=$(calc '%.3f' "$(field seconds "$line")")
        ratios "$p_read"
        row "" psd-tools "$p_read" "$wall" "$cpu" "$rss" "$x_read" "$x_wall" "$x_rss"
    else
        row "" psd-tools "failed: $why"
    fi
    if [ "$have_ag_psd" -eq 1 ]; then
        if timed env NODE_PATH="$npm_folder/node_modules" node bench/ag_psd_merged.js "$doc"; then
            a_read=$(calc '%.3f' "$(field seconds "$line")")
            ratios "$a_read"
            row "" ag-psd "$a_read" "$wall" "$cpu" "$rss" "$x_read" "$x_wall" "$x_rss"
        else
            row "" ag-psd "failed: $why"
        fi
    fi
    case "$name" in
        *-raw.psd) floor=4.0 ;;
        *) floor=2.0 ;;
    esac
    bar "$name: GB/s of planes, merged read" "$gbps" ">= $floor" "$(verdict "$gbps >= $floor")"
    over=$(calc '%.2f' "($heap - $plane) / 1e6")
    bar "$name: peak heap - one plane, MB" "$over" "<= 8" "$(verdict "$over <= 8")"
done
say ""

# The whole host process, report only, against ImageMagick reading the same.
photo=$docs/photo-4000-rle.psd
say "The laminor host against convert on photo-4000-rle.psd (the fastest of 5 whole processes)"
if best_of_five "$host" --report "$photo"; then host_best=$best; else host_best=""; fi
if best_of_five /usr/bin/convert "${photo}[0]" null:; then convert_best=$best; else convert_best=""; fi
if [ -n "$host_best" ] && [ -n "$convert_best" ]; then
    speedup=$(calc '%.2f' "$convert_best / $host_best")
    say "  laminor --report: $host_best s; convert FILE[0] null: $convert_best s; convert / laminor: $speedup"
    bar "laminor --report, times faster than convert" "$speedup" ">= 8" "$(verdict "$speedup >= 8")"
else
    say "  a process failed: $why"
fi
say ""

# The composite of the layers: the whole `laminor --compose` process on one
# core against ImageMagick flattening the layers (its frames after the
# first, the merged image), each writing PNG.
speed_doc=$docs/$compose_speed
say "The composite of the layers of $compose_speed (12 layers of 2000 x 2000, two folders, masks; PNG out; the fastest of 5)"
composite_best=""
if best_of_five taskset -c 0 "$host" -q --compose -o "$scratch/composite.png" "$speed_doc"; then
    composite_best=$best
    say "  taskset -c 0 laminor --compose -o out.png: $best s (cpu $best_cpu s, RSS $best_rss MB)"
else
    say "  laminor --compose failed: $why"
fi
flatten_best=""
if best_of_five /usr/bin/convert "$speed_doc" -delete 0 -flatten "$scratch/flatten.png"; then
    flatten_best=$best
    say "  convert FILE -delete 0 -flatten out.png: $best s (cpu $best_cpu s, RSS $best_rss MB, its own threads)"
else
    say "  convert -flatten failed: $why"
fi
if best_of_five taskset -c 0 /usr/bin/convert "$speed_doc" -delete 0 -flatten "$scratch/flatten.png"; then
    say "  taskset -c 0 convert FILE -delete 0 -flatten out.png: $best s (cpu $best_cpu s)"
fi
if [ -n "$composite_best" ] && [ -n "$flatten_best" ]; then
    speedup=$(calc '%.2f' "$flatten_best / $composite_best")
    say "  convert -flatten / laminor --compose: $speedup"
    bar "$compose_speed: convert -flatten / laminor --compose" "$speedup" ">= 3" \
        "$(verdict "$speedup >= 3")"
fi
rm -f "$scratch/composite.png" "$scratch/flatten.png"

# psd-tools' composite on the 4000 x 4000 document, beside laminor's.
reference_doc=$docs/$compose_reference
say "psd-tools' composite(force=True) of $compose_reference (20 layers of 4000 x 4000), a reference"
if best_of_five taskset -c 0 "$host" -q --compose -o "$scratch/composite.tif" "$reference_doc"; then
    say "  taskset -c 0 laminor --compose -o out.tif: $best s (cpu $best_cpu s, RSS $best_rss MB; the fastest of 5)"
    l_wall=$best
    l_rss=$best_rss
else
    say "  laminor --compose failed: $why"
    l_wall=""
fi
rm -f "$scratch/composite.tif"
if timed /usr/bin/python3 bench/psd_tools_composite.py "$reference_doc"; then
    p_read=$(calc '%.2f' "$(field seconds "$line")")
    say "  psd-tools open and composite(force=True): $p_read s in process; the process $wall s (cpu $cpu s, RSS $rss MB)"
    if [ -n "$l_wall" ]; then
        say "  psd-tools over laminor: $(calc '%.1f' "$wall / $l_wall") x the time, $(calc '%.1f' "$rss / $l_rss") x the memory"
    fi
else
    say "  psd-tools failed: $why"
fi

# The composite's peak resident memory at the default budget (256 MB), on
# the 10000 x 10000 document: TIFF goes out band by band, PNG keeps its
# planes in a scratch file beside the output.
if [ "$quick" -eq 0 ]; then
    memory_doc=$docs/$compose_memory
    say "The composite of $compose_memory (20 layers of 10000 x 10000) at the default budget, under GNU time"
    for format in tif png; do
        if timed "$host" -q --compose -o "$scratch/composite.$format" "$memory_doc"; then
            say "  laminor --compose -o out.$format: peak RSS $rss MB; $wall s (cpu $cpu s)"
            bar "$compose_memory: peak RSS of --compose -o .$format, MB" "$rss" "< 320" \
                "$(verdict "$rss < 320")"
        else
            say "  laminor --compose -o out.$format failed: $why"
        fi
        rm -f "$scratch/composite.$format"
    done
fi
say ""

# Layer N through the chooser against reading the file up to the end of that
# layer's channel data.
say "Reading one layer of $layered against reading the file's bytes up to the end of its channel data"
say "  (the fastest of 5 after a warm-up, each in process; a layer is 4 planes of 2000 x 2000)"
say "$(printf '%-8s %12s %10s %14s %10s %8s %12s' layer "file bytes" "layer s" "layer GB/s" "bytes s" ratio "heap-plane MB")"
for layer in 1 5 10 15 20; do
    end=$(sed -n "s/^$layer	//p" "$docs/$layered.ends")
    line=$("$timing" --repeat 5 --layer "$layer" "$docs/$layered")
    l_read=$(calc '%.3f' "$(field seconds "$line")")
    l_gbps=$(field gbps "$line")
    over=$(calc '%.2f' "($(field peak_heap "$line") - $(field plane_bytes "$line")) / 1e6")
    bytes_line=$("$timing" --repeat 5 --bytes-to "$end" "$docs/$layered")
    ratio=$(calc '%.2f' "$(field seconds "$line") / $(field seconds "$bytes_line")")
    bytes_read=$(calc '%.3f' "$(field seconds "$bytes_line")")
    say "$(printf '%-8s %12s %10s %14s %10s %8s %12s' "$layer" "$end" "$l_read" "$l_gbps" "$bytes_read" "$ratio" "$over")"
    bar "layer $layer: its read over the bytes up to its end" "$ratio" "<= 1.2" "$(verdict "$ratio <= 1.2")"
    bar "layer $layer: peak heap - one plane, MB" "$over" "<= 8" "$(verdict "$over <= 8")"
done
say ""

# The host's writers on threads, and batches of documents in worker processes.
if [ "$quick" -eq 1 ]; then png_side=4000; else png_side=8000; fi
say "PNG writing at --threads 4 against --threads 1 and convert (bench/png_speed.sh $png_side)"
sh bench/png_speed.sh "$png_side" "$build" 4 | tee -a "$results"
say ""
say "A batch of 200 corpus documents at -j 4 against -j 1 (bench/batch_speed.sh)"
sh bench/batch_speed.sh 200 "$build" 4 | tee -a "$results"
say ""

say "The module's reads on 4 threads against 1 (bench/read_threads.sh)"
sh bench/read_threads.sh "$build" 4 | tee -a "$results"
say ""

say "The bar (Release build; the module in process, single-threaded, or the processes named)"
say "$(printf '%-60s %10s %10s  %s' "" measured bar "")"
printf '%s' "$bar_rows" | tee -a "$results"
say ""
say "(also in $results)"
