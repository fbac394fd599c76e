#!/usr/bin/python3
# Writes the shape anchors of a Word 97-2003 file: for the main story's and
# the header story's anchor tables (PlcspaMom, PlcspaHdr), one line per
# anchor: its table, shape id, rectangle (twips), wrapping (wr), whether
# it is below the text, and whether the anchor's character in its story is
# the drawn-object mark (0x08).
#   word_shapes.py FILE.doc
import struct, sys
sys.dont_write_bytecode = True  # no cache of the module beside the sources
import word_doc

o, w = word_doc.open_doc(sys.argv[1])
t = word_doc.table(o, w)
text = word_doc.text(w, t, 'replace')
ccp = [struct.unpack_from('<i', w, 0x4C + 4 * i)[0] for i in range(8)]
starts = {'MAIN': 0, 'HDR': ccp[0] + ccp[1]}
for name, pair in (('MAIN', 40), ('HDR', 41)):
    fc, lcb = struct.unpack_from('<II', w, 0x9A + 8 * pair)
    if lcb < 4:
        continue
    p = t[fc:fc + lcb]
    n = (lcb - 4) // 30
    for k in range(n):
        cp = struct.unpack_from('<i', p, 4 * k)[0]
        spid, left, top, right, bottom, flags = struct.unpack_from('<iiiiiH', p, 4 * (n + 1) + 26 * k)
        at = starts[name] + cp
        mark = at < len(text) and text[at] == '\x08'
        print(name, spid, left, top, right, bottom, 'wr=%d' % ((flags >> 5) & 15), 'below=%d' % ((flags >> 14) & 1),
              'mark=%d' % mark)
