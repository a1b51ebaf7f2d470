#!/usr/bin/env bash
# Installs the Debian packages QUEXAL builds, plays and tests with, if any is missing.
usage="scripts/install-deps.sh"
# shellcheck source=scripts/lib.sh
source "$(dirname "$0")/lib.sh"
no_arguments "$@"

packages=(
    cmake g++ clang make pkg-config python3
    libsdl2-dev libpng-dev libgtest-dev
    libavcodec-dev libavformat-dev libswscale-dev libavutil-dev
    xvfb xdotool x11-apps x11-utils imagemagick openbox desktop-file-utils  # the window tests
    libclang-rt-14-dev valgrind  # clang's sanitizer and libFuzzer runtimes; the leak checks
)
install_missing "${packages[@]}"
