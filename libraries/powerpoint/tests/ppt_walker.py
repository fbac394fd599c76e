"""An independent decode of .ppt containers for the tests: for each file
given, prints the persist table and the slide lists, or why it stops.

Lines: "FILE <path>", then either "ERROR <reason>" or "DOC <offset>",
"PERSIST <id> <offset>" for every set id, and
"SLIDE <instance> <persistIdRef> <flags> <cTexts> <slideId>" per entry."""
import struct
import sys

import olefile


def header(data, at):
    if at + 8 > len(data):
        return None
    word, rtype, length = struct.unpack_from('<HHI', data, at)
    return word & 0xF, word >> 4, rtype, length


def decode(path):
    ole = olefile.OleFileIO(path)
    if not ole.exists('Current User'):
        return ['ERROR no current user']
    if not ole.exists('PowerPoint Document'):
        return ['ERROR no document']
    cu = ole.openstream('Current User').read()
    doc = ole.openstream('PowerPoint Document').read()
    h = header(cu, 0)
    if h is None or h[2] != 4086 or h[3] < 24 or len(cu) < 28:
        return ['ERROR current user']
    token, newest = struct.unpack_from('<II', cu, 12)
    name_len, file_version, versions = struct.unpack_from('<HHH', cu, 20)
    if token == 0xF3D1C4DF and file_version == 0x3F4 and versions == 3:
        return ['ERROR encrypted']
    if token != 0xE391C05F or file_version != 0x3F4 or versions != 3:
        return ['ERROR token']
    rel_at = 8 + 20 + name_len
    if rel_at + 4 > len(cu) or h[3] < 24 + name_len:
        return ['ERROR current user']
    rel = struct.unpack_from('<I', cu, rel_at)[0]
    if not 8 <= rel <= 10:
        return ['ERROR version']

    def edit(at):
        eh = header(doc, at)
        if eh is None or eh[2] != 4085 or eh[3] not in (26, 28) or at + 8 + eh[3] > len(doc):
            return None
        return struct.unpack_from('<IHBBIIII', doc, at + 8)

    e = edit(newest)
    if e is None:
        return ['ERROR user edit']
    doc_ref, seed = e[6], e[7]
    # The table covers the seed and every id the directories use (some
    # writers give too small a seed), up to the 20-bit and stream limits.
    count = min(0x100000, len(doc) // 8)
    table = {}
    visited = set()
    lowest = None
    edits = None
    while True:
        pdir = e[5]
        ph = header(doc, pdir)
        if ph is None:
            return ['ERROR persist directory']
        body = doc[pdir + 8:pdir + 8 + ph[3]]
        at = 0
        while len(body) - at >= 4:
            word = struct.unpack_from('<I', body, at)[0]
            at += 4
            first, n = word & 0xFFFFF, word >> 20
            if n * 4 > len(body) - at:
                break
            for k in range(n):
                pid = first + k
                if pid < count and pid not in table:
                    table[pid] = struct.unpack_from('<I', body, at + 4 * k)[0]
            at += 4 * n
        last = e[4]
        if last == 0:
            break
        if last in visited:
            # A cycle: go on with the newest edit stored before all those
            # walked, found among the stream's top-level records.
            if edits is None:
                edits, at = [], 0
                while at + 8 <= len(doc):
                    th = header(doc, at)
                    if th[2] == 4085:
                        edits.append(at)
                    at += 8 + th[3]
            earlier = [x for x in edits if x < lowest and x not in visited]
            if not earlier:
                break
            last = max(earlier)
        visited.add(last)
        lowest = last if lowest is None else min(lowest, last)
        e = edit(last)
        if e is None:
            return ['ERROR older edit']
    if doc_ref not in table:
        return ['ERROR no document persist']
    doc_at = table[doc_ref]
    dh = header(doc, doc_at)
    if dh is None or dh[2] != 1000:
        return ['ERROR document']
    out = ['DOC %d' % doc_at]
    out += ['PERSIST %d %d' % (k, table[k]) for k in sorted(table)]
    end = min(doc_at + 8 + dh[3], len(doc))
    at = doc_at + 8
    seen = {}
    while at + 8 <= end:
        ch = header(doc, at)
        if at + 8 + ch[3] > end:
            break
        if ch[2] == 4080 and ch[1] not in seen:
            seen[ch[1]] = []
            sat, send = at + 8, at + 8 + ch[3]
            while sat + 8 <= send:
                sh = header(doc, sat)
                if sat + 8 + sh[3] > send:
                    break
                if sh[2] == 1011:
                    seen[ch[1]].append('SLIDE %d %d %d %d %d' % ((ch[1],) + struct.unpack_from('<IIII', doc, sat + 8)))
                sat += 8 + sh[3]
        at += 8 + ch[3]
    for instance in sorted(seen):
        out += seen[instance]
    if SHAPES:
        for line in seen.get(0, []):
            persist_ref, slide_id = int(line.split()[2]), int(line.split()[5])
            out.append(shapes(doc, table.get(persist_ref), slide_id))
    return out


def shapes(doc, at, slide_id):
    """SHAPES <slideId> <shape containers> <anchors l,t,r,b joined by ;>"""
    count, anchors = 0, []

    def walk(start, end, depth):
        nonlocal count
        while start + 8 <= end and depth < 64:
            h = header(doc, start)
            body, stop = start + 8, start + 8 + h[3]
            if stop > end:
                return
            if h[2] == 0xF004:
                count += 1
            if h[2] == 0xF010 and h[3] == 8:
                t, l, r, b = struct.unpack_from('<hhhh', doc, body)
                anchors.append('%d,%d,%d,%d' % (l, t, r, b))
            if h[2] in (0xF002, 0xF003, 0xF004):
                walk(body, stop, depth + 1)
            start = stop

    h = header(doc, at) if at is not None else None
    if h is not None:
        start, end = at + 8, min(at + 8 + h[3], len(doc))
        while start + 8 <= end:
            ch = header(doc, start)
            if ch[2] == 1036:
                walk(start + 8, min(start + 8 + ch[3], end), 0)
                break
            start += 8 + ch[3]
    return 'SHAPES %d %d %s' % (slide_id, count, ';'.join(anchors))


SHAPES = len(sys.argv) > 1 and sys.argv[1] == '--shapes'
for path in sys.argv[1 + SHAPES:]:
    print('FILE ' + path)
    try:
        lines = decode(path)
    except Exception as exc:  # a file olefile cannot read
        lines = ['ERROR olefile %s' % type(exc).__name__]
    for line in lines:
        print(line)
