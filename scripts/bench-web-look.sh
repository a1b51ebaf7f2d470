#!/usr/bin/env bash
# What the monitor's look costs on the web page: builds the page
# (scripts/web.sh --build), serves it on a free port of 127.0.0.1, opens it
# in headless Chromium at 1920 x 1080 with the look on, paused on the title
# (refresh 1100), and prints the time the page takes for one picture with the
# look (the program's computation, then the canvas's putImageData), the median
# and the best of ROUNDS (default 40), with Chromium pinned to one core. The
# target is under 4 ms.
#
# Usage: scripts/bench-web-look.sh
#   CPU=N     the core to pin to (default 0)
#   ROUNDS=N  pictures timed (default 40)
usage="scripts/bench-web-look.sh"
# shellcheck source=scripts/lib.sh
source "$(dirname "$0")/lib.sh"
no_arguments "$@"
cpu=${CPU:-0}
rounds=${ROUNDS:-40}
[[ $cpu =~ ^[0-9]+$ && $cpu -lt $(nproc) ]] || refuse "CPU=$cpu is not a core of this machine"
[[ $rounds =~ ^[0-9]+$ && $rounds -gt 0 ]] || refuse "ROUNDS=$rounds is not a whole number"
tests="$root/tests/web"

"$root/scripts/web.sh" --build
web_test_ready
serve_page
QUEXAL_PAGE="$page_url" ROUNDS="$rounds" taskset -c "$cpu" \
    node "$tests/look.bench.mjs"
