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
usage="scripts/web.sh [PORT] | --build | --serve PORT"
first_build_note=""
# shellcheck source=scripts/lib.sh
source "$(dirname "$0")/lib.sh"
jobs=${JOBS:-$(($(nproc) < 6 ? $(nproc) : 6))}
page="$root/build-web/page"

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
    install_deps  # the native build's packages
    install_missing emscripten python3 ffmpeg brotli gzip
    # Without QUEXAL_WERROR the builds keep the setting they were made with.
    local werror=() url=()
    [ -n "${QUEXAL_WERROR:-}" ] && werror=(-DQUEXAL_WERROR="$QUEXAL_WERROR")
    [ -n "${QUEXAL_PAGE_URL+set}" ] && url=(-DQUEXAL_PAGE_URL="$QUEXAL_PAGE_URL")
    quiet_build --reconfigure "$root/build-web-host" "quexal-picgen quexal-capture" -- \
        -DCMAKE_BUILD_TYPE=Release -DQUEXAL_TESTS=OFF -DQUEXAL_WINDOW=OFF "${werror[@]}"
    quiet_build --reconfigure --web "$root/build-web" "" -- \
        -DQUEXAL_PICGEN="$root/build-web-host/quexal-picgen" \
        -DQUEXAL_CAPTURE="$root/build-web-host/quexal-capture" "${werror[@]}" "${url[@]}"
    compress_page
}

serve() {
    echo "QUEXAL: open http://127.0.0.1:$1/ (Ctrl+C stops the server)"
    exec python3 "$root/web/serve.py" "$page" "$1"
}

# A port, 1..65535, or a line and exit status 2.
port() {
    if ! [[ "$1" =~ ^[0-9]{1,5}$ ]] || [ "$1" -lt 1 ] || [ "$1" -gt 65535 ]; then
        refuse "'$1' is not a port (1..65535)"
    fi
    echo "$1"
}

case "${1:-}" in
    --build)
        [ $# -eq 1 ] || refuse "--build takes nothing more"
        build ;;
    --serve)
        [ $# -eq 2 ] || refuse "--serve takes a port"
        p=$(port "$2")
        [ -f "$page/quexal.wasm" ] || { echo "web.sh: no page built yet (scripts/web.sh --build)" >&2; exit 1; }
        serve "$p" ;;
    -h | --help) sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//' ;;
    *)
        [ $# -le 1 ] || refuse "one port at most"
        p=$(port "${1:-8000}")
        build
        serve "$p" ;;
esac
