#!/usr/bin/python3
"""Finds the drawing groups and drawings of .doc, .xls and .ppt files and
describes them, as an independent reading for the drawing record tests.

Usage: escher_walker.py OUTDIR FILE...

For each drawing group or drawing found, the bytes are written to
OUTDIR/<n>.bin and one line goes to standard output:
  dgg <n> <file> blips <size>,<size>,...
  dg <n> <file> id <drawing id> shapes <spid>:<flags>,... background <spid or ->
Files that cannot be read are skipped."""

import os
import struct
import sys

import olefile


def header(b, o):
    word, typ, length = struct.unpack_from('<HHI', b, o)
    version = 0 if typ == 0x0428 else word & 0xF
    if typ == 0:
        length &= 0xFFFF
    return version, word >> 4, typ, length


def records(b, start, end):
    """(version, instance, type, body start, body end) of each record that
    fits between start and end."""
    o = start
    while o + 8 <= end:
        v, i, t, n = header(b, o)
        if o + 8 + n > end:
            return
        yield v, i, t, o + 8, o + 8 + n
        o += 8 + n


def blip_sizes(b):
    v, i, t, n = header(b, 0)
    sizes = []
    for _, inst, typ, s, e in records(b, 8, min(len(b), 8 + n)):
        if typ != 0xF001:
            continue
        for _, _, t2, s2, e2 in records(b, s, e):
            if t2 == 0xF007 and e2 - s2 >= 36 and len(sizes) < inst:
                sizes.append(struct.unpack_from('<I', b, s2 + 20)[0])
    return sizes


def shape(b, s, e):
    spid = flags = None
    for _, inst, typ, s2, e2 in records(b, s, e):
        if typ == 0xF00A and e2 - s2 >= 8:
            spid, fl = struct.unpack_from('<II', b, s2)
            flags = fl & 0xFFF
    return spid or 0, flags or 0


def group(b, s, e, depth, out):
    if depth > 64:
        raise ValueError('too deep')
    for _, _, typ, s2, e2 in records(b, s, e):
        if typ == 0xF003:
            group(b, s2, e2, depth + 1, out)
        elif typ == 0xF004:
            out.append(shape(b, s2, e2))


def drawing(b):
    v, i, t, n = header(b, 0)
    did = None
    shapes = []
    background = None
    seen_group = False
    for _, inst, typ, s, e in records(b, 8, min(len(b), 8 + n)):
        if typ == 0xF008 and did is None and e - s >= 8:
            did = inst
        elif typ in (0xF003, 0xF004, 0xF005) and did is None:
            return None
        elif typ == 0xF003 and not seen_group:
            seen_group = True
            group(b, s, e, 1, shapes)
        elif typ == 0xF004:
            background = shape(b, s, e)[0]
    if did is None:
        return None
    return did, shapes, background


class Out:
    def __init__(self, directory, name):
        self.directory = directory
        self.name = name
        self.count = 0

    def emit(self, data):
        if len(data) < 8:
            return
        _, _, typ, n = header(data, 0)
        data = data[:8 + n]
        if len(data) < 8 + n:
            return
        try:
            if typ == 0xF000:
                line = 'dgg %%d %s blips %s' % (self.name, ','.join(str(x) for x in blip_sizes(data)))
            elif typ == 0xF002:
                d = drawing(data)
                if d is None:
                    return
                did, shapes, background = d
                line = 'dg %%d %s id %d shapes %s background %s' % (
                    self.name, did, ','.join('%d:%d' % s for s in shapes) or '-',
                    '-' if background is None else background)
            else:
                return
        except (ValueError, struct.error, RecursionError):
            return
        n = Out.total
        Out.total += 1
        with open(os.path.join(self.directory, '%d.bin' % n), 'wb') as f:
            f.write(data)
        print(line % n)


Out.total = 0


def find_containers(b, start, end, out, depth=0):
    for v, _, typ, s, e in records(b, start, end):
        if typ in (0xF000, 0xF002):
            out.emit(b[s - 8:e])
        elif v == 0xF and depth < 16:
            find_containers(b, s, e, out, depth + 1)


def doc(ole, out):
    word = ole.openstream('WordDocument').read()
    if len(word) < 0x232:
        return
    nfib = struct.unpack_from('<H', word, 2)[0]
    if nfib < 101:
        return
    flags = struct.unpack_from('<H', word, 0x0A)[0]
    if flags & 0x0100:  # encrypted
        return
    table = '1Table' if flags & 0x0200 else '0Table'
    if not ole.exists(table):
        return
    t = ole.openstream(table).read()
    fc, lcb = struct.unpack_from('<II', word, 0x22A)
    if lcb < 8 or fc + lcb > len(t):
        return
    b = t[fc:fc + lcb]
    _, _, typ, n = header(b, 0)
    if typ != 0xF000:
        return
    out.emit(b[:8 + n])
    o = 8 + n
    while o + 9 <= len(b):
        o += 1  # the drawing's label byte
        _, _, typ, n = header(b, o)
        if typ != 0xF002 or o + 8 + n > len(b):
            break
        out.emit(b[o:o + 8 + n])
        o += 8 + n


def xls(ole, out):
    name = 'Workbook' if ole.exists('Workbook') else 'Book' if ole.exists('Book') else None
    if name is None:
        return
    b = ole.openstream(name).read()
    o = 0
    group_bytes = bytearray()
    sheet = None
    last = None
    while o + 4 <= len(b):
        typ, n = struct.unpack_from('<HH', b, o)
        body = b[o + 4:o + 4 + n]
        if typ == 0x002F:  # FILEPASS: encrypted
            return
        if typ == 0x00EB:
            group_bytes += body
        elif typ == 0x003C and last == 0x00EB:
            group_bytes += body
        elif typ == 0x0809:
            sheet = bytearray()
        elif typ == 0x00EC and sheet is not None:
            sheet += body
        elif typ == 0x000A and sheet is not None:
            if sheet:
                out.emit(bytes(sheet))
            sheet = None
        if typ != 0x003C:
            last = typ
        o += 4 + n
    if group_bytes:
        out.emit(bytes(group_bytes))


def ppt(ole, out):
    if not ole.exists('PowerPoint Document'):
        return
    b = ole.openstream('PowerPoint Document').read()
    find_containers(b, 0, len(b), out)


def main():
    directory = sys.argv[1]
    for path in sys.argv[2:]:
        try:
            ole = olefile.OleFileIO(path)
        except Exception:
            continue
        name = os.path.basename(path)
        out = Out(directory, name)
        try:
            ext = path.lower().rsplit('.', 1)[-1]
            if ext == 'doc':
                doc(ole, out)
            elif ext == 'xls':
                xls(ole, out)
            elif ext == 'ppt':
                ppt(ole, out)
        except Exception:
            pass
        ole.close()


if __name__ == '__main__':
    main()
