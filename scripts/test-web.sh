#!/usr/bin/env bash
# The web page's end-to-end test: sets up what is missing (emscripten,
# Debian's chromium, npm and the test's node package), builds the page with
# warnings as errors and the native capture tool, serves the page on a free
# port of 127.0.0.1, runs the Playwright test against the capture of the same
# show, and stops the server. About two minutes of it is the show itself,
# played whole in real time. QUEXAL_LOOK=DIR keeps screenshots of a few
# moments there; QUEXAL_CAPTURE=PATH takes a capture tool already built
# instead of building one in build-web-host. Four files of tests run one after
# the other: page.test.mjs (the show, its pace and keys), viewers.test.mjs
# (phones, a slow link, failures, pixel sizes, the built folder) and
# player.test.mjs (pause, step, seek, the timeline, a moment's link), then
# look.test.mjs (the VGA monitor's look against its reference, C and its
# control, remembered across visits, the pace). Arguments
# go to node's test runner (--test-name-pattern=Space runs the keys' test
# alone).
usage="scripts/test-web.sh [NODE_TEST_ARGS...]"
first_build_note=""
# shellcheck source=scripts/lib.sh
source "$(dirname "$0")/lib.sh"
tests="$root/tests/web"

web_test_ready
echo "== build-web"
QUEXAL_WERROR=ON "$root/scripts/web.sh" --build
capture="${QUEXAL_CAPTURE:-}"
if [ -z "$capture" ]; then
    capture="$root/build-web-host/quexal-capture"
    quiet_build "$root/build-web-host" quexal-capture
fi

serve_page
echo "== Playwright, $page_url"
for file in page.test.mjs viewers.test.mjs player.test.mjs look.test.mjs; do
    QUEXAL_PAGE="$page_url" QUEXAL_PAGE_DIR="$root/build-web/page" \
        QUEXAL_CAPTURE="$capture" node "$@" "$tests/$file"
done
echo "== Playwright, the capture tool's video"
QUEXAL_CAPTURE="$capture" node "$@" "$tests/video.test.mjs"
