#!/usr/bin/env python3
"""Row lists of the regions the extraction tests cut out of the 40 x 30
pictures, computed here from the shapes' definitions (float32 rounding by
struct), for the tests to build the expected images from.

Each region is a line "<kind> left top right bottom" (a contour: the box of
its points, and a line "points n x0 y0 x1 y1 ..." with its point list)
followed by one line per row of its box, bottom row first: "y n x0 x1 ...",
then "end"."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "roi"))
from contour_oracle import POLYFREEHAND, rasterise, spans  # noqa: E402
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


def outline(vertices):
    """The point list of a closed chain through the vertices, joined back to
    the first one."""
    return rasterise([[a, b] for a, b in zip(vertices, vertices[1:] + vertices[:1])])


def closed_row(points, y):
    """A closed contour's row: its pixels, and those between crossings."""
    lists = spans(POLYFREEHAND, points, 0, y)
    if len(lists) != 1:
        raise ValueError("row %d passes a pixel twice" % y)
    return lists[0]


def main(folder):
    lines = []
    for l, t, r, b in ELLIPSES:
        lines.append("ellipse %d %d %d %d" % (l, t, r, b))
        for y in range(b, t + 1):
            xs = ellipse_span(l, t, r, b, True, y)
            lines.append("%d %d %s" % (y, len(xs), " ".join(map(str, xs))))
        lines.append("end")
    for vertices in CONTOURS:
        pts = outline(vertices)
        xs, ys = [x for x, _ in pts], [y for _, y in pts]
        l, t, r, b = min(xs), max(ys), max(xs), min(ys)
        lines.append("contour %d %d %d %d" % (l, t, r, b))
        lines.append("points %d %s" % (len(pts), " ".join("%d %d" % p for p in pts)))
        for y in range(b, t + 1):
            row = closed_row(pts, y)
            lines.append("%d %d %s" % (y, len(row), " ".join(map(str, row))))
        lines.append("end")
    with open(os.path.join(folder, "extract_spans.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main(sys.argv[1])
