# Reference dump of an HWP file for the reader's tests, made with olefile
# and Python's zlib: the preview text, then one line per record of DocInfo
# and of every section ("R <stream> <tag> <level> <size>").
import sys
import zlib

import olefile

path = sys.argv[1]
ole = olefile.OleFileIO(path)
header = ole.openstream('FileHeader').read()
compressed = header[36] & 1
if ole.exists('PrvText'):
    print('P ' + ole.openstream('PrvText').read().hex())


def records(name, data):
    if compressed:
        data = zlib.decompressobj(-15).decompress(data)
    at = 0
    while at + 4 <= len(data):
        word = int.from_bytes(data[at:at + 4], 'little')
        size = word >> 20
        at += 4
        if size == 4095:
            if at + 4 > len(data):
                break
            size = int.from_bytes(data[at:at + 4], 'little')
            at += 4
        if at + size > len(data):
            break
        print('R %s %d %d %d' % (name, word & 0x3FF, (word >> 10) & 0x3FF, size))
        at += size


records('DocInfo', ole.openstream('DocInfo').read())
n = 0
while ole.exists('BodyText/Section%d' % n):
    records('Section%d' % n, ole.openstream('BodyText/Section%d' % n).read())
    n += 1
