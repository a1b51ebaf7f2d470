#!/usr/bin/env bash
# Sets up what is missing, builds the web page and serves it on 127.0.0.1.
#
#   scripts/web.sh [PORT]        build, then serve on PORT (default 8000)
#   scripts/web.sh --build       only build: the page is build-web/page
#   scripts/web.sh --serve PORT  only serve the page built last
#
# The page is compiled with Debian's emscripten in build-web; its pictures
# come from the native picture generator, its preview and icons from the
# native capture tool, both built in build-web-host. Every file of the page
# is also written compressed (.gz, .br), and the server sends those to a
# browser that takes them. The build says nothing unless it fails, and then
# shows the compilers' whole output. QUEXAL_WERROR=ON makes warnings errors;
# QUEXAL_PAGE_URL=https://host/path/ names where the page will be served.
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

# Each file of the page beside its .gz and .br, for any static host that
# serves precompressed files, and for the server below.
compress_page() {
  local f
  find "$page" -type f \( -name '*.gz' -o -name '*.br' \) -delete
  for f in "$page"/*; do
    gzip -9 -n -k -f "$f"
    brotli -q 11 -k -f "$f"
  done
}

build() {
  "$root/scripts/install-deps.sh" >&2  # the native build's packages
  install_missing emscripten python3 ffmpeg brotli gzip
  # Without QUEXAL_WERROR the builds keep the setting they were made with.
  local werror=() url=() log
  [ -n "${QUEXAL_WERROR:-}" ] && werror=(-DQUEXAL_WERROR="$QUEXAL_WERROR")
  [ -n "${QUEXAL_PAGE_URL+set}" ] && url=(-DQUEXAL_PAGE_URL="$QUEXAL_PAGE_URL")
  log=$(mktemp)
  # Debian's emscripten needs its node modules found at link time.
  if ! {
    cmake -S "$root" -B "$root/build-web-host" -DCMAKE_BUILD_TYPE=Release -DQUEXAL_TESTS=OFF \
      -DQUEXAL_WINDOW=OFF "${werror[@]}" &&
      cmake --build "$root/build-web-host" -j"$jobs" --target quexal-picgen quexal-capture &&
      NODE_PATH=/usr/share/nodejs emcmake cmake -S "$root/web" -B "$root/build-web" \
        -DQUEXAL_PICGEN="$root/build-web-host/quexal-picgen" \
        -DQUEXAL_CAPTURE="$root/build-web-host/quexal-capture" "${werror[@]}" "${url[@]}" &&
      NODE_PATH=/usr/share/nodejs cmake --build "$root/build-web" -j"$jobs" &&
      compress_page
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
  exec python3 "$root/web/serve.py" "$page" "$1"
}

# A port, 1..65535, or a line and exit status 2.
port() {
  if ! [[ "$1" =~ ^[0-9]{1,5}$ ]] || [ "$1" -lt 1 ] || [ "$1" -gt 65535 ]; then
    echo "web.sh: '$1' is not a port (1..65535); scripts/web.sh --help" >&2
    exit 2
  fi
  echo "$1"
}

jobs=$(( $(nproc) < 6 ? $(nproc) : 6 ))
case "${1:-}" in
  --build)
    [ $# -eq 1 ] || { echo "web.sh: --build takes nothing more; scripts/web.sh --help" >&2; exit 2; }
    build ;;
  --serve)
    [ $# -eq 2 ] || { echo "web.sh: --serve takes a port; scripts/web.sh --help" >&2; exit 2; }
    p=$(port "$2")
    [ -f "$page/quexal.wasm" ] || { echo "web.sh: no page built yet (scripts/web.sh --build)" >&2; exit 1; }
    serve "$p" ;;
  -h | --help) sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//' ;;
  *)
    [ $# -le 1 ] || { echo "web.sh: one port at most; scripts/web.sh --help" >&2; exit 2; }
    p=$(port "${1:-8000}")
    build
    serve "$p" ;;
esac
