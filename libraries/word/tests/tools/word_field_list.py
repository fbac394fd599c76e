#!/usr/bin/python3
# Writes the fields of the main story of a Word 97-2003 file, one a line in
# the order they begin: the type its begin mark has in the field table, its
# code and its result (nested fields shown as { code | result }, a picture
# or form data mark as #), tab-separated. Nothing for a Word 6/95 file.
#   word_field_list.py FILE.doc
import olefile, struct, sys

o = olefile.OleFileIO(sys.argv[1])
w = o.openstream('WordDocument').read()
if struct.unpack_from('<H', w, 2)[0] < 0xC1:
    sys.exit()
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
        text += w[fc:fc + b - a].decode('cp1252', 'replace')
    else:
        text += w[fc:fc + 2 * (b - a)].decode('utf-16-le', 'replace')
text = text[:ccpText]
fc, lcb = struct.unpack_from('<II', w, 0x11A)
f = t[fc:fc + lcb]
n = (lcb - 4) // 6 if lcb >= 4 else 0
marks = {}
for k in range(n):
    cp = struct.unpack_from('<i', f, 4 * k)[0]
    marks[cp] = (f[4 * (n + 1) + 2 * k] & 0x1F, f[4 * (n + 1) + 2 * k + 1])

def shown(s):
    return s.translate({0x13: '{', 0x14: '|', 0x15: '}', 1: '#', 8: '#', 0xD: '\\r', 7: '\\a', 9: '\\t',
                        0xB: '\\n', 0xC: '\\f'})

stack, out = [], []
for cp, ch in enumerate(text):
    kind = marks.get(cp, (None, None))[0]
    if ch == '\x13' and kind == 19:
        stack.append([marks[cp][1], cp, None, len(out)])
        out.append(None)
    elif ch == '\x14' and kind == 20 and stack:
        stack[-1][2] = cp
    elif ch == '\x15' and kind == 21 and stack:
        flt, begin, sep, slot = stack.pop()
        code = text[begin + 1:sep if sep is not None else cp]
        result = text[sep + 1:cp] if sep is not None else ''
        out[slot] = '%d\t%s\t%s%s' % (flt, shown(code), '|' if sep is not None else '', shown(result))
for line in out:
    if line is not None:
        print(line)
