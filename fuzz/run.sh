#!/bin/bash
# Fuzzes the whole read for SECONDS (default 60) and exits non-zero on any
# finding: a crash, a sanitizer report, a leak, a timeout or an out-of-memory.
#     fuzz/run.sh [SECONDS [WORKERS [JOBS]]]
# WORKERS parallel fuzzing processes (default 1) run JOBS fuzzing jobs in all
# (default WORKERS), each for SECONDS; a job that stops on a finding leaves
# its worker to the next job. One CPU-hour: fuzz/run.sh 900 4. The corpus
# grows in build-fuzz/corpus and is kept between runs; the seeds are the
# documents of ../shared/corpus and those the tests' builder makes. Each run
# keeps its logs and findings in build-fuzz/findings/run-<time>/, one file per
# input; put each into tests/crashers/inputs/ once its cause is fixed.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
seconds=${1:-60}
workers=${2:-1}
jobs=${3:-$workers}
build=${LAMINOR_FUZZ_BUILD:-$root/build-fuzz}
corpus_docs=${LAMINOR_CORPUS:-$root/../shared/corpus}

"$here/build.sh" "$build"

# Seeds: each document with the chooser byte in front (see fuzz/read_driver.h):
# the merged image, the first rows of the list, and Cancel; and the last row
# (the composite where the layers compose), whole and in bands, of the
# documents up to 512 x 512 pixels: composing the larger ones would take
# most of a short run before the fuzzing starts.
seeds="$build/seeds"
canvas_pixels() {
    # rows x cols from the header; 0 for a file too short to hold them
    od -An -tu1 -j14 -N8 "$1" 2>/dev/null | awk 'NF == 8 {
        rows = (($1 * 256 + $2) * 256 + $3) * 256 + $4
        cols = (($5 * 256 + $6) * 256 + $7) * 256 + $8
        printf "%d\n", rows * cols; found = 1 }
        END { if (!found) print 0 }'
}
# Made again when the seed maker changed.
if [ ! -f "$seeds/.complete" ] || [ "$build/laminor_fuzz_seeds" -nt "$seeds/.complete" ]; then
    rm -rf "$seeds"
    mkdir -p "$seeds"
    "$build/laminor_fuzz_seeds" "$seeds"
    if [ -d "$corpus_docs" ]; then
        find "$corpus_docs" -type f \( -name '*.psd' -o -name '*.psb' \) -not -path '*/expected/*' |
            sort | while read -r doc; do
                base=$(basename "$doc")
                choices="00 01 02 03 ff"
                [ "$(canvas_pixels "$doc")" -gt 262144 ] || choices="$choices 80 c0"
                for choice in $choices; do
                    { printf "\\x$choice"; cat "$doc"; } >"$seeds/corpus-$base-$choice"
                done
            done
    fi
    touch "$seeds/.complete"
fi

mkdir -p "$build/corpus"
findings="$build/findings/run-$(date +%Y%m%d-%H%M%S)-$$"
mkdir -p "$findings"
logs="$findings/logs"
mkdir -p "$logs"

# The address checker's own cap (fuzz_read.cpp) makes allocations above
# 256 MiB fail, as a document asking for a huge plane fails on a smaller
# machine; the limits below are then only reached by memory the module loses
# or a read that runs away. The module's report goes to /dev/null
# (-close_fd_mask=3); sanitizer and libFuzzer reports still come through.
options=(
    -max_total_time="$seconds"
    -timeout=30
    -rss_limit_mb=2048
    -malloc_limit_mb=1024
    -max_len=1048576
    -dict="$here/psd.dict"
    -close_fd_mask=3
    -print_final_stats=1
    -artifact_prefix="$findings/"
)

status=0
if [ "$jobs" -gt 1 ]; then
    (cd "$logs" && nice "$build/laminor_fuzz" "${options[@]}" -jobs="$jobs" -workers="$workers" \
        "$build/corpus" "$seeds") || status=$?
else
    nice "$build/laminor_fuzz" "${options[@]}" "$build/corpus" "$seeds" 2>"$logs/fuzz-0.log" || status=$?
fi

# Executions in all, and the coverage the best job reached (edges, features).
cat "$logs"/fuzz-*.log | awk '
    /^stat::number_of_executed_units:/ { runs += $2 }
    /\tDONE / { for (i = 1; i <= NF; i++) {
        if ($i == "cov:" && $(i + 1) > cov) cov = $(i + 1)
        if ($i == "ft:" && $(i + 1) > ft) ft = $(i + 1) } }
    END { printf "fuzz/run.sh: %d executions, coverage %d edges, %d features\n", runs, cov, ft }'
found=$(find "$findings" -maxdepth 1 -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' \
    -o -name 'oom-*' \) | wc -l)
if [ "$status" -ne 0 ] || [ "$found" -ne 0 ]; then
    # The report of each job that stopped on a finding.
    for log in $(grep -l -E 'ERROR|runtime error|Test unit written' "$logs"/fuzz-*.log || true); do
        echo "==> $log" >&2
        grep -v -E '^#[0-9]+|^==[0-9]+==WARNING: AddressSanitizer failed to allocate' "$log" | tail -n 60 >&2
    done
    echo "fuzz/run.sh: findings ($found inputs, exit status $status) in $findings" >&2
    exit 1
fi
echo "fuzz/run.sh: no findings in $jobs job(s) of ${seconds}s"
