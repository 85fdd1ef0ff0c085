#!/usr/bin/env python3
"""Reader and writer of the AVI plug-in's settings stream (364 bytes: a
100-byte tag, a little-endian int32 version, a 260-byte NUL-terminated path).

  avi_settings.py write FILE PATH        writes a stream naming PATH
  avi_settings.py check DIR              checks the streams the plug-in saved
                                         into DIR against DIR/expected.txt
"""
import os
import struct
import sys

SIZE = 364
TAG = b"AVI File"


def parse(data):
    if len(data) != SIZE:
        raise ValueError("stream is %d bytes, not %d" % (len(data), SIZE))
    tag, version, path = struct.unpack("<100si260s", data)
    return tag, version, path


def write(name, path):
    body = path.encode("ascii")
    data = struct.pack("<100si260s", TAG, 1, body)
    with open(name, "wb") as f:
        f.write(data)


def check(folder):
    failures = []
    # expected.txt: one line per saved stream, "<file>|<path or empty>"
    with open(os.path.join(folder, "expected.txt"), encoding="ascii") as f:
        lines = [l.rstrip("\r\n") for l in f if l.strip()]
    if not lines:
        failures.append("no saved streams listed")
    for line in lines:
        name, expected = line.split("|", 1)
        data = open(os.path.join(folder, name), "rb").read()
        try:
            tag, version, path = parse(data)
        except ValueError as e:
            failures.append("%s: %s" % (name, e))
            continue
        if tag != TAG + b"\0" * (100 - len(TAG)):
            failures.append("%s: tag %r" % (name, tag.rstrip(b"\0")))
        if version != 1:
            failures.append("%s: version %d" % (name, version))
        text = path.split(b"\0", 1)[0].decode("ascii", "replace")
        if b"\0" not in path:
            failures.append("%s: path without terminator" % name)
        if text != expected:
            failures.append("%s: path %r, expected %r" % (name, text, expected))
        if not expected and path != b"\0" * 260:
            failures.append("%s: path field not all zero" % name)
        print("%s: tag ok, version %d, path %r" % (name, version, text))
    for f in failures:
        print("FAIL", f)
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "write":
        write(sys.argv[2], sys.argv[3])
        sys.exit(0)
    if len(sys.argv) == 3 and sys.argv[1] == "check":
        sys.exit(check(sys.argv[2]))
    print(__doc__)
    sys.exit(2)
