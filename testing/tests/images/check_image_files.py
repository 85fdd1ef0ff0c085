#!/usr/bin/env python3
"""Independent checks of what image_file_tests leaves behind: the library's
BMP files decoded by ffmpeg, its H/S/L conversions against colorsys, and its
object-stream records parsed from their byte layout."""
import colorsys
import os
import struct
import subprocess
import sys

data = sys.argv[1]
failures = []


def fail(msg):
    failures.append(msg)
    print("FAIL:", msg)


def ffmpeg_raw(path, pix_fmt):
    return subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-i", path, "-f", "rawvideo",
                           "-pix_fmt", pix_fmt, "-"], check=True, capture_output=True).stdout


def read(name):
    with open(os.path.join(data, name), "rb") as f:
        return f.read()


# 1. The library's BMP files decode in ffmpeg to the pixels the library holds.
gray = ffmpeg_raw(os.path.join(data, "lib_gray_40x30.bmp"), "rgb24")
expect = read("lib_gray_40x30.raw")
if gray[0::3] != expect or gray[1::3] != expect or gray[2::3] != expect:
    fail("gray BMP differs in ffmpeg's decode")
for name in ("lib_rgb_40x30", "lib_hsl_40x30"):
    got = ffmpeg_raw(os.path.join(data, name + ".bmp"), "bgr24")
    if got != read(name + ".raw"):
        fail(name + " differs in ffmpeg's decode")

labels = read("lib_binary_40x30.raw")
got = ffmpeg_raw(os.path.join(data, "lib_binary_blank.bmp"), "rgb24")
if got[0::3] != labels or got[1::3] != labels or got[2::3] != labels:
    fail("binary BMP saved before drawing is not shown through its gray ramp")
got = ffmpeg_raw(os.path.join(data, "lib_binary_drawn.bmp"), "rgb24")
shown = bytes(0 if v == 1 else 255 for v in labels)
if got[0::3] != shown or got[1::3] != shown or got[2::3] != shown:
    fail("binary BMP saved after drawing does not show label 1 black and the rest white")

# Side files of the deep gray images: header and samples.
for name, code, size in (("deep_out_f.flt", 2, 4), ("deep_out_i32.i32", 1, 4), ("deep_out_i16.i16", 5, 2)):
    side = read(name)
    typ, rows, cols = struct.unpack("<iii", side[:12])
    samples = read(name.split(".")[0] + ".samples")
    if typ != code or rows * cols * size != len(samples) or side[12:] != samples:
        fail("%s: header %r or samples differ" % (name, (typ, rows, cols)))
    width, height = struct.unpack("<ii", read(name.split(".")[0] + ".bmp")[18:26])
    if (width, height) != (cols, rows):
        fail("%s: %d x %d beside a BMP of %d x %d" % (name, cols, rows, width, height))

# 2. H/S/L conversions against colorsys, within one level (the library
# truncates; hue is circular on 0..240).
def near(a, b, period=None):
    d = abs(a - b)
    if period:
        d = min(d, period - d)
    return d <= 1.0 + 1e-9

for line in read("hsl_rgb_to_hsl.csv").decode().split():
    r, g, b, H, S, L = map(int, line.split(","))
    h, l, s = colorsys.rgb_to_hls(r / 255, g / 255, b / 255)
    if not (near(H, h * 240, 240) and near(S, s * 240) and near(L, l * 240)):
        fail("RGB %d,%d,%d gave H/S/L %d,%d,%d; colorsys %.2f,%.2f,%.2f" % (r, g, b, H, S, L, h * 240, s * 240, l * 240))
        break
for line in read("hsl_hsl_to_rgb.csv").decode().split():
    H, S, L, r, g, b = map(int, line.split(","))
    er, eg, eb = colorsys.hls_to_rgb(H / 240, L / 240, S / 240)
    if not (near(r, er * 255) and near(g, eg * 255) and near(b, eb * 255)):
        fail("H/S/L %d,%d,%d gave RGB %d,%d,%d; colorsys %.2f,%.2f,%.2f" % (H, S, L, r, g, b, er * 255, eg * 255, eb * 255))
        break

# 3. Stream records.
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from object_records import Reader, read_record  # noqa: E402

for cls, bpp in (("CcGrayImage256", 1), ("Cc24BitRGBImage", 3), ("Cc24BitHSLImage", 3), ("CcBinaryImage", 1)):
    try:
        rd = Reader(read("lib_stream_%s.bin" % cls))
        got_cls, rec = read_record(rd)
        if rd.pos != len(rd.buf):
            fail(cls + ": bytes after the record")
        if got_cls != cls or rec["name"] != "rec":
            fail(cls + ": header names %s, %s" % (got_cls, rec["name"]))
        bag = rec["body"]["bag"]
        if bpp == 1:
            size_key, data_key = "DIB_SIZE", "DIB_DATA"
            if bag["IMAGE_NAME"] != (4, b"rec\0"):
                fail(cls + ": IMAGE_NAME item " + repr(bag["IMAGE_NAME"]))
        else:
            size_key, data_key = cls + "_Size", cls + "_Data"
        typ, size = bag[size_key]
        size = struct.unpack("<I", size)[0]
        dtyp, dib = bag[data_key]
        if typ != 1 or dtyp != 5 or len(dib) != size:
            fail(cls + ": size/data items")
        hsize, w, h, planes, bits = struct.unpack("<IiiHH", dib[:16])
        table = 1024 if bpp == 1 else 0
        if (hsize, w, h, planes, bits) != (40, 11, 6, 1, bpp * 8) or size != 40 + table + w * h * bpp:
            fail(cls + ": DIB header %r size %d" % ((hsize, w, h, planes, bits), size))
        rows = dib[40 + table:]
        top_down = b"".join(rows[(h - 1 - y) * w * bpp:(h - y) * w * bpp] for y in range(h))
        if top_down != read("lib_stream_%s.raw" % cls):
            fail(cls + ": stored pixels differ")
        if bpp == 1 and dib[40:40 + 1024] != b"".join(bytes((v, v, v, 0)) for v in range(256)):
            fail(cls + ": colour table is not the image's own gray ramp")
        items = rec["body"]["list"][1]["body"]["items"]
        if [(c, r["name"]) for c, r in items] != [("CcPropertyBag", "note"), ("CcList", "inner")]:
            fail(cls + ": attached objects " + repr([(c, r["name"]) for c, r in items]))
    except (ValueError, KeyError, struct.error) as e:
        fail("%s: %s" % (cls, e))

# A binary record keeps the colour table of its last draw.
try:
    rd = Reader(read("lib_stream_binary_drawn.bin"))
    cls, rec = read_record(rd)
    bag = rec["body"]["bag"]
    dib = bag["DIB_DATA"][1]
    hsize, w, h = struct.unpack("<Iii", dib[:12])
    table = b"".join(bytes((0, 0, 0, 0)) if v == 1 else bytes((255, 255, 255, 0)) for v in range(256))
    rows = dib[40 + 1024:]
    top_down = b"".join(rows[(h - 1 - y) * w:(h - y) * w] for y in range(h))
    if cls != "CcBinaryImage" or rec["name"] != "labels" or bag["IMAGE_NAME"] != (4, b"labels\0"):
        fail("drawn binary record: names %s, %s" % (cls, rec["name"]))
    if (w, h) != (40, 30) or dib[40:40 + 1024] != table or top_down != read("lib_binary_40x30.raw"):
        fail("drawn binary record: size, label colours or labels differ")
    if rd.pos != len(rd.buf):
        fail("drawn binary record: bytes after the record")
except (ValueError, KeyError, struct.error) as e:
    fail("drawn binary record: %s" % e)

print("%d failure(s)" % len(failures))
sys.exit(1 if failures else 0)
