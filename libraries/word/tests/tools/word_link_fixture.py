#!/usr/bin/python3
# Writes a small .docx for LibreOffice to convert to .doc: links (HYPERLINK
# fields) whose results have several runs: formatting changes, a bookmark
# inside, a link written as w:hyperlink with two runs, and one whose result
# holds a line break.
#   word_link_fixture.py OUT.docx
import sys, zipfile

W = ('xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" '
     'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"')

def run(text, props=''):
    return '<w:r>%s<w:t xml:space="preserve">%s</w:t></w:r>' % ('<w:rPr>%s</w:rPr>' % props if props else '', text)

def link(url, result):
    return ('<w:r><w:fldChar w:fldCharType="begin"/></w:r>'
            '<w:r><w:instrText xml:space="preserve"> HYPERLINK "%s" </w:instrText></w:r>'
            '<w:r><w:fldChar w:fldCharType="separate"/></w:r>%s<w:r><w:fldChar w:fldCharType="end"/></w:r>' % (url, result))

def para(body):
    return '<w:p>%s</w:p>' % body

document = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?><w:document %s><w:body>' % W +
            para(run('One ') + link('http://example.com/a', run('plain ') + run('bold', '<w:b/>') +
                                    run(' italic', '<w:i/>')) + run(' after.')) +
            para(run('Two ') + link('http://example.com/b', run('go ') + '<w:bookmarkStart w:id="0" w:name="here"/>' +
                                    run('mark') + '<w:bookmarkEnd w:id="0"/>' + run(' there')) + run(' after.')) +
            para(run('Three ') + '<w:hyperlink r:id="rId9">' + run('first ') + run('second', '<w:u w:val="single"/>') +
                 '</w:hyperlink>' + run(' after.')) +
            para(run('Four ') + link('http://example.com/d', run('line') + '<w:r><w:br/></w:r>' + run('break')) +
                 run(' after.')) +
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
docRels = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
           '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
           '<Relationship Id="rId9" Type="%s/hyperlink" Target="http://example.com/c" TargetMode="External"/>'
           '</Relationships>' % R)

with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('[Content_Types].xml', types)
    z.writestr('_rels/.rels', rels)
    z.writestr('word/_rels/document.xml.rels', docRels)
    z.writestr('word/document.xml', document)
