#!/usr/bin/env bash
# Makes the pictures the stand-in control's frames are built from (rows
# bottom-up, ".bu") and ffmpeg's own top-down export of the same pictures
# (".td"), against which the grabbed buffers are compared.
set -euo pipefail
out=$1
mkdir -p "$out"
cd "$out"
ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }
pic() {  # name size pixel-format [export-format]
  local name=$1 size=$2 fmt=$3 export=${4:-$3}
  ff -f lavfi -i "testsrc=size=$size:rate=1" -frames:v 1 -vf vflip -f rawvideo -pix_fmt "$fmt" "$name.bu"
  ff -f lavfi -i "testsrc=size=$size:rate=1" -frames:v 1 -f rawvideo -pix_fmt "$export" "$name.td"
}
pic gray 64x48 gray
pic gray16 64x48 gray16le
pic bgra 64x48 bgra bgr24
pic bgr24 64x48 bgr24
pic half 320x240 gray
