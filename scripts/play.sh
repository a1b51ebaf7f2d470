#!/usr/bin/env bash
# Sets up what is missing, builds, and plays the demo in a window. The build
# says nothing unless it fails, and then shows the compiler's whole output.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
log=$(mktemp)
if ! {
    cmake -S "$root" -B "$root/build-play" -DCMAKE_BUILD_TYPE=Release -DQUEXAL_TESTS=OFF &&
        cmake --build "$root/build-play" -j"$(nproc)" --target quexal
} >"$log" 2>&1; then
    cat "$log" >&2
    rm -f "$log"
    echo "play.sh: the build failed" >&2
    exit 1
fi
rm -f "$log"
exec "$root/build-play/quexal" "$@"
