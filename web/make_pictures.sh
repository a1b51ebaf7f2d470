#!/usr/bin/env bash
# The page's pictures, taken from the show itself: the capture tool renders
# two frames of the show with seed 1, FFmpeg's command line crops and scales.
#
#   make_pictures.sh CAPTURE OUTDIR
#
# OUTDIR gets preview.png (1200 x 630, for link previews: the emblem scene's
# frame in its 4:3 shape, centred on black), icon-192.png, icon-512.png,
# apple-touch-icon.png (180 x 180) and favicon.png (32 x 32), square crops of
# the title's emblem. FFMPEG names FFmpeg's command line (default: ffmpeg).
set -euo pipefail
capture=$(realpath "$1")
out=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"  # no gfx folder here: the built-in pictures

kPreviewRefresh=1100  # the emblem scene: "QUEXAL" on blue
kIconRefresh=300      # the title: the emblem alone in the middle
for r in $kPreviewRefresh $kIconRefresh; do
  "$capture" --seed 1 --png . --from refresh:$r --to refresh:$r
done
frame() { printf '%06d.png' "$1"; }

ffmpeg=("${FFMPEG:-ffmpeg}" -nostdin -hide_banner -loglevel error -y)
# Crisp to 1280 x 800, then one smooth step to the 4:3 shape, as the page draws it.
"${ffmpeg[@]}" -i "$(frame $kPreviewRefresh)" \
  -vf "format=rgb24,scale=1280:800:flags=neighbor,scale=840:630:flags=bilinear,pad=1200:630:180:0:black" \
  "$out/preview.png"
# 128 x 128 pixels around the emblem, with the monitor's 5:6 pixel shape left
# out: an icon is seen square.
for size in 512 192 180 32; do
  name=icon-$size.png
  [ $size = 180 ] && name=apple-touch-icon.png
  [ $size = 32 ] && name=favicon.png
  "${ffmpeg[@]}" -i "$(frame $kIconRefresh)" \
    -vf "format=rgb24,crop=128:128:96:32,scale=1024:1024:flags=neighbor,scale=$size:$size:flags=area" \
    "$out/$name"
done
