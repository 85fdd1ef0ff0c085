#!/usr/bin/env python3
"""Side files of samples next to ffmpeg's gray BMPs for the deep gray image
tests, with what a loaded image must show: the extremes of its samples and
the display bytes of the linear mapping, computed here in single precision
from the file layout alone."""
import math
import shutil
import struct
import sys

data = sys.argv[1]
W, H = 40, 30
TYPES = {"flt": (2, "f"), "i32": (1, "i"), "i16": (5, "H")}


def path(name):
    return "%s/%s" % (data, name)


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def side(name, ext, samples, rows=H, cols=W, typ=None, extra=b"", cut=0, bmp="ff_gray_40x30.bmp"):
    code, fmt = TYPES[ext]
    body = struct.pack("<iii", code if typ is None else typ, rows, cols)
    body += struct.pack("<%d%s" % (len(samples), fmt), *samples) + extra
    with open(path(name + "." + ext), "wb") as f:
        f.write(body[:len(body) - cut] if cut else body)
    shutil.copy(path(bmp), path(name + ".bmp"))


def trunc_clamp(x, lo, hi):
    if math.isnan(x):
        return 0
    if x <= lo:
        return lo
    if x >= hi:
        return hi
    return int(x)


def display(samples, floating):
    finite = [v for v in samples if math.isfinite(v)]
    white, black = f32(max(finite)), f32(min(finite))
    scale = offset = 0.0
    if white != black:
        s = f32(255.0 / f32(white - black))
        o = f32(255.0 - f32(s * white))
        if math.isfinite(s) and math.isfinite(o):
            scale, offset = s, o
    out = bytearray()
    if floating:
        for v in samples:
            if not math.isfinite(v):
                out.append(255 if v > 0 else 0)
            elif v > white:
                out.append(255)
            elif v < black:
                out.append(0)
            else:
                out.append(trunc_clamp(f32(f32(v * scale) + offset), 0, 255))
    else:
        wi = trunc_clamp(white, -2**31, 2**31 - 1)
        bi = trunc_clamp(black, -2**31, 2**31 - 1)
        for v in samples:
            if v > wi:
                out.append(255)
            elif v < bi:
                out.append(0)
            else:
                out.append(trunc_clamp(f32(f32(f32(v) * scale) + offset), 0, 255))
    return black, white, bytes(out)


expect = []


def accepted(name, ext, samples):
    side(name, ext, samples)
    black, white, disp = display(samples, ext == "flt")
    with open(path(name + ".disp"), "wb") as f:
        f.write(disp)
    expect.append("%s %.9g %.9g" % (name, black, white))


raw16 = open(path("ff_gray16le_vflip.raw"), "rb").read()
s16 = list(struct.unpack("<%dH" % (W * H), raw16))
accepted("deep16_40x30", "i16", s16)

rawf = open(path("ff_grayf32le_vflip.raw"), "rb").read()
sf = list(struct.unpack("<%df" % (W * H), rawf))
sf[3], sf[10], sf[17] = float("nan"), float("inf"), float("-inf")
accepted("deepf_40x30", "flt", sf)

s32 = [(x - 17) * 123457 + (y - 11) * 23757 for y in range(H) for x in range(W)]
s32[0], s32[1] = 2000000123, -2000000777  # beyond a float's 24 bits
accepted("deep32_40x30", "i32", s32)

# Side files that do not belong to their BMP: the samples come from the BMP.
side("deepswap_40x30", "i16", s16, rows=W, cols=H)
side("deeptype_40x30", "i16", s16, typ=2)
side("deeplong_40x30", "i16", s16, extra=b"\0")
side("deepshort_40x30", "i16", s16, cut=1)
side("deepnohead_40x30", "i16", [], cut=4)

# The odd-width picture's samples (rows of 37 samples), beside its BMP.
OW, OH = 37, 23
odd = "ff_gray_%dx%d.bmp" % (OW, OH)
raw16 = open(path("ff_gray16le_%dx%d_vflip.raw" % (OW, OH)), "rb").read()
side("deep16_%dx%d" % (OW, OH), "i16", struct.unpack("<%dH" % (OW * OH), raw16), OH, OW, bmp=odd)
rawf = open(path("ff_grayf32le_%dx%d_vflip.raw" % (OW, OH)), "rb").read()
side("deepf_%dx%d" % (OW, OH), "flt", struct.unpack("<%df" % (OW * OH), rawf), OH, OW, bmp=odd)
side("deep32_%dx%d" % (OW, OH), "i32", [(x - 17) * 123457 + (y - 11) * 23757 for y in range(OH) for x in range(OW)],
     OH, OW, bmp=odd)

with open(path("deep_expect.txt"), "w") as f:
    f.write("\n".join(expect) + "\n")
