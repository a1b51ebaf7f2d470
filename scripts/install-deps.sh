#!/usr/bin/env bash
# Installs the Debian packages QUEXAL builds, plays and tests with, if any is missing.
set -euo pipefail

packages=(
  cmake g++ clang make pkg-config
  libsdl2-dev libpng-dev libgtest-dev
  libavcodec-dev libavformat-dev libswscale-dev libavutil-dev
  xvfb xdotool x11-apps x11-utils imagemagick openbox desktop-file-utils  # the window tests
  libclang-rt-14-dev valgrind  # clang's sanitizer and libFuzzer runtimes; the leak checks
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
