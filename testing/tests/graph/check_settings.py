"""Reads the settings file of a new graph with Python's struct module."""
import os
import struct
import sys

path = os.path.join(sys.argv[1], "graph_data", "new_graph.gsf")
data = open(path, "rb").read()
assert len(data) == 3560, len(data)

ext = struct.unpack_from("<4i", data, 0)
assert ext == (1, -1, 1, 1), ext
limits = struct.unpack_from("<6f", data, 32)
assert limits == (0.0, 0.0, 500.0, 0.0, 0.0, 500.0), limits
grid = struct.unpack_from("<8i", data, 72)
assert grid == (1, 0, 1, 0, 3, 3, 3, 3), grid


def cstr(raw):
    return raw.split(b"\0", 1)[0].decode("ascii")


titles = [cstr(data[o:o + 80]) for o in (104, 184, 264)]
assert titles == ["X Axis", "Y Axis", "Title of Graph"], titles
assert all(data[o + 79] == 0 for o in (104, 184, 264))
formats = struct.unpack_from("<4i", data, 344)
assert formats == (0, 2, 0, 2), formats

colours = [0x0000FF, 0x00FF00, 0xFF0000, 0xFF00FF, 0xFFFF00, 0x8000FF, 0x004080, 0xFF8000, 0x008000, 0x000000]
for i in range(100):
    off = 360 + 32 * i
    colour, style, width = struct.unpack_from("<3i", data, off)
    name = cstr(data[off + 12:off + 32])
    assert (colour, style, width, name) == (colours[i % 10], 0, 1, "Curve %d" % i), (i, colour, style, width, name)
    assert b"\0" in data[off + 12:off + 32]

off = 360 + 32 * 13
assert struct.unpack_from("<3i", data, off) == (0xFF00FF, 0, 1)
assert cstr(data[off + 12:off + 32]) == "Curve 13"
print("graph settings file: ok")
