#!/usr/bin/env python3
"""Row lists of the regions the extraction tests cut out of the 40 x 30
pictures, computed here from the shapes' definitions (float32 rounding by
struct), for the tests to build the expected images from.

Each region is a line "<kind> left top right bottom" (a contour: the box of
its points, and a line "points n x0 y0 x1 y1 ..." with its point list)
followed by one line per row of its box, bottom row first: "y n x0 x1 ...",
then "end"."""
import math
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "roi"))
from roi_files import ellipse_span  # noqa: E402

ELLIPSES = [
    (5, 25, 30, 3),     # inside the picture
    (10, 12, 17, 5),    # small, odd sizes
    (-6, 33, 20, 10),   # partly left of and above the picture
    (0, 29, 39, 0),     # the whole picture's box
]

# Closed contours by their vertices: a U whose arms leave a gap open at the
# top, and a slanted quadrilateral with single-pixel rows at its tips.
CONTOURS = [
    [(2, 2), (30, 2), (30, 26), (22, 26), (22, 10), (10, 10), (10, 26), (2, 26)],
    [(20, 1), (35, 12), (21, 28), (4, 15)],
]


def f32(v):
    return struct.unpack("<f", struct.pack("<f", v))[0]


def chain(vertices):
    """The point list of a closed chain: each segment without its end point,
    the closing segment back to the first vertex included; a point whose
    minor coordinate jumps by more than 1 moves one pixel back."""
    out = []
    ends = list(zip(vertices, vertices[1:] + vertices[:1]))
    for (x0, y0), (x1, y1) in ends:
        horizontal, vertical = y0 == y1, y0 != y1 and x0 == x1
        s = c = 0.0
        if not horizontal and not vertical:
            s = f32((y0 - y1) / (x0 - x1))
            c = f32(y0 - x0 * s)
        steep = abs(x0 - x1) < abs(y0 - y1)
        if steep:
            pts = [(x0 if vertical else math.trunc((y - c) / s), y) for y in range(y0, y1, 1 if y1 > y0 else -1)]
        else:
            pts = [(x, y0 if horizontal else math.trunc(x * s + c)) for x in range(x0, x1, 1 if x1 > x0 else -1)]
        for x, y in pts:
            if out:
                px, py = out[-1]
                if steep and abs(x - px) > 1:
                    x += -1 if x > px else 1
                if not steep and abs(y - py) > 1:
                    y += -1 if y > py else 1
            out.append((x, y))
    return out


def side(v, at):
    return -1 if v < at else (1 if v > at else 0)


def closed_row(points, y, cap):
    """A closed contour's row: its pixels, and those between crossings."""
    n = len(points)
    on = sorted(((x, i) for i, (x, py) in enumerate(points) if py == y), key=lambda e: e[0])
    if len(set(x for x, _ in on)) != len(on):
        raise ValueError("row %d passes a pixel twice" % y)
    out = []
    prev = nxt = 0
    inside = False
    for j in range(len(on) - 1):
        x, i = on[j]
        if len(out) < cap:
            out.append(x)
        if nxt == 0:
            nxt = side(points[(i + 1) % n][1], y)
        if prev == 0:
            prev = side(points[i - 1][1], y)
        if prev and nxt:
            if prev != nxt:
                inside = not inside
            prev = nxt = 0
        if inside:
            for v in range(x, on[j + 1][0]):
                if len(out) < cap and out[-1] != v:
                    out.append(v)
    if len(on) > 1 and len(out) < cap:
        out.append(on[-1][0])
    return out


def main(folder):
    lines = []
    for l, t, r, b in ELLIPSES:
        lines.append("ellipse %d %d %d %d" % (l, t, r, b))
        for y in range(b, t + 1):
            xs = ellipse_span(l, t, r, b, True, y)
            lines.append("%d %d %s" % (y, len(xs), " ".join(map(str, xs))))
        lines.append("end")
    for vertices in CONTOURS:
        pts = chain(vertices)
        xs, ys = [x for x, _ in pts], [y for _, y in pts]
        l, t, r, b = min(xs), max(ys), max(xs), min(ys)
        a = max(r - l, t - b)
        lines.append("contour %d %d %d %d" % (l, t, r, b))
        lines.append("points %d %s" % (len(pts), " ".join("%d %d" % p for p in pts)))
        for y in range(b, t + 1):
            row = closed_row(pts, y, max(2 * a, a + 1))
            lines.append("%d %d %s" % (y, len(row), " ".join(map(str, row))))
        lines.append("end")
    with open(os.path.join(folder, "extract_spans.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main(sys.argv[1])
