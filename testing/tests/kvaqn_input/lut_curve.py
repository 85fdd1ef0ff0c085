#!/usr/bin/env python3
"""Writes the points of lookup-table curves as the Input page must compute
them: x scale = width / n and y scale = (height - 1) / n in single precision,
each product rounded to single precision and cut toward zero. Python's
struct module gives the single-precision rounding. One case per line:
width height n entries... ; x0 y0 x1 y1 ... (offsets from the area's left
edge and upward from its bottom line)."""
import struct
import sys


def f32(x):
    return struct.unpack("f", struct.pack("f", x))[0]


def points(entries, width, height):
    n = len(entries)
    xs = f32(f32(width) / f32(n))
    ys = f32(f32(height - 1) / f32(n))
    out = []
    for i, e in enumerate(entries):
        out += [int(f32(f32(i) * xs)), int(f32(f32(e) * ys))]
    return out


CASES = [
    # the identity in a 100 x 50 area
    (100, 50, list(range(256))),
    # the inverse in a 100 x 50 area
    (100, 50, [255 - i for i in range(256)]),
    # single precision cuts 7 x 62 / 14 to 30 where exact arithmetic gives 31
    (62, 32, [13 - i for i in range(14)]),
    # and 7 x 31 / 7 to 30 (the value n reaches the top)
    (20, 32, [7, 0, 3, 7, 1, 2, 6]),
    # a long table in a small area
    (37, 23, [(i * 7919) % 4096 for i in range(4096)]),
]

with open(sys.argv[1], "w") as out:
    for width, height, entries in CASES:
        out.write(" ".join(str(v) for v in [width, height, len(entries)] + entries))
        out.write(" ; ")
        out.write(" ".join(str(v) for v in points(entries, width, height)))
        out.write("\n")
