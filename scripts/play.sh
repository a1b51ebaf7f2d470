#!/usr/bin/env bash
# Sets up what is missing, builds, and plays the demo in a window; arguments
# go to quexal (scripts/play.sh --fullscreen, --help lists them). The first
# build says so in one line; a build says nothing more unless it fails, and
# then shows the compiler's whole output.
usage="scripts/play.sh [QUEXAL_OPTIONS]"
# shellcheck source=scripts/lib.sh
source "$(dirname "$0")/lib.sh"
install_deps
quiet_build "$root/build-play" quexal -- -DCMAKE_BUILD_TYPE=Release -DQUEXAL_TESTS=OFF
exec "$root/build-play/quexal" "$@"
