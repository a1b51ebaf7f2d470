#!/usr/bin/env bash
# What the web page's picture costs: builds the page (scripts/web.sh
# --build), serves it on a free port of 127.0.0.1 and opens it in headless
# Chromium pinned to one core, once for each of its renderers (WebGL, which
# is SwiftShader's here, and the 2D canvas). Prints for each: the time to
# draw one picture at 1920 x 1080 (a 1440 x 1080 picture, paused on the
# title at refresh 1100), sharp and with the monitor's look, until it is
# drawn (on the GPU through a one-pixel read back), the median and the best
# of ROUNDS (default 40), and what a picture costs the whole browser's
# processor, its compositing counted in (the page drawing anew at each of
# ROUNDS animation frames, against the same frames drawing nothing); for WebGL, the frame's texture sent alone as RGBA
# and as indices with colours; then the whole browser's share of the core
# while it plays the show from its start for SPAN s (default 8) at 960 x 720,
# sharp, with the look, and paused. The target for the look is under 4 ms;
# scripts/bench-window.sh gives the native window's share to set beside it.
#
# Usage: scripts/bench-web-look.sh
#   CPU=N      the core to pin to (default 0), or cores: CPU=3,4
#   ROUNDS=N   pictures timed (default 40)
#   SPAN=N     seconds of each share (default 8)
#   RENDERERS=webgl,canvas  the renderers measured, in this order
usage="scripts/bench-web-look.sh"
# shellcheck source=scripts/lib.sh
source "$(dirname "$0")/lib.sh"
no_arguments "$@"
cpu=${CPU:-0}
rounds=${ROUNDS:-40}
[[ $cpu =~ ^[0-9]+(,[0-9]+)*$ ]] || refuse "CPU=$cpu is not a core or a list of cores"
for c in ${cpu//,/ }; do
    [ "$c" -lt "$(nproc)" ] || refuse "CPU=$cpu: $c is not a core of this machine"
done
[[ $rounds =~ ^[0-9]+$ && $rounds -gt 0 ]] || refuse "ROUNDS=$rounds is not a whole number"
span=${SPAN:-8}
[[ $span =~ ^[0-9]+$ && $span -gt 0 ]] || refuse "SPAN=$span is not a whole number of seconds"
tests="$root/tests/web"

"$root/scripts/web.sh" --build
web_test_ready
serve_page
QUEXAL_PAGE="$page_url" ROUNDS="$rounds" SPAN="$span" RENDERERS="${RENDERERS:-webgl,canvas}" taskset -c "$cpu" \
    node "$tests/look.bench.mjs"
