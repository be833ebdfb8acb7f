#!/bin/bash
# The fault-injection tests and a soak under valgrind's memcheck, in an
# unsanitized build with the fault-injection aids (build-memcheck/).
#     tests/reliability/valgrind.sh [CORPUS]
# Exits non-zero on any memcheck error or leak.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$root/build-memcheck
corpus=${1:-$root/../shared/corpus}

command -v valgrind >/dev/null || { echo "valgrind.sh: valgrind is missing: run scripts/install-deps.sh" >&2; exit 1; }
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLAMINOR_FAULT_INJECTION=ON \
    -DLAMINOR_CORPUS="$(cd "$corpus" && pwd)" >/dev/null
cmake --build "$build" -j4 --target reliability_tests laminor_soak >/dev/null

# The tunables the tests would otherwise start themselves again with, which
# would take them out from under valgrind.
export GLIBC_TUNABLES=glibc.malloc.tcache_count=0:glibc.malloc.mmap_threshold=1048576
status=0
for run in "tests/reliability/reliability_tests" "tests/reliability/laminor_soak --reads 3000"; do
    name=${run%% *}
    name=${name##*/}
    log="$build/valgrind-$name.log"
    # shellcheck disable=SC2086
    valgrind --leak-check=full --show-leak-kinds=definite,indirect \
        --errors-for-leak-kinds=definite,indirect --error-exitcode=99 --log-file="$log" \
        "$build"/$run >"$build/$name.out" 2>&1 || status=$?
    echo "$name: $(grep -E 'ERROR SUMMARY' "$log" | tail -n 1 | sed 's/^==[0-9]*== //')"
    grep -E 'definitely lost|indirectly lost' "$log" | sed 's/^==[0-9]*== /  /' || true
done
echo "valgrind.sh: exit status $status (logs in $build)"
[ "$status" -eq 0 ]
