#!/usr/bin/env python3
"""ROI files and records from their byte layout.

write DIR: writes ROI files for the library's loaders (good ones of each
kind and refused ones).
check DIR: reads what roi_tests left in DIR/out: the files SaveToFile wrote
and the object records (through the record and bag reader of the image
checks).
random DIR: the line's pixel lists and the ellipse's spans of the random
shapes, recomputed here with float32 rounding done by struct, and the
contours' point lists and spans of the random tracks through
contour_oracle.py."""
import math
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "images"))
from object_records import Reader, read_record  # noqa: E402
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import contour_oracle  # noqa: E402

VERSION = 0x3F800000
KINDS = {"CcRoiRect": 0, "CcRoiLine": 1, "CcRoiEllipse": 4, "CcRoiPoint": 7}
MEMBERS = {"CcRoiRect": "stImageRect", "CcRoiLine": "stImageLine", "CcRoiEllipse": "stImageEllipse",
           "CcRoiPoint": "stSubPixelImagePoint"}

# The contour kinds, and the points each is saved with (kind k adds k to x).
CONTOURS = {"CcRoiPolyFreeHand": 6, "CcRoiFreeHand": 5, "CcRoiPolyLine": 3, "CcRoiFreeHandLine": 2}


def contour_points(kind):
    return [1 + kind, 2, 3 + kind, -4, -5 + kind, 600000]


def header(kind, size, name, tail=b""):
    raw = name.encode() + b"\0" + tail
    return struct.pack("<Iii", VERSION, kind, size) + raw + b"\0" * (260 - len(raw))


def ints(*v):
    return struct.pack("<%di" % len(v), *v)


def write(folder):
    os.makedirs(folder, exist_ok=True)
    rect = header(0, 16, "python rect", b"\xaa" * 20) + ints(5, 20, 9, 10)
    files = {
        "rect.roi": rect,
        "line.roi": header(1, 16, "python line") + ints(2, 7, 5, 7),
        "ellipse.roi": header(4, 16, "python ellipse") + ints(0, 10, 20, 0),
        "point.roi": header(7, 8, "python point") + struct.pack("<ff", 12.25, 33.5),
        # Refused: version written as a double, a point with 16 bytes of data,
        # data cut short, a header cut short, a kind out of range.
        "rect_version_double.roi": struct.pack("<dii", 1.0, 0, 16) + rect[12:],
        "point_size16.roi": header(7, 16, "fat point") + struct.pack("<ffff", 1, 2, 3, 4),
        "rect_short.roi": header(0, 16, "short rect") + ints(1, 2),
        "header_short.roi": rect[:100],
        "kind_99.roi": header(99, 16, "nothing") + ints(1, 2, 3, 4),
    }
    for cls, kind in CONTOURS.items():
        files["contour_%s.roi" % cls] = header(kind, 3, "python " + cls) + ints(*contour_points(kind))
    for name, data in files.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


# ---- checks ------------------------------------------------------------------

failures = []


def fail(msg):
    failures.append(msg)
    print("FAIL:", msg)


def f32(v):
    return struct.unpack("<f", struct.pack("<f", v))[0]


SAVED = {
    "CcRoiRect": ("saved rect", ints(-3, 40, 17, 5)),
    "CcRoiLine": ("saved line", ints(10, -2, 30, 44)),
    "CcRoiEllipse": ("saved ellipse", ints(0, 9, 8, 1)),
    "CcRoiPoint": ("saved point", struct.pack("<ff", 1.5, -2.25)),
}


def check_files(out):
    for cls, (name, data) in SAVED.items():
        with open(os.path.join(out, "saved_%s.roi" % cls), "rb") as f:
            b = f.read()
        if len(b) != 272 + len(data):
            fail("%s file is %d bytes" % (cls, len(b)))
            continue
        version, kind, size = struct.unpack("<Iii", b[:12])
        if (version, kind, size) != (VERSION, KINDS[cls], len(data)):
            fail("%s header %x %d %d" % (cls, version, kind, size))
        field = b[12:272]
        if field != name.encode() + b"\0" * (260 - len(name)):
            fail("%s name field %r" % (cls, field[:40]))
        if b[272:] != data:
            fail("%s data %r" % (cls, b[272:]))


def check_roi_record(cls, rec, name, data):
    if rec["name"] != name:
        fail("%s record named %r" % (cls, rec["name"]))
    bag_cls, bag = rec["body"]
    if bag_cls != "CcPropertyBag" or bag["name"] != "":
        fail("%s body is %s %r" % (cls, bag_cls, bag["name"]))
    key = "%s::%s" % (cls, MEMBERS[cls])
    if list(bag["body"].keys()) != [key]:
        fail("%s bag keys %r" % (cls, list(bag["body"].keys())))
        return
    typ, value = bag["body"][key]
    if typ != 5 or value != data:
        fail("%s item type %d value %r" % (cls, typ, value))


def check_contour_files(out):
    for cls, kind in CONTOURS.items():
        try:
            with open(os.path.join(out, "saved_%s.roi" % cls), "rb") as f:
                b = f.read()
            name = "saved " + cls
            want = struct.pack("<Iii", VERSION, kind, 3) + name.encode() + b"\0" * (260 - len(name))
            want += ints(*contour_points(kind))
            if b != want:
                fail("%s file %r" % (cls, b[:16] + b[272:]))
            with open(os.path.join(out, "record_%s.bin" % cls), "rb") as f:
                rd = Reader(f.read())
            got_cls, rec = read_record(rd)
            bag_cls, bag = rec["body"]
            key = cls + "::stImageFreeHand"
            items = bag["body"]
            if (got_cls, rec["name"], bag_cls, rd.pos) != (cls, name, "CcPropertyBag", len(rd.buf)):
                fail("%s record: %s %r %s" % (cls, got_cls, rec["name"], bag_cls))
            if list(items.keys()) != [key, key + "::stPOINTS"]:
                fail("%s bag keys %r" % (cls, list(items.keys())))
                continue
            # Colour of the selected pen, the count, two zero words.
            if items[key] != (5, ints(255, 0, 0, 3, 0, 0)):
                fail("%s contour record %r" % (cls, items[key]))
            if items[key + "::stPOINTS"] != (5, ints(*contour_points(kind))):
                fail("%s points %r" % (cls, items[key + "::stPOINTS"]))
        except (OSError, ValueError, KeyError, struct.error) as e:
            fail("%s: %s" % (cls, e))


def check_records(out):
    for cls, (name, data) in SAVED.items():
        try:
            with open(os.path.join(out, "record_%s.bin" % cls), "rb") as f:
                rd = Reader(f.read())
            got_cls, rec = read_record(rd)
            if rd.pos != len(rd.buf) or got_cls != cls:
                fail("%s record: class %s, %d bytes left" % (cls, got_cls, len(rd.buf) - rd.pos))
            check_roi_record(cls, rec, name, data)
        except (ValueError, KeyError, struct.error) as e:
            fail("%s record: %s" % (cls, e))
    try:
        with open(os.path.join(out, "image_with_rois.bin"), "rb") as f:
            rd = Reader(f.read())
        got_cls, rec = read_record(rd)
        items = rec["body"]["list"][1]["body"]["items"]
        if got_cls != "CcGrayImage256" or [c for c, _ in items] != list(SAVED.keys()):
            fail("image record: %s with %r" % (got_cls, [c for c, _ in items]))
        for c, r in items:
            check_roi_record(c, r, SAVED[c][0], SAVED[c][1])
    except (ValueError, KeyError, struct.error) as e:
        fail("image record: %s" % e)


def line_pixels(x1, y1, x2, y2):
    dx, dy = x2 - x1, y2 - y1
    horizontal, vertical = y1 == y2, y1 != y2 and x1 == x2
    s = c = 0.0
    if not horizontal and not vertical:
        s = f32(dy / dx)
        c = f32(y2 - x2 * s)
    if abs(dx) < abs(dy):
        return [(x1 if vertical else math.trunc((y - c) / s), y) for y in range(min(y1, y2), max(y1, y2))]
    return [(x, y1 if horizontal else math.trunc(x * s + c)) for x in range(min(x1, x2), max(x1, x2))]


def axis(low, high):
    radius = f32(f32(abs(high - low)) / 2)
    return radius, f32(high - radius)


def solve(c, r, q, d, cap):
    # The row (or column) at offset d from the centre of the other axis.
    if q == 0.0:
        return []  # flat: (y - cy)^2 / 0 is not a number or infinite
    C = f32(f32(c * c) - (1 - d * d / q) * f32(r * r))
    B = f32(-2 * c)
    D = f32(B * B - 4 * C)
    if not D >= 0:
        return []
    root = math.sqrt(D)
    lo, hi = math.trunc((-B - root) / 2 + 0.5), math.trunc((-B + root) / 2 + 0.5)
    return list(range(lo, hi + 1))[:cap]


def ellipse_span(l, t, r, b, row, at):
    rx, cx = axis(l, r)
    ry, cy = axis(b, t)
    a = max(abs(r - l), abs(t - b))
    cap = max(2 * a, a + 1)
    if row:
        return [] if at < b or at > t else solve(cx, rx, f32(ry * ry), at - cy, cap)
    return [] if at < l or at > r else solve(cy, ry, f32(rx * rx), at - cx, cap)


def check_oracles(out):
    n = 0
    with open(os.path.join(out, "line_pixels.txt")) as f:
        for line in f:
            head, _, rest = line.partition(":")
            seg = list(map(int, head.split()))
            v = list(map(int, rest.split()))
            got = list(zip(v[1::2], v[2::2]))
            want = line_pixels(*seg)
            n += 1
            if got != want or v[0] != len(got):
                fail("line %r: %r, expected %r" % (seg, got[:8], want[:8]))
    if n < 300:
        fail("only %d lines" % n)
    n = 0
    with open(os.path.join(out, "ellipse_spans.txt")) as f:
        for line in f:
            head, _, rest = line.partition(":")
            parts = head.split()
            l, t, r, b, at = map(int, parts[1:])
            v = list(map(int, rest.split()))
            want = ellipse_span(l, t, r, b, parts[0] == "R", at)
            n += 1
            if v[1:] != want or v[0] != len(want):
                fail("ellipse %r %s %d: %r, expected %r" % ((l, t, r, b), parts[0], at, v[1:9], want[:8]))
                if len(failures) > 20:
                    return
    if n < 300:
        fail("only %d ellipse spans" % n)


def check(folder):
    out = os.path.join(folder, "out")
    check_files(out)
    check_records(out)
    check_contour_files(out)
    print("%d failure(s)" % len(failures))
    return 1 if failures else 0


def check_random(folder):
    """The random shapes and tracks (run_oracle.sh runs their tests first)."""
    out = os.path.join(folder, "out")
    try:
        check_oracles(out)
        n = contour_oracle.check(os.path.join(out, "contour_tracks.txt"), fail)
        if n < 200:
            fail("only %d contours" % n)
    except OSError as e:
        fail(str(e))
    print("%d failure(s)" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    if sys.argv[1] == "write":
        write(sys.argv[2])
    elif sys.argv[1] == "random":
        sys.exit(check_random(sys.argv[2]))
    else:
        sys.exit(check(sys.argv[2]))
