#!/usr/bin/env bash
# Makes the AVI files the file-class tests read, and ffmpeg's own decode of
# each (raw frames, top row first) to compare the grabbed frames with.
set -euo pipefail
out=$1
mkdir -p "$out"
cd "$out"
# Each ffmpeg run is bounded; one that does not finish is run once more.
ff() {
  timeout 60 ffmpeg -nostdin -hide_banner -loglevel error -y "$@" ||
    timeout 60 ffmpeg -nostdin -hide_banner -loglevel error -y "$@"
}

# MS Video 1 and Cinepak (sizes must be multiples of 4 for both encoders).
ff -f lavfi -i testsrc=size=64x48:rate=20 -frames:v 6 -c:v msvideo1 msvideo1.avi
ff -i msvideo1.avi -f rawvideo -pix_fmt rgb555le msvideo1.rgb555
ff -f lavfi -i testsrc2=size=64x48:rate=20 -frames:v 6 -c:v cinepak cinepak.avi
ff -i cinepak.avi -f rawvideo -pix_fmt bgr24 cinepak.bgr24

# Raw frames, stored top-down by ffmpeg; odd widths give padded DIB rows.
ff -f lavfi -i testsrc=size=31x17:rate=20 -frames:v 4 -c:v rawvideo -pix_fmt bgr24 bgr24.avi
ff -i bgr24.avi -f rawvideo -pix_fmt bgr24 bgr24.bgr24
ff -f lavfi -i testsrc=size=32x24:rate=20 -frames:v 3 -c:v rawvideo -pix_fmt bgr24 bgr24even.avi
ff -i bgr24even.avi -f rawvideo -pix_fmt bgr24 bgr24even.bgr24
ff -f lavfi -i testsrc=size=31x17:rate=20 -frames:v 4 -c:v rawvideo -pix_fmt pal8 pal8.avi
ff -i pal8.avi -f rawvideo -pix_fmt pal8 pal8.pal8

# 16-bit samples of known values (two rows of four, top row first).
python3 - <<'PY'
import struct
values = [0x7FFF, 0x001F, 0x03E0, 0x7C00, 0x0000, 0x1234, 0x5555, 0x2AAA]
open("rgb555.in", "wb").write(b"".join(struct.pack("<H", v) for v in values) * 2)
PY
ff -f rawvideo -pix_fmt rgb555le -s 4x2 -r 20 -i rgb555.in -c:v rawvideo -pix_fmt rgb555le rgb555.avi

# Two video streams of different sizes: frames come from the first.
ff -f lavfi -i testsrc=size=40x30:rate=20 -f lavfi -i smptebars=size=32x16:rate=20 \
   -map 0:v -map 1:v -frames:v 3 -c:v rawvideo -pix_fmt bgr24 two.avi
ff -i two.avi -map 0:v:0 -f rawvideo -pix_fmt bgr24 two.bgr24

# Files the class must refuse or report as unusable.
ff -f lavfi -i sine=frequency=440:duration=0.5 -c:a pcm_s16le audio.avi
ff -f lavfi -i testsrc=size=32x16:rate=20 -frames:v 2 -c:v rawvideo -pix_fmt gray y800.avi
ff -f lavfi -i testsrc=size=32x16:rate=20 -frames:v 2 -c:v rawvideo -pix_fmt bgra bgra.avi
