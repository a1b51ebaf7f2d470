#!/usr/bin/env bash
# Sets up what is missing, builds quexal-capture if it is not built or out of
# date, and runs it with the arguments given (scripts/capture.sh --help). The
# build says nothing unless it fails, and then shows the compiler's whole
# output; standard output carries only what quexal-capture writes there.
usage="scripts/capture.sh CAPTURE_OPTIONS"
# shellcheck source=scripts/lib.sh
source "$(dirname "$0")/lib.sh"
install_deps
quiet_build "$root/build-capture" quexal-capture -- -DCMAKE_BUILD_TYPE=Release \
    -DQUEXAL_TESTS=OFF -DQUEXAL_WINDOW=OFF
exec "$root/build-capture/quexal-capture" "$@"
