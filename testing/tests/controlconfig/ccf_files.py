#!/usr/bin/env python3
"""Independent writer and reader of control configuration text.

make DIR   writes DIR/python.ccf: a header, then entries in an order of its
           own (not sorted), numbers and quoted texts, CR LF line ends.
check FILE reads a file our writer saved and checks its layout: header,
           empty line, one "%-19s = value" line per entry in code-unit order
           of the keys, CR LF after every line, nothing after the last.
"""
import os
import sys

HEADER = "// Korvane, Inc - Control Config File v1.0"

# The entries the C++ test expects after loading python.ccf (key order is
# deliberately not the map's).
ENTRIES = [
    ("Timeout", 250),
    ("RoiWidth", 640),
    ("OverlayBitmapFile", "C:\\frames\\overlay 1.bmp"),
    ("ActiveLUT", -1),
    ("StreamEnabled", 1),
    ("AcquireType", 3),
    ("Description", ""),
]


def make(folder):
    os.makedirs(folder, exist_ok=True)
    lines = [HEADER, ""]
    for key, value in ENTRIES:
        if isinstance(value, str):
            lines.append('%s = "%s"' % (key, value))
        else:
            lines.append("%s    =   %d" % (key, value))
    with open(os.path.join(folder, "python.ccf"), "wb") as f:
        f.write(("\r\n".join(lines) + "\r\n").encode("cp1252"))


def check(path):
    data = open(path, "rb").read()
    assert data.endswith(b"\r\n"), "last line without CR LF"
    lines = data.decode("cp1252").split("\r\n")
    assert lines[-1] == "", "bytes after the last line"
    lines = lines[:-1]
    assert lines[0] == HEADER, lines[0]
    assert lines[1] == "", "no empty line after the header"
    keys = []
    for line in lines[2:]:
        assert "\n" not in line and "\r" not in line
        key, sep, value = line.partition(" = ")
        assert sep, line
        bare = key.rstrip(" ")
        if len(bare) < 19:
            assert len(key) == 19, "key not padded to 19: %r" % line
        else:
            assert key == bare, "long key padded: %r" % line
        if value.startswith('"'):
            assert value.endswith('"') and value.count('"') == 2, line
        else:
            int(value)
        keys.append(bare)
    # code-unit order of UTF-16 equals code-point order for these keys
    assert keys == sorted(keys), keys
    print("checked %d entries" % len(keys))


if __name__ == "__main__":
    if sys.argv[1] == "make":
        make(sys.argv[2])
    elif sys.argv[1] == "check":
        check(sys.argv[2])
    else:
        sys.exit("usage: ccf_files.py make DIR | check FILE")
