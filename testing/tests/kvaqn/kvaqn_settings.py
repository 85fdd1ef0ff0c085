#!/usr/bin/env python3
"""The KVAQN settings file read and written independently of the plug-in.

make DIR:  writes DIR/version1.bin, a file of the older layout for a "KV447X"
           board (frame values after the block).
check DIR: reads DIR/saved.bin, written by the settings tests on a "KV447X"
           board whose getters answer 1000 + slot (16-bit ones: the slot),
           with the gain getter (slot 75) and the 16-bit getter of offset 132
           (slot 93) failing and the frame size set to
           320 x 240 without a grab; and DIR/saved-dio.bin, the digital-I/O
           file of a "KV4465" board with line configuration 0x2A.
"""
import os
import struct
import sys

# offset, bytes, getter slot
FIELDS = [
    (44, 4, 49), (48, 4, 51), (52, 4, 53), (56, 4, 55), (60, 2, 57), (64, 4, 59), (68, 4, 61),
    (72, 4, 63), (76, 4, 65), (80, 4, 67), (84, 4, 69), (88, 4, 71), (92, 4, 73), (96, 4, 75),
    (104, 4, 79), (108, 4, 81), (112, 4, 83), (116, 4, 85), (132, 2, 93), (136, 4, 95), (140, 4, 97),
    (144, 4, 99), (148, 4, 101), (168, 4, 111), (172, 4, 113), (176, 4, 115), (180, 4, 117),
    (204, 4, 153), (208, 4, 155), (212, 4, 157), (216, 4, 159), (220, 4, 161), (224, 4, 163),
    (228, 4, 165), (232, 4, 167), (236, 4, 169), (240, 4, 171), (244, 4, 173), (248, 2, 175),
    (252, 4, 177), (256, 4, 179), (260, 4, 181), (264, 4, 183), (268, 4, 185), (272, 4, 188),
    (276, 2, 190), (280, 4, 192), (284, 4, 194),
]
HEADER = 40
BLOCK = 308


def header(model):
    return model.encode('ascii').ljust(HEADER, b'\0')


def make(directory):
    os.makedirs(directory, exist_ok=True)
    block = bytearray(BLOCK)
    struct.pack_into('<8i', block, 0, 7, 7, 9999, 9999, 1, 1, 0, 0)  # ignored in this layout
    struct.pack_into("<i", block, 44, 4242)  # active line count (slot 49)
    for offset, size, _ in FIELDS[1:]:
        struct.pack_into('<i' if size == 4 else '<h', block, offset, 0x40000000 if size == 4 else 0x4000)
    trailing = struct.pack('<6i', 512, 384, 50, 100, 0, 0)
    with open(os.path.join(directory, 'version1.bin'), 'wb') as f:
        f.write(header('KV447X') + struct.pack('<i', 1) + bytes(block) + trailing)


def check(directory):
    data = open(os.path.join(directory, 'saved.bin'), 'rb').read()
    errors = []
    if len(data) != HEADER + 4 + BLOCK:
        errors.append('size %d' % len(data))
    if data[:HEADER] != header('KV447X'):
        errors.append('header %r' % data[:HEADER])
    if struct.unpack_from('<i', data, HEADER)[0] != 2:
        errors.append('version')
    block = data[HEADER + 4:]
    left, top, width, height, hs, vs, itype, ftype = struct.unpack_from('<8i', block, 0)
    if (left, top, width, height, hs, vs) != (0, 0, 320, 240, 100, 100) or itype == 0:
        errors.append('frame values %r' % ((left, top, width, height, hs, vs, itype, ftype),))
    used = set(range(0, 32))
    for offset, size, slot in FIELDS:
        if size == 4:
            value = struct.unpack_from('<i', block, offset)[0]
            expected = 0x40000000 if slot == 75 else 1000 + slot
        else:
            value = struct.unpack_from('<h', block, offset)[0]
            expected = 0x4000 if slot == 93 else slot
        if value != expected:
            errors.append('field %d: %#x, expected %#x' % (offset, value, expected))
        used.update(range(offset, offset + size))
    for i in range(BLOCK):
        if i not in used and block[i] != 0:
            errors.append('gap byte %d is %#x' % (i, block[i]))
    dio = open(os.path.join(directory, 'saved-dio.bin'), 'rb').read()
    if len(dio) != 48 or dio[:HEADER] != header('KV4465') or struct.unpack_from('<2i', dio, HEADER) != (2, 0x2A):
        errors.append('digital-I/O file %r' % dio)
    for e in errors:
        print(e)
    return 1 if errors else 0


if __name__ == '__main__':
    if sys.argv[1] == 'make':
        make(sys.argv[2])
        sys.exit(0)
    sys.exit(check(sys.argv[2]))
