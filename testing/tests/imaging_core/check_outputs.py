#!/usr/bin/env python3
"""Reads what the imaging library wrote (BMP files, property-bag bodies and
records, list records, .cal files) with struct, independently of the library,
and has ffmpeg decode the BMP files whose rows it can read."""
import math
import struct
import subprocess
import sys
import unittest
from pathlib import Path

DIR = Path(sys.argv.pop(1)) if len(sys.argv) > 1 else Path('.')


def gray(x, y):
    return (x * 7 + y * 13) & 255


def color(x, y, c):
    fx, fy = (5, 3, 13), (11, 17, 7)
    return (x * fx[c] + y * fy[c] + c) & 255


def cstr(raw):
    return raw.split(b'\0', 1)[0].decode('latin-1')


def ffmpeg_decode(path, pix_fmt):
    """ffmpeg's decode of a file as raw rows, bottom row first."""
    return subprocess.run(
        ['ffmpeg', '-nostdin', '-loglevel', 'error', '-i', str(path), '-vf', 'vflip',
         '-f', 'rawvideo', '-pix_fmt', pix_fmt, '-'],
        check=True, capture_output=True).stdout


class Bmp:
    def __init__(self, path):
        b = path.read_bytes()
        self.bytes = b
        (self.magic, self.size, self.r1, self.r2, self.off) = struct.unpack_from('<2sIHHI', b, 0)
        (self.hsize, self.width, self.height, self.planes, self.bits, self.compression,
         self.size_image, self.xppm, self.yppm, self.clr_used, self.clr_important) = \
            struct.unpack_from('<IiiHHIIiiII', b, 14)


class BmpFiles(unittest.TestCase):
    def check_headers(self, bmp, width, height, bits, table):
        self.assertEqual(b'BM', bmp.magic)
        self.assertEqual((0, 0), (bmp.r1, bmp.r2))
        self.assertEqual(14 + 40 + table, bmp.off)
        self.assertEqual(bmp.off + width * height * bits // 8, bmp.size)
        self.assertEqual(bmp.size, len(bmp.bytes))
        self.assertEqual((40, width, height, 1, bits, 0), (bmp.hsize, bmp.width, bmp.height, bmp.planes,
                                                           bmp.bits, bmp.compression))
        self.assertEqual((0, 0, 0, 0, 0), (bmp.size_image, bmp.xppm, bmp.yppm, bmp.clr_used, bmp.clr_important))

    def test_8bit_width_10_has_unpadded_rows(self):
        bmp = Bmp(DIR / 'lib8_w10.bmp')
        self.check_headers(bmp, 10, 3, 8, 1024)
        self.assertEqual(10 * 3 + 1078, bmp.size)
        for i in range(256):
            self.assertEqual(bytes((i, i, i, 0)), bmp.bytes[54 + 4 * i:58 + 4 * i])
        pixels = bmp.bytes[1078:]
        self.assertEqual(bytes(gray(x, y) for y in range(3) for x in range(10)), pixels)

    def test_8bit_with_colour_table_decodes_in_ffmpeg(self):
        path = DIR / 'lib8_w16.bmp'
        bmp = Bmp(path)
        self.check_headers(bmp, 16, 8, 8, 1024)
        decoded = ffmpeg_decode(path, 'rgb24')
        expected = bytearray()
        for y in range(8):
            for x in range(16):
                i = gray(x, y)
                expected += bytes(((i * 3) & 255, 255 - i, i))
        self.assertEqual(bytes(expected), decoded)

    def test_24bit_decodes_in_ffmpeg(self):
        path = DIR / 'lib24_w16.bmp'
        bmp = Bmp(path)
        self.check_headers(bmp, 16, 8, 24, 0)
        decoded = ffmpeg_decode(path, 'bgr24')
        expected = bytes(color(x, y, c) for y in range(8) for x in range(16) for c in range(3))
        self.assertEqual(expected, decoded)
        self.assertEqual(expected, bmp.bytes[54:])

    def test_24bit_width_5_has_unpadded_rows(self):
        bmp = Bmp(DIR / 'lib24_w5.bmp')
        self.check_headers(bmp, 5, 3, 24, 0)
        self.assertEqual(5 * 3 * 3 + 54, bmp.size)
        self.assertEqual(bytes(color(x, y, c) for y in range(3) for x in range(5) for c in range(3)),
                         bmp.bytes[54:])


def read_bag_body(b, pos):
    """Items (name, type, value bytes) of a bag body at pos, and the end."""
    (count,) = struct.unpack_from('<i', b, pos)
    pos += 4
    records = []
    for _ in range(count):
        name, typ, off, length = struct.unpack_from('<260siii', b, pos)
        records.append((cstr(name), typ, off, length))
        pos += 272
    (used,) = struct.unpack_from('<i', b, pos)
    pos += 4
    data = b[pos:pos + used]
    assert len(data) == used
    items = []
    for name, typ, off, length in records:
        assert 0 <= off and off + length <= used and length > 0
        items.append((name, typ, data[off:off + length]))
    return items, pos + used


def read_record(b, pos, body_reader):
    """One object record: (class, name, body result), and the end."""
    magic, cls, name = struct.unpack_from('<17s50s50s', b, pos)
    assert magic == b'OST_OBJECTHEADER\0', magic
    body, pos = body_reader(cstr(cls), b, pos + 128)
    fmagic, fcls, fname = struct.unpack_from('<17s50s50s', b, pos)
    assert fmagic == b'OST_OBJECTFOOTER\0', fmagic
    assert (cstr(fcls), cstr(fname)) == (cstr(cls), cstr(name))
    return (cstr(cls), cstr(name), body), pos + 117


def read_any_body(cls, b, pos):
    if cls == 'CcPropertyBag':
        return read_bag_body(b, pos)
    if cls == 'CcList':
        (_, _, bag), pos = read_record(b, pos, read_any_body)
        ints = {name: struct.unpack('<i', value)[0] for name, typ, value in bag if typ == 0}
        members = []
        for _ in range(ints['CcList::iNumberOfObjects']):
            member, pos = read_record(b, pos, read_any_body)
            members.append(member)
        return (ints, members), pos
    raise AssertionError('unexpected class ' + cls)


EXPECTED_BAG = [
    ('CcList::iCurrentObject', 0, struct.pack('<i', -3)),
    ('size', 1, struct.pack('<I', 0xDEADBEEF)),
    ('f', 2, struct.pack('<f', 1.25)),
    ('d', 3, struct.pack('<d', -2.5)),
    ('IMAGE_NAME', 4, b'hello\0'),
    ('bin', 5, bytes(range(10))),
]


class BagAndRecords(unittest.TestCase):
    def test_bag_body(self):
        b = (DIR / 'bag_body.bin').read_bytes()
        items, end = read_bag_body(b, 0)
        self.assertEqual(len(b), end)
        self.assertEqual(EXPECTED_BAG, items)
        # Values lie back to back in the order they were added.
        offsets = [struct.unpack_from('<i', b, 4 + 272 * i + 264)[0] for i in range(len(items))]
        lengths = [len(v) for _, _, v in EXPECTED_BAG]
        self.assertEqual([sum(lengths[:i]) for i in range(len(lengths))], offsets)

    def test_bag_record(self):
        b = (DIR / 'bag_record.bin').read_bytes()
        (cls, name, items), end = read_record(b, 0, read_any_body)
        self.assertEqual(len(b), end)
        self.assertEqual(('CcPropertyBag', 'props'), (cls, name))
        self.assertEqual(EXPECTED_BAG, items)
        self.assertEqual(b, b[:128] + (DIR / 'bag_body.bin').read_bytes() + b[-117:])

    def test_list_record(self):
        b = (DIR / 'list_record.bin').read_bytes()
        (cls, name, (ints, members)), end = read_record(b, 0, read_any_body)
        self.assertEqual(len(b), end)
        self.assertEqual(('CcList', 'mylist'), (cls, name))
        self.assertEqual({'CcList::iCurrentObject': 1, 'CcList::iNumberOfObjects': 3,
                          'CcList::iSelectedObject': 2, 'CcList::iDistructorFlag': 1}, ints)
        # The bag record of the cursors comes first, in this order of keys.
        (_, _, bag), _ = read_record(b, 128, read_any_body)
        self.assertEqual(['CcList::iCurrentObject', 'CcList::iNumberOfObjects', 'CcList::iSelectedObject',
                          'CcList::iDistructorFlag'], [n for n, _, _ in bag])
        self.assertEqual([('CcPropertyBag', 'a'), ('CcList', 'inner'), ('CcPropertyBag', 'b')],
                         [(c, n) for c, n, _ in members])
        self.assertEqual([('x', 0, struct.pack('<i', 1))], members[0][2])
        inner_ints, inner_members = members[1][2]
        self.assertEqual(1, inner_ints['CcList::iNumberOfObjects'])
        self.assertEqual([('CcPropertyBag', 'leaf')], [(c, n) for c, n, _ in inner_members])
        self.assertEqual([('s', 4, b'text\0')], members[2][2])


class CalFiles(unittest.TestCase):
    def read(self, name):
        b = (DIR / name).read_bytes()
        fields = struct.unpack_from('<ii260s80s9fii8f8f', b, 0)
        typ, version, nm, units = fields[:4]
        matrix = fields[4:13]
        width, height = fields[13:15]
        image, world = fields[15:23], fields[23:31]
        return b, typ, version, cstr(nm), cstr(units), matrix, width, height, image, world

    def test_calibration_with_map(self):
        b, typ, version, name, units, m, w, h, image, world = self.read('cal_map.cal')
        self.assertEqual((6, 2, 'calA', 'mm', 5, 3), (typ, version, name, units, w, h))
        self.assertEqual(456 + 4 * w * h, len(b))
        self.assertEqual((10, 10, 630, 12, 600, 470, 20, 460), image)
        self.assertEqual((0, 0, 1000, 0, 1000, 800, 0, 800), world)
        self.assertEqual(1.0, m[8])

        def to_world(x, y):
            wgt = m[6] * x + m[7] * y + m[8]
            return ((m[0] * x + m[1] * y + m[2]) / wgt, (m[3] * x + m[4] * y + m[5]) / wgt)

        for i in range(4):
            X, Y = to_world(image[2 * i], image[2 * i + 1])
            self.assertAlmostEqual(world[2 * i], X, delta=0.05)
            self.assertAlmostEqual(world[2 * i + 1], Y, delta=0.05)
        area = struct.unpack_from('<%df' % (w * h), b, 456)
        for y in range(h):
            for x in range(w):
                r, l, u, d = to_world(x + 1, y), to_world(x - 1, y), to_world(x, y + 1), to_world(x, y - 1)
                expected = math.dist(r, l) * math.dist(u, d) / 4
                self.assertAlmostEqual(expected, area[x + y * w], delta=expected * 1e-4)

    def test_calibration_without_map(self):
        b, typ, version, name, units, m, w, h, image, world = self.read('cal_nomap.cal')
        self.assertEqual(456, len(b))
        self.assertEqual((6, 2, 'calB', 'Inches', -1, -1), (typ, version, name, units, w, h))
        self.assertEqual((1, 0, 0, 0, 1, 0, 0, 0, 1), m)
        self.assertEqual((0,) * 8, image)
        self.assertEqual((0,) * 8, world)


if __name__ == '__main__':
    unittest.main(verbosity=1)
