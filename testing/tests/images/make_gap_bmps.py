#!/usr/bin/env python3
"""BMP files whose pixels do not follow the colour table directly.

For each depth (8-bit gray, 24-bit) two files of the same 5 x 3 picture with
unpadded rows: "packed_<bits>.bmp" with the pixels right behind the colour
table, and "gap_<bits>.bmp" with four bytes between table and pixels and
bfOffBits pointing behind them. Sizes in both headers are consistent, so only
the pixel offset tells the two apart.
"""
import struct
import sys
from pathlib import Path

WIDTH, HEIGHT = 5, 3


def bmp(bits, gap):
    bpp = bits // 8
    pixels = bytes((7 * i + 3) % 256 for i in range(WIDTH * HEIGHT * bpp))
    table = b"".join(struct.pack("<4B", v, v, v, 0) for v in range(256)) if bits == 8 else b""
    off = 14 + 40 + len(table) + gap
    size = off + len(pixels)
    info = struct.pack("<IiiHHIIiiII", 40, WIDTH, HEIGHT, 1, bits, 0, 0, 0, 0, 0, 0)
    head = struct.pack("<2sIHHI", b"BM", size, 0, 0, off)
    return head + info + table + b"\xEE" * gap + pixels


def main():
    out = Path(sys.argv[1])
    out.mkdir(parents=True, exist_ok=True)
    for bits in (8, 24):
        (out / f"packed_{bits}.bmp").write_bytes(bmp(bits, 0))
        (out / f"gap_{bits}.bmp").write_bytes(bmp(bits, 4))
        (out / f"packed_{bits}.raw").write_bytes(bmp(bits, 0)[-WIDTH * HEIGHT * bits // 8:])


if __name__ == "__main__":
    main()
