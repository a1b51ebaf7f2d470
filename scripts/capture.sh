#!/usr/bin/env bash
# Sets up what is missing, builds quexal-capture if it is not built or out of
# date, and runs it with the arguments given (scripts/capture.sh --help). The
# build says nothing unless it fails, and then shows the compiler's whole
# output; standard output carries only what quexal-capture writes there.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-capture"
"$root/scripts/install-deps.sh" >&2
log=$(mktemp)
if ! {
    if [ ! -f "$build/CMakeCache.txt" ]; then
        cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUEXAL_TESTS=OFF \
            -DQUEXAL_WINDOW=OFF
    fi &&
        cmake --build "$build" -j"$(nproc)" --target quexal-capture
} >"$log" 2>&1; then
    cat "$log" >&2
    rm -f "$log"
    echo "capture.sh: the build failed" >&2
    exit 1
fi
rm -f "$log"
exec "$build/quexal-capture" "$@"
