#!/usr/bin/python3
"""Prints the FIB fields, DOP flags and pieces of a .doc file, decoded with
olefile and struct alone, one item a line, for the corpus comparison:

  FIB <wIdent> <nFib> <flags> <lid> <fcMin> <fcMac> <ccp x8> <fc lcb x93>
  DOP <flags0> <ftn> <flags4> <flags6> <copts> <dxaTab> <lKeyProtDoc> <coptsExt>
  PIECE <cpStart> <cpEnd> <fc> <is16>

Pieces follow the reader's rules for damaged tables: a CLX that does not
parse gives none; the table ends before the first piece whose cp does not
rise or whose text leaves "WordDocument"; a file without a CLX has pieces of
32768 cps over fcMin..fcMac (fcMac cut to the stream). "ERROR <text>" when
the file cannot be read.
"""
import struct
import sys

import olefile


def u16(b, o):
    return struct.unpack_from("<H", b, o)[0]


def u32(b, o):
    return struct.unpack_from("<I", b, o)[0]


def i32(b, o):
    return struct.unpack_from("<i", b, o)[0]


def fib8(w):
    f = {"wIdent": u16(w, 0), "nFib": u16(w, 2), "flags": u16(w, 10), "lid": u16(w, 6),
         "fcMin": u32(w, 24), "fcMac": u32(w, 28)}
    f["ccp"] = [u32(w, 76 + 4 * i) for i in range(8)]
    pairs = [(u32(w, 154 + 8 * i), u32(w, 158 + 8 * i)) for i in range(93)]
    pairs[87] = (0, 0)
    f["pairs"] = pairs
    return f


def fib6(w):
    f = {"wIdent": u16(w, 0), "nFib": u16(w, 2), "flags": u16(w, 10) & 0x1DFF, "lid": u16(w, 6),
         "fcMin": u32(w, 24), "fcMac": u32(w, 28)}
    f["ccp"] = [u32(w, 52 + 4 * i) for i in range(8)]
    pairs = [(0, 0)] * 93

    def take(first, count, at):
        for i in range(count):
            pairs[first + i] = (u32(w, at + 8 * i), u32(w, at + 8 * i + 4))

    take(0, 38, 88)
    take(38, 2, 402)
    take(42, 8, 434)
    take(51, 4, 506)
    take(56, 17, 546)
    f["pairs"] = pairs
    return f


def dop(f, table):
    fc = f["pairs"][31][0]
    d = table[fc:fc + 84]
    if len(d) < 84:
        return None
    copts = u16(d, 8)
    ext = copts & 0xFFF
    if f["nFib"] > 102:
        e = table[fc + 84:fc + 88]
        if len(e) < 4:
            return None
        ext = u32(e, 0)
    if f["nFib"] > 105 and f["nFib"] != 193 and len(table) < fc + 500:
        return None
    return [u16(d, 0), u16(d, 2), u16(d, 4), u16(d, 6), copts, u16(d, 10), u32(d, 78), ext]


def pieces(f, word, table):
    wide8 = f["wIdent"] == 0xA5EC
    fc, lcb = f["pairs"][33]
    out = []
    if lcb == 0:
        fcMac = min(f["fcMac"], len(word))
        length = max(fcMac - f["fcMin"], 0)
        n = (length + 32767) // 32768
        for i in range(n):
            out.append((i * 32768, min((i + 1) * 32768, length), f["fcMin"] + i * 32768, 0))
        return out
    if fc + lcb > len(table):
        return None
    clx = table[fc:fc + lcb]
    pos = 0
    while pos < len(clx) and clx[pos] == 1:
        if len(clx) - pos < 3:
            return []
        cb = u16(clx, pos + 1)
        if len(clx) - pos - 3 < cb:
            return []
        pos += 3 + cb
    if pos >= len(clx) or clx[pos] != 2 or len(clx) - pos < 5:
        return []
    length = u32(clx, pos + 1)
    start = pos + 5
    if length < 4 or length > len(clx) - start:
        return []
    n = (length - 4) // 12
    plc = clx[start:]
    base = 4 * (n + 1)
    if n == 0 or i32(plc, 0) < 0:
        return []
    for i in range(n):
        a, b = i32(plc, 4 * i), i32(plc, 4 * i + 4)
        if b <= a:
            break
        raw = u32(plc, base + 8 * i + 2)
        wide = 0
        if wide8:
            if raw & 0x40000000:
                raw = (raw & ~0x40000000) // 2
            else:
                wide = 1
        if raw + ((b - a) << wide) > len(word):
            break
        out.append((a, b, raw, wide))
    return out


def main(path):
    try:
        ole = olefile.OleFileIO(path)
    except Exception as e:  # noqa: BLE001 - any failure is reported as a line
        print("ERROR", type(e).__name__)
        return
    if not ole.exists("WordDocument"):
        print("ERROR no WordDocument")
        return
    word = ole.openstream("WordDocument").read()
    if len(word) < 2:
        print("ERROR short")
        return
    ident = u16(word, 0)
    if ident == 0xA5EC and len(word) >= 898:
        f = fib8(word)
        name = "1Table" if f["flags"] & 0x200 else "0Table"
        if not ole.exists(name):
            print("ERROR no table stream")
            return
        table = ole.openstream(name).read()
    elif ident == 0xA5DC and len(word) >= 682:
        f = fib6(word)
        table = word
    else:
        print("ERROR not word")
        return
    print("FIB", f["wIdent"], f["nFib"], f["flags"], f["lid"], f["fcMin"], f["fcMac"],
          *f["ccp"], *[x for p in f["pairs"] for x in p])
    d = dop(f, table)
    print("DOP", *d) if d is not None else print("DOP ERROR")
    p = pieces(f, word, table)
    if p is None:
        print("PIECES ERROR")
    else:
        for a, b, fc, wide in p:
            print("PIECE", a, b, fc, wide)


main(sys.argv[1])
