#!/usr/bin/python3
# Writes a small .docx for LibreOffice to convert to .doc: two headings
# numbered through their styles' outline list ("1", "1.1"), a heading of the
# same style taken out of the list, an index entry (XE) field inside body
# text and a text form field (FORMTEXT) with a typed result.
#   word_fields_fixture.py OUT.docx
import sys
sys.dont_write_bytecode = True  # no cache of the module beside the sources
from word_docx import W, run, document
import word_docx

def field(code, result=None, form=False):
    begin = '<w:fldChar w:fldCharType="begin">%s</w:fldChar>' % (
        '<w:ffData><w:name w:val="Text1"/><w:enabled/><w:calcOnExit w:val="0"/><w:textInput/></w:ffData>' if form else '')
    out = '<w:r>%s</w:r><w:r><w:instrText xml:space="preserve"> %s </w:instrText></w:r>' % (begin, code)
    if result is not None:
        out += '<w:r><w:fldChar w:fldCharType="separate"/></w:r>' + run(result)
    return out + '<w:r><w:fldChar w:fldCharType="end"/></w:r>'

def para(body, style=None, numbered=None):
    props = ''
    if style: props += '<w:pStyle w:val="%s"/>' % style
    if numbered is not None: props += '<w:numPr><w:ilvl w:val="0"/><w:numId w:val="%d"/></w:numPr>' % numbered
    return '<w:p>%s%s</w:p>' % ('<w:pPr>%s</w:pPr>' % props if props else '', body)

body = (para(run('Apples'), 'Heading1') +
        para(run('Before the entry ') + field('XE "Fruit:Apple"') + run('after the entry.')) +
        para(run('Red apples'), 'Heading2') +
        para(run('Name: ') + field('FORMTEXT', 'Typed value', form=True) + run(' end.')) +
        para(run('Pears'), 'Heading1') +
        para(run('Unnumbered heading'), 'Heading1', numbered=0))

def heading(level):
    return ('<w:style w:type="paragraph" w:styleId="Heading%d"><w:name w:val="heading %d"/><w:basedOn w:val="Normal"/>'
            '<w:next w:val="Normal"/><w:pPr><w:keepNext/><w:numPr><w:ilvl w:val="%d"/><w:numId w:val="1"/></w:numPr>'
            '<w:outlineLvl w:val="%d"/></w:pPr><w:rPr><w:b/><w:sz w:val="%d"/></w:rPr></w:style>' %
            (level, level, level - 1, level - 1, 32 - 4 * level))

styles = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?><w:styles %s>' % W +
          '<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/>'
          '<w:rPr><w:sz w:val="22"/></w:rPr></w:style>' + heading(1) + heading(2) + '</w:styles>')

levels = ''.join('<w:lvl w:ilvl="%d"><w:start w:val="1"/><w:numFmt w:val="decimal"/><w:pStyle w:val="Heading%d"/>'
                 '<w:lvlText w:val="%s"/><w:lvlJc w:val="left"/><w:pPr><w:ind w:left="%d" w:hanging="%d"/></w:pPr></w:lvl>' %
                 (i, i + 1, '.'.join('%%%d' % (k + 1) for k in range(i + 1)), 432 + 144 * i, 432 + 144 * i)
                 for i in range(2))
numbering = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?><w:numbering %s>' % W +
             '<w:abstractNum w:abstractNumId="0"><w:multiLevelType w:val="multilevel"/>' + levels +
             '</w:abstractNum><w:num w:numId="1"><w:abstractNumId w:val="0"/></w:num></w:numbering>')

word_docx.write(sys.argv[1], document(body), [('word/styles.xml', styles), ('word/numbering.xml', numbering)],
                overrides=('styles', 'numbering'),
                relationships=(('rId1', 'styles', 'styles.xml', ''), ('rId2', 'numbering', 'numbering.xml', '')))
