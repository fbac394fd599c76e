#!/usr/bin/python3
# Writes a small .docx for LibreOffice to convert to .doc: a header holding
# "Header text" and two shapes anchored in it, a grey box in the middle of
# the page (as a watermark stands) and a rule line under the header, and a
# body paragraph.
#   word_header_fixture.py OUT.docx
import sys
sys.dont_write_bytecode = True  # no cache of the module beside the sources
from word_docx import run, W, R
import word_docx

V = 'xmlns:v="urn:schemas-microsoft-com:vml" xmlns:o="urn:schemas-microsoft-com:office:office"'
box = ('<w:r><w:pict><v:rect id="Watermark" style="position:absolute;margin-left:150pt;margin-top:380pt;'
       'width:300pt;height:80pt;z-index:-1;mso-position-horizontal-relative:page;'
       'mso-position-vertical-relative:page" fillcolor="#c0c0c0" stroked="f"/></w:pict></w:r>')
line = ('<w:r><w:pict><v:rect id="Rule" style="position:absolute;margin-left:56pt;margin-top:80pt;'
        'width:480pt;height:2pt;z-index:1;mso-position-horizontal-relative:page;'
        'mso-position-vertical-relative:page" fillcolor="#000000" stroked="f"/></w:pict></w:r>')
header = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?><w:hdr %s %s xmlns:r="%s">'
          '<w:p>%s%s%s</w:p></w:hdr>' % (W, V, R, run('Header text'), box, line))
document = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?><w:document %s xmlns:r="%s"><w:body>'
            '<w:p>%s</w:p><w:sectPr><w:headerReference w:type="default" r:id="rId2"/>'
            '<w:pgSz w:w="11906" w:h="16838"/><w:pgMar w:top="1440" w:right="1134" w:bottom="1134" w:left="1134" '
            'w:header="720" w:footer="0" w:gutter="0"/></w:sectPr></w:body></w:document>' % (W, R, run('Body text')))
word_docx.write(sys.argv[1], document, parts=[('word/header1.xml', header)], overrides=['header'],
                relationships=[('rId2', 'header', 'header1.xml', '')])
