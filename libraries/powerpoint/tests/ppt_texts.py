"""An independent listing of the texts of .ppt files for the tests: every
TextCharsAtom and TextBytesAtom found by walking the records of the
"PowerPoint Document" stream (containers descended into, the slide list and
the drawings' client textboxes alike), one line per text line, as UTF-8."""
import struct
import sys

import olefile

CONTAINER_IN_DRAWING = {0xF002, 0xF003, 0xF004, 0xF00D}


def walk(data, start, end, out, depth=0):
    at = start
    while at + 8 <= end and depth < 64:
        word, rtype, length = struct.unpack_from('<HHI', data, at)
        body = at + 8
        if body + length > end:
            return
        if rtype == 4000:
            out.append(data[body:body + length - (length & 1)].decode('utf-16-le', 'replace'))
        elif rtype == 4008:
            out.append(data[body:body + length].decode('latin-1'))
        elif (word & 0xF) == 0xF or rtype in CONTAINER_IN_DRAWING or rtype == 1036:
            walk(data, body, body + length, out, depth + 1)
        at = body + length


def main():
    for path in sys.argv[1:]:
        try:
            ole = olefile.OleFileIO(path)
            data = ole.openstream('PowerPoint Document').read()
        except Exception:
            continue
        texts = []
        walk(data, 0, len(data), texts)
        for t in texts:
            for line in t.replace('\r', '\n').replace('\x0b', '\n').split('\n'):
                sys.stdout.buffer.write(line.encode('utf-8', 'replace') + b'\n')


main()
