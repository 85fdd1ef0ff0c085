"""Reader of the library's object records and property-bag bodies, from
their byte layout: 128-byte header, body, 117-byte footer; a bag body is a
count, 272-byte item records and a data block."""
import struct


def cstr(b):
    return b.split(b"\0", 1)[0].decode("latin-1")


class Reader:
    def __init__(self, buf):
        self.buf, self.pos = buf, 0

    def take(self, n):
        if self.pos + n > len(self.buf):
            raise ValueError("record runs past the end")
        out = self.buf[self.pos:self.pos + n]
        self.pos += n
        return out

    def i32(self):
        return struct.unpack("<i", self.take(4))[0]


def read_bag(rd):
    count = rd.i32()
    items = []
    for _ in range(count):
        rec = rd.take(272)
        name = cstr(rec[:260])
        typ, off, length = struct.unpack("<iii", rec[260:272])
        items.append((name, typ, off, length))
    size = rd.i32()
    block = rd.take(size)
    return {name: (typ, block[off:off + length]) for name, typ, off, length in items}


def read_record(rd):
    head = rd.take(128)
    if head[:17] != b"OST_OBJECTHEADER\0":
        raise ValueError("bad header magic")
    cls, name = cstr(head[17:67]), cstr(head[67:117])
    body = {}
    if cls == "CcPropertyBag":
        body = read_bag(rd)
    elif cls.startswith("CcRoi"):  # a region of interest: one bag record
        body = read_record(rd)
    elif cls == "CcList":
        _, bag = read_record(rd)
        n = struct.unpack("<i", bag["body"]["CcList::iNumberOfObjects"][1])[0]
        body = {"items": [read_record(rd) for _ in range(n)]}
    else:  # an image: its bag, then its attached-object list
        body = {"bag": read_record(rd)[1]["body"], "list": read_record(rd)}
    foot = rd.take(117)
    if foot[:17] != b"OST_OBJECTFOOTER\0":
        raise ValueError("bad footer magic")
    return cls, {"name": name, "body": body}
