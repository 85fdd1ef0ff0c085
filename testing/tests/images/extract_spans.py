#!/usr/bin/env python3
"""Row lists of the regions the extraction tests cut out of the 40 x 30
pictures, computed here from the shapes' definitions (float32 rounding by
struct), for the tests to build the expected images from.

Each region is a line "<kind> left top right bottom" followed by one line per
row of its bounding box, bottom row first: "y n x0 x1 ...", then "end"."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "roi"))
from roi_files import ellipse_span  # noqa: E402

ELLIPSES = [
    (5, 25, 30, 3),     # inside the picture
    (10, 12, 17, 5),    # small, odd sizes
    (-6, 33, 20, 10),   # partly left of and above the picture
    (0, 29, 39, 0),     # the whole picture's box
]


def main(folder):
    lines = []
    for l, t, r, b in ELLIPSES:
        lines.append("ellipse %d %d %d %d" % (l, t, r, b))
        for y in range(b, t + 1):
            xs = ellipse_span(l, t, r, b, True, y)
            lines.append("%d %d %s" % (y, len(xs), " ".join(map(str, xs))))
        lines.append("end")
    with open(os.path.join(folder, "extract_spans.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main(sys.argv[1])
