#!/bin/bash
# Reads documents under valgrind's memcheck in one loaded, unsanitized module:
# by default every document of ../shared/corpus (merged image, every listed
# layer, Cancel), with --inputs the fuzz inputs given (the fuzz corpus, say).
#     fuzz/valgrind.sh [--inputs FILE...]
# Builds the module into build-valgrind. Exits non-zero on any memcheck error
# or leak.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
build=${LAMINOR_VALGRIND_BUILD:-$root/build-valgrind}
corpus_docs=${LAMINOR_CORPUS:-$root/../shared/corpus}

command -v valgrind >/dev/null || { echo "fuzz/valgrind.sh: valgrind is missing: run scripts/install-deps.sh" >&2; exit 1; }
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLAMINOR_TESTS=OFF >/dev/null
fi
cmake --build "$build" --parallel "$(nproc)" --target Laminor winui >/dev/null
g++ -std=c++17 -O1 -g -Wall -Wextra -I"$root" "$here/replay.cpp" "$here/read_driver.cpp" "$root/host/drive.cpp" \
    -L"$build" -Wl,-rpath,"$build" -lwinui -ldl -o "$build/laminor_replay"

if [ "${1:-}" = "--inputs" ]; then
    shift
    args=(--inputs "$@")
else
    mapfile -t docs < <(find "$corpus_docs" -type f \( -name '*.psd' -o -name '*.psb' \) \
        -not -path '*/expected/*' | sort)
    args=("${docs[@]}")
fi
# The module's report goes to /dev/null; valgrind's own goes to the log file.
log="$build/valgrind.log"
valgrind --leak-check=full --show-leak-kinds=all --errors-for-leak-kinds=all \
    --track-origins=yes --error-exitcode=99 --log-file="$log" \
    "$build/laminor_replay" "$build/Laminor.so" "${args[@]}" >/dev/null 2>"$build/replay.log" &&
    status=0 || status=$?
grep -E 'ERROR SUMMARY|definitely|indirectly|possibly|still reachable|in use at exit' "$log" || true
echo "fuzz/valgrind.sh: $(grep -c 'laminor_replay: ' "$build/replay.log") reads, exit status $status (log $log)"
[ "$status" -eq 0 ]
