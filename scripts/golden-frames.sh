#!/usr/bin/env bash
# Renders every golden frame (tests/golden_frames.txt: the chosen frames of
# each step of the show with seed 1) as STEP-LOOP-SCENE.png, twice the size
# with the 4:3 shape, into DIR (default out/golden-frames), to look at, or
# to hold beside the pictures a failing golden test leaves. Builds the tests
# in build-test first when needed; the build says nothing unless it fails.
usage="scripts/golden-frames.sh [DIR]"
first_build_note=""
# shellcheck source=scripts/lib.sh
source "$(dirname "$0")/lib.sh"
case "${1:-}" in
    -h | --help)
        echo "usage: $usage"
        exit 0
        ;;
    -*) refuse "unknown option '$1'" ;;
esac
[ $# -le 1 ] || refuse "one folder at most"
dir=$(realpath -m "${1:-$root/out/golden-frames}")
build="$root/build-test"
install_deps
quiet_build "$build" quexal_tests -- -DCMAKE_BUILD_TYPE=RelWithDebInfo
mkdir -p "$dir"
QUEXAL_GOLDEN_PNG="$dir" "$build/tests/quexal_tests" --gtest_filter='GoldenFrames.*' \
    --gtest_brief=1 | grep '^wrote'
