#!/usr/bin/env python3
"""The contour shapes recomputed from their mouse tracks: the segments a track
leaves, their pixels (float32 slopes done by struct), and the row and column
spans (crossings and touches of the closed kinds, plain pixel lists of the open
kinds). check(path) compares them with what roi_tests wrote.

The file holds one block per contour:
  K kind H          kind code, image height - 1 (scroll display, zoom 1)
  B px py           press (window coordinates)
  T px py flag      a move, with the add-point flag
  E px py           release
  P n x y ...       the point list the library built
  R y n v ...       a row span after PrepareSpans
  C x n v ...       a column span
"""
import itertools
import math
import struct

FREEHANDLINE, POLYLINE, FREEHAND, POLYFREEHAND = 2, 3, 5, 6
CLOSED = (FREEHAND, POLYFREEHAND)
EVERY_MOVE = (FREEHANDLINE, FREEHAND)


def f32(v):
    return struct.unpack("<f", struct.pack("<f", v))[0]


def segments(kind, H, events):
    """The segments (image coordinates) of a new-contour track."""
    def image(px, py):
        return [px, H - py]
    segs = []
    for ev in events:
        if ev[0] == "B":
            p = image(ev[1], ev[2])
            segs = [[p, list(p)]]
        elif ev[0] == "T":
            segs[-1][1] = image(ev[1], ev[2])
            if kind in EVERY_MOVE or ev[3] == 1:
                segs.append([list(segs[-1][1]), list(segs[-1][1])])
        else:
            segs[-1][1] = image(ev[1], ev[2])
            if segs[-1][0] == segs[-1][1]:
                segs[-1][1][0] += 1 if kind in CLOSED else 2
            if kind in CLOSED:
                segs.append([list(segs[-1][1]), list(segs[0][0])])
    return segs


def rasterise(segs):
    pts = []

    def put(x, y, minor_is_x):
        if pts:
            px, py = pts[-1]
            if minor_is_x and abs(x - px) > 1:
                x += -1 if x > px else 1
            if not minor_is_x and abs(y - py) > 1:
                y += -1 if y > py else 1
        pts.append((x, y))

    for (x0, y0), (x1, y1) in segs:
        horizontal = y0 == y1
        vertical = not horizontal and x0 == x1
        s = c = 0.0
        if not horizontal and not vertical:
            s = f32((y0 - y1) / (x0 - x1))
            c = f32(y0 - x0 * s)
        if abs(x0 - x1) < abs(y0 - y1):
            step = 1 if y1 > y0 else -1
            for y in range(y0, y1, step):
                put(x0 if vertical else math.trunc((y - c) / s), y, True)
        else:
            step = 1 if x1 > x0 else -1
            for x in range(x0, x1, step):
                put(x, y0 if horizontal else math.trunc(x * s + c), False)
    return pts


def capacity(pts):
    xs = [p[0] for p in pts]
    ys = [p[1] for p in pts]
    a = max(max(xs) - min(xs), max(ys) - min(ys))
    return max(2 * a, a + 1)


def closed_span(pts, entries, at, axis, cap):
    """The crossing state machine over entries (value, index) in sorted order."""
    other = 1 - axis
    n = len(pts)

    def side(i):
        v = pts[i][other]
        return -1 if v < at else 1 if v > at else 0

    out = []
    prev = nxt = 0
    inside = False
    m = len(entries)
    for j in range(m - 1):
        v, i = entries[j]
        if len(out) < cap:
            out.append(v)
        if nxt == 0:
            nxt = side(i + 1 if i + 1 < n else 0)
        if prev == 0:
            prev = side(i - 1 if i > 0 else n - 1)
        if prev and nxt:
            if prev != nxt:
                inside = not inside
            prev = nxt = 0
        if inside:
            for w in range(v, entries[j + 1][0]):
                if len(out) >= cap:
                    break
                if not out or out[-1] != w:
                    out.append(w)
    if m > 1 and len(out) < cap:
        out.append(entries[-1][0])
    return out


def orders(entries):
    """Every order of the entries sorted by value (equal values in any order);
    a bounded number of them."""
    groups = [list(g) for _, g in itertools.groupby(sorted(entries), key=lambda e: e[0])]
    choices = [list(itertools.permutations(g)) if len(g) <= 4 else [tuple(g)] for g in groups]
    for k, combo in enumerate(itertools.product(*choices)):
        if k >= 256:
            return
        yield [e for g in combo for e in g]


def spans(kind, pts, axis, at):
    """The lists the span may be (several when equal values can come in any
    order)."""
    cap = capacity(pts)
    entries = [(p[axis], i) for i, p in enumerate(pts) if p[1 - axis] == at]
    if kind not in CLOSED:
        if axis == 0 and kind == POLYLINE:
            return [[v for v, _ in entries][:cap]]
        return [sorted(v for v, _ in entries)[:cap]]
    return [closed_span(pts, order, at, axis, cap) for order in orders(entries)]


def check(path, fail):
    """Compares every block of the file; returns the number of contours."""
    blocks = []
    with open(path) as f:
        for line in f:
            w = line.split()
            if not w:
                continue
            if w[0] == "K":
                blocks.append({"kind": int(w[1]), "H": int(w[2]), "events": [], "rows": [], "cols": []})
            elif w[0] in "BE":
                blocks[-1]["events"].append((w[0], int(w[1]), int(w[2])))
            elif w[0] == "T":
                blocks[-1]["events"].append(("T", int(w[1]), int(w[2]), int(w[3])))
            elif w[0] == "P":
                v = list(map(int, w[2:]))
                blocks[-1]["points"] = (int(w[1]), list(zip(v[0::2], v[1::2])))
            else:
                blocks[-1]["rows" if w[0] == "R" else "cols"].append((int(w[1]), int(w[2]), list(map(int, w[3:]))))
    for b in blocks:
        kind = b["kind"]
        want = rasterise(segments(kind, b["H"], b["events"]))
        n, got = b["points"]
        if got != want or n != len(got):
            fail("contour %d %r: points %r, expected %r" % (kind, b["events"][:4], got[:12], want[:12]))
            continue
        for key, axis in (("rows", 0), ("cols", 1)):
            for at, count, values in b[key]:
                possible = spans(kind, want, axis, at)
                if values not in possible or count != len(values):
                    fail("contour %d %r: %s %d is %r, expected %r" % (kind, b["events"][:4], key, at, values[:12],
                                                                    possible[0][:12]))
    return len(blocks)
