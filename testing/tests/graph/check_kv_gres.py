"""Reads KV_GRes.dll as a PE file, without loading it: a library with no code,
no entry point and no imports or exports, holding the four graph dialog
templates with the control ids the graph drives.

    check_kv_gres.py PATH=ARCH ...

checks each file for its architecture (i686 or x86_64), so that the shipped
32-bit file is checked on a machine that runs the tests on a 64-bit build."""
import struct
import sys

MACHINES = {"i686": (0x14C, 0x10B), "x86_64": (0x8664, 0x20B)}

WANT = {
    "TITLEDLB": {1066, 2102, 2103, 2108, 2109},
    "XYMINMAX": set(range(4001, 4011)),
    "SETGRIDMARKINGS": set(range(7001, 7011)),
    "LINESTYLEDLB": {1001, 1002} | set(range(1004, 1009)) | set(range(1010, 1014)),
}


def u16(data, at):
    return struct.unpack_from("<H", data, at)[0]


def sz_or_ord(t, p):
    """Skips a name-or-ordinal field of a dialog template."""
    if u16(t, p) == 0xFFFF:
        return p + 4
    while u16(t, p) != 0:
        p += 2
    return p + 2


def control_ids(t):
    style, _, count, _, _, _, _ = struct.unpack_from("<IIHhhhh", t, 0)
    assert (style & 0xFFFF0000) != 0xFFFF0000, "extended template not expected"
    p = sz_or_ord(t, 18)  # menu
    p = sz_or_ord(t, p)   # class
    p = sz_or_ord(t, p)   # caption
    if style & 0x40:      # DS_SETFONT
        p = sz_or_ord(t, p + 2)
    ids = set()
    for _ in range(count):
        p = (p + 3) & ~3
        cid = u16(t, p + 16)
        p = sz_or_ord(t, p + 18)  # class
        p = sz_or_ord(t, p)       # title
        p += 2 + u16(t, p)        # creation data
        if cid != 0xFFFF:
            ids.add(cid)
    return ids


def dialogs_of(path, arch):
    data = open(path, "rb").read()
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    assert data[pe:pe + 4] == b"PE\0\0", path
    machine, nsections, _, _, _, optsize, characteristics = struct.unpack_from("<HHIIIHH", data, pe + 4)
    want_machine, want_magic = MACHINES[arch]
    assert machine == want_machine, "%s: machine %#x, not %s" % (path, machine, arch)
    assert characteristics & 0x2000, "not a DLL"
    assert not characteristics & 0x0001, "relocations stripped: cannot load at another base"
    opt = pe + 24
    magic = u16(data, opt)
    assert magic == want_magic, "%s: optional header %#x" % (path, magic)
    size_of_code = struct.unpack_from("<I", data, opt + 4)[0]
    entry = struct.unpack_from("<I", data, opt + 16)[0]
    assert size_of_code == 0 and entry == 0, (size_of_code, entry)
    ndirs_at = opt + (92 if magic == 0x10B else 108)
    ndirs = struct.unpack_from("<I", data, ndirs_at)[0]
    dirs = [struct.unpack_from("<II", data, ndirs_at + 4 + 8 * i) for i in range(ndirs)]
    assert dirs[0] == (0, 0) and dirs[1] == (0, 0), "exports or imports present"
    sections = []
    for i in range(nsections):
        at = opt + optsize + 40 * i
        name = data[at:at + 8].rstrip(b"\0").decode()
        vsize, va, rawsize, rawptr = struct.unpack_from("<IIII", data, at + 8)
        flags = struct.unpack_from("<I", data, at + 36)[0]
        assert not flags & 0x20000020, "executable section %s" % name
        sections.append((va, vsize, rawptr, rawsize))

    def at_rva(rva):
        for va, vsize, rawptr, rawsize in sections:
            if va <= rva < va + max(vsize, rawsize):
                return rawptr + rva - va
        raise ValueError(hex(rva))

    res_base = at_rva(dirs[2][0])

    def entries(off):
        named, ids = struct.unpack_from("<HH", data, off + 12)
        for i in range(named + ids):
            name, target = struct.unpack_from("<II", data, off + 16 + 8 * i)
            if name & 0x80000000:
                p = res_base + (name & 0x7FFFFFFF)
                key = data[p + 2:p + 2 + 2 * u16(data, p)].decode("utf-16-le")
            else:
                key = name
            yield key, target

    def leaf(target):
        while target & 0x80000000:
            target = next(entries(res_base + (target & 0x7FFFFFFF)))[1]
        rva, size = struct.unpack_from("<II", data, res_base + target)
        return data[at_rva(rva):at_rva(rva) + size]

    dialogs = {}
    for key, target in entries(res_base):
        if key == 5:  # RT_DIALOG
            for name, t in entries(res_base + (target & 0x7FFFFFFF)):
                dialogs[name] = control_ids(leaf(t))
    return dialogs


for arg in sys.argv[1:]:
    path, arch = arg.rsplit("=", 1)
    dialogs = dialogs_of(path, arch)
    assert set(dialogs) == set(WANT), (path, sorted(dialogs))
    for name, ids in WANT.items():
        assert ids <= dialogs[name], (path, name, sorted(ids - dialogs[name]))
    print("%s (%s): resources only, four dialogs with their controls" % (path, arch))
