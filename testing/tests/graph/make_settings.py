"""Writes a graph settings file with Python's struct module, for the graph to
load and save back byte for byte."""
import os
import struct
import sys

out = os.path.join(sys.argv[1], "graph_data")
os.makedirs(out, exist_ok=True)


def text(s, size, filler):
    raw = s.encode("ascii") + b"\0"
    pad = bytes((filler + i) % 251 + 1 for i in range(size - len(raw) - 1))
    return raw + pad + b"\0"  # bytes after the NUL are arbitrary, the last is a NUL


data = struct.pack("<8i", 1, -1, 1, 1, 123, 234, 45, 67)
data += struct.pack("<6f", -12.5, 1.5, 87.25, -3.0, 0.5, 1000.0)
data += struct.pack("<4i", 50, 40, 300, 200)
data += struct.pack("<8i", 0, 1, 1, 0, 6, 7, 8, 9)
data += text("Seconds", 80, 3) + text("Pascal", 80, 5) + text("Pressure over time", 80, 7)
data += struct.pack("<4i", -1, 3, 2, 4)
for i in range(100):
    data += struct.pack("<3i", (i * 0x10203) & 0xFFFFFF, i % 6, 1 + i % 4)
    data += text("Trace %d" % i, 20, i)
assert len(data) == 3560
with open(os.path.join(out, "python_written.gsf"), "wb") as f:
    f.write(data)
