#!/usr/bin/env bash
# Sets up what is missing, builds, and plays the demo in a window.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$root/build-play" -DCMAKE_BUILD_TYPE=Release -DQUEXAL_TESTS=OFF >/dev/null
cmake --build "$root/build-play" -j"$(nproc)" --target quexal >/dev/null
exec "$root/build-play/quexal" "$@"
