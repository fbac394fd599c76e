#!/usr/bin/python3
# Writes the list overrides of a Word 97-2003 file ("LFO lsid levels" per
# override, the levels as level:start or level:format), then one line per
# paragraph of the main story that names an override: "ilfo ilvl text".
# Nothing for a Word 6/95 file.
#   word_lists.py FILE.doc
import bisect, olefile, struct, sys

o = olefile.OleFileIO(sys.argv[1])
w = o.openstream('WordDocument').read()
if struct.unpack_from('<H', w, 2)[0] < 0xC1:
    sys.exit()
t = o.openstream('1Table' if struct.unpack_from('<H', w, 10)[0] & 0x200 else '0Table').read()
ccpText = struct.unpack_from('<i', w, 0x4C)[0]

fc, lcb = struct.unpack_from('<II', w, 0x2EA)
if lcb >= 4 and fc + lcb <= len(t):
    n = min(struct.unpack_from('<I', t, fc)[0], (lcb - 4) // 16)
    lfos = [(struct.unpack_from('<I', t, fc + 4 + 16 * k)[0], t[fc + 4 + 16 * k + 12]) for k in range(n)]
    at = fc + 4 + 16 * n
    for lsid, clfolvl in lfos:
        at += 4
        levels = []
        try:
            for _ in range(clfolvl):
                start, flags = struct.unpack_from('<iB', t, at)
                at += 8
                if flags & 0x20:
                    levels.append('%d:format' % (flags & 15))
                    cbChpx, cbPapx = t[at + 24], t[at + 25]
                    at += 28 + cbChpx + cbPapx
                    at += 2 + 2 * struct.unpack_from('<H', t, at)[0]
                elif flags & 0x10:
                    levels.append('%d:%d' % (flags & 15, start))
        except (struct.error, IndexError):
            levels.append('damaged')  # the levels run past the table
            at = len(t)
        print('LFO', lsid, ' '.join(levels))

# The text by fc, through the pieces.
fcClx, lcbClx = struct.unpack_from('<II', w, 0x1A2)
c = t[fcClx:fcClx + lcbClx]
i = 0
while i < len(c) and c[i] == 1:
    i += 3 + struct.unpack_from('<H', c, i + 1)[0]
lcb = struct.unpack_from('<I', c, i + 1)[0]
p = c[i + 5:i + 5 + lcb]
n = (lcb - 4) // 12
chars = []
for k in range(n):
    a, b = struct.unpack_from('<ii', p, 4 * k)
    pfc = struct.unpack_from('<I', p, 4 * (n + 1) + 8 * k + 2)[0]
    for cp in range(a, min(b, ccpText)):
        if pfc & 0x40000000:
            f = (pfc & ~0x40000000) // 2 + cp - a
            chars.append((f, f + 1, w[f:f + 1].decode('cp1252')))
        else:
            f = pfc + 2 * (cp - a)
            chars.append((f, f + 2, w[f:f + 2].decode('utf-16-le')))

chars.sort()
starts = [f for f, e, ch in chars]

def sprms(g):
    i = 0
    while i + 2 <= len(g):
        code = struct.unpack_from('<H', g, i)[0]
        spra = code >> 13
        i += 2
        size = {0: 1, 1: 1, 2: 2, 3: 4, 4: 2, 5: 2, 7: 3}.get(spra)
        if size is None:
            size = struct.unpack_from('<H', g, i)[0] + 1 if code == 0xD608 else g[i] + 1
        yield code, g[i:i + size]
        i += size

fc, lcb = struct.unpack_from('<II', w, 0x102)
bte = t[fc:fc + lcb]
n = (lcb - 4) // 8
paragraphs = []
for k in range(n):
    base = struct.unpack_from('<I', bte, 4 * (n + 1) + 4 * k)[0] * 512
    fkp = w[base:base + 512]
    crun = fkp[511]
    for r in range(crun):
        start, end = struct.unpack_from('<II', fkp, 4 * r)
        off = fkp[4 * (crun + 1) + 13 * r] * 2
        ilfo = ilvl = 0
        if off:
            cw = fkp[off]
            g = fkp[off + 1:off + 1 + 2 * cw - 1] if cw else fkp[off + 2:off + 2 + 2 * fkp[off + 1]]
            for code, arg in sprms(g[2:]):
                if code == 0x460B: ilfo = struct.unpack_from('<H', arg)[0]
                if code == 0x260A: ilvl = arg[0]
        k = bisect.bisect_left(starts, start)
        text = ''
        while k < len(chars) and chars[k][0] < end:
            text += chars[k][2]
            k += 1
        text = text.rstrip('\r')
        if ilfo and text:
            print(ilfo, ilvl, text)
