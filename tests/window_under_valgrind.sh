#!/usr/bin/env bash
# The window program under valgrind's memcheck on a virtual X server (Xvfb),
# for a short show: a few seconds of the title scene, then Escape, the
# farewell line and the end. No invalid access, no use of an uninitialised
# value in the program's own code, and no leak of its own: valgrind's exit
# code says so. What the display libraries do inside themselves (Mesa, X11,
# SDL) is suppressed by tests/valgrind-window.supp, which says why for each.
# Mesa's no-op driver stands in for a GPU (GALLIUM_NOOP=1): the GL path of
# the window runs whole, and nothing is rasterized under valgrind.
# Usage: window_under_valgrind.sh QUEXAL_BINARY [SECONDS]. Exit 77 when a
# tool is missing.
set -u

quexal=$(realpath "$1")
seconds=${2:-3}
here=$(cd "$(dirname "$0")" && pwd)
for tool in Xvfb xdotool valgrind; do
    if ! command -v "$tool" >/dev/null; then
        echo "skipped: $tool is not installed"
        exit 77
    fi
done

source "$(dirname "$0")/../scripts/xvfb.sh"
fail() {
    echo "FAIL: $*"
    [ -s "$work/valgrind.log" ] && cat "$work/valgrind.log"
    exit 1
}

start_xvfb || fail "Xvfb did not start"
export GALLIUM_NOOP=${GALLIUM_NOOP:-1}

# --keep-debuginfo: the drivers that Mesa loads and unloads keep their names
# in the reports, so that the suppressions can name them.
mkdir "$work/show"
(cd "$work/show" && exec valgrind --tool=memcheck --error-exitcode=99 --leak-check=full \
    --show-leak-kinds=definite,indirect --errors-for-leak-kinds=definite,indirect \
    --keep-debuginfo=yes --num-callers=40 --gen-suppressions=all \
    --suppressions="$here/valgrind-window.supp" "$quexal") >"$work/valgrind.log" 2>&1 &
app=$!
wid=$(timeout 120 xdotool search --sync --onlyvisible --name '^QUEXAL$' 2>/dev/null | head -n 1)
[ -n "$wid" ] || fail "no window named QUEXAL appeared"
# The show plays for a few seconds of its own time (the window's opening
# under valgrind takes longer than that), then Escape ends it.
sleep "$seconds"
# SDL can replace the window it made first by another as its renderer
# starts (under valgrind, seconds later): the key goes to the one shown now,
# once it has the focus.
focused=""
for _ in $(seq 240); do
    wid=$(xdotool search --onlyvisible --name '^QUEXAL$' 2>/dev/null | tail -n 1)
    if [ -n "$wid" ] && xdotool windowfocus "$wid" 2>/dev/null &&
        [ "$(xdotool getwindowfocus 2>/dev/null)" = "$wid" ]; then
        focused=1
        break
    fi
    sleep 0.5
done
[ -n "$focused" ] || fail "the window never took the focus"
xdotool key Escape
for _ in $(seq 1200); do
    kill -0 "$app" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$app" 2>/dev/null && fail "the show did not end within 120 s of Escape"
wait "$app"
rc=$?
app=""
[ $rc -eq 0 ] || fail "exit code $rc (99: valgrind found errors)"
grep -E "ERROR SUMMARY|definitely lost|indirectly lost" "$work/valgrind.log" | sed 's/^==[0-9]*== //'
echo "ok"
