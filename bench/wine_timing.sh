#!/bin/bash
# The Windows module under Wine against the native one, each timed in
# process by laminor_module_timing on the same documents: their GB/s and the
# ratio.
#
#   bench/wine_timing.sh [BUILD_FOLDER [WINDOWS_BUILD_FOLDER]] -- FILE...
#
# BUILD_FOLDER (build-bench unless given) gets a Release build; the Windows
# build is build-win unless given. Without files, the documents of
# bench/compare.sh in BUILD_FOLDER/documents are timed.
set -euo pipefail
cd "$(dirname "$0")/.."

folders=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do folders+=("$1"); shift; done
[ $# -gt 0 ] && shift
build=${folders[0]:-build-bench}
build_win=${folders[1]:-build-win}
files=("$@")
if [ ${#files[@]} -eq 0 ]; then
    files=("$build"/documents/*.psd)
fi

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DLAMINOR_BENCH=ON -DLAMINOR_TESTS=OFF \
    -DLAMINOR_SANITIZE=OFF >/dev/null
cmake --build "$build" -j4 --target Laminor laminor_module_timing >/dev/null
cmake -S . -B "$build_win" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -DLAMINOR_TESTS=OFF >/dev/null
cmake --build "$build_win" -j4 --target Laminor laminor_module_timing >/dev/null

winpath() { scripts/wine-env.sh "$build_win" winepath -w "$1" 2>/dev/null | tr -d '\r'; }
field() { sed -n "s/.*$1=\([0-9.]*\).*/\1/p"; }

printf '%-28s %10s %10s %8s\n' document "Linux GB/s" "Wine GB/s" "ratio"
module_win=$(winpath "$build_win/Laminor.8bi")
for file in "${files[@]}"; do
    [ -f "$file" ] || continue
    native=$("$build/laminor_module_timing" "$build/Laminor.so" "$file" 2>&1 | tail -1)
    windows=$(scripts/wine-env.sh "$build_win" wine "$build_win/laminor_module_timing.exe" \
        "$module_win" "$(winpath "$file")" 2>&1 | tail -1)
    n=$(echo "$native" | field seconds)
    w=$(echo "$windows" | field seconds)
    printf '%-28s %10s %10s %8s\n' "$(basename "$file")" "$(echo "$native" | field gbps)" \
        "$(echo "$windows" | field gbps)" "$(awk -v n="$n" -v w="$w" 'BEGIN { if (n > 0) printf "%.2f", w / n }')"
done
