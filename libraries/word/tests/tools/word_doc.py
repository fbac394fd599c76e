# Reading of a Word 97-2003 file's streams shared by the tools beside it:
# the main and table streams, the piece table (cp to fc), the text its
# pieces hold, the field tables and the walk over a grpprl's sprms.
import olefile, struct

def open_doc(path, write_mode=False):
    """The compound file and its WordDocument stream (a bytearray with write_mode)."""
    o = olefile.OleFileIO(path, write_mode=True) if write_mode else olefile.OleFileIO(path)
    w = o.openstream('WordDocument').read()
    return o, bytearray(w) if write_mode else w

def table(o, w):
    """The table stream the FIB names (1Table or 0Table)."""
    return o.openstream('1Table' if struct.unpack_from('<H', w, 10)[0] & 0x200 else '0Table').read()

def pieces(w, t):
    """The piece table as (cp start, cp end, fc with its compressed flag) per piece."""
    fcClx, lcbClx = struct.unpack_from('<II', w, 0x1A2)
    c = t[fcClx:fcClx + lcbClx]
    i = 0
    while i < len(c) and c[i] == 1:
        i += 3 + struct.unpack_from('<H', c, i + 1)[0]
    lcb = struct.unpack_from('<I', c, i + 1)[0]
    p = c[i + 5:i + 5 + lcb]
    n = (lcb - 4) // 12
    out = []
    for k in range(n):
        a, b = struct.unpack_from('<ii', p, 4 * k)
        fc = struct.unpack_from('<I', p, 4 * (n + 1) + 8 * k + 2)[0]
        out.append((a, b, fc))
    return out

def text(w, t, errors='strict'):
    """The text of all the pieces, in cp order."""
    out = ''
    for a, b, fc in pieces(w, t):
        if fc & 0x40000000:
            fc = (fc & ~0x40000000) // 2
            out += w[fc:fc + b - a].decode('cp1252', errors)
        else:
            out += w[fc:fc + 2 * (b - a)].decode('utf-16-le', errors)
    return out

def fields(w, t, at):
    """The field table whose fc and lcb stand at FIB offset at, as (cp, kind, flt) per mark."""
    fc, lcb = struct.unpack_from('<II', w, at)
    f = t[fc:fc + lcb]
    n = (lcb - 4) // 6 if lcb >= 4 else 0
    return [(struct.unpack_from('<i', f, 4 * k)[0], f[4 * (n + 1) + 2 * k] & 0x1F, f[4 * (n + 1) + 2 * k + 1])
            for k in range(n)]

def sprms(g):
    """The sprms of a grpprl, as (code, operand)."""
    i = 0
    while i + 2 <= len(g):
        code = struct.unpack_from('<H', g, i)[0]
        spra = code >> 13
        i += 2
        size = {0: 1, 1: 1, 2: 2, 3: 4, 4: 2, 5: 2, 7: 3}.get(spra)
        if size is None:
            size = struct.unpack_from('<H', g, i)[0] + 1 if code == 0xD608 else g[i] + 1
        yield code, g[i:i + size]
        i += size
