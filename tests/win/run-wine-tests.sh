#!/bin/bash
# The Windows module's tests: its import and export tables, then the test
# program, cross-built here, run under Wine against the module.
#     tests/win/run-wine-tests.sh [BUILD_WIN_DIR [CORPUS_DIR]]
# BUILD_WIN_DIR defaults to build-win beside this tree's top, and must hold
# Laminor.8bi; CORPUS_DIR defaults to ../shared/corpus from the top. Extra
# GoogleTest options can be given in LAMINOR_WINTEST_ARGS.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build-win}
corpus=${2:-$root/../shared/corpus}

fail() {
    echo "run-wine-tests: $*" >&2
    exit 1
}

[ -d "$build" ] || fail "no build folder $build"
build=$(cd "$build" && pwd)
[ -d "$corpus" ] || fail "no corpus folder $corpus"
corpus=$(cd "$corpus" && pwd)
module="$build/Laminor.8bi"
[ -f "$module" ] || fail "no module $module: build the Windows tree first"
command -v wine >/dev/null || fail "wine is missing: run scripts/install-deps.sh"

# A fault in the tables is reported, and the tests below still run.
tables_status=0
"$here/check-module-imports.sh" "$module" || tables_status=$?

# GoogleTest needs the posix thread model's compiler (see CMakeLists.txt).
tests_build="$build/tests-win"
if [ ! -f "$tests_build/CMakeCache.txt" ]; then
    cmake -S "$here" -B "$tests_build" \
        -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" \
        -DCMAKE_CXX_COMPILER="$(command -v i686-w64-mingw32-g++-posix)" >/dev/null
fi
cmake --build "$tests_build" --parallel "$(nproc)" >/dev/null

# Wine sees the whole Unix tree as drive Z:.
windows_path() {
    local path=$1
    printf 'Z:%s' "${path//\//\\}"
}

tests_status=0
# shellcheck disable=SC2086
"$root/scripts/wine-env.sh" "$build" wine "$tests_build/laminor_wintest.exe" \
    ${LAMINOR_WINTEST_ARGS:-} \
    "--module=$(windows_path "$module")" "--corpus=$(windows_path "$corpus")" \
    "--expected=$(windows_path "$root/tests/corpus/expected")" || tests_status=$?

# The large-size cases that read a layer and the cases of the composite's
# row answer the real layer chooser, which needs a display: they skip
# themselves above and run here.
"$root/scripts/wine-env.sh" --display "$build" wine "$tests_build/laminor_wintest.exe" \
    --gtest_filter='LargeSizes.*:CompositeRow.*' \
    "--module=$(windows_path "$module")" "--corpus=$(windows_path "$corpus")" \
    "--expected=$(windows_path "$root/tests/corpus/expected")" || tests_status=$?

[ "$tables_status" -eq 0 ] && [ "$tests_status" -eq 0 ]
