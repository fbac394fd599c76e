#!/usr/bin/python3
# Writes a small .docx for LibreOffice to convert to .doc, for typing into
# through the viewer, in 24-point text:
#   table: a 2 x 2 table "alpha | beta", "gamma | delta", then a paragraph;
#   form:  a 1 x 2 table "Name:" | a text form field (FORMTEXT) whose result
#          is five en spaces (as Word fills a new one), then a paragraph;
#   filled: the same with "Paris" as the field's result;
#   empty: the same with an empty result (its separator next to its end);
#   words: the paragraph "alpha beta gamma";
#   author: "alpha beta " and an AUTHOR field whose result is "gamma";
#   link:  the same, "alpha beta" a link (w:hyperlink) to http://example.com/;
#   header: a header paragraph "alpha beta gamma" over the body's "Body text";
#   footer: the same in a footer, on a page 4 inches tall;
#   tabs:  a header in three columns, "alpha", "beta gamma" and "delta" at a
#          centre and a right tab stop, over the body's "Body text";
#   cells: the same three in the cells of a header table;
#   columns: the header paragraph of "header" over a body of three columns.
#   word_typing_fixture.py KIND OUT.docx
import sys
sys.dont_write_bytecode = True  # no cache of the module beside the sources
from word_docx import run, document
import word_docx

BIG = '<w:sz w:val="48"/>'

def form(name, result):
    return ('<w:r><w:rPr>%s</w:rPr><w:fldChar w:fldCharType="begin"><w:ffData><w:name w:val="%s"/><w:enabled/>'
            '<w:calcOnExit w:val="0"/><w:textInput/></w:ffData></w:fldChar></w:r>'
            '<w:r><w:rPr>%s</w:rPr><w:instrText xml:space="preserve"> FORMTEXT </w:instrText></w:r>'
            '<w:r><w:rPr>%s</w:rPr><w:fldChar w:fldCharType="separate"/></w:r>%s'
            '<w:r><w:rPr>%s</w:rPr><w:fldChar w:fldCharType="end"/></w:r>' % (BIG, name, BIG, BIG,
                                                                            run(result, BIG) if result else '', BIG))

def cell(body):
    return '<w:tc><w:tcPr><w:tcW w:w="4000" w:type="dxa"/></w:tcPr><w:p>%s</w:p></w:tc>' % body

def table(rows):
    edges = ''.join('<w:%s w:val="single" w:sz="4"/>' % e for e in ('top', 'left', 'bottom', 'right', 'insideH', 'insideV'))
    return ('<w:tbl><w:tblPr><w:tblW w:w="8000" w:type="dxa"/><w:tblBorders>%s</w:tblBorders></w:tblPr>'
            '<w:tblGrid><w:gridCol w:w="4000"/><w:gridCol w:w="4000"/></w:tblGrid>' % edges +
            ''.join('<w:tr>%s</w:tr>' % ''.join(cell(c) for c in r) for r in rows) + '</w:tbl>')

kind = sys.argv[1]
W = word_docx.W + ' xmlns:r="%s"' % word_docx.R
if kind == 'words':
    word_docx.write(sys.argv[2], document('<w:p>%s</w:p>' % run('alpha beta gamma', BIG)))
    sys.exit(0)
if kind == 'author':
    field = ('<w:r><w:rPr>%s</w:rPr><w:fldChar w:fldCharType="begin"/></w:r>'
             '<w:r><w:rPr>%s</w:rPr><w:instrText xml:space="preserve"> AUTHOR </w:instrText></w:r>'
             '<w:r><w:rPr>%s</w:rPr><w:fldChar w:fldCharType="separate"/></w:r>%s'
             '<w:r><w:rPr>%s</w:rPr><w:fldChar w:fldCharType="end"/></w:r>' % (BIG, BIG, BIG, run('gamma', BIG), BIG))
    word_docx.write(sys.argv[2], document('<w:p>%s%s</w:p>' % (run('alpha beta ', BIG), field)))
    sys.exit(0)
if kind == 'link':
    body = '<w:p><w:hyperlink r:id="rId9">%s</w:hyperlink>%s</w:p>' % (run('alpha beta', BIG), run(' gamma', BIG))
    word_docx.write(sys.argv[2], document(body, W),
                    relationships=(('rId9', 'hyperlink', 'http://example.com/', ' TargetMode="External"'),))
    sys.exit(0)
HEADER_PAGE = ('<w:pgSz w:w="11906" w:h="16838"/><w:pgMar w:top="2880" w:right="1134" w:bottom="1134" w:left="1134" '
               'w:header="720" w:footer="0" w:gutter="0"/>')

def with_story(story, content, page=HEADER_PAGE, columns=''):
    """Writes the document: "Body text" under a header (story 'header') or footer ('footer') holding content."""
    tag = 'hdr' if story == 'header' else 'ftr'
    part = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?><w:%s %s>%s</w:%s>' % (tag, W, content, tag))
    body = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?><w:document %s><w:body>'
            '<w:p>%s</w:p><w:sectPr><w:%sReference w:type="default" r:id="rId2"/>%s%s</w:sectPr></w:body></w:document>' %
            (W, run('Body text', BIG), story, page, columns))
    word_docx.write(sys.argv[2], body, parts=[('word/%s1.xml' % story, part)], overrides=[story],
                    relationships=[('rId2', story, '%s1.xml' % story, '')])
    sys.exit(0)

if kind == 'header':
    with_story('header', '<w:p>%s</w:p>' % run('alpha beta gamma', BIG))
if kind == 'columns':
    with_story('header', '<w:p>%s</w:p>' % run('alpha beta gamma', BIG), columns='<w:cols w:num="3" w:space="720"/>')
if kind == 'footer':
    with_story('footer', '<w:p>%s</w:p>' % run('alpha beta gamma', BIG),
               '<w:pgSz w:w="11906" w:h="5760"/><w:pgMar w:top="720" w:right="1134" w:bottom="2160" w:left="1134" '
               'w:header="0" w:footer="720" w:gutter="0"/>')
if kind == 'tabs':
    stops = '<w:pPr><w:tabs><w:tab w:val="center" w:pos="4819"/><w:tab w:val="right" w:pos="9638"/></w:tabs></w:pPr>'
    tab = '<w:r><w:tab/></w:r>'
    with_story('header', '<w:p>%s</w:p>' % (stops + run('alpha', BIG) + tab + run('beta gamma', BIG) + tab +
                                           run('delta', BIG)))
if kind == 'cells':
    with_story('header', '<w:tbl><w:tblPr><w:tblW w:w="9638" w:type="dxa"/></w:tblPr><w:tblGrid>'
               '<w:gridCol w:w="3212"/><w:gridCol w:w="3213"/><w:gridCol w:w="3213"/></w:tblGrid><w:tr>' +
               ''.join('<w:tc><w:tcPr><w:tcW w:w="3212" w:type="dxa"/></w:tcPr><w:p>%s</w:p></w:tc>' % run(t, BIG)
                       for t in ('alpha', 'beta gamma', 'delta')) + '</w:tr></w:tbl><w:p/>')
if kind == 'table':
    body = table([[run('alpha', BIG), run('beta', BIG)], [run('gamma', BIG), run('delta', BIG)]])
else:
    result = {'filled': 'Paris', 'empty': ''}.get(kind, '\u2002' * 5)
    body = table([[run('Name:', BIG), form('Text1', result)]])
word_docx.write(sys.argv[2], document(body + '<w:p>%s</w:p>' % run('After the table', BIG)))
