#!/usr/bin/env bash
# The window program built with clang and ThreadSanitizer, played on a virtual
# X server (Xvfb) for a few seconds: Space through a few scenes, a screenshot,
# then Escape. Fails on any report of a data race or other fault of the
# sanitizer's, or on an exit code other than 0.
#
# Usage: scripts/tsan-window.sh [SECONDS]   (default 6)
#   BUILD=DIR   the build directory (default build-tsan)
#   JOBS=N      compile jobs (default: every core)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${BUILD:-$root/build-tsan}")
seconds=${1:-6}
jobs=${JOBS:-$(nproc)}
[[ $seconds =~ ^[0-9]+$ && $seconds -gt 0 ]] || {
    echo "usage: $0 [SECONDS]" >&2
    exit 2
}
for tool in Xvfb xdotool clang++; do
    command -v "$tool" >/dev/null || {
        echo "$0: $tool is not installed (scripts/install-deps.sh sets it up)" >&2
        exit 1
    }
done

if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
        -DQUEXAL_WERROR=ON -DQUEXAL_SANITIZE=thread -DQUEXAL_TESTS=OFF >/dev/null
fi
cmake --build "$build" -j"$jobs" --target quexal >/dev/null

source "$root/scripts/xvfb.sh"
start_xvfb || {
    echo "$0: Xvfb did not start" >&2
    exit 1
}
export TSAN_OPTIONS="${TSAN_OPTIONS:+$TSAN_OPTIONS:}halt_on_error=1:exitcode=66"
mkdir "$work/show"
(cd "$work/show" && exec "$build/quexal") >"$work/quexal.log" 2>&1 &
app=$!
wid=$(timeout 60 xdotool search --sync --name '^QUEXAL$' 2>/dev/null | head -n 1)
if [ -n "$wid" ]; then
    xdotool windowfocus "$wid" 2>/dev/null || true
    for _ in $(seq "$seconds"); do
        sleep 1
        xdotool key space 2>/dev/null || true
    done
    xdotool key F12 2>/dev/null || true
    sleep 1
    xdotool key Escape 2>/dev/null || true
fi
rc=0
for _ in $(seq 300); do
    kill -0 "$app" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$app" 2>/dev/null && kill -TERM "$app"
wait "$app" || rc=$?
app=""
if [ -z "$wid" ] || [ $rc -ne 0 ] || grep -q "ThreadSanitizer" "$work/quexal.log" ||
    ! grep -q "^quexal: screenshot saved as " "$work/quexal.log"; then
    echo "FAIL: the window under ThreadSanitizer (exit code $rc)"
    cat "$work/quexal.log"
    exit 1
fi
echo "the window under ThreadSanitizer: ${seconds} s, a screenshot and Escape, no report"
