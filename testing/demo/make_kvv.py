#!/usr/bin/env python3
"""Sample media of the video-file plug-in for the demonstration: a ".kvv" file
of ffmpeg testsrc frames and the settings file that names it."""
import os
import struct
import subprocess
import sys


def main(out):
    w, h, n, period = 160, 120, 25, 40
    raw = subprocess.run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc=size=%dx%d:rate=25" % (w, h),
                          "-frames:v", str(n), "-vf", "vflip", "-pix_fmt", "bgr24", "-f", "rawvideo", "-"],
                         check=True, stdout=subprocess.PIPE).stdout
    size = w * h * 3
    assert len(raw) == size * n
    header = struct.pack("<4siiii36s", b"KVV ", 1, 3, n, period, bytes(36))
    fmt = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, size, 0, 0, 0, 0)
    path = os.path.join(out, "sample.kvv")
    with open(path, "wb") as f:
        f.write(header + fmt + raw)
    # The settings stream: tag, version, the file's path as Wine sees it, loop.
    win_path = "Z:" + os.path.abspath(path).replace("/", "\\")
    settings = struct.pack("<100si260si", b"KVV File", 1, win_path.encode("ascii"), 0)
    with open(os.path.join(out, "KvkvvPlugin.KvkvvPluginImpl.settings"), "wb") as f:
        f.write(settings)
    print("sample .kvv:", path)


if __name__ == "__main__":
    main(sys.argv[1])
