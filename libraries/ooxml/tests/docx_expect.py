# Prints, for each paragraph of a .docx body outside tables and text boxes,
# its text as python-docx reads it (deleted text added, as the reader keeps
# it) and the direct bold, italic, size and font of each run with text.
# One line per paragraph: P<TAB>text (escaped), then R<TAB>b<TAB>i<TAB>size<TAB>font per run.
import sys

import docx
from docx.oxml.ns import qn
from docx.text.paragraph import Paragraph
from docx.text.run import Run

MC_CHOICE = '{http://schemas.openxmlformats.org/markup-compatibility/2006}Choice'
SKIP = {qn('w:tbl'), qn('w:txbxContent'), qn('w:drawing'), qn('w:pict'), qn('w:object'), MC_CHOICE}


def inside(element, stop):
    e = element.getparent()
    while e is not None and e is not stop:
        if e.tag in SKIP:
            return True
        e = e.getparent()
    return False


def tri(v):
    return '-' if v is None else ('1' if v else '0')


# A non-breaking hyphen and a soft hyphen read as U+2011 and U+00AD, as
# the reader keeps them: each element becomes a w:t holding its character.
HYPHENS = {qn('w:noBreakHyphen'): '\u2011', qn('w:softHyphen'): '\u00ad'}


def hyphens_as_text(body):
    for e in [e for e in body.iter(*HYPHENS)]:
        t = e.makeelement(qn('w:t'), {})
        t.text = HYPHENS[e.tag]
        e.getparent().replace(e, t)


def main(path):
    document = docx.Document(path)
    body = document.element.body
    hyphens_as_text(body)
    out = []
    for p in body.iter(qn('w:p')):
        if inside(p, body):
            continue
        runs = [r for r in p.iter(qn('w:r')) if not inside(r, p)]
        ppr = p.find(qn('w:pPr'))
        if ppr is not None and ppr.find(qn('w:sectPr')) is not None and not runs:
            continue
        paragraph = Paragraph(p, None)
        text = ''
        lines = []
        for r in runs:
            run = Run(r, paragraph)
            t = run.text
            for d in r.iter(qn('w:delText')):
                t += d.text or ''
            text += t
            if t:
                size = run.font.size
                lines.append('R\t%s\t%s\t%s\t%s' % (tri(run.bold), tri(run.italic),
                                                    '-' if size is None else str(int(size) // 6350),
                                                    run.font.name or '-'))
        out.append('P\t' + text.encode('unicode_escape').decode('ascii'))
        out.extend(lines)
    sys.stdout.write('\n'.join(out) + '\n')


main(sys.argv[1])
