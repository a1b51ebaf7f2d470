#!/usr/bin/env bash
# Renders every golden frame (tests/golden_frames.txt: the chosen frames of
# each step of the show with seed 1) as STEP-LOOP-SCENE.png, twice the size
# with the 4:3 shape, into DIR (default out/golden-frames), to look at, or
# to hold beside the pictures a failing golden test leaves. Builds the tests
# in build-test first when needed; the build says nothing unless it fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
case "${1:-}" in
  -h | --help)
    echo "usage: scripts/golden-frames.sh [DIR]"
    exit 0
    ;;
  -*)
    echo "golden-frames.sh: unknown option '$1' (usage: scripts/golden-frames.sh [DIR])" >&2
    exit 2
    ;;
esac
[ $# -le 1 ] || { echo "golden-frames.sh: one folder at most (usage: scripts/golden-frames.sh [DIR])" >&2; exit 2; }
dir=$(realpath -m "${1:-$root/out/golden-frames}")
build="$root/build-test"
"$root/scripts/install-deps.sh"
log=$(mktemp)
if ! {
  if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
  fi &&
    cmake --build "$build" -j"$(nproc)" --target quexal_tests
} >"$log" 2>&1; then
  cat "$log" >&2
  rm -f "$log"
  echo "golden-frames.sh: the build failed" >&2
  exit 1
fi
rm -f "$log"
mkdir -p "$dir"
QUEXAL_GOLDEN_PNG="$dir" "$build/tests/quexal_tests" --gtest_filter='GoldenFrames.*' \
  --gtest_brief=1 | grep '^wrote'
