#!/usr/bin/python3
# Writes the main story of a Word 97-2003 file as its pieces hold it, field
# characters shown as { | } (begin, separator, end) and the form field data
# mark (0x01) as #, then one line per entry of the main story's field table:
# its kind (19 begin, 20 separator, 21 end) and, for a begin, the field type.
import struct, sys
sys.dont_write_bytecode = True  # no cache of the module beside the sources
import word_doc

o, w = word_doc.open_doc(sys.argv[1])
t = word_doc.table(o, w)
ccpText = struct.unpack_from('<i', w, 0x4C)[0]
text = word_doc.text(w, t)[:ccpText]
print(text.translate({0x13: '{', 0x14: '|', 0x15: '}', 1: '#'}).replace('\r', '\n'))
for cp, ch, flt in word_doc.fields(w, t, 0x11A):
    print('FIELD', ch, flt if ch == 19 else '')
