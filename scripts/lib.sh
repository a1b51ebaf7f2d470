# shellcheck shell=bash
# Sourced by the scripts: their name and the repository's folder, the one
# way they refuse an argument, install what is missing and build.
#   script                 the script's file name, which begins its messages
#   root                   the repository
#   jobs                   compile jobs: JOBS, or every core
#   usage                  set by the script: its usage line, for refuse and --help
#   refuse MESSAGE         "script: MESSAGE (usage: ...)" on stderr, exit 2
#   no_arguments ARGS...   refuses any argument but -h/--help, which prints usage
#   install_missing PKG... the Debian packages among them not installed yet,
#                          through apt-get (with sudo unless root), saying which
#   install_deps           those QUEXAL builds, plays and tests with
#                          (scripts/install-deps.sh)
#   quiet_build [--reconfigure] [--web] DIR TARGETS -- CMAKE_ARGS...
#       configures DIR with CMAKE_ARGS when it has no build yet (or always with
#       --reconfigure), then builds TARGETS (space-separated; empty: all).
#       --web: the web project (web/) with Debian's emscripten.
#       Silent on success but for one line the first time, first_build_note
#       ("building QUEXAL, about half a minute…" unless the script sets it;
#       empty: none); on failure the whole log, then one line, and exit 1.
#   web_test_ready         what the web page's Playwright scripts need:
#                          chromium, npm and tests/web's node package
#   serve_page             serves the page built last (scripts/web.sh --serve)
#                          on a free port of 127.0.0.1, sets page_url to its
#                          address once it answers, and stops the server when
#                          the script exits
set -euo pipefail
script=$(basename "$0")
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=${JOBS:-$(nproc)}
usage=${usage:-"$script"}
first_build_note=${first_build_note-"building QUEXAL, about half a minute…"}

refuse() {
    echo "$script: $1 (usage: $usage)" >&2
    exit 2
}

no_arguments() {
    case "${1:-}" in
        "") ;;
        -h | --help)
            echo "usage: $usage"
            exit 0
            ;;
        *) refuse "unknown argument '$1'" ;;
    esac
}

install_missing() {
    local missing=() p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" ||
            missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}" >&2
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends \
        "${missing[@]}"
}

install_deps() {
    "$root/scripts/install-deps.sh" >&2
}

quiet_build() {
    local reconfigure=0 project=$root configure=(cmake) build_env=()
    while [ "$1" = "--reconfigure" ] || [ "$1" = "--web" ]; do
        if [ "$1" = "--reconfigure" ]; then
            reconfigure=1
        else
            # Debian's emscripten needs its node modules found at link time.
            project=$root/web
            build_env=(NODE_PATH=/usr/share/nodejs)
            configure=(env NODE_PATH=/usr/share/nodejs emcmake cmake)
        fi
        shift
    done
    local dir=$1 targets=$2
    shift 2
    [ "${1:-}" = "--" ] && shift
    local log status=0
    log=$(mktemp)
    local target_args=()
    [ -n "$targets" ] && read -ra target_args <<<"--target $targets"
    if [ ! -f "$dir/CMakeCache.txt" ]; then
        [ -n "$first_build_note" ] && echo "$first_build_note" >&2
        reconfigure=1
    fi
    {
        if [ $reconfigure -eq 1 ]; then
            "${configure[@]}" -S "$project" -B "$dir" "$@"
        fi &&
            env "${build_env[@]}" cmake --build "$dir" -j"$jobs" "${target_args[@]}"
    } >"$log" 2>&1 || status=$?
    if [ $status -ne 0 ]; then
        cat "$log" >&2
        rm -f "$log"
        echo "$script: the build in $dir failed (its log above)" >&2
        exit 1
    fi
    rm -f "$log"
}

web_test_ready() {
    install_missing chromium
    command -v npm >/dev/null || install_missing npm # any npm will do
    # The lock file pins the package; installed again only when it is missing.
    if [ ! -f "$root/tests/web/node_modules/playwright-core/package.json" ]; then
        (cd "$root/tests/web" && npm ci --no-audit --no-fund --loglevel=error)
    fi
}

serve_page() {
    local port
    port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0))
print(s.getsockname()[1])')
    server_log=$(mktemp)
    "$root/scripts/web.sh" --serve "$port" >"$server_log" 2>&1 &
    server=$!
    trap stop_server EXIT
    for _ in $(seq 100); do
        (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
        kill -0 "$server" 2>/dev/null || {
            cat "$server_log" >&2
            exit 1
        }
        sleep 0.1
    done
    page_url="http://127.0.0.1:$port/"
}

stop_server() {
    local status=$?
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
    rm -f "$server_log"
    exit "$status"
}
