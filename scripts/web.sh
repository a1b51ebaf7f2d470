#!/usr/bin/env bash
# Sets up what is missing, builds the web page and serves it on 127.0.0.1.
#
#   scripts/web.sh [PORT]        build, then serve on PORT (default 8000)
#   scripts/web.sh --build       only build: the page is build-web/page
#   scripts/web.sh --serve PORT  only serve the page built last
#
# The page is compiled with Debian's emscripten in build-web; its pictures
# come from the native picture generator, built in build-web-host. The build
# says nothing unless it fails, and then shows the compilers' whole output.
# QUEXAL_WERROR=ON makes warnings errors.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
page="$root/build-web/page"

install_missing() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}" >&2
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

build() {
  "$root/scripts/install-deps.sh" >&2  # the native build's packages
  install_missing emscripten python3
  # Without QUEXAL_WERROR the builds keep the setting they were made with.
  local werror=() log
  [ -n "${QUEXAL_WERROR:-}" ] && werror=(-DQUEXAL_WERROR="$QUEXAL_WERROR")
  log=$(mktemp)
  # Debian's emscripten needs its node modules found at link time.
  if ! {
    cmake -S "$root" -B "$root/build-web-host" -DCMAKE_BUILD_TYPE=Release -DQUEXAL_TESTS=OFF \
      -DQUEXAL_WINDOW=OFF "${werror[@]}" &&
      cmake --build "$root/build-web-host" -j"$(nproc)" --target quexal-picgen &&
      NODE_PATH=/usr/share/nodejs emcmake cmake -S "$root/web" -B "$root/build-web" \
        -DQUEXAL_PICGEN="$root/build-web-host/quexal-picgen" "${werror[@]}" &&
      NODE_PATH=/usr/share/nodejs cmake --build "$root/build-web" -j"$(nproc)"
  } >"$log" 2>&1; then
    cat "$log" >&2
    rm -f "$log"
    echo "web.sh: the build failed" >&2
    exit 1
  fi
  rm -f "$log"
}

serve() {
  echo "QUEXAL: open http://127.0.0.1:$1/ (Ctrl+C stops the server)"
  exec python3 -m http.server --bind 127.0.0.1 --directory "$page" "$1"
}

case "${1:-}" in
  --build) build ;;
  --serve)
    [ -f "$page/quexal.wasm" ] || { echo "web.sh: no page built yet (scripts/web.sh --build)" >&2; exit 1; }
    serve "${2:?web.sh: --serve takes a port}" ;;
  -h | --help) sed -n '2,11p' "$0" | sed 's/^# \{0,1\}//' ;;
  *)
    build
    serve "${1:-8000}" ;;
esac
