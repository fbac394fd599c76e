# Prints, for each slide of a .pptx (slide1.xml, slide2.xml ... in number
# order), one line per top-level shape of its shape tree: the slide number,
# the shape's local element name and its text as a reader of DrawingML text
# bodies shows it (a:t texts in document order, a:br as a line feed, a
# slide-number field written "<#>" as the slide number; a shape holding a
# date field prints "*" for its text, since that is the time of the reading).
# Graphic frames print no text (tables and charts are drawn elsewhere); a
# placeholder without a transform of its own prints "~" (a reader gives it
# its layout's box).
#
# With --geometry first, it prints instead one line per top-level shape
# with a preset geometry and a transform of its own: the slide number, the
# shape's place among the top-level shapes (from 0), the preset name, the offset and extent in EMUs, the flips (0 or 1 each), the
# adjust values ("name=value" joined by commas, "-" for none) and the fill
# (an srgbClr of the shape's own solid fill as six hex digits, "none" for
# noFill, "-" for anything else).
# Standard library only.
import re
import sys
import zipfile
import xml.etree.ElementTree as ET

A = '{http://schemas.openxmlformats.org/drawingml/2006/main}'
P = '{http://schemas.openxmlformats.org/presentationml/2006/main}'
MC = '{http://schemas.openxmlformats.org/markup-compatibility/2006}'
SKIP = {P + 'nvGrpSpPr', P + 'grpSpPr', P + 'extLst'}


def text(e, slide, out):
    if e.tag == MC + 'Choice':
        return True
    if e.tag == P + 'graphicFrame':
        return True
    if e.tag == A + 'fld':
        kind = e.get('type', '')
        t = e.find(A + 't')
        value = t.text if t is not None and t.text else ''
        if kind.startswith('datetime'):
            return False
        if kind.startswith('slidenum') and value in ('<#>', '\u2039#\u203a'):
            value = str(slide)
        out.append(value)
        return True
    if e.tag == A + 'br':
        out.append('\n')
        return True
    if e.tag == A + 't' and e.text:
        out.append(e.text)
    for c in e:
        if not text(c, slide, out):
            return False
    return True


def geometry(number, index, shape):
    sp = shape.find(P + 'spPr')
    geom = sp.find(A + 'prstGeom') if sp is not None else None
    xfrm = sp.find(A + 'xfrm') if sp is not None else None
    if geom is None or xfrm is None or xfrm.find(A + 'off') is None or xfrm.find(A + 'ext') is None:
        return
    off, ext = xfrm.find(A + 'off'), xfrm.find(A + 'ext')
    flips = ' '.join('1' if xfrm.get(f) in ('1', 'true') else '0' for f in ('flipH', 'flipV'))
    flips += ' ' + xfrm.get('rot', '0')
    adj = ','.join('%s=%s' % (g.get('name'), g.get('fmla').split()[1]) for g in geom.findall(A + 'avLst/' + A + 'gd')
                   if g.get('fmla', '').startswith('val '))
    fill = '-'
    if sp.find(A + 'noFill') is not None:
        fill = 'none'
    else:
        c = sp.find(A + 'solidFill/' + A + 'srgbClr')
        if c is not None and len(c) == 0:
            fill = c.get('val').upper()
    print('%d\t%d\t%s\t%s %s %s %s\t%s\t%s\t%s' % (number, index, geom.get('prst'), off.get('x'), off.get('y'), ext.get('cx'),
                                             ext.get('cy'), flips, adj or '-', fill))


def main(path, shapes_geometry=False):
    z = zipfile.ZipFile(path)
    slides = sorted((int(m.group(1)), n) for n in z.namelist()
                    for m in [re.match(r'ppt/slides/slide(\d+)\.xml$', n)] if m)
    for number, name in slides:
        root = ET.fromstring(z.read(name))
        tree = root.find(P + 'cSld/' + P + 'spTree')
        if tree is None:
            continue
        index = -1
        for shape in tree:
            if shape.tag in SKIP:
                continue
            index += 1
            if shapes_geometry:
                geometry(number, index, shape)
                continue
            out = []
            ok = text(shape, number, out)
            local = shape.tag.split('}')[-1]
            shown = ''.join(out) if ok else '*'
            if shape.find('.//' + P + 'ph') is not None and shape.find(P + 'spPr/' + A + 'xfrm') is None:
                shown = '~'
            print('%d\t%s\t%s' % (number, local, shown.replace('\\', '\\\\').replace('\n', '\\n').replace('\t', '\\t')))


if __name__ == '__main__':
    if sys.argv[1] == '--geometry':
        main(sys.argv[2], True)
    else:
        main(sys.argv[1])
