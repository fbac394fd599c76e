# The text of a .docx package as its XML holds it, for comparing a saved copy
# with its original without going through any reader's idea of runs.
#
#   docx_text.py text PACKAGE
#     Every story part (the main document, headers, footers, footnotes,
#     endnotes, comments) as a block: the part's kind, then one line per
#     paragraph holding text: the text of every w:t whose nearest paragraph it
#     is, in document order. Text standing inside w:dir, w:bdo, w:customXml
#     or w:smartTag is marked with those elements, outermost first, as
#     "[dir rtl>bdo ltr>customXml note]text". Text of an alternative's
#     mc:Choice is left out (its mc:Fallback says it again), and so are parts
#     without text; blocks are sorted and told once, so that parts written
#     under other names or twice compare alike.
#   docx_text.py wrap PACKAGE OUT
#     Writes OUT: PACKAGE with the content of its paragraphs wrapped, by the
#     paragraph's number in the main document: 0 all of it in w:dir rtl; 1
#     its first child in w:bdo ltr and the rest in a w:customXml (with
#     properties), and the runs inside each hyperlink in w:dir rtl; 2 all of
#     it in a w:customXml holding a w:dir ltr around all but the first child.
import sys
import zipfile

from lxml import etree

W = 'http://schemas.openxmlformats.org/wordprocessingml/2006/main'
WRAPPERS = {'{%s}dir' % W: 'dir', '{%s}bdo' % W: 'bdo', '{%s}customXml' % W: 'customXml',
            '{%s}smartTag' % W: 'smartTag'}
STORIES = ('document', 'hdr', 'ftr', 'footnotes', 'endnotes', 'comments')


def q(name):
    return '{%s}%s' % (W, name)


def chain(t, paragraph):
    out = []
    e = t.getparent()
    while e is not None and e is not paragraph:
        kind = WRAPPERS.get(e.tag)
        if kind is not None:
            out.append(kind + ' ' + ((e.get(q('element')) if kind in ('customXml', 'smartTag') else e.get(q('val'))) or ''))
        e = e.getparent()
    return '>'.join(reversed(out))


CHOICE = '{http://schemas.openxmlformats.org/markup-compatibility/2006}Choice'


def paragraph_of(t):
    e = t.getparent()
    while e is not None and e.tag != q('p'):
        e = e.getparent()
    return e


def chosen(t):
    # Text of an alternative's choice is what its fallback says again.
    e = t.getparent()
    while e is not None:
        if e.tag == CHOICE:
            return False
        e = e.getparent()
    return True


def text(path):
    blocks = set()
    with zipfile.ZipFile(path) as z:
        for name in z.namelist():
            if not name.endswith('.xml'):
                continue
            try:
                root = etree.fromstring(z.read(name))
            except Exception:  # noqa: BLE001 - a part that does not parse has no text here
                continue
            kind = etree.QName(root).localname if root.tag.startswith('{%s}' % W) else None
            if kind not in STORIES:
                continue
            lines = {}
            order = []
            for t in root.iter(q('t')):
                p = paragraph_of(t)
                if p is None or not t.text or not chosen(t):
                    continue
                if p not in lines:
                    lines[p] = []
                    order.append(p)
                mark = chain(t, p)
                pieces = lines[p]
                if pieces and pieces[-1][0] == mark:
                    pieces[-1][1] += t.text
                else:
                    pieces.append([mark, t.text])
            body = []
            for p in order:
                body.append(''.join(('[%s]' % m if m else '') + s for m, s in lines[p]))
            if not body:
                continue  # a part without text (an empty header) says nothing here
            blocks.add(kind + '\n' + '\n'.join(line.encode('unicode_escape').decode('ascii') for line in body))
    print('\n\n'.join(sorted(blocks)))


def wrap_in(children, tag, attrs, properties=None):
    if not children:
        return None
    parent = children[0].getparent()
    wrapper = etree.Element(q(tag))
    for k, v in attrs.items():
        wrapper.set(q(k), v)
    if properties is not None:
        wrapper.append(properties)
    parent.insert(parent.index(children[0]), wrapper)
    for c in children:
        wrapper.append(c)
    return wrapper


def custom_properties():
    pr = etree.Element(q('customXmlPr'))
    attr = etree.SubElement(pr, q('attr'))
    attr.set(q('name'), 'kind')
    attr.set(q('val'), 'kept')
    return pr


def wrap(path, out):
    with zipfile.ZipFile(path) as z:
        items = [(i, z.read(i.filename)) for i in z.infolist()]
    main = None
    for info, data in items:
        if info.filename == '_rels/.rels':
            for rel in etree.fromstring(data):
                if rel.get('Type', '').endswith('/officeDocument'):
                    main = rel.get('Target').lstrip('/')
    result = []
    for info, data in items:
        if info.filename == main:
            root = etree.fromstring(data)
            number = 0
            for p in list(root.iter(q('p'))):
                children = [c for c in p if c.tag != q('pPr') and isinstance(c.tag, str)]
                if not any(c.tag in (q('r'), q('hyperlink'), q('fldSimple'), q('ins')) for c in children):
                    continue
                case = number % 3
                number += 1
                if case == 0:
                    wrap_in(children, 'dir', {'val': 'rtl'})
                elif case == 1:
                    for h in p.iter(q('hyperlink')):
                        wrap_in([r for r in h if r.tag == q('r')], 'dir', {'val': 'rtl'})
                    wrap_in(children[:1], 'bdo', {'val': 'ltr'})
                    wrap_in(children[1:], 'customXml', {'uri': 'urn:test', 'element': 'note'}, custom_properties())
                else:
                    outer = wrap_in(children, 'customXml', {'uri': 'urn:test', 'element': 'outer'})
                    wrap_in(children[1:], 'dir', {'val': 'ltr'})
                    assert outer is not None
            data = etree.tostring(root, xml_declaration=True, encoding='UTF-8', standalone=True)
        result.append((info, data))
    with zipfile.ZipFile(out, 'w', zipfile.ZIP_DEFLATED) as z:
        for info, data in result:
            z.writestr(info, data)


if __name__ == '__main__':
    if sys.argv[1] == 'text':
        text(sys.argv[2])
    else:
        wrap(sys.argv[2], sys.argv[3])
