#!/usr/bin/env bash
# Test pictures made by ffmpeg: raw frames (top row first) and the BMP files
# ffmpeg writes from them, for the image file tests.
set -euo pipefail
out="$1/images_data"
rm -rf "$out"
mkdir -p "$out"
ff() { ffmpeg -nostdin -y -loglevel error "$@"; }
for fmt in gray bgr24; do
  ff -f lavfi -i testsrc2=size=40x30:rate=1:duration=1 -frames:v 1 -pix_fmt $fmt -f rawvideo "$out/ff_${fmt}_40x30.raw"
  ff -f rawvideo -pix_fmt $fmt -s 40x30 -i "$out/ff_${fmt}_40x30.raw" -frames:v 1 "$out/ff_${fmt}_40x30.bmp"
done
# Rows of 10 (gray) and 30 (bgr24) bytes: ffmpeg pads them to 12 and 32.
ff -f lavfi -i testsrc2=size=10x6:rate=1:duration=1 -frames:v 1 -pix_fmt gray "$out/ff_gray_10x6.bmp"
ff -f lavfi -i testsrc2=size=10x6:rate=1:duration=1 -frames:v 1 -pix_fmt bgr24 "$out/ff_bgr24_10x6.bmp"
# A picture of odd width (37 x 23, cut out of the same source), whose rows
# are no multiple of 4 bytes in any format. ffmpeg pads BMP rows, which the
# image classes do not read: its raw frames go into BMP files with unpadded
# rows.
odd="-f lavfi -i testsrc2=size=40x30:rate=1:duration=1 -frames:v 1"
for fmt in gray:8 bgr24:24; do
  ff $odd -vf format=${fmt%:*},crop=37:23:2:3 -pix_fmt ${fmt%:*} -f rawvideo "$out/ff_${fmt%:*}_37x23.raw"
  python3 "$(dirname "$0")/pack_bmp.py" "$out/ff_${fmt%:*}_37x23.raw" 37 23 ${fmt#*:} "$out/ff_${fmt%:*}_37x23.bmp"
done
for fmt in gray16le grayf32le; do
  ff $odd -vf format=$fmt,crop=37:23:2:3,vflip -pix_fmt $fmt -f rawvideo "$out/ff_${fmt}_37x23_vflip.raw"
done
# Deep gray samples of the same picture, bottom row first, and the side
# files made from them; a side file that cannot take any bytes.
ff -f lavfi -i testsrc2=size=40x30:rate=1:duration=1 -frames:v 1 -vf vflip -pix_fmt gray16le -f rawvideo "$out/ff_gray16le_vflip.raw"
ff -f lavfi -i testsrc2=size=40x30:rate=1:duration=1 -frames:v 1 -vf vflip -pix_fmt grayf32le -f rawvideo "$out/ff_grayf32le_vflip.raw"
python3 "$(dirname "$0")/make_deep_fixtures.py" "$out"
ln -s /dev/full "$out/deepfull_out.flt"
ls "$out" >/dev/null
# Files whose pixel offset leaves a gap behind the colour table, and their
# packed twins with the pixel bytes alone.
python3 "$(dirname "$0")/make_gap_bmps.py" "$out"
# Row lists of the regions the extraction tests cut out.
python3 "$(dirname "$0")/extract_spans.py" "$out"
