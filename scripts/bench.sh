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
#   - the whole process against its floor, by turns on the same core: the
#     show (its last refresh written raw to /dev/null, no timings: the
#     length of a show without keys is known, so --from needs no first play)
#     and quexal-traffic, which does only the page traffic no show avoids (a
#     clear and a copy a refresh); the best of each and their ratio;
#   - where emscripten is installed, the same show compiled to WebAssembly
#     as the page's quexal.wasm is (-O2, 128-bit vector instructions) and run
#     in Node (build-bench-node), as a multiple of real time (the best of
#     RUNS, limit 500): played once, V8 compiling each function at its first call, then
#     played again in the same process, as a seek on the page replays code
#     already compiled; as Node runs it (compiled fast first, then again for
#     speed where it is hot) and compiled only for speed (--no-liftoff);
#   - how long a seek of the players takes, for a target in every step and
#     the last refresh (the show played again from refresh 0);
# then the window's share of a core, through scripts/bench-window.sh.
#
# Usage: scripts/bench.sh
#   RUNS=N    how many shows to play (default 5)
#   CPU=N     the core to pin to (default 0)
#   BUILD=DIR the build directory (default build-bench)
#   JOBS=N    compile jobs (default: every core)
usage="scripts/bench.sh"
# shellcheck source=scripts/lib.sh
source "$(dirname "$0")/lib.sh"
no_arguments "$@"
build=$(realpath -m "${BUILD:-$root/build-bench}")
runs=${RUNS:-5}
cpu=${CPU:-0}
[[ $runs =~ ^[0-9]+$ && $runs -gt 0 ]] || refuse "RUNS=$runs is not a whole number of runs"
[[ $cpu =~ ^[0-9]+$ && $cpu -lt $(nproc) ]] || refuse "CPU=$cpu is not a core of this machine"

install_deps
install_missing time
log=$(mktemp)
turns=$(mktemp -d)  # where whole processes run: no gfx folder, the built-in pictures
trap 'rm -f "$log" "$log".*; rm -rf "$turns"' EXIT
quiet_build "$build" "quexal-capture quexal-traffic quexal-picgen quexal-bench-seek" -- \
    -DCMAKE_BUILD_TYPE=Release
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

# Whole processes by turns.
(
    cd "$turns"
    for ((r = 1; r <= 2 * runs + 1; r++)); do
        a=$EPOCHREALTIME
        taskset -c "$cpu" "$build/quexal-traffic"
        b=$EPOCHREALTIME
        taskset -c "$cpu" "$capture" --seed 1 --from refresh:7725 --raw /dev/null
        c=$EPOCHREALTIME
        echo "$a $b $c"
    done
) | awk '{
        t = ($2 - $1) * 1000; s = ($3 - $2) * 1000
        if (NR == 1 || t < traffic) traffic = t
        if (NR == 1 || s < show) show = s
    }
    END {
        printf "whole process, one core: the show %.1f ms, its floor (the page traffic) %.1f ms: %.2f x the floor (limit 4)\n",
            show, traffic, show / traffic
    }'

if command -v emcmake >/dev/null && command -v node >/dev/null; then
    node_build="$build-node"
    # Debian's emscripten needs its node modules found at link time.
    if ! {
        NODE_PATH=/usr/share/nodejs emcmake cmake -S "$root/web" -B "$node_build" \
            -DQUEXAL_PICGEN="$build/quexal-picgen" -DQUEXAL_CAPTURE="$capture" \
            -UQUEXAL_OPTIMIZE -UQUEXAL_EXCEPTIONS &&
            NODE_PATH=/usr/share/nodejs cmake --build "$node_build" -j"${JOBS:-$(nproc)}" \
                --target quexal-node
    } >"$log" 2>&1; then
        cat "$log" >&2
        exit 1
    fi
    for how in "" --no-liftoff; do
        for ((r = 1; r <= runs; r++)); do
            (cd "$turns" && taskset -c "$cpu" node $how "$node_build/quexal-node.js")
        done | awk -v how="${how:-as it starts}" '
            # Each run plays the show twice: first compiling as it goes, then again.
            $1 == "simulated" { play = $NF ~ /again/ ? 2 : 1
                if (!(play in wall) || $5 < wall[play]) { wall[play] = $5; simulated = $2 } }
            END { printf "WebAssembly in Node (%s), one core: the first play %.1f ms, played again (as a seek replays it) %.1f ms for %.1f s of show: %.0f x and %.0f x real time (limit 500)\n",
                how, wall[1], wall[2], simulated / 1000, simulated / wall[1], simulated / wall[2] }'
    done
else
    echo "WebAssembly: emscripten or node is not installed; not measured"
fi

echo
if [ -x "$root/scripts/bench-window.sh" ]; then
    BUILD="$build" "$root/scripts/bench-window.sh"
else
    echo "window: scripts/bench-window.sh is not there; its share of a core is not measured"
fi
