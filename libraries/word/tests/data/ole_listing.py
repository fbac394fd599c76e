# Lists the storages and streams of a compound file as olefile sees them,
# one sorted line each, for the compound-file tests.
import struct
import sys
import zlib

import olefile


def clsid_bytes(text):
    if not text:
        return bytes(16)
    p = text.split("-")
    return (struct.pack("<IHH", int(p[0], 16), int(p[1], 16), int(p[2], 16))
            + bytes.fromhex(p[3] + p[4]))


def main(path):
    try:
        ole = olefile.OleFileIO(path)
        lines = []
        for parts in ole.listdir(streams=True, storages=True):
            hexpath = "/".join(p.encode("utf-16-le").hex() for p in parts)
            kind = ole.get_type(parts)
            clsid = ole._find(parts)
            entry = ole.direntries[clsid]
            raw_clsid = clsid_bytes(entry.clsid)
            if kind == olefile.STGTY_STORAGE:
                lines.append("S %s %s" % (hexpath, raw_clsid.hex()))
            elif kind == olefile.STGTY_STREAM:
                data = ole.openstream(parts).read()
                lines.append("F %s %d %s %08x" % (hexpath, len(data), raw_clsid.hex(), zlib.crc32(data) & 0xFFFFFFFF))
        for line in sorted(lines):
            print(line)
    except Exception as e:  # any failure to read the file
        print("ERROR %s" % str(e).replace("\n", " "))


main(sys.argv[1])
