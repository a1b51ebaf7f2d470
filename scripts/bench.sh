#!/usr/bin/env bash
# How fast the show computes: builds quexal-capture in Release (build-bench),
# plays the whole show headless with seed 1 and no outputs, pinned to one
# core, RUNS times (default 5), and prints
#   - per step, its frames and the microseconds a frame (the best run's),
#     and its slowest frame (the least over the runs, so that a run the
#     machine interrupted does not count);
#   - the whole show as a multiple of real time (the best run);
#   - the peak resident memory of a whole capture (every refresh written
#     raw, to /dev/null);
#   - how long a seek of the players takes, for a target in every step and
#     the last refresh (the show played again from refresh 0);
# then the window's share of a core, through scripts/bench-window.sh.
#
# Usage: scripts/bench.sh
#   RUNS=N    how many shows to play (default 5)
#   CPU=N     the core to pin to (default 0)
#   BUILD=DIR the build directory (default build-bench)
#   JOBS=N    compile jobs (default: every core)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${BUILD:-$root/build-bench}")
runs=${RUNS:-5}
cpu=${CPU:-0}

command -v /usr/bin/time >/dev/null || {
    echo "Installing: time" >&2
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends time
}

log=$(mktemp)
trap 'rm -f "$log" "$log".*' EXIT
if ! {
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release &&
        cmake --build "$build" -j"${JOBS:-$(nproc)}" --target quexal-capture quexal-bench-seek
} >"$log" 2>&1; then
    cat "$log" >&2
    exit 1
fi
capture=$build/quexal-capture

for ((r = 1; r <= runs; r++)); do
    taskset -c "$cpu" "$capture" --seed 1 --stats 2>/dev/null >"$log.$r"
done

# The --stats table: step, scene, frames, refreshes, compute ms, slowest ms;
# then "show ..." and "simulated S ms, wall W ms: X times real time".
awk -v runs="$runs" '
    FNR == 1 { run++ }
    $1 ~ /^[0-9]+$/ || $1 == "farewell" {
        key = $1
        if (!(key in scene)) { order[++steps] = key; scene[key] = $2; frames[key] = $3 }
        if (!(key in slowest) || $6 < slowest[key]) slowest[key] = $6
        ms[run, key] = $5
    }
    $1 == "show" { compute[run] = $4 }
    $1 == "simulated" { total[run] = $5 }
    $1 == "simulated" { simulated = $2 }
    END {
        best = 1
        for (r = 2; r <= runs; r++) if (total[r] < total[best]) best = r
        printf "%-9s %-13s %7s %12s %12s\n", "step", "scene", "frames", "us/frame", "slowest us"
        worst = 0
        for (i = 1; i <= steps; i++) {
            k = order[i]
            us = frames[k] > 0 ? 1000 * ms[best, k] / frames[k] : 0
            printf "%-9s %-13s %7d %12.1f %12.0f\n", k, scene[k], frames[k], us, 1000 * slowest[k]
            if (slowest[k] > worst) { worst = slowest[k]; worstStep = k " " scene[k] }
        }
        printf "\nwhole show, one core: %.1f ms (%.1f ms in the scenes) for %.1f s of show: %.0f x real time\n",
            total[best], compute[best], simulated / 1000, simulated / total[best]
        printf "slowest frame: %.0f us (step %s)\n", 1000 * worst, worstStep
    }' "$log".*

/usr/bin/time -v "$capture" --seed 1 --raw /dev/null 2>"$log.time" >/dev/null
awk -F: '/Maximum resident set size/ { printf "peak RSS of a whole capture: %.1f MB\n", $2 / 1024 }' \
    "$log.time"
taskset -c "$cpu" "$build/quexal-bench-seek" "$runs" 2>/dev/null | tail -1

echo
if [ -x "$root/scripts/bench-window.sh" ]; then
    BUILD="$build" "$root/scripts/bench-window.sh"
else
    echo "window: scripts/bench-window.sh is not there; its share of a core is not measured"
fi
