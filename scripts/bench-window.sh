#!/usr/bin/env bash
# What the window costs: plays quexal on a virtual X server (Xvfb) for a fixed
# span once its window has been open a second (8 s by default: the title and
# the start of the 3D scene) and prints the whole process's share of one core,
# from /proc/PID/stat, first with Mesa's no-op driver standing in for a GPU
# (GALLIUM_NOOP=1), then with Mesa's software rasterizer (llvmpipe), then both
# again with the VGA monitor's look (--crt). Each
# line also splits the share by thread, with how often each woke a second,
# and gives the X server's own share, which the window's presents cost
# outside the process. Times are the kernel's, to the nanosecond, so that
# runs of a few percent compare.
#
# Then the window paused (P) a second after it opened, for 30 s.
#
# Then the floor under the same X server and driver: a bare SDL program that
# only presents a cleared window with vsync, and the same with the window's
# own drawing of a 320 x 200 frame (sent to a texture, enlarged into a render
# target, smoothed into the window) but no demo behind it. Built with cc from
# the source below when sdl2-config is there; and what a thread that only
# sleeps until each refresh costs, as the show's own thread does, and what
# the show computes in those refreshes on the headless display. Last, the
# window's share over the floor with frames, under each driver.
#
# Usage: scripts/bench-window.sh [SECONDS]
# Builds the window program in Release in build-bench (shared with
# scripts/bench.sh; BUILD=DIR names another), JOBS compile jobs (default:
# every core).
usage="scripts/bench-window.sh [SECONDS]"
# shellcheck source=scripts/lib.sh
source "$(dirname "$0")/lib.sh"
case "${1:-}" in
    -h | --help) no_arguments "$1" ;;
esac
[ $# -le 1 ] || refuse "one argument at most"
seconds=${1:-8}
[[ $seconds =~ ^[0-9]+$ && $seconds -gt 0 ]] || refuse "'$seconds' is not a positive whole number of seconds"
build=$(realpath -m "${BUILD:-$root/build-bench}")

# Its own extras, beyond what scripts/install-deps.sh sets up.
install_deps
install_missing xvfb xdotool libgl1-mesa-dri
quiet_build "$build" "quexal quexal-capture" -- -DCMAKE_BUILD_TYPE=Release

source "$root/scripts/xvfb.sh"

start_xvfb || {
    cat "$work/xvfb.log" >&2
    echo "bench-window.sh: Xvfb did not start" >&2
    exit 1
}
# Prints "TID COMM NS WAKEUPS" for each thread of process $1: NS its time on
# a core so far, to the nanosecond (the kernel's schedstat), WAKEUPS the times
# it went to sleep of its own accord.
thread_times() {
    local task rest ns wakeups
    for task in /proc/"$1"/task/*; do
        read -r ns _ 2>/dev/null <"$task/schedstat" || continue
        rest=$(cat "$task/comm" 2>/dev/null) || continue
        wakeups=$(awk '/^voluntary_ctxt_switches/ { print $2 }' "$task/status" 2>/dev/null)
        echo "${task##*/} ${rest// /_} $ns ${wakeups:-0}"
    done
}
# The nanoseconds on a core of all threads of process $1 so far.
process_ns() {
    thread_times "$1" | awk '{ sum += $3 } END { printf "%d\n", sum }'
}
now_ns() { date +%s%N; }

# measure LABEL ENV...: one run of the show under the given environment, with
# the options in flags.
flags=()
measure() {
    local label=$1
    shift
    rm -rf "$work/run"
    mkdir "$work/run"
    (cd "$work/run" && exec env "$@" "$build/quexal" "${flags[@]}") >"$work/quexal.log" 2>&1 &
    app=$!
    local pid=$app
    if ! timeout 30 xdotool search --sync --name '^QUEXAL$' >/dev/null 2>&1; then
        cat "$work/quexal.log" >&2
        echo "bench-window.sh: $label: no window appeared" >&2
        exit 1
    fi
    # The first second (the GL driver's start, the first pictures' loading)
    # is not the window's running cost.
    sleep 1
    local span_seconds=$seconds
    if [ -n "${paused:-}" ]; then
        xdotool search --name '^QUEXAL$' key p >/dev/null 2>&1
        sleep 1
        span_seconds=30
    fi
    local t0 t1 x0 x1
    thread_times "$pid" >"$work/threads0"
    x0=$(process_ns "$xvfb")
    t0=$(now_ns)
    sleep "$span_seconds"
    thread_times "$pid" >"$work/threads1"
    x1=$(process_ns "$xvfb")
    t1=$(now_ns)
    kill -TERM "$pid"
    wait "$pid" || true
    app=""
    local span=$((t1 - t0))
    percent() { awk -v d="$1" -v ns="$span" 'BEGIN { printf "%.2f %%", 100 * d / ns }'; }
    per_second() { awk -v n="$1" -v ns="$span" 'BEGIN { printf "%.0f", n * 1e9 / ns }'; }
    # Threads by role: the window's (the process's first), the demo's, then
    # the others (the GL driver's, SDL's) by name without their number.
    local split parts="" role run wakeups total=0
    split=$(awk -v pid="$pid" '
        NR == FNR { before[$1] = $3; woke[$1] = $4; next }
        {
            if ($1 == pid) role = "window"
            else if ($2 == "demo") role = "demo"
            else { role = $2; sub(/[-:]?[0-9]+$/, "", role) }
            sum[role] += $3 - before[$1]
            wakeups[role] += $4 - woke[$1]
            if (!(role in seen)) { seen[role] = 1; order[++n] = role }
        }
        END { for (i = 1; i <= n; ++i) printf "%s %d %d\n", order[i], sum[order[i]], wakeups[order[i]] }' \
        "$work/threads0" "$work/threads1")
    while read -r role run wakeups; do
        [ -n "$role" ] || continue
        parts="$parts, $role $(percent "$run") $(per_second "$wakeups")/s"
        total=$((total + run))
    done <<<"$split"
    printf '%-22s %8s of a core (%s); X server %s\n' "$label:" "$(percent "$total")" \
        "${parts#, }" "$(percent $((x1 - x0)))"
    share=$(awk -v d="$total" -v ns="$span" 'BEGIN { printf "%.4f", 100 * d / ns }')
}

echo "quexal under Xvfb, ${seconds} s after the window's first second, share of one core"
echo "(each thread's share, and how often a second it went to sleep and woke):"
measure "GPU (GALLIUM_NOOP=1)" GALLIUM_NOOP=1
gpu_share=$share
measure "software (llvmpipe)" LIBGL_ALWAYS_SOFTWARE=1 GALLIUM_DRIVER=llvmpipe
software_share=$share
flags=(--crt)
measure "GPU, --crt" GALLIUM_NOOP=1
measure "software, --crt" LIBGL_ALWAYS_SOFTWARE=1 GALLIUM_DRIVER=llvmpipe
flags=()
paused=1
measure "paused, 30 s (P)" GALLIUM_NOOP=1
paused=""

command -v sdl2-config >/dev/null && command -v cc >/dev/null || exit 0
cat >"$work/floor.c" <<'FLOOR'
// presents [frames | wakes] SECONDS: after a second's warm-up, vsync'd
// presents of a cleared 960 x 720 window for SECONDS, or with "frames" also a
// 320 x 200 streaming texture filled, enlarged 3 times into a render target
// and smoothed into the window. With "wakes", no window: the thread only
// sleeps until each refresh of the 70.086 Hz clock, as a thread of a show's
// own would. Prints its share of one core.
#include <SDL.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
static double CpuSeconds(void) {
    struct timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}
static double WallSeconds(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}
static int Wakes(double seconds) {
    struct timespec at;
    clock_gettime(CLOCK_MONOTONIC, &at);
    const double cpu0 = CpuSeconds();
    const long refreshes = (long)(seconds * 70.086);
    for (long n = 0; n < refreshes; ++n) {
        at.tv_nsec += 14268185;  // 1 / 70.086 s
        if (at.tv_nsec >= 1000000000) at.tv_sec += 1, at.tv_nsec -= 1000000000;
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, NULL);
    }
    printf("%.2f %% of a core (%.0f wakes a second)\n", 100 * (CpuSeconds() - cpu0) / seconds,
           refreshes / seconds);
    return 0;
}
int main(int argc, char** argv) {
    const int frames = argc > 2 && strcmp(argv[1], "frames") == 0;
    const double seconds = atof(argv[argc - 1]);
    if (argc > 2 && strcmp(argv[1], "wakes") == 0) return Wakes(seconds);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    SDL_Window* w = SDL_CreateWindow("FLOOR", 0, 0, 960, 720, 0);
    SDL_Renderer* r = SDL_CreateRenderer(
        w, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC | SDL_RENDERER_TARGETTEXTURE);
    if (!r) return 1;
    SDL_Texture* frame =
        SDL_CreateTexture(r, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STREAMING, 320, 200);
    SDL_Texture* big =
        SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, 960, 600);
    SDL_SetTextureScaleMode(big, SDL_ScaleModeLinear);
    double cpu0 = 0, wall0 = 0;
    unsigned n = 0;
    for (const double start = WallSeconds();; ++n) {
        const double now = WallSeconds();
        if (wall0 == 0 && now - start >= 1) cpu0 = CpuSeconds(), wall0 = now, n = 0;
        if (wall0 != 0 && now - wall0 >= seconds) break;
        SDL_Event e;
        while (SDL_PollEvent(&e)) {}
        SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
        SDL_RenderClear(r);
        if (frames) {
            void* pixels;
            int pitch;
            SDL_LockTexture(frame, NULL, &pixels, &pitch);
            memset(pixels, n & 255, 200 * (size_t)pitch);
            SDL_UnlockTexture(frame);
            SDL_SetRenderTarget(r, big);
            SDL_RenderCopy(r, frame, NULL, NULL);
            SDL_SetRenderTarget(r, NULL);
            const SDL_Rect area = {0, 0, 960, 720};
            SDL_RenderCopy(r, big, NULL, &area);
        }
        SDL_RenderPresent(r);
    }
    const double wall = WallSeconds() - wall0;
    printf("%.2f %% of a core (%.0f presents a second)\n", 100 * (CpuSeconds() - cpu0) / wall,
           n / wall);
    SDL_Quit();
    return 0;
}
FLOOR
# shellcheck disable=SC2046
if ! cc -O2 -o "$work/presents" "$work/floor.c" $(sdl2-config --cflags --libs) 2>"$work/cc.log"; then
    cat "$work/cc.log" >&2
    exit 0
fi
echo "the floor, a bare SDL program under the same X server, share of one core:"
# floor LABEL ENV...: the frames floor under that environment, its line
# printed; its share of a core left in floor_share.
floor() {
    local label=$1 line pid x0 x1 t0 t1
    shift
    env "$@" "$work/presents" "$mode" "$seconds" >"$work/floor.out" &
    pid=$!
    # Its presents cost in the X server too, as the window's do.
    sleep 1
    x0=$(process_ns "$xvfb")
    t0=$(now_ns)
    wait "$pid"
    x1=$(process_ns "$xvfb")
    t1=$(now_ns)
    line=$(cat "$work/floor.out")
    printf '%-22s %8s; X server %s\n' "$label, $mode:" "$line" \
        "$(awk -v d=$((x1 - x0)) -v ns=$((t1 - t0)) 'BEGIN { printf "%.2f %%", 100 * d / ns }')"
    floor_share=${line%% *}
}
for mode in bare frames; do floor GPU GALLIUM_NOOP=1; done
gpu_floor=$floor_share
for mode in bare frames; do
    floor "llvmpipe GL" LIBGL_ALWAYS_SOFTWARE=1 GALLIUM_DRIVER=llvmpipe
done
# What a thread of its own that wakes at every refresh costs here, without
# doing anything: a share no window whose show has such a thread goes below.
wakes=$("$work/presents" wakes "$seconds")
printf '%-22s %8s\n' "a thread's wakes alone:" "$wakes"
# What the show itself computes in the refreshes the window's span covered
# (from its second second on), on the headless display's virtual clock: the
# least of five plays to each end, the first second's taken off. No window
# that plays the show costs less than the floor and this.
cpu_ms() {
    local TIMEFORMAT='%3U %3S'
    { time (cd "$work/run" && "$build/quexal-capture" --seed 1 --to "refresh:$1" --raw /dev/null \
        --every 1000000 >/dev/null 2>&1); } 2>&1 | awk '{ printf "%d\n", ($1 + $2) * 1000 }'
}
least_ms() {
    local least="" ms _
    for _ in 1 2 3 4 5; do
        ms=$(cpu_ms "$1")
        if [ -z "$least" ] || [ "$ms" -lt "$least" ]; then least=$ms; fi
    done
    echo "$least"
}
rm -rf "$work/run"
mkdir "$work/run"
first=$(least_ms 70)
span_end=$(least_ms $((70 * (seconds + 1))))
show_share=$(awk -v ms=$((span_end - first)) -v s="$seconds" 'BEGIN { printf "%.2f", ms / s / 10 }')
printf '%-22s %8s\n' "the show's own work:" "$show_share % of a core (headless, seed 1, the same refreshes)"
# The window's share against the floor that draws a changing frame the same
# way, under the same driver.
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }
echo "the window against the floor with frames: GPU $(ratio "$gpu_share" "$gpu_floor") ×," \
    "llvmpipe $(ratio "$software_share" "$floor_share") ×"
# The least a window could cost against that floor: with the show computed
# and nothing else, and with the show's thread waking at each refresh too.
least=$(awk -v f="$gpu_floor" -v s="$show_share" 'BEGIN { print f + s }')
echo "the least a window can cost against it (GPU): $(ratio "$least" "$gpu_floor") × with the" \
    "show's work alone, $(ratio "$(awk -v l="$least" -v w="${wakes%% *}" 'BEGIN { print l + w }')" \
        "$gpu_floor") × with a thread of the show's own that wakes at each refresh"
