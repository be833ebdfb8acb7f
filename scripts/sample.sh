#!/bin/sh
# Builds the Linux host and module and opens the bundled damaged sample,
# writing its merged image to merged.png. The structure report appears on
# standard output, the damage found on standard error.
set -eu
cd "$(dirname "$0")/.."
sh scripts/install-deps.sh --linux
cmake -S . -B build-sample -DCMAKE_BUILD_TYPE=Release -DLAMINOR_TESTS=OFF >/dev/null
cmake --build build-sample -j"$(nproc)" --target laminor Laminor >/dev/null
# The sample is damaged on purpose: status 5, "read, but damaged", is the
# outcome it is there to show.
status=0
build-sample/laminor -o merged.png samples/damaged-sample.psd || status=$?
[ "$status" -eq 5 ] || exit "$status"
