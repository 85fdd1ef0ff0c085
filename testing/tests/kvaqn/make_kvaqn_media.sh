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
# The 64 x 48 picture as a board that scales in hardware delivers it at
# 200 % by 150 % and at 150 % by 200 %.
scaled() {  # name size
  local name=$1 size=$2 w=${2%x*} h=${2#*x}
  ff -f lavfi -i "testsrc=size=64x48:rate=1" -frames:v 1 -vf "scale=$w:$h:flags=neighbor,vflip" -f rawvideo -pix_fmt gray "$name.bu"
  ff -f lavfi -i "testsrc=size=64x48:rate=1" -frames:v 1 -vf "scale=$w:$h:flags=neighbor" -f rawvideo -pix_fmt gray "$name.td"
}
scaled up200x150 128x72
scaled up150x200 96x96
