#!/usr/bin/python3
# Writes the fonts of a Word 97-2003 file as its records hold them: the
# style sheet's three default fonts (ASCII, far-east, other) by name, then
# one line per run of the main story's character properties (its FKPs):
# the run's text and the fonts its own modifiers name (sprmCRgFtc0, 1 and
# 2, "-" for one it does not name).
# With --defaults, first sets the style sheet's three default fonts, in
# place, to the fonts so named: the index a run names for the name (a font
# table may hold a name twice), else the table's first of that name.
#   word_fonts.py FILE.doc [--defaults ASCII FAREAST OTHER]
import struct, sys
sys.dont_write_bytecode = True  # no cache of the module beside the sources
import word_doc

FONTS = (0x4A4F, 0x4A50, 0x4A51)

def font_names(w, t):
    fc, lcb = struct.unpack_from('<II', w, 0x112)
    f = t[fc:fc + lcb]
    count = struct.unpack_from('<H', f, 0)[0]
    names, i = [], 4
    for _ in range(count):
        cb = f[i]
        raw = f[i + 40:i + 1 + cb]
        end = 0
        while end + 1 < len(raw) and raw[end:end + 2] != b'\0\0':
            end += 2
        names.append(raw[:end].decode('utf-16-le', 'replace'))
        i += 1 + cb
    return names

def runs(w, t):
    """The main story's runs as (text, {font sprm: font index})."""
    text = word_doc.text(w, t)
    ccpText = struct.unpack_from('<i', w, 0x4C)[0]
    def cp_of(pos):
        for a, b, f in word_doc.pieces(w, t):
            start, size = ((f & ~0x40000000) // 2, 1) if f & 0x40000000 else (f, 2)
            if start <= pos < start + (b - a) * size:
                return a + (pos - start) // size
        return None
    fc, lcb = struct.unpack_from('<II', w, 0xFA)
    plc = t[fc:fc + lcb]
    n = (lcb - 4) // 8
    for k in range(n):
        pn = struct.unpack_from('<I', plc, 4 * (n + 1) + 4 * k)[0]
        page = w[pn * 512:pn * 512 + 512]
        crun = page[511]
        for r in range(crun):
            start, end = struct.unpack_from('<II', page, 4 * r)
            a, b = cp_of(start), cp_of(end - 1)
            if a is None or b is None or a >= ccpText:
                continue
            run = text[a:min(b + 1, ccpText)]
            if run.strip('\r\x07') == '':
                continue
            off = page[4 * (crun + 1) + r] * 2
            fonts = {}
            if off:
                cb = page[off]
                for code, operand in word_doc.sprms(page[off + 1:off + 1 + cb]):
                    if code in FONTS:
                        fonts[code] = struct.unpack_from('<H', operand, 0)[0]
            yield run, fonts

def main():
    o, w = word_doc.open_doc(sys.argv[1])
    t = word_doc.table(o, w)
    names = font_names(w, t)
    name = lambda i: names[i] if 0 <= i < len(names) else '#%d' % i
    fc, lcb = struct.unpack_from('<II', w, 0xA2)
    if len(sys.argv) == 6 and sys.argv[2] == '--defaults':
        used = {}
        for run, fonts in runs(w, t):
            for index in fonts.values():
                used.setdefault(name(index), index)
        table = bytearray(t)
        struct.pack_into('<3H', table, fc + 2 + 12, *(used.get(n, names.index(n)) for n in sys.argv[3:6]))
        o.close()
        o = word_doc.olefile.OleFileIO(sys.argv[1], write_mode=True)
        o.write_stream('1Table' if struct.unpack_from('<H', w, 10)[0] & 0x200 else '0Table', bytes(table))
        o.close()
        t = bytes(table)
    ftc = struct.unpack_from('<3H', t, fc + 2 + 12)
    print('DEFAULTS', '|'.join(name(i) for i in ftc))
    for run, fonts in runs(w, t):
        print('RUN', run.replace('\r', '|').replace('\x07', '|'), '/'.join(name(fonts[c]) if c in fonts else '-' for c in FONTS))

if __name__ == '__main__':
    main()
