#!/usr/bin/env python3
"""Reads the capture plug-in's saved settings streams: 500-byte tag, int32
version, int32 active format index, little-endian, 508 bytes in all.
Usage: dsw_settings.py check <folder>; each file is named <index>.dsw after
the format index that was active when it was saved."""
import os
import struct
import sys


def check(folder):
    files = sorted(f for f in os.listdir(folder) if f.endswith('.dsw'))
    if not files:
        print('no settings files in', folder)
        return 1
    bad = 0
    for name in files:
        data = open(os.path.join(folder, name), 'rb').read()
        want = int(name.split('.')[0])
        if len(data) != 508:
            print(name, 'has', len(data), 'bytes')
            bad += 1
            continue
        tag, version, index = struct.unpack('<500sii', data)
        if tag != b'DirectShow'.ljust(500, b'\0') or version != 1 or index != want:
            print(name, 'tag', tag.rstrip(b'\0'), 'version', version, 'index', index, 'expected', want)
            bad += 1
    print(len(files), 'settings files checked,', bad, 'bad')
    return 1 if bad else 0


if __name__ == '__main__':
    sys.exit(check(sys.argv[2]) if len(sys.argv) == 3 and sys.argv[1] == 'check' else 2)
