#!/usr/bin/python3
# Writes a small .docx for LibreOffice to convert to .doc: a numbered list of
# four items whose paragraph marks alternate between two font sizes (so that
# their numbers' character properties differ), then a plain paragraph.
#   word_list_fixture.py OUT.docx
import sys
sys.dont_write_bytecode = True  # no cache of the module beside the sources
from word_docx import W, document
import word_docx

def para(text, num=None, size=22):
    props = ('<w:pPr><w:numPr><w:ilvl w:val="0"/><w:numId w:val="%d"/></w:numPr><w:rPr><w:sz w:val="%d"/></w:rPr>'
             '</w:pPr>' % (num, size) if num else '')
    return '<w:p>%s<w:r><w:t xml:space="preserve">%s</w:t></w:r></w:p>' % (props, text)

body = (''.join(para(t, 1, 22 + 6 * (i % 2)) for i, t in enumerate(('Apples', 'Pears', 'Plums', 'Figs'))) +
        para('After'))

numbering = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?><w:numbering %s>' % W +
             '<w:abstractNum w:abstractNumId="0"><w:multiLevelType w:val="hybridMultilevel"/>' +
             ''.join('<w:lvl w:ilvl="%d"><w:start w:val="1"/><w:numFmt w:val="decimal"/><w:lvlText w:val="%%%d."/>'
                     '<w:lvlJc w:val="left"/><w:pPr><w:ind w:left="%d" w:hanging="360"/></w:pPr></w:lvl>' %
                     (i, i + 1, 720 * (i + 1)) for i in range(9)) +
             '</w:abstractNum><w:num w:numId="1"><w:abstractNumId w:val="0"/></w:num></w:numbering>')

word_docx.write(sys.argv[1], document(body), [('word/numbering.xml', numbering)], overrides=('numbering',),
                relationships=(('rId1', 'numbering', 'numbering.xml', ''),))
