#!/bin/bash
# The twin replay: every input read by the 64-bit Linux laminor with
# Laminor.so and by the 32-bit laminor.exe with Laminor.8bi under Wine, each
# host driving one module over hundreds of documents per run: once for the
# host's best picture, and once with --compose for the documents whose
# layers compose (the chooser offers their composite, as the Linux host's
# --list shows) and whose layer records claim no more than a 32-bit module
# can have. Standard output, standard error, exit status, and every
# plane file and record.json must be the same byte for byte.
#     tests/twins/replay.sh [--sample N] [LINUX_BUILD [WIN_BUILD [CORPUS [FUZZ_DIR...]]]]
# The inputs (tests/twins/make_inputs.py) are the corpus, its compose/
# documents among them, damaged copies of each of its documents,
# tests/crashers/inputs and the fuzz corpus (default: build-fuzz/corpus,
# when there is one). --sample N reads about N of them, and every document
# of the corpus's compose/ as stored. What differed is kept in
# WIN_BUILD/twins/; exit status 0 when nothing did.
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
sample=0
if [ "${1:-}" = --sample ]; then
    sample=$2
    shift 2
fi
linux_build=${1:-$root/build}
win_build=${2:-$root/build-win}
corpus=${3:-$root/../shared/corpus}
shift 3 2>/dev/null || shift $#
fuzz_dirs=("$@")
if [ ${#fuzz_dirs[@]} -eq 0 ] && [ -d "$root/build-fuzz/corpus" ]; then
    fuzz_dirs=("$root/build-fuzz/corpus")
fi
# Documents per run: the Windows command line holds at most 32767 characters.
batch=400

die() {
    echo "twins: $*" >&2
    exit 2
}

linux_build=$(cd "$linux_build" && pwd) || die "no build folder"
win_build=$(cd "$win_build" && pwd) || die "no build folder"
for f in "$linux_build/laminor" "$linux_build/Laminor.so" "$win_build/laminor.exe" \
    "$win_build/Laminor.8bi"; do
    [ -f "$f" ] || die "no $f: build both trees first"
done
command -v python3 >/dev/null || die "python3 is missing: run scripts/install-deps.sh"

work="$win_build/twins"
rm -rf "$work"
mkdir -p "$work/in" || die "cannot make $work"
read -r count left_out < <(python3 "$here/make_inputs.py" "$work/in" "$corpus" \
    "$root/tests/crashers/inputs" --sample "$sample" "${fuzz_dirs[@]}") ||
    die "no inputs"

# shellcheck source=scripts/wine-env.sh source-path=SCRIPTDIR/../..
. "$root/scripts/wine-env.sh"
# A display: the chooser of a document with layers is the module's real dialog.
wine_env_setup "$win_build" --display || die "no Wine setup"
trap wine_env_teardown EXIT
trap 'exit 130' INT TERM

# replay DIR ARG...: one run of each host over the documents with the same
# arguments, its planes in DIR/SIDE/planes; 1 when anything differed, which
# is then kept in DIR.
replay() {
    local dir=$1 status same=1 what
    shift
    mkdir -p "$dir/linux" "$dir/windows"
    # The same relative names on both sides, so that messages naming them agree.
    status=0
    (cd "$work/in" && "$linux_build/laminor" --planes "$dir/linux/planes" "$@" \
        >"$dir/linux/stdout" 2>"$dir/linux/stderr" </dev/null) || status=$?
    echo "$status" >"$dir/linux/status"
    status=0
    # Into files, as wine_env_exec does; but only the line ends' \r come
    # out, since a name in a document may hold a \r of its own.
    (cd "$work/in" && wine "$win_build/laminor.exe" --planes "$dir/windows/planes" \
        "$@" {WINE_ENV_LOCK_FD}>&- >"$dir/windows/stdout" 2>"$dir/windows/stderr" \
        </dev/null) || status=$?
    sed -i 's/\r$//' "$dir/windows/stdout" "$dir/windows/stderr"
    echo "$status" >"$dir/windows/status"
    for what in stdout stderr status; do
        if ! cmp -s "$dir/linux/$what" "$dir/windows/$what"; then
            same=0
            echo "twins: ${dir##*/}: $what differs:"
            diff "$dir/linux/$what" "$dir/windows/$what" | head -n 10
        fi
    done
    if ! diff -r -q "$dir/linux/planes" "$dir/windows/planes" >"$dir/planes.diff"; then
        same=0
        echo "twins: ${dir##*/}: planes differ:"
        head -n 10 "$dir/planes.diff"
    fi
    if [ "$same" -eq 1 ]; then
        rm -rf "$dir"
        return 0
    fi
    return 1
}

# The documents among the arguments whose chooser offers the composite of
# the layers, by the Linux host's report and list of each: "compose NAME",
# or "large NAME" for one left out as the merged images of more than 32 MiB
# are: a layer record that claims more than 32 MiB of row counts and
# positions (12 bytes for each row of each channel) or of rows in one band
# of the compositor (64 of them), which a 32-bit module can't have where a
# 64-bit one can.
composing() {
    (cd "$work/in" && "$linux_build/laminor" --list "$@" 2>/dev/null </dev/null) | awk '
        function reset() { large = 0; depth = 8 }
        BEGIN { reset(); most = 32 * 1024 * 1024 }
        /^==> .* <==$/ { reset() }
        /^  PS[DB] \(version [0-9]+\), / && match($0, / [0-9]+ bit /) {
            depth = substr($0, RSTART + 1, RLENGTH - 6) + 0 }
        /^  layer [0-9]+: \(.*\), -?[0-9]+ channels \( *-?[0-9]+ rows x *-?[0-9]+ cols\)$/ {
            line = $0
            sub(/^.*\), /, "", line)
            gsub(/[()]/, "", line)
            split(line, f, " ")
            channels = f[1] < 0 ? f[1] + 65536 : f[1]
            rows = f[3] < 0 ? -f[3] : f[3]
            cols = f[6] < 0 ? -f[6] : f[6]
            if (channels * rows * 12 > most || cols * depth / 8 * 64 > most) large = 1 }
        / contains [0-9]+ layers?:$/ { name = $1 }
        /^   \+  Composite of the layers$/ && name != "" {
            print (large ? "large " : "compose ") name; name = ""; reset() }'
}
start=$SECONDS
differences=0
runs=0
composites=0
large=0
mapfile -t names < <(cd "$work/in" && ls)
for ((first = 0; first < ${#names[@]}; first += batch)); do
    group=("${names[@]:first:batch}")
    runs=$((runs + 1))
    replay "$work/run-$first" "${group[@]}" || differences=$((differences + 1))
    mapfile -t listed < <(composing "${group[@]}")
    composed=()
    for entry in "${listed[@]}"; do
        case "$entry" in
            "compose "*) composed+=("${entry#compose }") ;;
            *) large=$((large + 1)) ;;
        esac
    done
    [ ${#composed[@]} -gt 0 ] || continue
    composites=$((composites + ${#composed[@]}))
    runs=$((runs + 1))
    replay "$work/compose-$first" --compose "${composed[@]}" || differences=$((differences + 1))
done
printf 'twins: %d inputs (%d left out for their size), %d of them composed too (%d left out for their layers), in %d s; %d runs of %d with differences\n' \
    "$count" "$left_out" "$composites" "$large" $((SECONDS - start)) "$differences" "$runs"
[ "$differences" -eq 0 ]
