#!/usr/bin/env bash
# What the window costs: plays quexal on a virtual X server (Xvfb) for a fixed
# span from the moment its window appears (8 s by default: the title and the
# start of the 3D scene) and prints the whole process's share of one core,
# from /proc/PID/stat, first with Mesa's no-op driver standing in for a GPU
# (GALLIUM_NOOP=1), then with Mesa's software rasterizer (llvmpipe). Each
# line also splits the share by thread, and gives the X server's own share,
# which the window's presents cost outside the process.
#
# Usage: scripts/bench-window.sh [SECONDS]
# Builds the window program in Release in build-bench (shared with
# scripts/bench.sh; BUILD=DIR names another), JOBS compile jobs (default:
# every core).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${BUILD:-$root/build-bench}")
seconds=${1:-8}
[[ $seconds =~ ^[0-9]+$ && $seconds -gt 0 ]] || {
    echo "usage: $0 [SECONDS]" >&2
    exit 2
}

# Its own extras, beyond what scripts/install-deps.sh sets up.
extras=()
command -v Xvfb >/dev/null || extras+=(xvfb)
command -v xdotool >/dev/null || extras+=(xdotool)
dpkg-query -W -f='${Status}' libgl1-mesa-dri 2>/dev/null | grep -q "install ok installed" ||
    extras+=(libgl1-mesa-dri)
if [ ${#extras[@]} -gt 0 ]; then
    echo "Installing: ${extras[*]}" >&2
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${extras[@]}"
fi

log=$(mktemp)
if ! {
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release &&
        cmake --build "$build" -j"${JOBS:-$(nproc)}" --target quexal
} >"$log" 2>&1; then
    cat "$log" >&2
    rm -f "$log"
    echo "bench-window.sh: the build failed" >&2
    exit 1
fi
rm -f "$log"

work=$(mktemp -d)
xvfb=""
app=""
cleanup() {
    [ -n "$app" ] && kill "$app" 2>/dev/null
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/display" >/dev/null \
    2>"$work/xvfb.log" &
xvfb=$!
for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.1
done
[ -s "$work/display" ] || {
    cat "$work/xvfb.log" >&2
    echo "bench-window.sh: Xvfb did not start" >&2
    exit 1
}
export DISPLAY=":$(head -n 1 "$work/display")"
unset WAYLAND_DISPLAY
export SDL_VIDEODRIVER=x11
tick=$(getconf CLK_TCK)

# Prints "TID COMM TICKS" for each thread of process $1, TICKS = user + system.
thread_ticks() {
    local stat rest fields
    for stat in /proc/"$1"/task/*/stat; do
        rest=$(cat "$stat" 2>/dev/null) || continue
        # The name stands in parentheses and may hold spaces.
        fields=(${rest##*) })
        local tid=${rest%% *} comm=${rest#*(}
        comm=${comm%)*}
        echo "$tid ${comm// /_} $((fields[11] + fields[12]))"
    done
}
process_ticks() {
    local rest fields
    rest=$(cat /proc/"$1"/stat)
    fields=(${rest##*) })
    echo $((fields[11] + fields[12]))
}
now_ns() { date +%s%N; }

# measure LABEL ENV...: one run of the show under the given environment.
measure() {
    local label=$1
    shift
    rm -rf "$work/run"
    mkdir "$work/run"
    (cd "$work/run" && exec env "$@" "$build/quexal") >"$work/quexal.log" 2>&1 &
    app=$!
    local pid=$app
    if ! timeout 30 xdotool search --sync --name '^QUEXAL$' >/dev/null 2>&1; then
        cat "$work/quexal.log" >&2
        echo "bench-window.sh: $label: no window appeared" >&2
        exit 1
    fi
    local t0 t1 p0 p1 x0 x1
    thread_ticks "$pid" >"$work/threads0"
    p0=$(process_ticks "$pid")
    x0=$(process_ticks "$xvfb")
    t0=$(now_ns)
    sleep "$seconds"
    thread_ticks "$pid" >"$work/threads1"
    p1=$(process_ticks "$pid")
    x1=$(process_ticks "$xvfb")
    t1=$(now_ns)
    kill -TERM "$pid"
    wait "$pid" || true
    app=""
    local span=$((t1 - t0))
    percent() { awk -v d="$1" -v ns="$span" -v hz="$tick" 'BEGIN { printf "%.1f %%", 100 * d / hz * 1e9 / ns }'; }
    # Threads by role: the window's (the process's first), the demo's, then
    # the others (the GL driver's, SDL's) by name without their number.
    local split parts="" role ticks
    split=$(awk -v pid="$pid" '
        NR == FNR { before[$1] = $3; next }
        {
            d = $3 - before[$1]
            if ($1 == pid) role = "window"
            else if ($2 == "demo") role = "demo"
            else { role = $2; sub(/[-:]?[0-9]+$/, "", role) }
            sum[role] += d
            if (!(role in seen)) { seen[role] = 1; order[++n] = role }
        }
        END { for (i = 1; i <= n; ++i) print order[i], sum[order[i]] }' \
        "$work/threads0" "$work/threads1")
    while read -r role ticks; do
        [ -n "$role" ] && parts="$parts, $role $(percent "$ticks")"
    done <<<"$split"
    printf '%-22s %8s of a core (%s); X server %s\n' "$label:" "$(percent $((p1 - p0)))" \
        "${parts#, }" "$(percent $((x1 - x0)))"
}

echo "quexal under Xvfb, ${seconds} s from the window's opening, share of one core:"
measure "GPU (GALLIUM_NOOP=1)" GALLIUM_NOOP=1
measure "software (llvmpipe)" LIBGL_ALWAYS_SOFTWARE=1 GALLIUM_DRIVER=llvmpipe
