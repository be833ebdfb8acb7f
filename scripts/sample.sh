#!/bin/sh
# Builds the Linux host and module and opens the bundled damaged sample,
# writing its merged image to merged.png. The structure report appears on
# standard output, the damage found on standard error.
set -eu
cd "$(dirname "$0")/.."
# Standard output is the report alone: whatever installing says goes to
# standard error (one line per package set; apt's progress to a log).
sh scripts/install-deps.sh --linux >&2
cmake -S . -B build-sample -DCMAKE_BUILD_TYPE=Release -DLAMINOR_TESTS=OFF >/dev/null
cmake --build build-sample -j"$(nproc)" --target laminor Laminor >/dev/null
# The sample is damaged on purpose: status 5, "read, but damaged", is the
# outcome it is there to show.
status=0
build-sample/laminor -o merged.png samples/damaged-sample.psd || status=$?
[ "$status" -eq 5 ] || exit "$status"
