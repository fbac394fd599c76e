#!/usr/bin/python3
# Writes a small .docx for LibreOffice to convert to .doc: two headings
# numbered through their styles' outline list ("1", "1.1"), a heading of the
# same style taken out of the list, an index entry (XE) field inside body
# text and a text form field (FORMTEXT) with a typed result.
#   word_fields_fixture.py OUT.docx
import sys, zipfile

W = 'xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"'

def run(text):
    return '<w:r><w:t xml:space="preserve">%s</w:t></w:r>' % text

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

document = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?><w:document %s><w:body>' % W +
            para(run('Apples'), 'Heading1') +
            para(run('Before the entry ') + field('XE "Fruit:Apple"') + run('after the entry.')) +
            para(run('Red apples'), 'Heading2') +
            para(run('Name: ') + field('FORMTEXT', 'Typed value', form=True) + run(' end.')) +
            para(run('Pears'), 'Heading1') +
            para(run('Unnumbered heading'), 'Heading1', numbered=0) +
            '<w:sectPr><w:pgSz w:w="11906" w:h="16838"/><w:pgMar w:top="1134" w:right="1134" w:bottom="1134" '
            'w:left="1134" w:header="0" w:footer="0" w:gutter="0"/></w:sectPr></w:body></w:document>')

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

types = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
         '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
         '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
         '<Default Extension="xml" ContentType="application/xml"/>'
         '<Override PartName="/word/document.xml" '
         'ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>'
         '<Override PartName="/word/styles.xml" '
         'ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml"/>'
         '<Override PartName="/word/numbering.xml" '
         'ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.numbering+xml"/></Types>')
R = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships'
rels = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
        '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
        '<Relationship Id="rId1" Type="%s/officeDocument" Target="word/document.xml"/></Relationships>' % R)
docRels = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
           '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
           '<Relationship Id="rId1" Type="%s/styles" Target="styles.xml"/>'
           '<Relationship Id="rId2" Type="%s/numbering" Target="numbering.xml"/></Relationships>' % (R, R))

with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('[Content_Types].xml', types)
    z.writestr('_rels/.rels', rels)
    z.writestr('word/_rels/document.xml.rels', docRels)
    z.writestr('word/document.xml', document)
    z.writestr('word/styles.xml', styles)
    z.writestr('word/numbering.xml', numbering)
