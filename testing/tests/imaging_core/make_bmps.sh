#!/usr/bin/env bash
# Test data made by ffmpeg: BMP files (gray, pal8, bgr24; 16 x 8, and a gray
# 10 x 4 one whose rows are padded) and ffmpeg's own decode of each as raw
# rows in bottom-up order, for the library's loaders to be compared with.
set -euo pipefail
out=$1
mkdir -p "$out"
src=(-f lavfi -i testsrc2=size=16x8:rate=1 -frames:v 1)
ff() { ffmpeg -nostdin -loglevel error -y "$@"; }
for fmt in gray pal8 bgr24; do
  ff "${src[@]}" -pix_fmt $fmt "$out/ff_$fmt.bmp"
done
ff -f lavfi -i testsrc2=size=10x4:rate=1 -frames:v 1 -pix_fmt gray "$out/ff_gray_w10.bmp"
# Decoded references, bottom row first.
ff -i "$out/ff_gray.bmp" -vf vflip -f rawvideo -pix_fmt gray "$out/ff_gray.raw"
ff -i "$out/ff_pal8.bmp" -vf vflip -f rawvideo -pix_fmt bgr24 "$out/ff_pal8.bgr"
ff -i "$out/ff_bgr24.bmp" -vf vflip -f rawvideo -pix_fmt bgr24 "$out/ff_bgr24.raw"
