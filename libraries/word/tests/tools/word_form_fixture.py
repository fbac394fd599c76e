#!/usr/bin/python3
# Writes a small .docx for LibreOffice to convert to .doc: text form fields
# (FORMTEXT) with a result of five en spaces (U+2002, as Word fills a new
# one), with a typed result and with an empty result (the separator and the
# end next to each other).
#   word_form_fixture.py OUT.docx
import sys, zipfile

W = 'xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"'

def run(text):
    return '<w:r><w:t xml:space="preserve">%s</w:t></w:r>' % text

def form(name, result):
    out = ('<w:r><w:fldChar w:fldCharType="begin"><w:ffData><w:name w:val="%s"/><w:enabled/>'
           '<w:calcOnExit w:val="0"/><w:textInput/></w:ffData></w:fldChar></w:r>'
           '<w:r><w:instrText xml:space="preserve"> FORMTEXT </w:instrText></w:r>'
           '<w:r><w:fldChar w:fldCharType="separate"/></w:r>' % name)
    if result:
        out += run(result)
    return out + '<w:r><w:fldChar w:fldCharType="end"/></w:r>'

def para(body):
    return '<w:p>%s</w:p>' % body

document = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?><w:document %s><w:body>' % W +
            para(run('Name: ') + form('Text1', '\u2002' * 5) + run(' end.')) +
            para(run('City: ') + form('Text2', 'Paris') + run(' end.')) +
            para(run('Empty: ') + form('Text3', '') + run(' end.')) +
            '<w:sectPr><w:pgSz w:w="11906" w:h="16838"/><w:pgMar w:top="1134" w:right="1134" w:bottom="1134" '
            'w:left="1134" w:header="0" w:footer="0" w:gutter="0"/></w:sectPr></w:body></w:document>')

types = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
         '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
         '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
         '<Default Extension="xml" ContentType="application/xml"/>'
         '<Override PartName="/word/document.xml" '
         'ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>')
R = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships'
rels = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
        '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
        '<Relationship Id="rId1" Type="%s/officeDocument" Target="word/document.xml"/></Relationships>' % R)

with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('[Content_Types].xml', types)
    z.writestr('_rels/.rels', rels)
    z.writestr('word/document.xml', document)
