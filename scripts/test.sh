#!/bin/sh
# Installs what is missing, builds everything and runs every test: the Linux
# build under AddressSanitizer and UndefinedBehaviorSanitizer, the Windows
# module and host under Wine, and a short fuzzing run.
set -eu
cd "$(dirname "$0")/.."
jobs=$(nproc)
corpus=${LAMINOR_CORPUS:-$(cd .. && pwd)/shared/corpus}

step() { printf '\n==> %s\n' "$*"; }

step "installing what is missing"
sh scripts/install-deps.sh

step "Linux build (build/)"
cmake -S . -B build -DLAMINOR_SANITIZE=ON -DLAMINOR_CORPUS="$corpus" >/dev/null
cmake --build build -j"$jobs"

step "Linux tests"
export ASAN_OPTIONS=allocator_may_return_null=1:detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
(cd build && ctest --output-on-failure -j"$jobs")

step "ThreadSanitizer build (build-tsan/): the reads on several threads"
cmake -S . -B build-tsan -DLAMINOR_TSAN=ON -DLAMINOR_CORPUS="$corpus" >/dev/null
cmake --build build-tsan -j"$jobs" --target threads_tests Laminor
(cd build-tsan && TSAN_OPTIONS=halt_on_error=1 ctest --output-on-failure -j"$jobs" -R 'Threads.*real_|BandedComposite')

step "benchmarks build (build-bench/), so that they keep up with the code"
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DLAMINOR_BENCH=ON -DLAMINOR_TESTS=OFF \
    -DLAMINOR_SANITIZE=OFF >/dev/null
cmake --build build-bench -j"$jobs"

step "the module's planes against psd-tools' decode"
/usr/bin/python3 tests/corpus/compare_psd_tools.py --quick --recompress build "$corpus"

step "damaged copies read whole, on one thread and on seven"
/usr/bin/python3 tests/corpus/damaged_variants.py --cuts 3 build "$corpus"

step "Windows build (build-win/)"
cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -DLAMINOR_TESTS=OFF >/dev/null
cmake --build build-win -j"$jobs"

step "Windows module under Wine"
tests/win/run-wine-tests.sh build-win "$corpus"

step "Windows host against the Linux host under Wine"
tests/wine-e2e/run.sh build build-win "$corpus"

step "the 32-bit and 64-bit modules on a sample of damaged documents"
tests/twins/replay.sh --sample 300 build build-win "$corpus"

step "fuzzing smoke run"
fuzz/run.sh 60

step "all tests passed"
