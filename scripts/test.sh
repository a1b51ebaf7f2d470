#!/usr/bin/env bash
# Sets up what is missing, then builds and runs every test three times, with
# warnings as errors: a normal build; a Release build, whose optimiser warns
# of more; and a clang build with AddressSanitizer and
# UndefinedBehaviorSanitizer, which also runs each fuzz target for a bounded
# time. Each plays whole headless shows with key scripts and key storms.
# Then the window plays a few seconds under ThreadSanitizer.
# Last, the web page plays the whole show in Chromium against the capture.
usage="scripts/test.sh"
first_build_note=""  # each build has its own heading
# shellcheck source=scripts/lib.sh
source "$(dirname "$0")/lib.sh"
no_arguments "$@"
install_deps

run() {  # run NAME CMAKE_ARGS...
    local dir="$root/build-$1"
    shift
    echo "== $(basename "$dir")"
    quiet_build --reconfigure "$dir" "" -- -DQUEXAL_WERROR=ON "$@"
    ctest --test-dir "$dir" --output-on-failure -j"$jobs"
}

run test -DCMAKE_BUILD_TYPE=RelWithDebInfo
run release -DCMAKE_BUILD_TYPE=Release
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
run asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
    -DQUEXAL_SANITIZE=ON -DQUEXAL_FUZZ=ON
BUILD="$root/build-asan" JOBS="$jobs" "$root/scripts/fuzz.sh" 20
echo "== tsan"
JOBS="$jobs" "$root/scripts/tsan-window.sh"

echo "== web"
QUEXAL_CAPTURE="$root/build-test/quexal-capture" "$root/scripts/test-web.sh"
