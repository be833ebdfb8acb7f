#!/bin/bash
# End to end under Wine: corpus documents read by the Windows laminor.exe,
# which answers the module's real layer chooser, and by the Linux laminor.
# Both must give the planes, record.json, standard output and the module's
# messages of the corpus's expected outputs, and so the same as each other.
# The PNG and TIFF files that each writes with -o must hold the same pixels
# (CMYK and Lab converted to sRGB too) and the same profile and metadata,
# and laminor.exe must import only DLLs that come with Windows. The composite
# of the layers (--compose), the stored merged image (--merged) and the
# host's best picture (the composite where the merged image is not real,
# and the merged image's lost rows taken from the layers) must be the same
# on both sides.
#     tests/wine-e2e/run.sh [LINUX_BUILD [WIN_BUILD [CORPUS]]]
# LINUX_BUILD (default build) holds laminor and Laminor.so, WIN_BUILD
# (default build-win) laminor.exe and Laminor.8bi, both beside this tree's
# top; CORPUS defaults to ../shared/corpus from the top. What each run wrote
# is left in WIN_BUILD/wine-e2e/, with a screenshot of the chooser.
# Exit status 0 when everything matched, 1 otherwise.
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
linux_build=${1:-$root/build}
win_build=${2:-$root/build-win}
corpus=${3:-$root/../shared/corpus}

# Longer than the host's own watchdog for a chooser that does not close.
run_timeout=60

die() {
    echo "wine-e2e: $*" >&2
    exit 1
}

[ -d "$linux_build" ] || die "no build folder $linux_build"
[ -d "$win_build" ] || die "no build folder $win_build"
[ -d "$corpus/expected" ] || die "no corpus with expected outputs in $corpus"
linux_build=$(cd "$linux_build" && pwd)
win_build=$(cd "$win_build" && pwd)
corpus=$(cd "$corpus" && pwd)
for f in "$linux_build/laminor" "$linux_build/Laminor.so" "$win_build/laminor.exe" \
    "$win_build/Laminor.8bi"; do
    [ -f "$f" ] || die "no $f: build both trees first"
done
for tool in wine Xvfb sha256sum timeout stream tiffcmp exiftool; do
    command -v "$tool" >/dev/null || die "$tool is missing: run scripts/install-deps.sh"
done

work="$win_build/wine-e2e"
rm -rf "$work"
mkdir -p "$work" || die "cannot make $work"

# shellcheck source=scripts/wine-env.sh source-path=SCRIPTDIR/../..
. "$root/scripts/wine-env.sh"
# A display: without one the module's dialog fails at once.
wine_env_setup "$win_build" --display || die "no Wine setup"
trap wine_env_teardown EXIT
trap 'exit 130' INT TERM

failures=0
case_failed=0

fail() {
    printf 'FAIL  %s: %s\n' "$case_name" "$*"
    case_failed=1
}

begin_case() {
    case_name=$1
    case_failed=0
}

end_case() {
    if [ "$case_failed" -eq 0 ]; then
        printf 'ok    %s\n' "$case_name"
    else
        failures=$((failures + 1))
    fi
}

# run SIDE DIR ARG...: one laminor run, its standard output, standard error
# and exit status in DIR. Wine's \r line ends are taken out.
run() {
    local side=$1 dir=$2 status=0
    shift 2
    mkdir -p "$dir"
    if [ "$side" = linux ]; then
        timeout -k 5 "$run_timeout" "$linux_build/laminor" "$@" \
            >"$dir/stdout" 2>"$dir/stderr" </dev/null || status=$?
    else
        wine_env_exec timeout -k 5 "$run_timeout" wine "$win_build/laminor.exe" "$@" \
            >"$dir/stdout" 2>"$dir/stderr" </dev/null || status=$?
    fi
    echo "$status" >"$dir/status"
}

# What the module wrote to standard error: the host's own lines start with
# "laminor: ".
# Where a document's expected files are: our own, for the documents whose
# layers are in a tagged block or whose channels are ZIP, else the corpus's.
expected_dir() {
    if [ -d "$root/tests/corpus/expected/$1" ]; then
        echo "$root/tests/corpus/expected/$1"
    else
        echo "$corpus/expected/$1"
    fi
}

module_messages() {
    grep -v '^laminor: ' "$1" || true
}

json_result() {
    sed -nE 's/^ "result": (-?[0-9]+),?$/\1/p' "$1"
}

status_for_result() {
    case "$1" in
        0) echo 0 ;;
        -128) echo 3 ;;
        -108) echo 4 ;;
        *) echo 1 ;;
    esac
}

check_status() {
    local dir=$1 want=$2 side=$3 got
    got=$(cat "$dir/status")
    [ "$got" = "$want" ] || fail "$side exit status $got, expected $want ($(head -c 300 "$dir/stderr"))"
}

# check_planes SIDE DIR EXPECTED_JSON [any]: the plane files are the ones
# whose SHA-256s the expected record lists, in delivery order, and no others;
# with "any", only as many as it lists.
check_planes() {
    local side=$1 dir=$2 expected=$3 which=${4:-} k=0 digest
    while read -r digest; do
        if [ ! -f "$dir/planes/plane_$k.raw" ]; then
            fail "$side wrote no plane_$k.raw"
        elif [ "$which" != any ] &&
            [ "$(sha256sum <"$dir/planes/plane_$k.raw" | cut -d' ' -f1)" != "$digest" ]; then
            fail "$side plane_$k.raw is not the expected plane"
        fi
        k=$((k + 1))
    done < <(grep -oE '"[0-9a-f]{64}"' "$expected" | tr -d '"')
    [ ! -e "$dir/planes/plane_$k.raw" ] || fail "$side wrote more planes than the $k expected"
}

# The two sides' planes, byte for byte.
check_same_planes() {
    local dir=$1 plane
    for plane in "$dir"/linux/planes/plane_*.raw; do
        [ -e "$plane" ] || continue
        cmp -s "$plane" "$dir/windows/planes/${plane##*/}" ||
            fail "linux and windows ${plane##*/} differ"
    done
    cmp -s "$dir/linux/planes/record.json" "$dir/windows/planes/record.json" ||
        fail "linux and windows record.json differ"
}

# A record without the digests of the planes and the warning count.
without_pixels() {
    sed -E -e '/^ "plane_sha256": \[$/,/^ \],?$/d' -e '/^ "warning_count": /d' "$1"
}

# read_case DOCUMENT CHOICE WHAT [cut-rows]: CHOICE is "preset" (no --layer:
# the preset row, the merged image, is confirmed), 0 (the merged image's row
# with OK) or N (the row for layer N with OK). "cut-rows": RLE rows that the
# end of the file cuts short, whose expected pixels and warning count assume
# the missing bytes were zeros; this module unpacks only the bytes there are,
# so there the two sides are held to each other and to the rest of the record.
read_case() {
    local document=$1 choice=$2 what=$3 cut=${4:-}
    local name tag expected dir args=()
    name=$(basename "$document")
    begin_case "$document $choice: $what"
    case "$choice" in
        preset) tag=merged ;;
        0) tag=merged; args=(--layer 0) ;;
        *) tag=layer-$choice; args=(--layer "$choice") ;;
    esac
    expected="$(expected_dir "$name")/$tag"
    dir="$work/$name/$choice"
    local want side
    want=$(status_for_result "$(json_result "$expected.json")")
    # A whole read with warnings is read, but damaged.
    if [ "$want" = 0 ] && ! grep -q '^ "warning_count": 0,\?$' "$expected.json"; then
        want=5
    fi
    for side in linux windows; do
        run "$side" "$dir/$side" --planes "$dir/$side/planes" "${args[@]}" "$corpus/$document"
        check_status "$dir/$side" "$want" "$side"
        cmp -s "$dir/$side/stdout" "$expected.out" || fail "$side standard output differs from $tag.out"
        cmp -s <(module_messages "$dir/$side/stderr") "$expected.err" ||
            fail "$side module messages differ from $tag.err"
        if [ "$cut" = cut-rows ]; then
            check_planes "$side" "$dir/$side" "$expected.json" any
            cmp -s <(without_pixels "$dir/$side/planes/record.json") \
                <(without_pixels "$expected.json") ||
                fail "$side record.json differs from $tag.json (planes and warnings aside)"
        else
            check_planes "$side" "$dir/$side" "$expected.json"
        fi
    done
    if [ "$cut" != cut-rows ]; then
        cmp -s "$dir/linux/planes/record.json" "$expected.json" ||
            fail "linux record.json differs from $tag.json"
        cmp -s "$dir/windows/planes/record.json" "$expected.json" ||
            fail "windows record.json differs from $tag.json"
    fi
    check_same_planes "$dir"
    end_case
}

# Whether a document's layers compose, by the summary line of its parse:
# grayscale, RGB, CMYK or Lab at 8 or 16 bits, grayscale or RGB at 32.
composes() {
    grep -qE ' (8|16) bit (GrayScale|RGBColor|CMYKColor|LabColor)$| 32 bit (GrayScale|RGBColor)$' "$1"
}

# The rows the chooser shows: the corpus's list.txt, from before the
# chooser offered the composite, and the composite's row where the layers
# compose, as the host lists it.
chooser_rows() {
    cat "$1/list.txt"
    if composes "$1/parse.out"; then
        echo "   +  Composite of the layers"
    fi
}

# list_case DOCUMENT: the heading and rows read back from the dialog, which
# is then cancelled with its Cancel button. Before the rows comes what the
# module printed while parsing, and nothing of a read.
list_case() {
    local document=$1 name dir expected side
    name=$(basename "$document")
    begin_case "$document --list"
    expected=$(expected_dir "$name")
    dir="$work/$name/list"
    for side in linux windows; do
        run "$side" "$dir/$side" --list "$corpus/$document"
        check_status "$dir/$side" 0 "$side"
        if [ ! -d "$expected" ]; then
            # A document of compose/, which has no expected files: its
            # layers compose, so the composite's row comes last.
            [ "$(tail -n 1 "$dir/$side/stdout")" = "   +  Composite of the layers" ] ||
                fail "$side listed no composite's row last"
        elif [ -s "$expected/list.txt" ]; then
            # Each row comes after the number --layer takes for it.
            cmp -s <(sed -E 's/^ *[0-9]+  //' "$dir/$side/stdout") \
                <(cat "$expected/parse.out"; chooser_rows "$expected") ||
                fail "$side standard output is not parse.out and then the rows of list.txt"
        else
            # No layers: the parse alone, no planes read, and the host says
            # that the merged image is the only picture.
            cmp -s "$dir/$side/stdout" <(cat "$expected/parse.out"
                echo "$corpus/$document has no layers; the merged image is the only picture") ||
                fail "$side standard output is not parse.out and the line on no layers"
        fi
    done
    cmp -s "$dir/linux/stdout" "$dir/windows/stdout" || fail "linux and windows lists differ"
    end_case
}

# escape_case DOCUMENT LAYER: a layer without a row; the host presses Escape
# and the read is cancelled, with nothing read.
escape_case() {
    local document=$1 layer=$2 name dir expected side
    name=$(basename "$document")
    begin_case "$document $layer: not among the rows, Escape"
    expected=$(expected_dir "$name")
    dir="$work/$name/escape-$layer"
    for side in linux windows; do
        run "$side" "$dir/$side" --planes "$dir/$side/planes" --layer "$layer" "$corpus/$document"
        check_status "$dir/$side" 3 "$side"
        cmp -s "$dir/$side/stdout" "$expected/parse.out" ||
            fail "$side standard output is not parse.out"
        grep -q "^laminor: .*: layer $layer is not among the chooser's rows" "$dir/$side/stderr" ||
            fail "$side did not say that layer $layer has no row"
        [ "$(json_result "$dir/$side/planes/record.json")" = -128 ] ||
            fail "$side record.json does not hold result -128"
        [ ! -e "$dir/$side/planes/plane_0.raw" ] || fail "$side wrote a plane"
    done
    check_same_planes "$dir"
    end_case
}

# same_picture SIDE_A SIDE_B FILE_A FILE_B: the two files decode to the
# same pixels. TIFF: tiffcmp, which decodes both with libtiff and says
# nothing when the fields that shape the pixels and every sample agree. PNG:
# the header chunk (size, depth, colour type), then every pixel as 16-bit
# RGBA, with the colour of transparent pixels too, decoded by ImageMagick.
same_picture() {
    local a=$1 b=$2 file_a=$3 file_b=$4 differences
    case "$file_a" in
        *.tif)
            differences=$(tiffcmp "$file_a" "$file_b" 2>&1) && [ -z "$differences" ] ||
                fail "$a and $b TIFF pixels differ: $(printf '%s' "$differences" | head -c 300)"
            ;;
        *.png)
            cmp -s <(head -c 33 "$file_a") <(head -c 33 "$file_b") ||
                fail "$a and $b PNG headers differ (size, depth or colour type)"
            cmp -s <(stream -map rgba -storage-type short "$file_a" - 2>&1) \
                <(stream -map rgba -storage-type short "$file_b" - 2>&1) ||
                fail "$a and $b PNG pixels differ"
            ;;
    esac
}

# The host's arguments for a CHOICE: "preset" (none: the host's best
# picture, the preset row confirmed where a chooser comes up), "compose",
# "merged", or a --layer number.
choice_args() {
    case "$1" in
        preset) ;;
        compose) echo --compose ;;
        merged) echo --merged ;;
        *) echo --layer "$1" ;;
    esac
}

# write_case DOCUMENT CHOICE FORMATS WHAT: for each of FORMATS (png, tif),
# the picture written with -o on both sides. Both sides end with the same
# status and standard output, each writes its file, and the two files hold
# the same pixels. CHOICE as for choice_args.
write_case() {
    local document=$1 choice=$2 formats=$3 what=$4 name dir format side args
    name=$(basename "$document")
    read -r -a args < <(choice_args "$choice")
    for format in $formats; do
        begin_case "$document $choice -o .$format: $what"
        dir="$work/$name/write-$choice-$format"
        for side in linux windows; do
            run "$side" "$dir/$side" -o "$dir/$side/picture.$format" "${args[@]}" "$corpus/$document"
            [ -s "$dir/$side/picture.$format" ] ||
                fail "$side wrote no picture.$format (status $(cat "$dir/$side/status"): $(head -c 300 "$dir/$side/stderr"))"
        done
        check_status "$dir/windows" "$(cat "$dir/linux/status")" windows
        cmp -s "$dir/linux/stdout" "$dir/windows/stdout" || fail "linux and windows standard output differ"
        [ "$case_failed" -ne 0 ] ||
            same_picture linux windows "$dir/linux/picture.$format" "$dir/windows/picture.$format"
        end_case
    done
}

# refusal_case DOCUMENT FORMAT [ARG...]: a picture that FORMAT cannot hold;
# both sides refuse it with the same message, naming the format that can,
# and write nothing.
refusal_case() {
    local document=$1 format=$2 name dir side
    shift 2
    name=$(basename "$document")
    begin_case "$document -o .$format $*: refused"
    dir="$work/$name/refuse-$format"
    for side in linux windows; do
        run "$side" "$dir/$side" "$@" -o "$dir/$side/picture.$format" "$corpus/$document"
        check_status "$dir/$side" 2 "$side"
        [ ! -e "$dir/$side/picture.$format" ] || fail "$side wrote picture.$format"
        grep -q "not written: .*write TIFF" "$dir/$side/stderr" || fail "$side did not name TIFF"
    done
    cmp -s <(sed "s|$dir/linux/||" "$dir/linux/stderr") <(sed "s|$dir/windows/||" "$dir/windows/stderr") ||
        fail "linux and windows refusals differ"
    end_case
}

# unwritable_case FORMAT: a target in a folder that does not exist. Both
# sides fail with the same status, say which file was not written, and leave
# nothing behind.
unwritable_case() {
    local format=$1 dir side target
    begin_case "-o .$format in a missing folder"
    dir="$work/unwritable-$format"
    for side in linux windows; do
        target="$dir/$side/missing/picture.$format"
        [ "$side" = linux ] || target="Z:${target//\//\\}"
        run "$side" "$dir/$side" -o "$target" "$corpus/real/gray8-pattern-rle.psd"
        [ "$(cat "$dir/$side/status")" != 0 ] || fail "$side reported success"
        grep -qF "$target not written" "$dir/$side/stderr" || fail "$side did not name $target"
        [ ! -e "$dir/$side/missing" ] || fail "$side left $dir/$side/missing"
    done
    check_status "$dir/windows" "$(cat "$dir/linux/status")" windows
    end_case
}

# tag_bytes FILE TAG: the bytes exiftool reads from FILE for TAG, as hex.
tag_bytes() {
    exiftool -b "-$2" "$1" 2>/dev/null | od -An -v -tx1 | tr -d ' \n'
}

# metadata_case DOCUMENT CHOICE: the profile, XMP, EXIF and IPTC of the PNG
# and TIFF that each side writes are the same on both, and the profile is
# the document's (or, for a converted PNG, the same sRGB on both).
metadata_case() {
    local document=$1 choice=$2 name dir format side tag args=()
    name=$(basename "$document")
    [ "$choice" = preset ] || args=(--layer "$choice")
    for format in png tif; do
        begin_case "$document $choice -o .$format: profile and metadata"
        dir="$work/$name/metadata-$choice-$format"
        for side in linux windows; do
            run "$side" "$dir/$side" -q -o "$dir/$side/picture.$format" "${args[@]}" "$corpus/$document"
            [ -s "$dir/$side/picture.$format" ] || fail "$side wrote no picture.$format"
        done
        cmp -s "$dir/linux/stderr" "$dir/windows/stderr" || fail "linux and windows messages differ"
        for tag in ICC_Profile XMP EXIF IPTC; do
            [ "$(tag_bytes "$dir/linux/picture.$format" "$tag")" = \
                "$(tag_bytes "$dir/windows/picture.$format" "$tag")" ] ||
                fail "linux and windows $tag differ"
        done
        if [ "$format" = tif ] || ! grep -q "converted to sRGB" "$dir/linux/stderr"; then
            [ "$(tag_bytes "$dir/linux/picture.$format" ICC_Profile)" = \
                "$(tag_bytes "$corpus/$document" ICC_Profile)" ] ||
                fail "the profile is not the document's"
        fi
        end_case
    done
}

# thumbnail_case DOCUMENT: the preview's JPEG, the same bytes from both sides
# as exiftool finds in the document.
thumbnail_case() {
    local document=$1 name dir side
    name=$(basename "$document")
    begin_case "$document --thumbnail"
    dir="$work/$name/thumbnail"
    for side in linux windows; do
        run "$side" "$dir/$side" -q --thumbnail -o "$dir/$side/preview.jpg" "$corpus/$document"
        check_status "$dir/$side" 0 "$side"
        [ "$(od -An -v -tx1 "$dir/$side/preview.jpg" | tr -d ' \n')" = \
            "$(tag_bytes "$corpus/$document" PhotoshopThumbnail)" ] ||
            fail "$side preview.jpg is not the document's preview"
    done
    end_case
}

# Several documents into one folder, named with the platform's own path
# syntax on each side: each picture under its document's name, in the format
# that holds it.
folder_case() {
    local dir side name out
    begin_case "several documents, -o FOLDER"
    dir="$work/folder"
    mkdir -p "$dir/linux" "$dir/windows"
    run linux "$dir/linux" -o "$dir/linux/out/" "$corpus/real/gray8-pattern-rle.psd" \
        "$corpus/real/lab16-4x4.psd"
    # Wine sees the Unix tree as drive Z:.
    out="Z:${dir//\//\\}\\windows\\out\\"
    run windows "$dir/windows" -o "$out" "$corpus/real/gray8-pattern-rle.psd" \
        "$corpus/real/lab16-4x4.psd"
    for side in linux windows; do
        check_status "$dir/$side" 0 "$side"
    done
    for name in gray8-pattern-rle.png lab16-4x4.tif; do
        for side in linux windows; do
            [ -s "$dir/$side/out/$name" ] || fail "$side wrote no out/$name"
        done
        [ "$case_failed" -ne 0 ] || same_picture linux windows "$dir/linux/out/$name" "$dir/windows/out/$name"
    done
    end_case
}

# An existing file replaced, with -q: nothing on standard output, the file
# written through a temporary file beside it, and nothing else left there.
replace_case() {
    local dir side target
    begin_case "-q -o over an existing file"
    dir="$work/replace"
    for side in linux windows; do
        mkdir -p "$dir/$side/out"
        printf 'the old picture' >"$dir/$side/out/picture.png"
        target="$dir/$side/out/picture.png"
        [ "$side" = linux ] || target="Z:${target//\//\\}"
        run "$side" "$dir/$side" -q -o "$target" "$corpus/real/rgb8-hopper.psd"
        check_status "$dir/$side" 0 "$side"
        [ ! -s "$dir/$side/stdout" ] || fail "$side wrote a report despite -q"
        [ "$(head -c 4 "$dir/$side/out/picture.png" | tail -c 3)" = PNG ] ||
            fail "$side did not replace picture.png"
        [ "$(ls -A "$dir/$side/out")" = picture.png ] ||
            fail "$side left $(ls -A "$dir/$side/out" | tr '\n' ' ')"
    done
    [ "$case_failed" -ne 0 ] ||
        same_picture linux windows "$dir/linux/out/picture.png" "$dir/windows/out/picture.png"
    end_case
}

# json_flat OUT [--list LIST_OUT]: the --json output read back as a script
# reads it and held to the schema (tests/host/json_lines.py), each value on
# a line; a picture's file by its name alone, since each side writes into a
# folder of its own.
json_flat() {
    /usr/bin/python3 "$root/tests/host/json_lines.py" "$@" |
        sed -E 's#^([0-9]+/picture/written)=".*[/\\]([^/\\"]*)"$#\1="\2"#'
}

# json_case NAME [--list] ARG...: laminor --json ARG... on both sides, "@OUT/"
# in an argument standing for a folder of the side's own. Each side's
# standard output must parse, one object per document, and hold to the
# schema; with --list, the chooser in the object must be what -q --list
# prints on that side. The object of a single document must give the
# process's exit status. The two sides must give the same objects, field for
# field.
json_case() {
    local name=$1 list='' dir side arg status
    shift
    if [ "$1" = --list ]; then
        list=1
        shift
    fi
    begin_case "--json: $name"
    dir="$work/json/$(printf '%s' "$name" | tr -c 'a-zA-Z0-9-' _)"
    for side in linux windows; do
        local args=() check=()
        for arg in "$@"; do
            args+=("${arg//@OUT\//$dir/$side/out/}")
        done
        run "$side" "$dir/$side" --json "${args[@]}"
        if [ -n "$list" ]; then
            run "$side" "$dir/$side/list" -q --list "${args[@]}"
            check=(--list "$dir/$side/list/stdout")
        fi
        if ! json_flat "$dir/$side/stdout" "${check[@]}" >"$dir/$side/flat" \
            2>"$dir/$side/flat.err"; then
            fail "$side: $(head -c 300 "$dir/$side/flat.err")"
            continue
        fi
        status=$(cat "$dir/$side/status")
        [ "$(sed -n 's/^#=//p' "$dir/$side/flat")" != 1 ] ||
            grep -qx "0/exit_status=$status" "$dir/$side/flat" ||
            fail "$side: exit_status is not the exit status $status"
    done
    check_status "$dir/windows" "$(cat "$dir/linux/status")" windows
    cmp -s "$dir/linux/flat" "$dir/windows/flat" ||
        fail "linux and windows objects differ: $(diff "$dir/linux/flat" "$dir/windows/flat" |
            head -6 | tr '\n' ' ')"
    end_case
}

# The writers on threads: --threads 1 and --threads 4 write the same bytes,
# and so do 4 threads none of which can be started; the pictures are the
# Linux host's. The picture is the merged image, or what the options after
# the format ask for.
threads_case() {
    local document=$1 format=$2 dir name side run_name target path
    shift 2
    # A document of the corpus, or one of ours named by its whole path.
    path="$corpus/$document"
    case "$document" in /*) path=$document ;; esac
    local read=("$@")
    [ ${#read[@]} -gt 0 ] || read=(--merged)
    name=$(basename "${document%.*}")
    begin_case "--threads: $name.$format ${read[*]} the same with 1, 4 and refused threads"
    dir="$work/threads/$name-$format${read[1]:+-bands}"
    for run_name in linux-4 windows-1 windows-4 windows-refused; do
        side=${run_name%%-*}
        target="$dir/$run_name/picture.$format"
        mkdir -p "$dir/$run_name"
        [ "$side" = linux ] || target="Z:${target//\//\\}"
        case "$run_name" in
            *-1) run "$side" "$dir/$run_name" -q "${read[@]}" --threads 1 -o "$target" "$path" ;;
            *-refused) LAMINOR_THREAD_STARTS=0 run "$side" "$dir/$run_name" -q "${read[@]}" --threads 4 \
                -o "$target" "$path" ;;
            *) run "$side" "$dir/$run_name" -q "${read[@]}" --threads 4 -o "$target" "$path" ;;
        esac
        [ -s "$dir/$run_name/picture.$format" ] || fail "$run_name wrote no picture"
    done
    for run_name in windows-4 windows-refused; do
        cmp -s "$dir/windows-1/picture.$format" "$dir/$run_name/picture.$format" ||
            fail "$run_name differs from --threads 1"
    done
    [ "$case_failed" -ne 0 ] ||
        same_picture linux windows "$dir/linux-4/picture.$format" "$dir/windows-4/picture.$format"
    end_case
}

# A batch: -j 3, and -j 3 where only one worker process can start, print and
# write what -j 1 does, with the Linux host's exit status.
batch_case() {
    local dir run_name out status
    local documents=("$corpus/real/rgb8-hopper.psd" "$corpus/damaged/short-packbits.psd"
        "$corpus/damaged/signature-invalid.psd" "$corpus/real/cmyk16-4x4.psd"
        "$corpus/real/indexed-4x4.psd")
    begin_case "-j: documents in worker processes, printed in turn"
    dir="$work/batch"
    for run_name in j1 j3 refused; do
        mkdir -p "$dir/$run_name"
        out="Z:${dir//\//\\}\\$run_name\\out\\"
        case "$run_name" in
            j1) run windows "$dir/$run_name" -j 1 -o "$out" "${documents[@]}" ;;
            j3) run windows "$dir/$run_name" -j 3 -o "$out" "${documents[@]}" ;;
            refused) LAMINOR_WORKER_STARTS=1 run windows "$dir/$run_name" -j 3 -o "$out" \
                "${documents[@]}" ;;
        esac
    done
    run linux "$dir/linux" -j 3 -o "$dir/linux/out/" "${documents[@]}"
    status=$(cat "$dir/linux/status")
    # The refused document is the worst: 1.
    [ "$status" = 1 ] || fail "the Linux batch's status is $status, not 1"
    for run_name in j1 j3 refused; do
        check_status "$dir/$run_name" "$status" "$run_name"
    done
    for run_name in j3 refused; do
        for part in stdout stderr; do
            cmp -s "$dir/j1/$part" "$dir/$run_name/$part" || fail "$run_name: its $part differs from -j 1's"
        done
        diff -r "$dir/j1/out" "$dir/$run_name/out" >/dev/null || fail "$run_name: its pictures differ from -j 1's"
    done
    [ "$(ls "$dir/j1/out" | wc -l)" -eq 4 ] || fail "-j 1 wrote $(ls "$dir/j1/out" | tr '\n' ' ')"
    grep -q "==> .*indexed-4x4.psd <==" "$dir/j3/stdout" || fail "no report of the last document"
    end_case
}

# same_run DIR: both sides ended with the same status, standard output and
# standard error.
same_run() {
    local dir=$1 what
    for what in status stdout stderr; do
        cmp -s "$dir/linux/$what" "$dir/windows/$what" || fail "linux and windows $what differ"
    done
}

# picked_case DOCUMENT CHOICE WHAT: --compose or --merged (CHOICE) with
# --planes on both sides: the read start of that picture, no Escape, and the
# same status, standard output, standard error, planes and record on both.
# The composite says what it was composed from; a merged image with expected
# files of the corpus has its planes.
picked_case() {
    local document=$1 choice=$2 what=$3 name dir side expected heading
    name=$(basename "$document")
    begin_case "$document --$choice: $what"
    dir="$work/$name/$choice"
    heading="Merged data"
    [ "$choice" = merged ] || heading="Composite of the layers"
    for side in linux windows; do
        run "$side" "$dir/$side" --planes "$dir/$side/planes" "--$choice" "$corpus/$document"
        grep -qx -- "--------- read_start(): $heading" "$dir/$side/stdout" ||
            fail "$side read start was not the $choice picture's"
        [ -e "$dir/$side/planes/plane_0.raw" ] || fail "$side wrote no plane"
        if [ "$choice" = compose ]; then
            grep -qE "^laminor: .*: (the merged image is not stored; )?composed from [0-9]+ layers?" \
                "$dir/$side/stderr" || fail "$side did not say what it composed"
        fi
    done
    same_run "$dir"
    expected="$(expected_dir "$name")/merged.json"
    if [ "$choice" = merged ] && [ -f "$expected" ]; then
        check_planes linux "$dir/linux" "$expected"
    fi
    check_same_planes "$dir"
    end_case
}

# best_case DOCUMENT STATUS LINE WHAT: the host's best picture (no --layer,
# --compose or --merged) written as PNG and TIFF on both sides: STATUS on
# both, the line LINE (an extended regular expression) among the messages of
# both, the same report and messages on both, and the same pixels. With
# STATUS 0 the picture is the composite: the Linux host's --compose writes
# the same one. Otherwise the merged image lost rows that came from the
# layers: the picture is not the stored merged image that --merged writes.
best_case() {
    local document=$1 want=$2 line=$3 what=$4 name dir side format other
    name=$(basename "$document")
    for format in png tif; do
        begin_case "$document, the best picture -o .$format: $what"
        dir="$work/$name/best-$format"
        for side in linux windows; do
            run "$side" "$dir/$side" -o "$dir/$side/picture.$format" "$corpus/$document"
            check_status "$dir/$side" "$want" "$side"
            grep -qE "$line" "$dir/$side/stderr" || fail "$side did not say: $line"
            [ -s "$dir/$side/picture.$format" ] || fail "$side wrote no picture.$format"
        done
        cmp -s "$dir/linux/stdout" "$dir/windows/stdout" || fail "linux and windows standard output differ"
        cmp -s <(sed "s|$dir/linux/||" "$dir/linux/stderr") <(sed "s|$dir/windows/||" "$dir/windows/stderr") ||
            fail "linux and windows messages differ"
        if [ "$case_failed" -eq 0 ]; then
            same_picture linux windows "$dir/linux/picture.$format" "$dir/windows/picture.$format"
            if [ "$want" = 0 ]; then
                other=compose
            else
                other=merged
            fi
            run linux "$dir/$other" -o "$dir/$other/picture.$format" "--$other" "$corpus/$document"
            if [ "$want" = 0 ]; then
                same_picture best composite "$dir/linux/picture.$format" "$dir/$other/picture.$format"
            elif cmp -s <(stream -map rgba -storage-type short "$dir/linux/picture.$format" - 2>&1) \
                <(stream -map rgba -storage-type short "$dir/$other/picture.$format" - 2>&1); then
                fail "the best picture is the stored merged image: no rows came from the layers"
            fi
        fi
        end_case
    done
}

start=$SECONDS

# The Windows host carries libpng, libtiff and zlib in itself.
begin_case "laminor.exe imports"
"$root/tests/win/check-module-imports.sh" --program "$win_build/laminor.exe" >"$work/imports.txt" ||
    fail "$(cat "$work/imports.txt")"
end_case

# Merged images of every mode, of PSB documents and of damaged ones.
read_case real/bitmap-4x4.psd preset "Bitmap, 1 bit, no chooser"
read_case real/indexed-transparent.psd preset "indexed colour table and transparency"
read_case real/gray32-4x4.psd preset "grayscale 32 bit"
read_case real/cmyk16-4x4.psd preset "CMYK 16 bit"
read_case real/lab8-pattern-rle.psd preset "Lab"
read_case real/multichannel16-4x4.psd preset "multichannel 16 bit"
read_case real/rgb32-5x5.psb preset "PSB, RGB 32 bit"
read_case real/rgb8-groups.psd preset "preset row confirmed with Enter"
read_case generated/gimp-gray16-bg-3layers-rle.psd 0 "row 0 with OK, grayscale 16 bit"
read_case mutated/gimp-rgb8-018_trunc_merged-pixels-90%_at78376.psd preset \
    "damaged: merged pixels cut short, warnings"
read_case damaged/short-packbits.psd preset "damaged: short PackBits" cut-rows
read_case damaged/version-invalid.psd preset "refused by read start"
# Layers chosen through the dialog, also where some layers have no row.
read_case real/duotone-4x4.psd 2 "duotone, layer 1 has no row"
read_case real/rgb8-groups.psd 5 "groups: rows leave out the markers"
read_case real/rgb8-groups.psd 8 "groups: the last row"
read_case real/cmyk8-layers.psd 2 "CMYK layer with its transparency"
read_case generated/im-rgb8-bg-3layers-rle.psb 3 "PSB layer"
read_case damaged/packbits-overflow.psd 1 "damaged: PackBits overflow, warnings"
read_case damaged/extra-length-too-long.psd 3 "damaged: wrong extra lengths, warnings"
read_case mutated/im-rgb8-036_byte1_layer_records_at318.psb 4 "damaged PSB, refused after the choice"
# The heading and rows as the dialog shows them.
list_case real/rgb8-groups.psd
list_case generated/ag-rgb8-bg-2layers-group2-rle.psd
list_case damaged/extra-length-too-long.psd
list_case real/indexed-4x4.psd
list_case compose/blank-merged/shape-layer.psd
# The composite of the layers, and the merged image as stored, picked.
picked_case compose/mask-groups/clipping_masks.psd compose "RGB 8 bit, clipping"
picked_case compose/mask-groups/Groups_16bit.psb compose "PSB, RGB 16 bit, folders"
picked_case compose/fill-vector/gray-blend-modes.psd compose "grayscale, the blend modes"
picked_case compose/effects/psb_compat.psb compose "layer, vector and real user masks"
picked_case compose/fill-vector/vectors-expected.psd compose "vector masks drawn"
picked_case compose/fill-vector/ShapeGradientNoVscg.psd compose "a gradient fill drawn"
picked_case compose/effects/patterns.psd compose "pattern fills"
picked_case compose/plain/background-red-opacity-80.psd compose "transparency"
picked_case real/cmyk8-layers.psd compose "CMYK"
picked_case generated/gimp-gray16-bg-3layers-rle.psd compose "grayscale 16 bit"
picked_case compose/blank-merged/shape-layer.psd compose "the merged image not real"
picked_case real/rgb8-groups.psd merged "the expected merged planes"
picked_case compose/blank-merged/shape-layer.psd merged "stored, though not real"
# The best picture: the composite where the merged image is not real, and
# the merged image's lost rows taken from the layers.
best_case compose/blank-merged/shape-layer.psd 0 \
    'the merged image is not stored; composed from [0-9]+ layers?' "the merged image not real"
best_case "mutated/gimp-rgb8-018_trunc_merged-pixels-90%_at78376.psd" 5 \
    'damaged: .*; [0-9]+ rows taken from the layers$' "lost rows from the layers"
# Layers that have no row: group markers, and past the last layer.
escape_case real/rgb8-groups.psd 2
escape_case real/duotone-4x4.psd 9
# Pictures written with -o, every mode and depth the writers take.
write_case real/bitmap-4x4.psd preset "png tif" "bitmap, 1 bit"
write_case real/gray8-pattern-rle.psd preset "png tif" "grayscale 8 bit"
write_case real/indexed-transparent.psd preset "png tif" "indexed colour with transparency"
write_case real/rgb8-hopper.psd preset "png tif" "RGB 8 bit"
write_case generated/gimp-rgb8-bg-3layers-rle.psd 3 "png tif" "RGBA layer"
write_case generated/gimp-gray16-bg-3layers-rle.psd 3 "png tif" "grayscale 16 bit with alpha"
write_case real/rgb16-zip-prediction-layers.psd preset "png tif" "RGB 16 bit"
write_case real/rgb8-groups.psd preset "png tif" "merged transparency, its white matte taken out"
write_case generated/im-cmyk8-bg-3layers-rle.psd 3 tif "CMYK layer with alpha"
write_case real/cmyk16-4x4.psd preset tif "CMYK 16 bit"
write_case real/lab16-4x4.psd preset tif "Lab 16 bit"
write_case real/multichannel8-pattern-rle.psd preset tif "multichannel, extra samples"
write_case real/gray32-4x4.psd preset tif "grayscale 32 bit"
write_case real/rgb32-5x5.psb preset tif "PSB, RGB 32 bit"
write_case "mutated/gimp-rgb8-018_trunc_merged-pixels-90%_at78376.psd" preset png \
    "damaged: merged pixels cut short"
write_case real/cmyk16-4x4.psd preset png "CMYK 16 bit to sRGB through its profile"
write_case real/cmyk8-layers.psd 2 png "CMYK layer with alpha to sRGB"
write_case real/lab8-pattern-rle.psd preset png "Lab 8 bit to sRGB"
write_case real/lab16-4x4.psd preset png "Lab 16 bit to sRGB"
write_case compose/mask-groups/Groups_16bit.psb compose "png tif" "the composite, RGB 16 bit"
write_case real/cmyk8-layers.psd compose "png tif" "the composite, CMYK"
write_case compose/plain/background-red-opacity-80.psd compose png "the composite's transparency"
refusal_case real/cmyk16-4x4.psd png --as-stored
refusal_case real/rgb32-5x5.psb png
metadata_case real/cmyk8-layers.psd preset
metadata_case real/rgb8-hopper.psd preset
metadata_case real/gray16-4x4.psd preset
metadata_case real/rgb16-zip-prediction-layers.psd 2
thumbnail_case real/rgb8-hopper.psd
folder_case
unwritable_case png
unwritable_case tif
replace_case
# The report for scripts, on the documents of tests/host/json_report_test.cpp.
json_case "folders, the chooser's rows" --list "$corpus/real/rgb8-groups.psd"
json_case "folders, the preset picture written" -o @OUT/ "$corpus/real/rgb8-groups.psd"
json_case "damaged: rows taken from the layers" -o @OUT/ \
    "$corpus/mutated/gimp-rgb8-018_trunc_merged-pixels-90%_at78376.psd"
json_case "no layers, --report" --report "$corpus/real/indexed-4x4.psd"
json_case "no layers, --list" --list "$corpus/real/indexed-4x4.psd"
json_case "merged image not real: the composite" -o @OUT/ \
    "$corpus/compose/blank-merged/shape-layer.psd"
json_case "several documents, one line each" --report "$corpus/real/rgb8-groups.psd" \
    /nonexistent/missing.psd "$corpus/mutated/gimp-rgb8-018_trunc_merged-pixels-90%_at78376.psd" \
    "$corpus/damaged/signature-invalid.psd"
threads_case real/rgb8-groups.psd png
threads_case real/rgb8-groups.psd tif
threads_case real/cmyk16-4x4.psd tif
threads_case real/cmyk16-4x4.psd png
# The composite of planes larger than the budget: composed a band at a time,
# each band shared out among the threads.
threads_case compose/blank-merged/engineData.psd png --compose --memory 1
# A merged image cut short: rows read on threads, then a plain read near the
# end of the file, which on Windows must not start where the threads' last
# read left the handle.
threads_case "$root/tests/crashers/inputs/threads-read-then-a-plain-read-near-the-end" png
batch_case

# The dialog as a user sees it.
begin_case "screenshot of the chooser"
"$here/screenshot.sh" --in-session "$win_build" "$work/chooser-dialog.png" "$corpus" ||
    fail "no screenshot"
end_case

printf '%d failed, %d s; outputs in %s\n' "$failures" $((SECONDS - start)) "$work"
[ "$failures" -eq 0 ]
