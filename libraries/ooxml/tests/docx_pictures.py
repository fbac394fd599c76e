# Prints, for each DrawingML picture of a .docx body (wp:inline or
# wp:anchor inside w:drawing, in document order, alternate-content choices
# left out), what the reader should make of it: one line per picture,
# kind<TAB>width<TAB>height<TAB>wrap<TAB>side<TAB>crops<TAB>extension, sizes
# in 16.16 inches (EMU * 65536 / 914400 rounded to the nearest, halves away
# from zero), wrap and side as style keyword
# names, crops as four 16.16 fractions (t b l r) and the picture's file
# extension. Standard library only.
import re
import sys
import zipfile
import xml.etree.ElementTree as ET

NS = {
    'w': 'http://schemas.openxmlformats.org/wordprocessingml/2006/main',
    'wp': 'http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing',
    'a': 'http://schemas.openxmlformats.org/drawingml/2006/main',
    'r': 'http://schemas.openxmlformats.org/officeDocument/2006/relationships',
    'mc': 'http://schemas.openxmlformats.org/markup-compatibility/2006',
    'rel': 'http://schemas.openxmlformats.org/package/2006/relationships',
}


def q(tag):
    p, l = tag.split(':')
    return '{%s}%s' % (NS[p], l)


def inches(emu):
    e = int(emu)
    m = (abs(e) * 65536 + 457200) // 914400
    return -m if e < 0 else m


def crop(v):
    if v is None:
        return 0
    if v.endswith('%'):
        return int(float(v[:-1]) * 65536 / 100 + 0.5)
    return int(float(v) * 65536 / 100000 + 0.5)


def walk(e, out):
    if e.tag == q('mc:Choice'):
        return
    if e.tag in (q('wp:inline'), q('wp:anchor')):
        out.append(e)
        return
    for c in e:
        walk(c, out)


def main(path):
    z = zipfile.ZipFile(path)
    rels = {}
    try:
        for r in ET.fromstring(z.read('word/_rels/document.xml.rels')):
            rels[r.get('Id')] = r.get('Target')
    except KeyError:
        pass
    root = ET.fromstring(z.read('word/document.xml'))
    found = []
    walk(root.find(q('w:body')), found)
    for e in found:
        ext = e.find(q('wp:extent'))
        cx, cy = inches(ext.get('cx', 0)), inches(ext.get('cy', 0))
        if e.tag == q('wp:inline'):
            kind, wrap, side = 'inline', 'Inline', '-'
        else:
            kind = 'anchor'
            side = '-'
            behind = e.get('behindDoc') in ('1', 'true')
            if e.find(q('wp:wrapNone')) is not None:
                wrap = 'Behind' if behind else 'Front'
            elif e.find(q('wp:wrapTopAndBottom')) is not None:
                wrap = 'TopAndBottom'
            else:
                wrap = 'TopAndBottom'
                for name, value in (('wrapSquare', 'Square'), ('wrapTight', 'Tight'), ('wrapThrough', 'Through')):
                    w = e.find(q('wp:' + name))
                    if w is not None:
                        wrap = value
                        side = {'bothSides': 'BothSides', 'largest': 'LargestSide', 'left': 'LeftSide',
                                'right': 'RightSide'}.get(w.get('wrapText'), '-')
        src = e.find('.//' + q('a:srcRect'))
        crops = [crop(src.get(k)) if src is not None else 0 for k in ('t', 'b', 'l', 'r')]
        blip = e.find('.//' + q('a:blip'))
        target = rels.get(blip.get(q('r:embed'))) if blip is not None else None
        extension = target.rsplit('.', 1)[-1].lower() if target else '-'
        print('%s\t%d\t%d\t%s\t%s\t%s\t%s' % (kind, cx, cy, wrap, side, ' '.join(map(str, crops)), extension))


if __name__ == '__main__':
    main(sys.argv[1])
