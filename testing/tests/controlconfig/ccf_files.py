#!/usr/bin/env python3
"""Independent writer and reader of control configuration text.

make DIR   writes DIR/python.ccf: a header, then entries in an order of its
           own (not sorted), numbers and quoted texts, CR LF line ends.
check FILE... reads files our writer saved (names may be glob patterns, each
           of which must match) and checks their layout: header, empty line,
           one "%-19s = value" line per entry in code-unit order of the keys,
           CR LF after every line, nothing after the last; and that the
           reader's tokeniser takes each line as exactly the entry written.
"""
import glob
import os
import re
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


WHITE = b" \t\n\r"
QUOTE_ENDS = b'"\n\r'


def atol(token):
    m = re.match(rb"[+-]?\d+", token)
    return int(m.group(0)) if m else 0


def parse(data):
    """The reader's tokeniser: (key, value) in the order read; a value is an
    int, a str, or None for a quote left at the end of the text."""
    text = bytearray(data[:-1].split(b"\0")[0])  # the last byte is the writer's line end
    n = len(text)

    def token(pos, delimiters):
        while pos < n and text[pos] in delimiters:
            pos += 1
        if pos >= n:
            return None, n, n
        end = pos
        while end < n and text[end] not in delimiters:
            end += 1
        return pos, end, end + 1 if end < n else end

    entries = []
    state, key, pos = 0, None, 0
    while True:
        start, end, pos = token(pos, WHITE)
        if start is None:
            return entries
        word = bytes(text[start:end])
        if state == 0:
            key, state = word, 1
            continue
        if state == 1:
            if word == b"=":
                state = 2
            else:
                key = word
            continue
        state = 0
        if word.startswith(b'"'):
            if word == b'""':
                value = ""
            else:
                # The quoted value runs on past the white space that ended
                # its first word, which becomes a space, to a quote or line end.
                if end < n:
                    text[end] = 0x20
                vstart, vend, pos = token(start, QUOTE_ENDS)
                value = None if vstart is None else text[vstart:vend].decode("cp1252")
        else:
            value = atol(word)
        entries.append((key.decode("cp1252"), value))


def read_as_written(value):
    """A written value as the reader gives it back."""
    if not value.startswith('"'):
        return int(value)
    text = value[1:-1]
    first = re.search(r"[ \t]", text)
    if first:
        text = text[: first.start()] + " " + text[first.end():]
    return text


def check(path):
    data = open(path, "rb").read()
    assert data.endswith(b"\r\n"), "last line without CR LF"
    lines = data.decode("cp1252").split("\r\n")
    assert lines[-1] == "", "bytes after the last line"
    lines = lines[:-1]
    assert lines[0] == HEADER, lines[0]
    assert lines[1] == "", "no empty line after the header"
    keys = []
    written = []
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
        written.append((bare, read_as_written(value)))
    # code-unit order of UTF-16 equals code-point order for these keys
    assert keys == sorted(keys), keys
    read = parse(data)
    assert read == written, "%s reads back as\n%r\nnot as written\n%r" % (path, read, written)
    print("checked %d entries of %s" % (len(keys), path))


if __name__ == "__main__":
    if sys.argv[1] == "make":
        make(sys.argv[2])
    elif sys.argv[1] == "check" and len(sys.argv) > 2:
        for pattern in sys.argv[2:]:
            paths = sorted(glob.glob(pattern))
            assert paths, "no file matches %s" % pattern
            for path in paths:
                check(path)
    else:
        sys.exit("usage: ccf_files.py make DIR | check FILE...")
