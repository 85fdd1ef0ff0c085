#!/usr/bin/env python3
"""Finds the PDFs that image_print_tests printed, renders them with pdftoppm
and checks the position and size of each picture and its overlay marks."""
import glob
import os
import re
import subprocess
import sys
import time

data = sys.argv[1]
lines = open(os.path.join(data, "print_expect.txt")).read().split("\n")
page = list(map(int, lines[0].split()[1:]))
horzres, vertres, dpix, dpiy, offx, offy, physw, physh = page

# Where the PDF printer writes: the Out setting of cups-pdf, ${HOME} expanded.
out_dir = os.path.expanduser("~/PDF")
try:
    for line in open("/etc/cups/cups-pdf.conf"):
        m = re.match(r"\s*Out\s+(\S+)", line)
        if m:
            out_dir = m.group(1).replace("${HOME}", os.path.expanduser("~"))
except OSError:
    pass

failures = []


def fail(msg):
    failures.append(msg)
    print("FAIL:", msg)


RES = 72  # render resolution (dots per inch)


def render(pdf):
    prefix = os.path.join(data, "rendered")
    subprocess.run(["pdftoppm", "-r", str(RES), "-singlefile", pdf, prefix], check=True)
    raw = open(prefix + ".ppm", "rb").read()
    parts = raw.split(maxsplit=4)
    w, h = int(parts[1]), int(parts[2])
    return w, h, parts[4][-w * h * 3:]


def bbox(w, h, px, pred):
    xs, ys = [], []
    for y in range(h):
        row = px[y * w * 3:(y + 1) * w * 3]
        for x in range(w):
            if pred(row[x * 3], row[x * 3 + 1], row[x * 3 + 2]):
                xs.append(x)
                ys.append(y)
    if not xs:
        return None
    return min(xs), min(ys), max(xs) + 1, max(ys) + 1


def close(a, b, tol=3):
    return abs(a - b) <= tol


jobs = []
for line in lines[1:]:
    f = line.split()
    if not f:
        continue
    if f[0] == "job":
        jobs.append((f[1], list(map(int, f[2:7])), []))
    elif f[0] == "mark":
        jobs[-1][2].append(list(map(int, f[1:8])))

for name, (pw, ph, r, g, b), marks in jobs:
    pdf = None
    for _ in range(120):
        found = glob.glob(os.path.join(out_dir, "*%s*.pdf" % name))
        if found and os.path.getsize(found[0]) > 0:
            time.sleep(0.5)
            pdf = found[0]
            break
        time.sleep(0.5)
    if not pdf:
        fail("%s: no PDF in %s" % (name, out_dir))
        continue
    w, h, px = render(pdf)
    sx, sy = RES / dpix, RES / dpiy
    # The printed picture starts at the printable area's corner.
    ex = (offx * sx, offy * sy, (offx + pw) * sx, (offy + ph) * sy)
    box = bbox(w, h, px, lambda R, G, B: abs(R - r) < 40 and abs(G - g) < 40 and abs(B - b) < 40)
    print(name, "page", w, "x", h, "picture", box, "expected", tuple(round(v) for v in ex))
    if not box or not all(close(box[i], ex[i]) for i in range(4)):
        fail("%s: picture at %s, expected %s" % (name, box, ex))
    # Overlay blocks in their colours, at their device rectangles.
    for mr, mg, mb, left, top, right, bottom in marks:
        found = bbox(w, h, px, lambda R, G, B: abs(R - mr) < 50 and abs(G - mg) < 50 and abs(B - mb) < 50)
        em = ((offx + left) * sx, (offy + top) * sy, (offx + right) * sx, (offy + bottom) * sy)
        print(name, "mark", (mr, mg, mb), found, "expected", tuple(round(v) for v in em))
        if not found or not all(close(found[i], em[i]) for i in range(4)):
            fail("%s: mark %s at %s, expected %s" % (name, (mr, mg, mb), found, em))

print("%d failure(s)" % len(failures))
sys.exit(1 if failures else 0)
