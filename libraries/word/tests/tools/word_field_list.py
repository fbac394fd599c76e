#!/usr/bin/python3
# Writes the fields of a Word 97-2003 file, one a line in the order they
# begin, story by story (the main story's plain, the header, text-box and
# header text-box stories' after the story's name): the type its begin mark
# has in the field table, its code and its result (nested fields shown as
# { code | result }, a picture or form data mark as #), tab-separated.
# One line "SKIP Word 6/95" for a Word 6/95 file.
#   word_field_list.py FILE.doc
import olefile, struct, sys

o = olefile.OleFileIO(sys.argv[1])
w = o.openstream('WordDocument').read()
if struct.unpack_from('<H', w, 2)[0] < 0xC1:
    print('SKIP Word 6/95')
    sys.exit()
t = o.openstream('1Table' if struct.unpack_from('<H', w, 10)[0] & 0x200 else '0Table').read()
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
ccp = struct.unpack_from('<8i', w, 0x4C)  # text, notes, headers, macros, comments, endnotes, text boxes, header text boxes
start = {'main': 0, 'headers': ccp[0] + ccp[1]}
start['textboxes'] = ccp[0] + ccp[1] + ccp[2] + ccp[3] + ccp[4] + ccp[5]
start['headertextboxes'] = start['textboxes'] + ccp[6]
stories = [('main', 0x11A, ccp[0]), ('headers', 0x122, ccp[2]), ('textboxes', 0x262, ccp[6]),
           ('headertextboxes', 0x272, ccp[7])]

def shown(s):
    return s.translate({0x13: '{', 0x14: '|', 0x15: '}', 1: '#', 8: '#', 0xD: '\\r', 7: '\\a', 9: '\\t',
                        0xB: '\\n', 0xC: '\\f'})

for story, at, length in stories:
    part = text[start[story]:start[story] + length] if length > 0 else ''
    fc, lcb = struct.unpack_from('<II', w, at)
    f = t[fc:fc + lcb]
    n = (lcb - 4) // 6 if lcb >= 4 else 0
    marks = {}
    for k in range(n):
        cp = struct.unpack_from('<i', f, 4 * k)[0]
        marks[cp] = (f[4 * (n + 1) + 2 * k] & 0x1F, f[4 * (n + 1) + 2 * k + 1])
    stack, out = [], []
    for cp, ch in enumerate(part):
        kind = marks.get(cp, (None, None))[0]
        if ch == '\x13' and kind == 19:
            stack.append([marks[cp][1], cp, None, len(out)])
            out.append(None)
        elif ch == '\x14' and kind == 20 and stack:
            stack[-1][2] = cp
        elif ch == '\x15' and kind == 21 and stack:
            flt, begin, sep, slot = stack.pop()
            code = part[begin + 1:sep if sep is not None else cp]
            result = part[sep + 1:cp] if sep is not None else ''
            out[slot] = '%d\t%s\t%s%s' % (flt, shown(code), '|' if sep is not None else '', shown(result))
    for line in out:
        if line is not None:
            print(line if story == 'main' else story + ' ' + line)
