#!/usr/bin/env bash
# Makes the AVI files the plug-in tests grab from and play, ffmpeg's own
# decode of each (raw frames, top row first), and a settings stream written
# by the Python layout reader.
set -euo pipefail
out=$1
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
mkdir -p "$out"
cd "$out"
ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }

# Three frames of MS Video 1: grab order and wrap-around.
ff -f lavfi -i testsrc=size=64x48:rate=1 -frames:v 3 -c:v msvideo1 three.avi
ff -i three.avi -f rawvideo -pix_fmt rgb555le three.rgb555
# Three raw 24-bit frames (top-down in the file) for live video.
ff -f lavfi -i testsrc=size=40x30:rate=5 -frames:v 3 -c:v rawvideo -pix_fmt bgr24 live.avi
ff -i live.avi -f rawvideo -pix_fmt bgr24 live.bgr24
# 8-bit palette frames of an odd width.
ff -f lavfi -i testsrc=size=31x17:rate=20 -frames:v 2 -c:v rawvideo -pix_fmt pal8 pal8.avi
ff -i pal8.avi -f rawvideo -pix_fmt pal8 pal8.pal8
# Files the plug-in refuses: no decompressor, a 32-bit frame, no video at all.
ff -f lavfi -i testsrc=size=32x16:rate=20 -frames:v 2 -c:v rawvideo -pix_fmt gray y800.avi
ff -f lavfi -i testsrc=size=32x16:rate=20 -frames:v 2 -c:v rawvideo -pix_fmt bgra bgra.avi
ff -f lavfi -i sine=frequency=440:duration=0.5 -c:a pcm_s16le audio.avi

python3 "$here/avi_settings.py" write python.aps 'aviplugin-media\three.avi'
