#!/usr/bin/env python3
"""Independent writer and reader of ".kvv" video files and of the video-file
plug-in's settings stream, made from their stored layouts, plus the media the
tests use (frames made by ffmpeg's testsrc).

Commands:
  make-media DIR               write the test media into DIR
  check-written DIR            check the files the writer test left in DIR
"""
import hashlib
import os
import struct
import subprocess
import sys

HEADER = struct.Struct("<4siiii36s")          # 56 bytes
BIH = struct.Struct("<IiiHHIIiiII")              # 40 bytes
FRAMES_OFFSET = HEADER.size + BIH.size           # 96
TYPE_GRAY8, TYPE_RGB24, TYPE_HSL24 = 0, 3, 6
SETTINGS = struct.Struct("<100si260si")          # 368 bytes


def bytes_per_pixel(image_type):
    return 1 if image_type == TYPE_GRAY8 else 3


def kvv_bytes(image_type, width, height, frames, period, count=None):
    """A complete .kvv file: header, format, the frames (bottom row first)."""
    size = width * height * bytes_per_pixel(image_type)
    for f in frames:
        assert len(f) == size
    header = HEADER.pack(b"KVV ", 1, image_type, len(frames) if count is None else count, period, bytes(36))
    bits = 8 if image_type == TYPE_GRAY8 else 24
    clr_used = 256 if image_type == TYPE_GRAY8 else 0
    bih = BIH.pack(40, width, height, 1, bits, 0, size, 0, 0, clr_used, 0)
    return header + bih + b"".join(frames)


def read_kvv(data):
    """Parses a .kvv file; returns a dict with the header, format and frames."""
    magic, version, image_type, count, period, reserved = HEADER.unpack_from(data, 0)
    (bi_size, width, height, planes, bits, compression, size_image,
     xppm, yppm, clr_used, clr_important) = BIH.unpack_from(data, HEADER.size)
    frames = [data[FRAMES_OFFSET + i * size_image:FRAMES_OFFSET + (i + 1) * size_image] for i in range(count)]
    return dict(magic=magic, version=version, type=image_type, count=count, period=period,
                reserved=reserved, bi_size=bi_size, width=width, height=height, planes=planes,
                bits=bits, compression=compression, size_image=size_image, xppm=xppm, yppm=yppm,
                clr_used=clr_used, clr_important=clr_important, frames=frames,
                length=len(data))


def settings_bytes(path, loop, tag=b"KVV File", version=1):
    name = path.encode("ascii") if isinstance(path, str) else path
    return SETTINGS.pack(tag, version, name, loop)


def read_settings(data):
    tag, version, name, loop = SETTINGS.unpack_from(data, 0)
    return dict(tag=tag, version=version, path=name.split(b"\0", 1)[0].decode("ascii"), loop=loop)


def ffmpeg_frames(pix_fmt, width, height, count, vflip=True):
    """Raw testsrc frames; bottom row first when vflip is set."""
    cmd = ["ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc=size=%dx%d:rate=25" % (width, height),
           "-frames:v", str(count)]
    if vflip:
        cmd += ["-vf", "vflip"]
    cmd += ["-pix_fmt", pix_fmt, "-f", "rawvideo", "-"]
    raw = subprocess.run(cmd, check=True, stdout=subprocess.PIPE).stdout
    size = width * height * (1 if pix_fmt == "gray" else 3)
    assert len(raw) == size * count, (len(raw), size, count)
    return [raw[i * size:(i + 1) * size] for i in range(count)]


def framemd5(cmd, data=None):
    """(size, hash) of every frame in ffmpeg's framemd5 output."""
    out = subprocess.run(cmd + ["-f", "framemd5", "-"], input=data, check=True,
                         stdout=subprocess.PIPE).stdout.decode()
    rows = []
    for line in out.splitlines():
        if not line or line.startswith("#"):
            continue
        cols = [c.strip() for c in line.split(",")]
        rows.append((cols[4], cols[5]))
    return rows


# Media: name -> (pixel format, library type, width, height, frames, period)
MEDIA = {
    "gray": ("gray", TYPE_GRAY8, 80, 60, 12, 40),
    "rgb": ("bgr24", TYPE_RGB24, 64, 48, 6, 40),
    "hsl": ("bgr24", TYPE_HSL24, 64, 48, 3, 40),
    "single": ("gray", TYPE_GRAY8, 32, 24, 1, 0),
    "live": ("bgr24", TYPE_RGB24, 64, 48, 5, 30),
    "livegray": ("gray", TYPE_GRAY8, 80, 60, 4, 20),
    # A width whose rows are not a multiple of 4 bytes (the reader accepts it).
    "odd": ("gray", TYPE_GRAY8, 30, 20, 3, 10),
}


def make_media(out):
    os.makedirs(out, exist_ok=True)
    for name, (pix, image_type, w, h, n, period) in MEDIA.items():
        frames = ffmpeg_frames(pix, w, h, n)
        with open(os.path.join(out, name + ".kvv"), "wb") as f:
            f.write(kvv_bytes(image_type, w, h, frames, period))
        with open(os.path.join(out, name + ".raw"), "wb") as f:
            f.write(b"".join(frames))
    # Settings streams naming the media by a path relative to the test folder.
    with open(os.path.join(out, "settings-gray-loop.bin"), "wb") as f:
        f.write(settings_bytes("videofile-media\\gray.kvv", 1))
    with open(os.path.join(out, "settings-rgb.bin"), "wb") as f:
        f.write(settings_bytes("videofile-media\\rgb.kvv", 0, tag=b"Some other tag", version=77))
    # A path of 260 characters without a terminator.
    with open(os.path.join(out, "settings-unterminated.bin"), "wb") as f:
        f.write(SETTINGS.pack(b"KVV File", 1, b"x" * 260, 0))
    # Writer input: testsrc frames for the writer test, bottom row first.
    for name, pix, w, h, n in (("writer-gray", "gray", 80, 60, 10), ("writer-rgb", "bgr24", 64, 48, 8)):
        frames = ffmpeg_frames(pix, w, h, n)
        with open(os.path.join(out, name + ".raw"), "wb") as f:
            f.write(b"".join(frames))
    print("media written to", out)


def check_written(folder):
    """Checks the .kvv files the writer test produced against the KvvVideoFile
    layout and against ffmpeg's own decode of testsrc."""
    failures = []

    def expect(cond, text):
        if not cond:
            failures.append(text)

    for name, pix, image_type, w, h, n in (("writer-gray", "gray", TYPE_GRAY8, 80, 60, 10),
                                           ("writer-rgb", "bgr24", TYPE_RGB24, 64, 48, 8)):
        path = os.path.join(folder, name + ".kvv")
        data = open(path, "rb").read()
        k = read_kvv(data)
        size = w * h * bytes_per_pixel(image_type)
        expect(k["magic"] == b"KVV ", name + ": magic")
        expect(k["version"] == 1, name + ": version")
        expect(k["type"] == image_type, name + ": type")
        expect(k["count"] == n, name + ": frame count %d" % k["count"])
        expect(k["reserved"] == bytes(36), name + ": reserved bytes")
        expect((k["bi_size"], k["width"], k["height"], k["planes"]) == (40, w, h, 1), name + ": format size")
        expect(k["bits"] == (8 if image_type == TYPE_GRAY8 else 24), name + ": bit count")
        expect((k["compression"], k["xppm"], k["yppm"], k["clr_important"]) == (0, 0, 0, 0), name + ": zero fields")
        expect(k["clr_used"] == (256 if image_type == TYPE_GRAY8 else 0), name + ": colours used")
        expect(k["size_image"] == size, name + ": image size")
        expect(k["length"] == FRAMES_OFFSET + n * size, name + ": file length %d" % k["length"])
        # The writer's frames, bottom-up, decode in ffmpeg to testsrc's frames.
        decoded = framemd5(["ffmpeg", "-v", "error", "-f", "rawvideo", "-pix_fmt", pix, "-s", "%dx%d" % (w, h),
                            "-i", "-", "-vf", "vflip"], b"".join(k["frames"]))
        source = framemd5(["ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc=size=%dx%d:rate=25" % (w, h),
                           "-frames:v", str(n), "-pix_fmt", pix])
        expect(len(decoded) == n and decoded == source, name + ": frames differ from testsrc")
        # The period field: (last - first) over the frame count of frames the
        # writer paced at least 20 ms apart (more on a loaded machine), so at
        # least 20 * (n - 1) / n less the clock's granularity.
        least = 20 * (n - 1) // n - 16
        expect(least <= k["period"] < 60000, name + ": period %d (mean over the frame count)" % k["period"])
    if failures:
        print("\n".join(failures))
        return 1
    print("written files check out")
    return 0


def main(argv):
    if len(argv) == 3 and argv[1] == "make-media":
        make_media(argv[2])
        return 0
    if len(argv) == 3 and argv[1] == "check-written":
        return check_written(argv[2])
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
