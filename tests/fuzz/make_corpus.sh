#!/usr/bin/env bash
# Writes the hand-made part of the fuzzers' seed corpora under
# tests/fuzz/corpus/ anew: the demo's seven pictures and small hostile PCX
# files for the picture reader (pcx/) and for the short show (show/, each file
# behind the mask byte that says which pictures it stands for), and command
# lines for the capture tool's options (options/, arguments separated by NUL
# bytes). The files named by a SHA-1 are inputs that long fuzzing runs found
# and merged in (scripts/fuzz.sh says how); they are left as they are.
#   tests/fuzz/make_corpus.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
corpus="$root/tests/fuzz/corpus"
mkdir -p "$corpus/pcx" "$corpus/show" "$corpus/options"
scratch=$(mktemp)
trap 'rm -f "$scratch"' EXIT

# One byte of the given value: the value is written into the format on purpose.
# shellcheck disable=SC2059
byte() { printf "\\x$(printf %02x "$1")"; }
word() {  # a little-endian 16-bit word
    byte $(($1 & 255))
    byte $(($1 >> 8 & 255))
}
bytes() {  # bytes COUNT VALUE
    local n
    for ((n = 0; n < $1; n++)); do byte "$2"; done
}

# The 128 header bytes: header MAXGAUCHE MAXHAUT OCTETSPARLIGNE [PLANS [MINGAUCHE MINHAUT]]
header() {
    printf '\x0a\x05\x01\x08'
    word "${5:-0}"
    word "${6:-0}"
    word "$1"
    word "$2"
    word 72
    word 72
    bytes 48 0
    printf '\x00'
    byte "${4:-1}"
    word "$3"
    word 1
    bytes 58 0
}

# A 256-colour table: the marker 12, then a grey ramp.
table() {
    local e
    printf '\x0c'
    for ((e = 0; e < 256; e++)); do bytes 3 "$e"; done
}

# The hostile files, 16 x 16 unless said otherwise.
hostile() {  # hostile NAME: writes the file to stdout
    case "$1" in
        empty) ;;
        header-cut) header 15 15 16 >"$scratch"; head -c 60 "$scratch" ;;
        header-only) header 15 15 16 ;;
        data-cut) header 15 15 16; bytes 100 7 ;;
        zero-runs) header 15 15 16; for ((r = 0; r < 64; r++)); do printf '\xc0\x09'; done
                   printf '\xff\x05\xff\x05\xff\x05\xff\x05\xc4\x05'; table ;;
        run-past-end) header 3 3 4; printf '\xff\xfe'; table ;;
        run-at-end) header 15 15 16; bytes 255 3; printf '\xff' ;;
        most-pixels) header 254 257 255  # 255 x 258 = 65790 pixels: one row too many
                     for ((r = 0; r < 1045; r++)); do printf '\xff\xfe'; done; table ;;
        all-pixels) header 254 256 255  # 255 x 257 = 65535 pixels, the most accepted
                    for ((r = 0; r < 1040; r++)); do printf '\xff\xfe'; done; printf '\xcf\xfe'; table ;;
        huge) header 65535 65535 65535; bytes 64 254; table ;;
        wraps-to-zero) header 65535 0 0; bytes 16 254; table ;;
        one-pixel) header 0 0 1; printf '\xfe'; table ;;
        row-longer) header 15 15 17; bytes 272 254; table ;;
        row-shorter) header 15 15 15; bytes 256 254; table ;;
        no-table) header 15 15 16; bytes 256 254 ;;
        table-in-header) header 15 15 16 >"$scratch"  # the marker 769 bytes from the end
                         head -c 10 "$scratch"; printf '\x0c'; tail -c 117 "$scratch"; bytes 651 1 ;;
        two-planes) header 15 15 16 2; bytes 512 254; table ;;
        origin) header 15 15 16 1 1 1; bytes 256 254; table ;;
        *) echo "no hostile file $1" >&2; exit 1 ;;
    esac
}

names=(alpha biohaz opengl2 cars bato2 idees4 paps)
for p in "${!names[@]}"; do
    name=${names[$p]}
    cp "$root/gfx/$name.pcx" "$corpus/pcx/$name.pcx"
    { byte $((1 << p)); cat "$root/gfx/$name.pcx"; } >"$corpus/show/$name"
done
for h in empty header-cut header-only data-cut zero-runs run-past-end run-at-end most-pixels \
    all-pixels huge wraps-to-zero one-pixel row-longer row-shorter no-table table-in-header \
    two-planes origin; do
    hostile "$h" >"$corpus/pcx/$h.pcx"
    { printf '\x7f'; hostile "$h"; } >"$corpus/show/all-$h"
done
# Several pictures at once: a one-pixel font, a 65535-pixel title picture and
# a cars sheet with no colour table.
{
    printf '\x01'; hostile one-pixel; printf 'QXPC\x02'; hostile all-pixels
    printf 'QXPC\x08'; hostile no-table
} >"$corpus/show/three-pictures"

option() {  # option NAME ARG...: the arguments joined by NUL bytes
    local name=$1 first=1
    shift
    for a in "$@"; do
        [ $first -eq 1 ] || printf '\0'
        printf '%s' "$a"
        first=0
    done >"$corpus/options/$name"
}
option keys --keys '30:space,60:f1,90:esc'
option keys-comma --keys '5:,,6:0xff,7:F12,8:a'
option keys-bad --keys '5:nokey,:x,9'
option keys-equals '--keys=0:esc,1:0x1b,18446744073709551615:up'
option whole --seed 4294967295 --timeline t.tsv --raw r.raw --png dir --scale 16 --from refresh:2 \
    --to step:3 --every 4 --stats
option video --video v.mkv --fps 30000/1001 --scale 1
option fps --video v.mp4 --fps=59.94
option twice --seed 1 --seed 2
option bad-numbers --from 10 --to 2 --every 0 --scale 17
option help --help
