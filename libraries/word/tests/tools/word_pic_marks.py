#!/usr/bin/python3
# The picture marks of a Word 97-2003 file as its character runs give them:
# every U+0001 of a special run (sprmCFSpec) that names a place in the Data
# stream (sprmCPicLocation), in the order of the text, one word a line:
# "ole" for an embedded object's (sprmCFOle2), "data" for a field's data
# (sprmCFData), else "picture"; then "total N". Nothing for a Word 6/95 file.
#   word_pic_marks.py FILE.doc
import struct, sys
sys.dont_write_bytecode = True  # no cache of the module beside the sources
import word_doc

o, w = word_doc.open_doc(sys.argv[1])
if struct.unpack_from('<H', w, 2)[0] < 0xC1:
    sys.exit()
t = word_doc.table(o, w)
# fc to (cp, character) for every character the pieces hold.
chars = {}
for a, b, fc in word_doc.pieces(w, t):
    compressed = fc & 0x40000000
    base, width = ((fc & ~0x40000000) // 2, 1) if compressed else (fc, 2)
    for cp in range(a, b):
        at = base + (cp - a) * width
        chars[at] = (cp, w[at:at + width].decode('cp1252' if compressed else 'utf-16-le', 'replace'))
fc, lcb = struct.unpack_from('<II', w, 0xFA)
bte = t[fc:fc + lcb]
n = (lcb - 4) // 8 if lcb >= 4 else 0
marks = {}
for k in range(n):
    page = struct.unpack_from('<I', bte, 4 * (n + 1) + 4 * k)[0]
    fkp = w[page * 512:page * 512 + 512]
    if len(fkp) < 512:
        continue
    crun = fkp[511]
    rgfc = [struct.unpack_from('<I', fkp, 4 * r)[0] for r in range(crun + 1)]
    for r in range(crun):
        off = fkp[4 * (crun + 1) + r] * 2
        g = bytes(fkp[off + 1:off + 1 + fkp[off]]) if off else b''
        s = dict(word_doc.sprms(g))
        if not s.get(0x0855, b'\0')[:1] == b'\1' or 0x6A03 not in s:
            continue
        kind = 'ole' if s.get(0x080A, b'\0')[:1] == b'\1' else 'data' if s.get(0x0806, b'\0')[:1] == b'\1' else 'picture'
        for at in range(rgfc[r], rgfc[r + 1]):
            if at in chars and chars[at][1] == '\x01':
                marks[chars[at][0]] = kind
for cp in sorted(marks):
    print(marks[cp])
print('total', len(marks))
