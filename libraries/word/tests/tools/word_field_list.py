#!/usr/bin/python3
# Writes the fields of a Word 97-2003 file, one a line in the order they
# begin, story by story (the main story's plain, the header, text-box and
# header text-box stories' after the story's name): the type its begin mark
# has in the field table, its code and its result (nested fields shown as
# { code | result }, a picture or form data mark as #), tab-separated.
# One line "SKIP Word 6/95" for a Word 6/95 file.
#   word_field_list.py FILE.doc
import struct, sys
sys.dont_write_bytecode = True  # no cache of the module beside the sources
import word_doc

o, w = word_doc.open_doc(sys.argv[1])
if struct.unpack_from('<H', w, 2)[0] < 0xC1:
    print('SKIP Word 6/95')
    sys.exit()
t = word_doc.table(o, w)
text = word_doc.text(w, t, 'replace')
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
    marks = {cp: (kind, flt) for cp, kind, flt in word_doc.fields(w, t, at)}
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
