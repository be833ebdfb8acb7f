#!/bin/sh
# Batches: `laminor -j N -o DIR` over corpus documents (200 unless a count is
# given: every document of the corpus in name order but the bomb, and again
# from the first where there are fewer, each under a name of its own) against `-j 1`
# and against reading them in turn in one process; the reports, messages, exit status and pictures of -j N and -j 1
# must be the same. The bar: -j N (4 unless given) at least 3x faster than -j 1.
#
#   bench/batch_speed.sh [COUNT] [BUILD_FOLDER] [JOBS] [CORPUS]
set -eu
cd "$(dirname "$0")/.."
count=${1:-200}
build=${2:-build-bench}
jobs=${3:-4}
corpus=${4:-${LAMINOR_CORPUS:-../shared/corpus}}

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DLAMINOR_SANITIZE=OFF -DLAMINOR_TESTS=OFF \
    -DLAMINOR_BENCH=ON >/dev/null
cmake --build "$build" --parallel 4 --target laminor Laminor >/dev/null
work="$build/batch-speed"
rm -rf "$work"
mkdir -p "$work"
# Documents of distinct names, so that their pictures do not collide.
# The 30000 x 30000 bomb is left out: its one picture takes longer than all
# the others together (bench/big_pictures.sh measures it).
find "$corpus" -type f \( -name '*.psd' -o -name '*.psb' \) ! -name 'crash-bomb-*' | sort \
    >"$work/corpus"
[ -s "$work/corpus" ] || { echo "batch_speed.sh: no documents in $corpus" >&2; exit 1; }
mkdir -p "$work/documents"
n=0
while [ "$n" -lt "$count" ]; do
    while read -r file && [ "$n" -lt "$count" ]; do
        n=$((n + 1))
        ln -s "$(cd "$(dirname "$file")" && pwd)/$(basename "$file")" \
            "$work/documents/$(printf '%03d' "$n")-$(basename "$file")"
    done <"$work/corpus"
done
find "$work/documents" -name '*.ps[db]' | sort >"$work/list"
found=$(wc -l <"$work/list")

seconds() {
    start=$(date +%s.%N)
    "$@" || true
    end=$(date +%s.%N)
    echo "$start $end" | awk '{printf "%.2f", $2 - $1}'
}

# The threads of each document's writers stay at one, so that the processes
# alone are measured.
batch() {
    out=$1
    shift
    # shellcheck disable=SC2046 # one argument per document
    "$build/laminor" --threads 1 "$@" -o "$work/$out/" $(cat "$work/list") \
        >"$work/$out.out" 2>"$work/$out.err"
    echo $? >"$work/$out.status"
}
in_turn=$(seconds batch in-turn)
one=$(seconds batch one -j 1)
many=$(seconds batch many -j "$jobs")
same=yes
for part in out err status; do
    cmp -s "$work/one.$part" "$work/many.$part" || same=NO
done
diff -r "$work/one" "$work/many" >/dev/null || same=NO

echo "$(nproc) cores; $found documents"
printf '%-22s %10s\n' run seconds
printf '%-22s %10s\n' "in turn, one process" "$in_turn"
printf '%-22s %10s\n' "-j 1" "$one"
printf '%-22s %10s\n' "-j $jobs" "$many"
echo "-j $jobs and -j 1 print and write the same: $same"
echo "$one $many $jobs" | awk '{
    speedup = $1 / $2
    printf "-j %d over -j 1: %.2fx (bar >= 3: %s)\n", $3, speedup, (speedup >= 3 ? "meets" : "misses")
}'
