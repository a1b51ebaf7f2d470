#!/usr/bin/env bash
# Sets up what is missing, then builds and runs every test four times, with
# warnings as errors: a normal build; a Release build, whose optimiser warns
# of more; a build with clang; and one with AddressSanitizer and
# UndefinedBehaviorSanitizer. Each also plays whole headless shows with key
# scripts.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
"$root/scripts/install-deps.sh"

run() {  # run NAME CMAKE_ARGS...
  local dir="$root/build-$1"
  shift
  echo "== $(basename "$dir")"
  cmake -S "$root" -B "$dir" -DQUEXAL_WERROR=ON "$@" >/dev/null
  cmake --build "$dir" -j"$jobs"
  ctest --test-dir "$dir" --output-on-failure -j"$jobs"
}

run test -DCMAKE_BUILD_TYPE=RelWithDebInfo
run release -DCMAKE_BUILD_TYPE=Release
run clang -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
run sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUEXAL_SANITIZE=ON
