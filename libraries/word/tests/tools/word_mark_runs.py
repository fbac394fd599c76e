#!/usr/bin/python3
# Marks the result characters of every text form field (FORMTEXT) of the
# main story of a Word 97-2003 file as Word does: special (sprmCFSpec 1)
# with sprmCPicLocation 0; or, with --range, gives the characters from cp
# START up to END the character modifiers HEX instead. The character pages
# are rewritten in place, the runs cut at the ranges' ends; the file keeps
# its size. Prints the number of ranges.
#   word_mark_runs.py FILE.doc [--range START END HEX]...
import struct, sys
sys.dont_write_bytecode = True  # no cache of the module beside the sources
import word_doc

path = sys.argv[1]
extra = sys.argv[2:]
o, w = word_doc.open_doc(path, write_mode=True)
t = word_doc.table(o, w)

# cp to fc through the piece table.
pieces = word_doc.pieces(w, t)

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
stack = []
for cp, ch, flt in (word_doc.fields(w, t, 0x11A) if not results else []):
    if ch == 19:
        stack.append([flt, None])
    elif ch == 20 and stack:
        stack[-1][1] = cp + 1
    elif ch == 21 and stack:
        flt, start = stack.pop()
        if flt == 70 and start is not None and start < cp:
            results.append((fcOf(start), fcOf(cp - 1) + width(cp - 1), SPECIAL))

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
