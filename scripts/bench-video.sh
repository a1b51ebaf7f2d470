#!/usr/bin/env bash
# What the videos cost: builds quexal-capture in Release (build-bench), then
# encodes the whole show with seed 1 and prints, for each,
#   - the share preset (--video show.mp4): its size, the time on every core
#     and on two (as a multiple of the show's 110.2 s) and the peak memory;
#   - the chat preset (--size chat): its size and the largest 20 s of it,
#     counted from its packets (the target is under 8 MB);
#   - the WebM and the exact archive (.mkv): size and time.
#
# Usage: scripts/bench-video.sh
#   CORES=A,B  the two cores of the two-core run (default 0,1)
#   BUILD=DIR  the build directory (default build-bench)
#   JOBS=N     compile jobs (default: every core)
#   ONLY=share only the share preset
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${BUILD:-$root/build-bench}")
cores=${CORES:-0,1}

for tool in /usr/bin/time ffprobe; do
    command -v "$tool" >/dev/null || {
        echo "bench-video.sh: needs $tool (Debian packages time and ffmpeg)" >&2
        exit 1
    }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if ! {
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release &&
        cmake --build "$build" -j"${JOBS:-$(nproc)}" --target quexal-capture
} >"$work/log" 2>&1; then
    cat "$work/log" >&2
    exit 1
fi
capture=$build/quexal-capture
show_seconds=110.22 # the whole show with seed 1: 7726 refreshes at 70.086 Hz

# Encodes with the arguments given, from a folder without a gfx folder;
# prints "SIZE_MB SECONDS TIMES_REAL_TIME PEAK_MB".
encode() {
    local file=$1
    shift
    (cd "$work" && /usr/bin/time -f "%e %M" -o "$work/time" "$@" --video "$file" 2>/dev/null)
    read -r seconds kilobytes <"$work/time"
    local bytes
    bytes=$(stat -c %s "$work/$file")
    awk -v b="$bytes" -v s="$seconds" -v k="$kilobytes" -v show="$show_seconds" \
        'BEGIN { printf "%.1f MB, %.1f s, %.1f x real time, peak %.0f MB", b / 1e6, s, show / s, k / 1024 }'
}

echo "share preset, every core ($(nproc)):  $(encode show.mp4 "$capture")"
echo "share preset, cores $cores:            $(encode show.mp4 taskset -c "$cores" "$capture")"
[ "${ONLY:-}" = share ] && exit 0

echo "chat preset, every core:           $(encode chat.mp4 "$capture" --size chat)"
ffprobe -v error -select_streams v -show_entries packet=pts_time,size -of csv=p=0 \
    "$work/chat.mp4" | sort -t, -k1,1g | awk -F, '
    { t[n] = $1; z[n] = $2; n++ }
    END {
        j = 0; sum = 0; worst = 0
        for (i = 0; i < n; i++) {
            sum += z[i]
            while (t[j] < t[i] - 20 + 1e-9) { sum -= z[j]; j++ }
            if (sum > worst) { worst = sum; from = t[j] }
        }
        printf "chat preset, the largest 20 s:     %.2f MB (from %.1f s)\n", worst / 1e6, from
    }'
echo "WebM (VP9), every core:            $(encode show.webm "$capture")"
echo "exact archive (.mkv), every core:  $(encode show.mkv "$capture")"
