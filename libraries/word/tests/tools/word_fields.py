#!/usr/bin/python3
# Writes the main story of a Word 97-2003 file as its pieces hold it, field
# characters shown as { | } (begin, separator, end) and the form field data
# mark (0x01) as #, then one line per entry of the main story's field table:
# its kind (19 begin, 20 separator, 21 end) and, for a begin, the field type.
import olefile, struct, sys

o = olefile.OleFileIO(sys.argv[1])
w = o.openstream('WordDocument').read()
t = o.openstream('1Table' if struct.unpack_from('<H', w, 10)[0] & 0x200 else '0Table').read()
ccpText = struct.unpack_from('<i', w, 0x4C)[0]
fcClx, lcbClx = struct.unpack_from('<II', w, 0x1A2)
c = t[fcClx:fcClx + lcbClx]
i = 0
while i < len(c) and c[i] == 1:
    i += 3 + struct.unpack_from('<H', c, i + 1)[0]
lcb = struct.unpack_from('<I', c, i + 1)[0]
p = c[i + 5:i + 5 + lcb]
n = (lcb - 4) // 12
text = ''
for k in range(n):
    a, b = struct.unpack_from('<ii', p, 4 * k)
    fc = struct.unpack_from('<I', p, 4 * (n + 1) + 8 * k + 2)[0]
    if fc & 0x40000000:
        fc = (fc & ~0x40000000) // 2
        text += w[fc:fc + b - a].decode('cp1252')
    else:
        text += w[fc:fc + 2 * (b - a)].decode('utf-16-le')
text = text[:ccpText]
print(text.translate({0x13: '{', 0x14: '|', 0x15: '}', 1: '#'}).replace('\r', '\n'))
fc, lcb = struct.unpack_from('<II', w, 0x11A)
f = t[fc:fc + lcb]
n = (lcb - 4) // 6 if lcb >= 4 else 0
for k in range(n):
    ch, flt = f[4 * (n + 1) + 2 * k] & 0x1F, f[4 * (n + 1) + 2 * k + 1]
    print('FIELD', ch, flt if ch == 19 else '')
