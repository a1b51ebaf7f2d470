#!/usr/bin/env bash
# The window program on a virtual X server (Xvfb), as a viewer sees it:
# - with no display it says so in one line that names the ways to watch
#   without one, with nothing from the display libraries, and ends with 1; a
#   stray argument ends with 2;
# - it opens a 960 x 720 window, Escape ends the show, and the farewell line
#   shows in the window's 4:3 area (each VGA pixel 3 wide and 3.6 tall), in
#   its DAC colour widened exactly; then it ends with 0;
# - F12 saves a screenshot pair in the current folder, numbered after the
#   highest number there: the 1600 x 1200 picture whose pixels are the
#   frame's, 5 wide and 6 tall, and the bare frame, indexed, with the VGA's
#   pixel shape; one line on standard error names them;
# - two shows at once in one folder keep their own keys and full screen, and
#   their screenshots take numbers of their own;
# - a screenshot that cannot be written says so, naming the file, and the
#   show goes on;
# - a termination signal (SDL turns it into the same quit as closing the
#   window) ends it with 0, also while its font sheet is swapped again and
#   again for a named pipe.
# The show runs from a folder whose gfx/alpha.pcx is all ink, so that the
# farewell line is a solid bar whatever the font looks like.
# Usage: window_under_xvfb.sh QUEXAL_BINARY. Exit 77 when a tool is missing.
set -u

quexal=$(realpath "$1")
source "$(dirname "$0")/window_test.sh"
window_test_start Xvfb xdotool xwd convert identify compare

# 144 x 176 PCX, every pixel 254 (ink): each glyph of the font a solid cell.
write_inked_font() {
    local row=0
    {
        printf '\x0a\x05\x01\x08'                         # PCX 3.0, RLE, 8 bits
        printf '\x00\x00\x00\x00\x8f\x00\xaf\x00'         # window 0,0 .. 143,175
        printf '\x48\x00\x48\x00'                         # 72 dpi
        head -c 49 /dev/zero                              # 16-colour table, reserved
        printf '\x01\x90\x00\x01\x00'                     # 1 plane, 144 bytes a row
        head -c 58 /dev/zero
        while [ $row -lt 176 ]; do
            printf '\xff\xfe\xff\xfe\xd2\xfe'             # runs of 63, 63, 18 of 254
            row=$((row + 1))
        done
    } >"$1"
}

# No display at all.
said="quexal: no display to open a window on; watch the show as a video \
(scripts/capture.sh --video show.mp4) or in a browser (scripts/web.sh)"
for driver in "SDL_VIDEODRIVER=x11" "SDL_VIDEODRIVER=" "-u XDG_RUNTIME_DIR"; do
    # shellcheck disable=SC2086
    out=$(cd "$work" && env -u DISPLAY -u WAYLAND_DISPLAY $driver "$quexal" 2>&1)
    rc=$?
    [ $rc -eq 1 ] || fail "with no display ($driver): exit code $rc, expected 1 (output: $out)"
    [ "$out" = "$said" ] || fail "with no display ($driver): said '$out'"
done
"$quexal" --no-such-option >/dev/null 2>&1
rc=$?
[ $rc -eq 2 ] || fail "a stray argument: exit code $rc, expected 2"

# A virtual screen on the first free display number.
start_xvfb || fail "Xvfb did not start"

mkdir "$work/show" "$work/show/gfx"
write_inked_font "$work/show/gfx/alpha.pcx"

start_show() {
    (cd "$work/show" && exec "$quexal") >"$work/$1.log" 2>&1 &
    app=$!
    wid=$(timeout 30 xdotool search --sync --name '^QUEXAL$' 2>/dev/null | head -n 1)
    [ -n "$wid" ] || fail "$1: no window named QUEXAL appeared"
}

# Escape, then the farewell line until the program ends.
start_show escape
geometry=$(xdotool getwindowgeometry "$wid" 2>/dev/null | sed -n 's/ *Geometry: //p')
[ "$geometry" = "960x720" ] || fail "the window is ${geometry:-gone}, expected 960x720"
xdotool windowfocus "$wid" 2>/dev/null
xdotool key Escape
# The farewell colour: DAC (40, 60, 53) widened as (c * 255 + 31) / 63.
boxes=""
for _ in $(seq 600); do
    kill -0 "$app" 2>/dev/null || break
    box=$(xwd -id "$wid" -silent 2>/dev/null |
        convert xwd:- -fill black +opaque 'rgb(162,243,215)' -format '%@' info: 2>/dev/null)
    boxes="$boxes $box"
done
wait "$app"
rc=$?
app=""
[ $rc -eq 0 ] || fail "after Escape: exit code $rc, expected 0"
# Rows 82..92, columns 80..259: 540 x 39.6 pixels from (240, 295.2); the rows
# at the edges are blended with black by the smoothing.
seen=""
for box in $boxes; do
    if [[ $box =~ ^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$ ]]; then
        w=${BASH_REMATCH[1]} h=${BASH_REMATCH[2]} x=${BASH_REMATCH[3]} y=${BASH_REMATCH[4]}
        if [ "$w" -ge 538 ] && [ "$w" -le 542 ] && [ "$h" -ge 37 ] && [ "$h" -le 41 ] &&
            [ "$x" -ge 238 ] && [ "$x" -le 242 ] && [ "$y" -ge 294 ] && [ "$y" -le 297 ]; then
            seen=$box
        fi
    fi
done
[ -n "$seen" ] || fail "the farewell line never showed where expected; shots saw:$boxes"
echo "farewell line seen at $seen"

# F12 during the show, with an earlier picture in the folder.
printf 'an earlier one' >"$work/show/quexal-0041-320x200.png"
start_show screenshot
xdotool windowfocus "$wid" 2>/dev/null
xdotool key F12
folder=$(cd "$work/show" && pwd -P)
picture="$folder/quexal-0042.png"
frame="$folder/quexal-0042-320x200.png"
said="quexal: screenshot saved as $picture and $frame"
for _ in $(seq 100); do
    grep -qxF "$said" "$work/screenshot.log" && break
    sleep 0.1
done
kill -TERM "$app"
wait "$app"
rc=$?
app=""
[ $rc -eq 0 ] || fail "after F12 and SIGTERM: exit code $rc, expected 0"
grep -qxF "$said" "$work/screenshot.log" || fail "F12: no line '$said'"
[ "$(grep -c screenshot "$work/screenshot.log")" -eq 1 ] || fail "F12: more than one line about it"
shown=$(cd "$work/show" && LC_ALL=C ls quexal-* | tr '\n' ' ')
[ "$shown" = "quexal-0041-320x200.png quexal-0042-320x200.png quexal-0042.png " ] ||
    fail "F12: the folder holds $shown"
# Width, height, PNG colour type (3: indexed) and pixel density across, down.
info=$(identify -format '%w %h %[png:IHDR.color-type-orig] %x %y' "$frame" 2>&1)
[ "$info" = "320 200 3 6 5" ] || fail "F12: the frame is '$info', expected '320 200 3 6 5'"
info=$(identify -format '%w %h' "$picture" 2>&1)
[ "$info" = "1600 1200" ] || fail "F12: the picture is '$info', expected '1600 1200'"
differ=$(convert "$frame" -scale '1600x1200!' png:- | compare -metric AE - "$picture" null: 2>&1)
[ "$differ" = "0" ] || fail "F12: $differ pixels of the picture are not the frame's, 5 by 6"
echo "screenshot pair saved as $(basename "$picture") and $(basename "$frame")"

# Two shows at once in one folder. Each window takes only its own keys: full
# screen and back in one leaves the other as it was, Escape in one ends it and
# the other plays on. Screenshots taken in both take numbers of their own.
rm -f "$work"/show/quexal-*
start_show first
first=$app first_wid=$wid
(cd "$work/show" && exec "$quexal") >"$work/second.log" 2>&1 &
second=$!
second_wid=""
for _ in $(seq 300); do
    second_wid=$(xdotool search --name '^QUEXAL$' 2>/dev/null | grep -vx "$first_wid" | head -n 1)
    [ -n "$second_wid" ] && break
    sleep 0.1
done
[ -n "$second_wid" ] || fail "two shows: the second window did not appear"
xdotool windowsize --sync "$second_wid" 800 600 2>/dev/null
xdotool windowfocus --sync "$first_wid" 2>/dev/null
xdotool key alt+Return F12
xdotool windowfocus --sync "$second_wid" 2>/dev/null
xdotool key F12
xdotool windowfocus --sync "$first_wid" 2>/dev/null
xdotool key alt+Return
for _ in $(seq 100); do
    [ "$(cat "$work/first.log" "$work/second.log" | grep -c 'screenshot saved')" -eq 2 ] && break
    sleep 0.1
done
geometry=$(xdotool getwindowgeometry "$second_wid" 2>/dev/null | sed -n 's/ *Geometry: //p')
[ "$geometry" = "800x600" ] || fail "two shows: the second window became ${geometry:-gone}"
xdotool key Escape
for _ in $(seq 100); do
    kill -0 "$first" 2>/dev/null || break
    sleep 0.1
done
wait "$first"
rc=$?
[ $rc -eq 0 ] || fail "two shows: the first ended with $rc"
kill -0 "$second" 2>/dev/null || fail "two shows: Escape in the first ended the second too"
app=$second
xdotool windowfocus --sync "$second_wid" 2>/dev/null
xdotool key Escape
wait "$second"
rc=$?
app=""
[ $rc -eq 0 ] || fail "two shows: the second ended with $rc"
shown=$(cd "$work/show" && LC_ALL=C ls quexal-* 2>/dev/null | tr '\n' ' ')
[ "$shown" = "quexal-0001-320x200.png quexal-0001.png quexal-0002-320x200.png quexal-0002.png " ] ||
    fail "two shows: the folder holds $shown"
echo "two shows at once: each kept its keys, screenshots 0001 and 0002"

# A screenshot that cannot be written (the show's folder removed under it)
# says so in one line naming the file, and the show goes on.
mkdir "$work/doomed"
(cd "$work/doomed" && exec "$quexal") >"$work/doomed.log" 2>&1 &
app=$!
wid=$(timeout 30 xdotool search --sync --name '^QUEXAL$' 2>/dev/null | head -n 1)
[ -n "$wid" ] || fail "doomed: no window named QUEXAL appeared"
rm -rf "$work/doomed"
xdotool windowfocus "$wid" 2>/dev/null
xdotool key F12
said="quexal: cannot save a screenshot: ./quexal-0001.png: No such file or directory"
for _ in $(seq 100); do
    grep -qxF "$said" "$work/doomed.log" && break
    sleep 0.1
done
grep -qxF "$said" "$work/doomed.log" || fail "a screenshot in a removed folder: no line '$said'"
kill -0 "$app" 2>/dev/null || fail "a screenshot that failed ended the show"
xdotool key Escape
wait "$app"
rc=$?
app=""
[ $rc -eq 0 ] || fail "after a failed screenshot and Escape: exit code $rc, expected 0"
echo "a screenshot that cannot be written: said so, the show went on"

# SIGTERM during the show: the same way out as closing the window. (Not
# SIGINT: a script's background jobs ignore it, and SDL leaves it so.)
start_show terminate
kill -TERM "$app"
wait "$app"
rc=$?
app=""
[ $rc -eq 0 ] || fail "after SIGTERM: exit code $rc, expected 0"

# The font sheet swapped again and again between a picture and a named pipe
# while shows start: each opens its window and ends on SIGTERM within 5 s.
mkdir "$work/swap" "$work/swap/gfx"
(
    cd "$work/swap/gfx" || exit
    while kill -0 $$ 2>/dev/null; do
        mkfifo next.pcx 2>/dev/null && mv -f next.pcx alpha.pcx 2>/dev/null
        write_inked_font next.pcx 2>/dev/null && mv -f next.pcx alpha.pcx 2>/dev/null
    done
) &
swapper=$!
swap_fail() {
    kill "$swapper" 2>/dev/null
    fail "$@"
}
for run in $(seq 8); do
    (cd "$work/swap" && exec "$quexal") >"$work/swap.log" 2>&1 &
    app=$!
    timeout 30 xdotool search --sync --name '^QUEXAL$' >/dev/null 2>&1 ||
        swap_fail "swapped font, run $run: no window appeared"
    sleep 0.3
    kill -TERM "$app"
    for _ in $(seq 50); do
        kill -0 "$app" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$app" 2>/dev/null; then
        kill -KILL "$app"
        swap_fail "swapped font, run $run: SIGTERM did not end it"
    fi
    wait "$app"
    rc=$?
    app=""
    [ $rc -eq 0 ] || swap_fail "swapped font, run $run: exit code $rc, expected 0"
done
kill "$swapper" 2>/dev/null
wait "$swapper" 2>/dev/null
echo "a named pipe swapped in for the font sheet: every show ended on SIGTERM"

echo "ok"
