#!/bin/bash
# Builds the fuzz target and the seed maker with clang into build-fuzz (or
# the folder given), configuring it the first time.
#     fuzz/build.sh [BUILD_DIR]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
build=${1:-$root/build-fuzz}

command -v clang++ >/dev/null || { echo "fuzz/build.sh: clang++ is missing: run scripts/install-deps.sh" >&2; exit 1; }
if [ ! -f "$build/CMakeCache.txt" ]; then
    CC=clang CXX=clang++ cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" --parallel "$(nproc)" >/dev/null
