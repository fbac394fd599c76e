#!/usr/bin/python3
# Marks the result characters of every text form field (FORMTEXT) of the
# main story of a Word 97-2003 file as Word does: special (sprmCFSpec 1)
# with sprmCPicLocation 0; or, with --range, gives the characters from cp
# START up to END the character modifiers HEX instead. The character pages
# are rewritten in place, the runs cut at the ranges' ends; the file keeps
# its size. Prints the number of ranges.
#   word_mark_runs.py FILE.doc [--range START END HEX]...
import olefile, struct, sys

path = sys.argv[1]
extra = sys.argv[2:]
o = olefile.OleFileIO(path, write_mode=True)
w = bytearray(o.openstream('WordDocument').read())
t = o.openstream('1Table' if struct.unpack_from('<H', w, 10)[0] & 0x200 else '0Table').read()

# cp to fc through the piece table.
fcClx, lcbClx = struct.unpack_from('<II', w, 0x1A2)
c = t[fcClx:fcClx + lcbClx]
i = 0
while i < len(c) and c[i] == 1:
    i += 3 + struct.unpack_from('<H', c, i + 1)[0]
lcb = struct.unpack_from('<I', c, i + 1)[0]
p = c[i + 5:i + 5 + lcb]
n = (lcb - 4) // 12
pieces = []
for k in range(n):
    a, b = struct.unpack_from('<ii', p, 4 * k)
    fc = struct.unpack_from('<I', p, 4 * (n + 1) + 8 * k + 2)[0]
    pieces.append((a, b, fc))

def fcOf(cp):
    for a, b, fc in pieces:
        if a <= cp < b:
            return (fc & ~0x40000000) // 2 + cp - a if fc & 0x40000000 else fc + 2 * (cp - a)
    raise SystemExit('cp %d outside the pieces' % cp)

def width(cp):
    for a, b, fc in pieces:
        if a <= cp < b:
            return 1 if fc & 0x40000000 else 2

SPECIAL = bytes([0x55, 0x08, 0x01, 0x03, 0x6A, 0, 0, 0, 0])
results = []
while extra[:1] == ['--range']:
    start, end = int(extra[1]), int(extra[2])
    results.append((fcOf(start), fcOf(end - 1) + width(end - 1), bytes.fromhex(extra[3])))
    extra = extra[4:]
# The results of the FORMTEXT fields: [separator + 1, end) in cps.
fc, lcb = struct.unpack_from('<II', w, 0x11A)
f = t[fc:fc + lcb]
n = (lcb - 4) // 6 if lcb >= 4 else 0
cps = [struct.unpack_from("<i", f, 4 * k)[0] for k in range(n + 1)] if n else []
stack = []
for k in range(n if not results else 0):
    ch, flt = f[4 * (n + 1) + 2 * k] & 0x1F, f[4 * (n + 1) + 2 * k + 1]
    if ch == 19:
        stack.append([flt, None])
    elif ch == 20 and stack:
        stack[-1][1] = cps[k] + 1
    elif ch == 21 and stack:
        flt, start = stack.pop()
        if flt == 70 and start is not None and start < cps[k]:
            results.append((fcOf(start), fcOf(cps[k] - 1) + width(cps[k] - 1), SPECIAL))

def added(a, b):
    return b''.join(g for s, e, g in results if s <= a and b <= e)

fc, lcb = struct.unpack_from('<II', w, 0xFA)
bte = t[fc:fc + lcb]
n = (lcb - 4) // 8
for k in range(n):
    page = struct.unpack_from('<I', bte, 4 * (n + 1) + 4 * k)[0]
    base = page * 512
    fkp = w[base:base + 512]
    crun = fkp[511]
    rgfc = [struct.unpack_from('<I', fkp, 4 * r)[0] for r in range(crun + 1)]
    runs = []
    for r in range(crun):
        off = fkp[4 * (crun + 1) + r] * 2
        grpprl = bytes(fkp[off + 1:off + 1 + fkp[off]]) if off else b''
        cuts = sorted({rgfc[r], rgfc[r + 1]} | {x for s, e, g in results for x in (s, e) if rgfc[r] < x < rgfc[r + 1]})
        for a, b in zip(cuts, cuts[1:]):
            runs.append((a, b, grpprl + added(a, b)))
    if len(runs) == crun and all(g == (bytes(fkp[fkp[4 * (crun + 1) + r] * 2 + 1:][:fkp[fkp[4 * (crun + 1) + r] * 2]])
                                       if fkp[4 * (crun + 1) + r] else b'') for r, (_, _, g) in enumerate(runs)):
        continue
    out = bytearray(512)
    m = len(runs)
    for r, (a, b, g) in enumerate(runs):
        struct.pack_into('<I', out, 4 * r, a)
    struct.pack_into('<I', out, 4 * m, runs[-1][1])
    top = 511
    for r, (a, b, g) in enumerate(runs):
        if not g:
            continue
        top = (top - len(g) - 1) & ~1
        if top < 4 * (m + 1) + m:
            raise SystemExit('the character page is full')
        out[top] = len(g)
        out[top + 1:top + 1 + len(g)] = g
        out[4 * (m + 1) + r] = top // 2
    out[511] = m
    w[base:base + 512] = out
o.write_stream('WordDocument', bytes(w))
o.close()
print(len(results))
