# Prints what python-docx reads of a .docx package, one fact a line, so two
# packages can be compared: body paragraph texts with each text run's direct
# bold, italic, size and font (P, R), table cell texts (T), section page
# sizes and margins (S), header and footer texts (H). Every XML part is
# parsed with lxml first; a part that does not parse prints an X line.
import sys
import zipfile

import docx
from docx.oxml.ns import qn
from docx.text.run import Run
from lxml import etree

SKIP = {qn('w:tbl'), qn('w:txbxContent'), qn('w:drawing'), qn('w:pict'), qn('w:object'),
        '{http://schemas.openxmlformats.org/markup-compatibility/2006}Choice'}


def inside(element, stop):
    e = element.getparent()
    while e is not None and e is not stop:
        if e.tag in SKIP:
            return True
        e = e.getparent()
    return False


def text_of(p):
    out = ''
    for e in p.iter(qn('w:t'), qn('w:tab'), qn('w:br'), qn('w:cr')):
        if inside(e, p):
            continue
        if e.tag == qn('w:t'):
            out += e.text or ''
        elif e.tag == qn('w:tab'):
            out += '\t'
        else:
            out += '\n'
    return out


def tri(v):
    return '-' if v is None else ('1' if v else '0')


def paragraphs(container, out, prefix):
    for p in container.iter(qn('w:p')):
        if inside(p, container):
            continue
        t = text_of(p)
        if not t:
            continue
        out.append(prefix + 'P\t' + t.encode('unicode_escape').decode('ascii'))
        for r in p.iter(qn('w:r')):
            if inside(r, p):
                continue
            run = Run(r, None)
            if not run.text:
                continue
            size = run.font.size
            out.append(prefix + 'R\t%s\t%s\t%s\t%s' % (tri(run.bold), tri(run.italic),
                                                      '-' if size is None else str(int(size) // 6350),
                                                      run.font.name or '-'))


def main(path):
    out = []
    with zipfile.ZipFile(path) as z:
        for name in z.namelist():
            if name.endswith('.xml') or name.endswith('.rels'):
                try:
                    etree.fromstring(z.read(name))
                except Exception as e:  # noqa: BLE001 - any parse failure is reported
                    out.append('X\t%s\t%s' % (name, str(e).split('\n')[0]))
    document = docx.Document(path)
    body = document.element.body
    paragraphs(body, out, '')
    for ti, table in enumerate(body.iter(qn('w:tbl'))):
        for ri, tr in enumerate(table.iter(qn('w:tr'))):
            if inside(tr, table):
                continue
            cells = []
            for tc in tr.iter(qn('w:tc')):
                if inside(tc, table) and tc.getparent() is not tr:
                    continue
                cells.append(''.join(text_of(p) for p in tc.iter(qn('w:p')) if not inside(p, tc)))
            out.append('T\t%d\t%d\t%s' % (ti, ri, '|'.join(cells).encode('unicode_escape').decode('ascii')))
    for si, s in enumerate(document.sections):
        out.append('S\t%d\t%s\t%s\t%s\t%s\t%s\t%s' % (si, s.page_width, s.page_height, s.top_margin,
                                                     s.bottom_margin, s.left_margin, s.right_margin))
        for kind, part in (('header', s.header), ('footer', s.footer)):
            texts = []
            try:
                for p in part._element.iter(qn('w:p')):
                    if not inside(p, part._element):
                        texts.append(text_of(p))
            except Exception as e:  # noqa: BLE001
                texts = ['<%s>' % type(e).__name__]
            out.append('H\t%d\t%s\t%s' % (si, kind, '|'.join(texts).encode('unicode_escape').decode('ascii')))
    sys.stdout.write('\n'.join(out) + '\n')


main(sys.argv[1])
