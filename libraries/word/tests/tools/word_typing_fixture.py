#!/usr/bin/python3
# Writes a small .docx for LibreOffice to convert to .doc, for typing into
# through the viewer, in 24-point text:
#   table: a 2 x 2 table "alpha | beta", "gamma | delta", then a paragraph;
#   form:  a 1 x 2 table "Name:" | a text form field (FORMTEXT) whose result
#          is five en spaces (as Word fills a new one), then a paragraph;
#   filled: the same with "Paris" as the field's result;
#   empty: the same with an empty result (its separator next to its end).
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
if kind == 'table':
    body = table([[run('alpha', BIG), run('beta', BIG)], [run('gamma', BIG), run('delta', BIG)]])
else:
    result = {'filled': 'Paris', 'empty': ''}.get(kind, '\u2002' * 5)
    body = table([[run('Name:', BIG), form('Text1', result)]])
word_docx.write(sys.argv[2], document(body + '<w:p>%s</w:p>' % run('After the table', BIG)))
