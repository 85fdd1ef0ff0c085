#!/usr/bin/env bash
# Pictures that feed the test capture device, and the frames a host must
# receive from them, all made by ffmpeg: BMP files (DIB rows padded to 4
# bytes, bottom-up) and raw frames, packed, bottom-up (vflip) or top-down.
set -euo pipefail
out=$1
mkdir -p "$out"
cd "$out"
ff() { ffmpeg -nostdin -v error -y "$@"; }
src=testsrc2=size=30x20:rate=1
ff -f lavfi -i "$src" -frames:v 1 -pix_fmt bgr24 rgb-30x20.bmp
ff -f lavfi -i "$src" -frames:v 1 -vf vflip -pix_fmt bgr24 -f rawvideo rgb-30x20-bottomup.raw
ff -f lavfi -i "$src" -frames:v 1 -pix_fmt gray gray-30x20.bmp
ff -f lavfi -i "$src" -frames:v 1 -vf vflip -pix_fmt gray -f rawvideo gray-30x20-bottomup.raw
ff -f lavfi -i "$src" -frames:v 1 -pix_fmt gray -f rawvideo gray-30x20-topdown.raw
ff -f lavfi -i testsrc2=size=32x24:rate=1 -frames:v 1 -pix_fmt bgr24 -f rawvideo rgb-32x24-topdown.raw
ff -f lavfi -i testsrc2=size=32x24:rate=1 -frames:v 1 -pix_fmt gray -f rawvideo gray-32x24-topdown.raw
ff -f lavfi -i testsrc2=size=32x24:rate=1 -frames:v 1 -vf vflip -pix_fmt gray -f rawvideo gray-32x24-bottomup.raw
