#!/usr/bin/python3
"""Prints the pictures and objects a Word 97-2003 file shows in its main
text, in text order, decoded with olefile and struct alone:

  PICTURE <width> <height>   a picture character (0x01): its PICF goal size
                              times its scale, in 1/65536 inch
  DRAWING <width> <height>   a drawn-object character (0x08): its anchor's box
  OBJECT <width> <height>    an OLE object (0x01 with fOle2): its META extent
                              times the PIC stream's scale

Characters inside field codes are not shown and are left out, as are
pictures of kind 98 and 99 and OLE objects other than anisotropic
metafiles. "ERROR <text>" when the file cannot be read.
"""
import struct
import sys

import olefile


def u16(b, o):
    return struct.unpack_from("<H", b, o)[0]


def i16(b, o):
    return struct.unpack_from("<h", b, o)[0]


def u32(b, o):
    return struct.unpack_from("<I", b, o)[0]


def i32(b, o):
    return struct.unpack_from("<i", b, o)[0]


def pieces(word, table):
    fc, lcb = u32(word, 154 + 8 * 33), u32(word, 158 + 8 * 33)
    clx = table[fc:fc + lcb]
    pos = 0
    while pos < len(clx) and clx[pos] == 1:
        pos += 3 + u16(clx, pos + 1)
    length = u32(clx, pos + 1)
    plc = clx[pos + 5:pos + 5 + length]
    n = (length - 4) // 12
    out = []
    for i in range(n):
        a, b = i32(plc, 4 * i), i32(plc, 4 * i + 4)
        raw = u32(plc, 4 * (n + 1) + 8 * i + 2)
        wide = 1
        if raw & 0x40000000:
            raw, wide = (raw & ~0x40000000) // 2, 0
        out.append((a, b, raw, wide))
    return out


def chpx_runs(word, table):
    fc, lcb = u32(word, 154 + 8 * 12), u32(word, 158 + 8 * 12)
    t = table[fc:fc + lcb]
    n = (lcb - 4) // 8
    runs = []
    for i in range(n):
        pn = u32(t, 4 * (n + 1) + 4 * i)
        page = word[pn * 512:(pn + 1) * 512]
        crun = page[511]
        for r in range(crun):
            start, end = u32(page, 4 * r), u32(page, 4 * r + 4)
            off = page[4 * (crun + 1) + r] * 2
            grpprl = page[off + 1:off + 1 + page[off]] if off else b""
            runs.append((start, end, grpprl))
    return runs


def sprms(grpprl):
    i = 0
    out = {}
    while i + 2 <= len(grpprl):
        op = u16(grpprl, i)
        i += 2
        spra = op >> 13
        size = {0: 1, 1: 1, 2: 2, 3: 4, 4: 2, 5: 2, 7: 3}.get(spra)
        if spra == 6:
            size = grpprl[i] + 1
        out[op] = grpprl[i:i + size]
        i += size
    return out


def scaled(twips, scale):
    return twips * 65536 // 1440 * scale // 1000


def main(path):
    try:
        ole = olefile.OleFileIO(path)
    except Exception as e:  # noqa: BLE001 - any failure is reported as a line
        print("ERROR", type(e).__name__)
        return
    word = ole.openstream("WordDocument").read()
    if u16(word, 0) != 0xA5EC:
        print("ERROR not a Word 97-2003 file")
        return
    table = ole.openstream("1Table" if u16(word, 10) & 0x200 else "0Table").read()
    data = ole.openstream("Data").read() if ole.exists("Data") else None
    ccp_text = u32(word, 76)
    runs = chpx_runs(word, table)
    spa_fc, spa_lcb = u32(word, 154 + 8 * 40), u32(word, 158 + 8 * 40)
    spa = table[spa_fc:spa_fc + spa_lcb]
    spa_n = (spa_lcb - 4) // 30 if spa_lcb >= 4 else 0
    fields = []
    for a, b, fc, wide in pieces(word, table):
        for cp in range(a, min(b, ccp_text)):
            at = fc + (cp - a) * (2 if wide else 1)
            ch = u16(word, at) if wide else word[at]
            if ch == 0x13:
                fields.append(False)
                continue
            if ch == 0x14:
                if fields:
                    fields[-1] = True
                continue
            if ch == 0x15:
                if fields:
                    fields.pop()
                continue
            if not all(fields) or ch not in (1, 8):
                continue
            props = {}
            for start, end, grpprl in runs:
                if start <= at < end:
                    props = sprms(grpprl)
                    break
            if 0x0855 not in props:  # not special
                continue
            if ch == 8:
                for i in range(spa_n):
                    if i32(spa, 4 * i) <= cp < i32(spa, 4 * i + 4):
                        o = 4 * (spa_n + 1) + 26 * i
                        left, top, right, bottom = struct.unpack_from("<iiii", spa, o + 4)
                        w = abs(right * 65536 // 1440 - left * 65536 // 1440)
                        h = abs(bottom * 65536 // 1440 - top * 65536 // 1440)
                        print("DRAWING", w, h)
                continue
            pic = u32(props[0x6A03], 0) if 0x6A03 in props else 0
            if 0x080A in props and props[0x080A][0]:
                storage = "ObjectPool/_%d/" % pic
                if not ole.exists(storage + "\x03META"):
                    continue
                meta = ole.openstream(storage + "\x03META").read()
                scale = ole.openstream(storage + "\x03PIC").read()
                if len(meta) < 8 or u16(meta, 0) != 8:
                    continue
                w = i16(meta, 2) * 65536 // 2540 * u16(scale, 44) // 1000
                h = i16(meta, 4) * 65536 // 2540 * u16(scale, 48) // 1000
                print("OBJECT", w, h)
                continue
            if data is None or pic + 68 > len(data):
                continue
            mm = u16(data, pic + 6)
            if mm in (98, 99):
                continue
            w = scaled(i16(data, pic + 28), u16(data, pic + 32))
            h = scaled(i16(data, pic + 30), u16(data, pic + 34))
            print("PICTURE", max(w, 0), max(h, 0))


main(sys.argv[1])
