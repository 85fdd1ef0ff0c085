#!/usr/bin/env python3
"""A BMP file with unpadded rows (the layout the image classes read) of a raw
frame that ffmpeg wrote top row first: 8-bit gray with a gray colour table,
or 24-bit BGR.

Usage: pack_bmp.py RAW WIDTH HEIGHT BITS OUT"""
import struct
import sys


def main(raw, width, height, bits, out):
    row = width * bits // 8
    data = open(raw, "rb").read()
    if len(data) != row * height:
        raise SystemExit("%s holds %d bytes, not %d" % (raw, len(data), row * height))
    pixels = b"".join(data[y * row:(y + 1) * row] for y in reversed(range(height)))
    table = b"".join(struct.pack("<4B", v, v, v, 0) for v in range(256)) if bits == 8 else b""
    off = 14 + 40 + len(table)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 0, len(pixels), 0, 0, 0, 0)
    head = struct.pack("<2sIHHI", b"BM", off + len(pixels), 0, 0, off)
    with open(out, "wb") as f:
        f.write(head + info + table + pixels)


if __name__ == "__main__":
    main(sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), sys.argv[5])
