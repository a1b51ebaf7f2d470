#!/usr/bin/env bash
# The window program as a desktop program, on a virtual X server (Xvfb) with
# a window manager (openbox):
# - its window carries the program's 64 x 64 icon (_NET_WM_ICON);
# - quexal --fullscreen opens on the whole screen;
# - quexal --loop plays the show again after the farewell, until the window
#   is closed (a termination signal, the same quit for SDL, ends it with 0);
#   without it the farewell ends the program.
# Usage: window_desktop_under_xvfb.sh QUEXAL_BINARY. Exit 77 when a tool is missing.
set -u

quexal=$(realpath "$1")
source "$(dirname "$0")/window_test.sh"
window_test_start Xvfb xdotool xprop openbox

start_xvfb || fail "Xvfb did not start"
openbox --sm-disable >"$work/openbox.log" 2>&1 &
manager=$!
trap 'kill "$manager" 2>/dev/null; cleanup' EXIT
for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
done
sleep 0.3  # it says so before its first look at its events

start_show() {  # start_show NAME ARGS...
    local name=$1
    shift
    (cd "$work" && exec "$quexal" "$@") >"$work/$name.log" 2>&1 &
    app=$!
    wid=$(timeout 30 xdotool search --sync --name '^QUEXAL$' 2>/dev/null | head -n 1)
    [ -n "$wid" ] || fail "$name: no window named QUEXAL appeared"
}
geometry() { xdotool getwindowgeometry "$1" 2>/dev/null | sed -n 's/ *Geometry: //p'; }
end_show() {  # end_show NAME: SIGTERM, then exit code 0
    kill -TERM "$app"
    wait "$app"
    local rc=$?
    app=""
    [ $rc -eq 0 ] || fail "$1: exit code $rc after SIGTERM, expected 0"
}

# The icon, and the full screen from the start.
start_show fullscreen --fullscreen
icon=$(xprop -id "$wid" _NET_WM_ICON 2>/dev/null | head -c 200)
case $icon in
    *"Icon (64 x 64)"*) ;;
    *) fail "the window has no 64 x 64 icon: ${icon:-none}" ;;
esac
for _ in $(seq 50); do
    [ "$(geometry "$wid")" = "1280x1024" ] && break
    sleep 0.1
done
[ "$(geometry "$wid")" = "1280x1024" ] || fail "--fullscreen: the window is $(geometry "$wid")"
end_show fullscreen
echo "icon 64 x 64; --fullscreen opened on the whole 1280x1024 screen"

# --loop: Escape ends the show, the farewell shows for 700 ms, and the next
# show plays in the same window; a second Escape, the same again.
start_show loop --loop
for round in 1 2; do
    xdotool windowfocus --sync "$wid" key Escape 2>/dev/null
    sleep 3
    kill -0 "$app" 2>/dev/null || fail "--loop: the program ended after farewell $round"
    xdotool search --name '^QUEXAL$' 2>/dev/null | grep -qx "$wid" ||
        fail "--loop: the window went after farewell $round"
done
end_show loop
[ ! -s "$work/loop.log" ] || fail "--loop printed something"
echo "--loop: two farewells, the show went on in the same window"

# Without it, the farewell ends the program.
start_show once
xdotool windowfocus --sync "$wid" key Escape 2>/dev/null
for _ in $(seq 50); do
    kill -0 "$app" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$app" 2>/dev/null && fail "without --loop the program outlived its farewell by 5 s"
wait "$app"
rc=$?
app=""
[ $rc -eq 0 ] || fail "without --loop: exit code $rc, expected 0"
echo "ok"
