#!/usr/bin/python3
# Writes the ASCII and far-east fonts of every character of a Word 97-2003
# file's main story as its records give them, one line per stretch of the
# same fonts: "ASCII/FAREAST", a tab, then the stretch's text. A character's font
# is its run's own (sprmCRgFtc0, sprmCRgFtc1), else its character style's,
# else its paragraph style's (each through its base styles), else the style
# sheet's default. With
# --text, only the text's characters count: paragraph, cell and field marks
# and other control characters (but tabs) are left out. With --against
# SAVED, the characters of FILE that SAVED keeps whose fonts SAVED changes.
# With --style, each character's own character style (its run's
# sprmCIstd, "-" for none) stands where its fonts would.
#   word_char_fonts.py [--style] FILE.doc [--text]
#   word_char_fonts.py [--style] FILE.doc --against SAVED.doc
import bisect, struct, sys
sys.dont_write_bytecode = True  # no cache of the module beside the sources
import word_doc
from word_fonts import font_names

SLOTS = (0x4A4F, 0x4A50)  # ASCII, far-east
STYLE = '--style' in sys.argv
if STYLE:
    sys.argv.remove('--style')

def own_font(grpprl, code=0x4A4F):
    font = None
    for c, operand in word_doc.sprms(grpprl):
        if c == code and len(operand) >= 2:
            font = struct.unpack_from('<H', operand, 0)[0]
    return font

def char_style(grpprl):
    istd = None
    for code, operand in word_doc.sprms(grpprl):
        if code == 0x4A30 and len(operand) >= 2:
            istd = struct.unpack_from('<H', operand, 0)[0]
    return istd

def styles(w, t):
    """Per style index: (base istd, its CHPX's own fonts by slot, None for none); and the defaults."""
    fc, lcb = struct.unpack_from('<II', w, 0xA2)
    s = t[fc:fc + lcb]
    cb = struct.unpack_from('<H', s, 0)[0]
    cstd, cbBase = struct.unpack_from('<HH', s, 2)
    ftc = struct.unpack_from('<2H', s, 2 + 12)
    out, at = [], 2 + cb
    for _ in range(cstd):
        cbStd = struct.unpack_from('<H', s, at)[0]
        std = s[at + 2:at + 2 + cbStd]
        at += 2 + cbStd
        if cbStd == 0:
            out.append((0xFFF, (None, None)))
            continue
        sgc = std[2] & 0xF
        base = struct.unpack_from('<H', std, 2)[0] >> 4
        cch = struct.unpack_from('<H', std, cbBase)[0]
        p = cbBase + 2 + 2 * (cch + 1)
        upx = []
        while p + 2 <= len(std) and len(upx) < (2 if sgc == 1 else 1):
            p += p & 1
            n = struct.unpack_from('<H', std, p)[0]
            upx.append(std[p + 2:p + 2 + n])
            p += 2 + n
        chpx = upx[1] if sgc == 1 and len(upx) > 1 else upx[0] if sgc == 2 and upx else b''
        out.append((base, tuple(own_font(chpx, c) for c in SLOTS)))
    return out, ftc

def style_font(table, istd, slot, seen=0):
    while istd is not None and istd < len(table) and seen < 16:
        base, fonts = table[istd]
        font = fonts[slot]
        if font is not None:
            return font
        istd, seen = (base if base != 0xFFF else None), seen + 1
    return None

def char_fonts(path, only_text):
    """Each character of the main story (but those --text leaves out) with its fonts."""
    o, w = word_doc.open_doc(path)
    t = word_doc.table(o, w)
    names = font_names(w, t)
    name = lambda i: names[i] if 0 <= i < len(names) else '#%d' % i
    table, default = styles(w, t)
    text = word_doc.text(w, t, 'replace')
    ccpText = struct.unpack_from('<i', w, 0x4C)[0]

    pieces = sorted(word_doc.pieces(w, t))
    piece_starts = [a for a, b, f in pieces]

    def fc_of(cp):
        k = bisect.bisect_right(piece_starts, cp) - 1
        if k < 0 or cp >= pieces[k][1]:
            return None
        a, b, f = pieces[k]
        return ((f & ~0x40000000) // 2 + cp - a) if f & 0x40000000 else (f + 2 * (cp - a))

    def fkp_entries(pair, size):
        """(start fc, end fc, page, index) of each entry of the bin table's pages."""
        fc, lcb = struct.unpack_from('<II', w, pair)
        plc = t[fc:fc + lcb]
        n = (lcb - 4) // 8
        for k in range(n):
            pn = struct.unpack_from('<I', plc, 4 * (n + 1) + 4 * k)[0]
            page = w[pn * 512:pn * 512 + 512]
            crun = page[511]
            for r in range(crun):
                start, end = struct.unpack_from('<II', page, 4 * r)
                yield start, end, page, page[4 * (crun + 1) + size * r] * 2

    chpx = [(a, b, page[off + 1:off + 1 + page[off]] if off else b'') for a, b, page, off in fkp_entries(0xFA, 1)]
    papx = []
    for a, b, page, off in fkp_entries(0x102, 13):
        cb = page[off] * 2 - 1 if page[off] else page[off + 1] * 2
        start = off + 1 if page[off] else off + 2
        papx.append((a, b, struct.unpack_from('<H', page, start)[0] if off else 0))

    chpx.sort(key=lambda e: e[0])
    papx.sort(key=lambda e: e[0])
    starts = {id(chpx): [e[0] for e in chpx], id(papx): [e[0] for e in papx]}

    def find(entries, pos):
        k = bisect.bisect_right(starts[id(entries)], pos) - 1
        if k >= 0 and pos < entries[k][1]:
            return entries[k][2]
        return None


    out = []
    for cp in range(ccpText):
        if only_text and ord(text[cp]) < 0x20 and text[cp] != '\t':
            continue
        pos = fc_of(cp)
        g = find(chpx, pos) if pos is not None else None
        g = g or b''
        if STYLE:
            istd = char_style(g)
            out.append((text[cp], 'style %s' % ('-' if istd is None else istd)))
            continue
        fonts = []
        for slot, code in enumerate(SLOTS):
            font = own_font(g, code)
            if font is None:
                font = style_font(table, char_style(g), slot)
            if font is None:
                font = style_font(table, find(papx, pos) if pos is not None else None, slot)
            if font is None:
                font = default[slot]
            fonts.append(name(font))
        out.append((text[cp], '/'.join(fonts)))
    return out

def shown(c):
    return '|' if c in '\r\x07\x0b' else '{' if c == '\x13' else '#' if c == '\x14' else '}' if c == '\x15' else c

if len(sys.argv) > 3 and sys.argv[2] == '--against':
    # The characters the two files share (the source's text aligned with
    # the saved one's) whose fonts differ: one line each, "cp CHARACTER
    # source fonts -> saved fonts", at most 20 and then their count.
    import difflib
    a, b = char_fonts(sys.argv[1], False), char_fonts(sys.argv[3], False)
    matcher = difflib.SequenceMatcher(None, [c for c, f in a], [c for c, f in b], autojunk=False)
    differ = [(i + k, a[i + k][0], a[i + k][1], b[j + k][1]) for i, j, n in matcher.get_matching_blocks()
              for k in range(n) if a[i + k][1] != b[j + k][1]]
    for cp, c, theirs, ours in differ[:20]:
        print('%d %s %s -> %s' % (cp, shown(c), theirs, ours))
    if differ:
        print('%d characters differ' % len(differ))
    sys.exit()

line, current = '', None
for c, f in char_fonts(sys.argv[1], '--text' in sys.argv[2:]):
    if f != current:
        if current is not None:
            print(current + '\t' + line)
        current, line = f, ''
    line += '|' if c in '\r\x07\x0b' else c
if current is not None:
    print(current + '\t' + line)
