"""The text shapes of a presentation's first slide, read for the tests
without the viewer: a .pptx through its package's XML (a placeholder
without a box of its own takes its layout's, then its master's), a .ppt by
walking the records of its "PowerPoint Document" stream (the persist
directory, the slide list, the slide's drawing; a placeholder's text may
stand in the slide list, found through its outline text reference).

  slide_shapes.py shapes FILE
    "SLIDE <width> <height> <slides>" (the file's units; how many slides
    the presentation has), then one line per shape
    of the first slide that holds text, in drawing order:
    "SHAPE <kind> <left> <top> <right> <bottom>" (the same units; kind:
    title, subtitle, body, textbox or shape), or "SKIP <reason>" alone.
  slide_shapes.py check ORIGINAL SAVED MARKERS...
    MARKERS i (joined by commas; "-" for none) were typed into shape i, in
    the order "shapes" lists them. Prints "OK", or one line per fault: the
    saved slide's texts, every marker taken out, must be the original's,
    and each marker must stand once, in its own shape, beside a line's end
    or start (next to a space, a paragraph's or line's end, or the text's
    ends, the other markers taken out)."""
import re
import struct
import sys
import zipfile
import posixpath

# ---- .pptx ----

P = '{http://schemas.openxmlformats.org/presentationml/2006/main}'
A = '{http://schemas.openxmlformats.org/drawingml/2006/main}'
R = '{http://schemas.openxmlformats.org/officeDocument/2006/relationships}'
PR = '{http://schemas.openxmlformats.org/package/2006/relationships}'


def xml(z, name):
    from xml.etree import ElementTree
    return ElementTree.fromstring(z.read(name))


def rels(z, part):
    folder, base = posixpath.split(part)
    name = posixpath.join(folder, '_rels', base + '.rels')
    out = {}
    if name not in z.namelist():
        return out
    for r in xml(z, name).iter(PR + 'Relationship'):
        if r.get('TargetMode') == 'External':
            continue
        out[r.get('Id')] = (r.get('Type', '').rsplit('/', 1)[-1],
                            posixpath.normpath(posixpath.join(folder, r.get('Target'))))
    return out


def related(z, part, kind):
    for t, target in rels(z, part).values():
        if t == kind:
            return target
    return None


def paragraph_text(p):
    s = ''
    for e in p:
        if e.tag in (A + 'r', A + 'fld'):
            t = e.find(A + 't')
            s += t.text or '' if t is not None else ''
        elif e.tag == A + 'br':
            s += '\x0b'
    return s


def body_text(sp):
    body = sp.find(P + 'txBody')
    if body is None:
        return None
    return '\n'.join(paragraph_text(p) for p in body.findall(A + 'p'))


def placeholder(sp):
    ph = sp.find(P + 'nvSpPr/' + P + 'nvPr/' + P + 'ph')
    if ph is None:
        return None
    return ph.get('type', 'body'), ph.get('idx')


def box(sp):
    xfrm = sp.find(P + 'spPr/' + A + 'xfrm')
    if xfrm is None:
        return None
    off, ext = xfrm.find(A + 'off'), xfrm.find(A + 'ext')
    if off is None or ext is None:
        return None
    x, y = int(off.get('x')), int(off.get('y'))
    return x, y, x + int(ext.get('cx')), y + int(ext.get('cy'))


TITLES = ('title', 'ctrTitle')


def inherited(z, part, ph, master):
    """The box of the placeholder matching ph in a layout (or master) part."""
    kind, idx = ph
    found = None
    for sp in xml(z, part).iter(P + 'sp'):
        other = placeholder(sp)
        if other is None:
            continue
        if master:
            same = (kind in TITLES) == (other[0] in TITLES) and (other[0] in TITLES or other[0] == 'body')
        else:
            same = (idx is not None and other[1] == idx) or (idx is None and other[0] == kind) or \
                (kind in TITLES and other[0] in TITLES)
        if same and box(sp) is not None:
            found = box(sp)
            break
    return found


def pptx_slide(path):
    z = zipfile.ZipFile(path)
    office = related_root(z)
    pres = xml(z, office)
    size = pres.find(P + 'sldSz')
    ids = pres.find(P + 'sldIdLst')
    if ids is None or len(ids) == 0:
        return None, 'no slides'
    slide = rels(z, office).get(ids[0].get(R + 'id'), (None, None))[1]
    if slide is None or slide not in z.namelist():
        return None, 'first slide missing'
    width, height = (int(size.get('cx')), int(size.get('cy'))) if size is not None else (9144000, 6858000)
    return (z, slide, width, height, len(ids)), None


def related_root(z):
    for t, target in rels(z, '').values():
        if t == 'officeDocument':
            return target
    return 'ppt/presentation.xml'


def pptx_shapes(path):
    found, why = pptx_slide(path)
    if found is None:
        return None, why
    z, slide, width, height, count = found
    layout = related(z, slide, 'slideLayout')
    master = related(z, layout, 'slideMaster') if layout else None
    tree = xml(z, slide).find(P + 'cSld/' + P + 'spTree')
    shapes = []
    for sp in tree.findall(P + 'sp'):
        text = body_text(sp)
        if not text or not text.strip():
            continue
        ph = placeholder(sp)
        where = box(sp)
        if where is None and ph is not None:
            where = (inherited(z, layout, ph, False) if layout else None) or \
                (inherited(z, master, ph, True) if master else None)
        if where is None:
            continue
        if ph is not None:
            kind = 'title' if ph[0] in TITLES else 'subtitle' if ph[0] == 'subTitle' else 'body'
        else:
            tx = sp.find(P + 'nvSpPr/' + P + 'cNvSpPr')
            kind = 'textbox' if tx is not None and tx.get('txBox') in ('1', 'true') else 'shape'
        shapes.append((kind, where, text))
    return (width, height, count, shapes), None


def pptx_texts(path):
    found, why = pptx_slide(path)
    if found is None:
        return None
    z, slide = found[0], found[1]
    tree = xml(z, slide).find(P + 'cSld/' + P + 'spTree')
    return [t for t in (body_text(sp) for sp in tree.findall(P + 'sp')) if t and t.strip()]


# ---- .ppt ----

def header(data, at):
    if at + 8 > len(data):
        return None
    word, rtype, length = struct.unpack_from('<HHI', data, at)
    return word & 0xF, word >> 4, rtype, length


def children(data, start, end):
    at = start
    while at + 8 <= end:
        h = header(data, at)
        if at + 8 + h[3] > end:
            return
        yield h, at + 8, at + 8 + h[3]
        at += 8 + h[3]


def persist_table(doc, cu):
    h = header(cu, 0)
    if h is None or h[2] != 4086 or len(cu) < 28:
        raise ValueError('current user')
    token, newest = struct.unpack_from('<II', cu, 12)
    if token != 0xE391C05F:
        raise ValueError('encrypted or not a presentation')
    table, visited, at = {}, set(), newest
    doc_ref = None
    while at and at not in visited:
        visited.add(at)
        eh = header(doc, at)
        if eh is None or eh[2] != 4085:
            raise ValueError('user edit')
        e = struct.unpack_from('<IHBBIIII', doc, at + 8)
        if doc_ref is None:
            doc_ref = e[6]
        ph = header(doc, e[5])
        if ph is None:
            raise ValueError('persist directory')
        body = doc[e[5] + 8:e[5] + 8 + ph[3]]
        i = 0
        while len(body) - i >= 4:
            word = struct.unpack_from('<I', body, i)[0]
            i += 4
            first, n = word & 0xFFFFF, word >> 20
            if n * 4 > len(body) - i:
                break
            for k in range(n):
                table.setdefault(first + k, struct.unpack_from('<I', body, i + 4 * k)[0])
            i += 4 * n
        at = e[4]
    return table, doc_ref


def atom_text(doc, h, body, end):
    if h[2] == 4000:
        return doc[body:end - ((end - body) & 1)].decode('utf-16-le', 'replace')
    if h[2] == 4008:
        return doc[body:end].decode('latin-1')
    return None


def ppt_first_slide(path):
    import olefile
    ole = olefile.OleFileIO(path)
    if not ole.exists('PowerPoint Document') or not ole.exists('Current User'):
        raise ValueError('not a presentation')
    doc = ole.openstream('PowerPoint Document').read()
    table, doc_ref = persist_table(doc, ole.openstream('Current User').read())
    doc_at = table.get(doc_ref)
    dh = header(doc, doc_at) if doc_at is not None else None
    if dh is None or dh[2] != 1000:
        raise ValueError('document')
    width, height = 5760, 4320
    first, outline, count = None, [], 0
    for h, body, end in children(doc, doc_at + 8, min(doc_at + 8 + dh[3], len(doc))):
        if h[2] == 1001 and end - body >= 8:
            width, height = struct.unpack_from('<ii', doc, body)
        if h[2] == 4080 and h[1] == 0 and first is None:
            # The first slide's entry, and the texts that follow it up to
            # the next entry.
            for ch, cbody, cend in children(doc, body, end):
                if ch[2] == 1011:
                    count += 1
                    if first is None:
                        first = struct.unpack_from('<I', doc, cbody)[0]
                    else:
                        outline.append(None)
                elif first is not None and ch[2] == 3999 and cend - cbody >= 4 and None not in outline:
                    outline.append([struct.unpack_from('<I', doc, cbody)[0], ''])
                elif first is not None and outline and outline[-1] is not None:
                    t = atom_text(doc, ch, cbody, cend)
                    if t is not None:
                        outline[-1][1] = t
    outline = outline[:outline.index(None)] if None in outline else outline
    if first is None or first not in table:
        return doc, width, height, count, None, outline
    return doc, width, height, count, table[first], outline


KINDS = {0: 'title', 6: 'title', 5: 'subtitle', 1: 'body', 7: 'body', 8: 'body'}


def ppt_shapes_at(doc, at, outline):
    """(kind, (l, t, r, b), text) of each top-level shape with text."""
    shapes = []
    h = header(doc, at)
    if h is None or h[2] != 1006:
        return shapes
    for ch, body, end in children(doc, at + 8, min(at + 8 + h[3], len(doc))):
        if ch[2] != 1036:
            continue
        for dg, dbody, dend in children(doc, body, end):
            if dg[2] != 0xF002:
                continue
            for gr, gbody, gend in children(doc, dbody, dend):
                if gr[2] != 0xF003:
                    continue
                for sp, sbody, send in children(doc, gbody, gend):
                    if sp[2] != 0xF004:
                        continue
                    anchor, text, kind = None, None, 'shape'
                    textbox = False
                    for part, pbody, pend in children(doc, sbody, send):
                        if part[2] == 0xF00A and pend - pbody >= 8:
                            # A text box is a rectangle shape (type 202).
                            textbox = part[1] == 202
                        if part[2] == 0xF010:
                            if pend - pbody == 8:
                                t, l, r, b = struct.unpack_from('<hhhh', doc, pbody)
                                anchor = (l, t, r, b)
                            elif pend - pbody >= 16:
                                t, l, r, b = struct.unpack_from('<iiii', doc, pbody)
                                anchor = (l, t, r, b)
                        if part[2] == 0xF00D:
                            for tx, tbody, tend in children(doc, pbody, pend):
                                if tx[2] == 3999 and tend - tbody >= 4:
                                    kind = KINDS.get(struct.unpack_from('<I', doc, tbody)[0], kind)
                                elif tx[2] == 3998 and tend - tbody >= 4:
                                    index = struct.unpack_from('<i', doc, tbody)[0]
                                    if 0 <= index < len(outline):
                                        kind = KINDS.get(outline[index][0], kind)
                                        text = outline[index][1]
                                else:
                                    t = atom_text(doc, tx, tbody, tend)
                                    if t is not None:
                                        text = t
                    if kind == 'shape' and textbox:
                        kind = 'textbox'
                    if anchor is not None and text is not None and text.strip():
                        shapes.append((kind, anchor, text.replace('\r', '\n')))
    return shapes


def ppt_shapes(path):
    doc, width, height, count, at, outline = ppt_first_slide(path)
    if at is None:
        return None, 'no slides'
    return (width, height, count, ppt_shapes_at(doc, at, outline)), None


def ppt_texts(path):
    doc, _, _, _, at, outline = ppt_first_slide(path)
    return [t for _, _, t in ppt_shapes_at(doc, at, outline)] if at is not None else None


# ---- the commands ----

def shapes_of(path):
    try:
        return ppt_shapes(path) if path.lower().endswith('.ppt') else pptx_shapes(path)
    except Exception as exc:  # a file the readers here cannot read
        return None, 'unreadable (%s: %s)' % (type(exc).__name__, exc)


def texts_of(path):
    try:
        return ppt_texts(path) if path.lower().endswith('.ppt') else pptx_texts(path)
    except Exception as exc:
        return None


def at_line_edge(text, at, length):
    before = text[at - 1] if at > 0 else '\n'
    after = text[at + length] if at + length < len(text) else '\n'
    return before in ' \n\x0b\t' or after in ' \n\x0b\t'


def check(original, saved, typed):
    faults = []
    before, after = texts_of(original), texts_of(saved)
    if before is None or after is None:
        return ['the saved slide cannot be read']
    typed = [[] if m == '-' else m.split(',') for m in typed]
    every = [m for ms in typed for m in ms]

    def without(text, keep=None):
        for m in every:
            if m != keep:
                text = text.replace(m, '')
        return text

    stripped = [without(t) for t in after]
    if stripped != before:
        faults.append('texts differ, markers taken out: %r, original %r' % (stripped, before))
    for i, ms in enumerate(typed):
        for m in ms:
            holders = [j for j, t in enumerate(after) if m in t]
            if not holders:
                faults.append('%s (shape %d) was not saved' % (m, i))
                continue
            if holders != [i] or after[i].count(m) != 1:
                faults.append('%s (shape %d) stands in shapes %s: %r' % (m, i, holders, [after[j] for j in holders]))
                continue
            text = without(after[i], m)
            if not at_line_edge(text, text.index(m), len(m)):
                faults.append('%s stands inside a word: %r' % (m, after[i]))
    return faults or ['OK']


def main():
    if len(sys.argv) >= 3 and sys.argv[1] == 'shapes':
        found, why = shapes_of(sys.argv[2])
        if found is None:
            print('SKIP ' + why)
            return
        width, height, count, shapes = found
        if not shapes:
            print('SKIP the first slide has no text shape')
            return
        print('SLIDE %d %d %d' % (width, height, count))
        for kind, (l, t, r, b), text in shapes:
            print('SHAPE %s %d %d %d %d %s' % (kind, l, t, r, b, re.sub(r'\s', ' ', text)[:40]))
    elif len(sys.argv) >= 4 and sys.argv[1] == 'check':
        for line in check(sys.argv[2], sys.argv[3], sys.argv[4:]):
            print(line)
    else:
        sys.exit(__doc__)


if __name__ == '__main__':
    main()
