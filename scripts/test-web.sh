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
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
tests="$root/tests/web"

missing=()
for p in chromium; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
command -v npm >/dev/null || missing+=(npm)
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

echo "== build-web"
QUEXAL_WERROR=ON "$root/scripts/web.sh" --build
capture="${QUEXAL_CAPTURE:-}"
if [ -z "$capture" ]; then
  capture="$root/build-web-host/quexal-capture"
  log=$(mktemp)
  if ! cmake --build "$root/build-web-host" -j"$(nproc)" --target quexal-capture >"$log" 2>&1; then
    cat "$log" >&2
    rm -f "$log"
    echo "test-web.sh: the capture tool's build failed" >&2
    exit 1
  fi
  rm -f "$log"
fi

# The lock file pins the package; installed again only when it is missing.
if [ ! -f "$tests/node_modules/playwright-core/package.json" ]; then
  (cd "$tests" && npm ci --no-audit --no-fund --loglevel=error)
fi

port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
server_log=$(mktemp)
"$root/scripts/web.sh" --serve "$port" >"$server_log" 2>&1 &
server=$!
stop_server() {
  local status=$?
  kill "$server" 2>/dev/null || true
  wait "$server" 2>/dev/null || true
  rm -f "$server_log"
  exit "$status"
}
trap stop_server EXIT
for _ in $(seq 100); do
  (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
  kill -0 "$server" 2>/dev/null || { cat "$server_log" >&2; exit 1; }
  sleep 0.1
done

echo "== Playwright, http://127.0.0.1:$port/"
for file in page.test.mjs viewers.test.mjs player.test.mjs look.test.mjs; do
  QUEXAL_PAGE="http://127.0.0.1:$port/" QUEXAL_PAGE_DIR="$root/build-web/page" \
    QUEXAL_CAPTURE="$capture" node "$@" "$tests/$file"
done
echo "== Playwright, the capture tool's video"
QUEXAL_CAPTURE="$capture" node "$@" "$tests/video.test.mjs"
