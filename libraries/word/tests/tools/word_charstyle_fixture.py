#!/usr/bin/python3
# Writes a small .docx for LibreOffice to convert to .doc: runs in two
# character styles of its own ("Strong Words", bold and red; "Link Like",
# blue and underlined), one of them with its bold turned off by the run's
# own properties, between runs in no character style.
#   word_charstyle_fixture.py OUT.docx
import sys
sys.dont_write_bytecode = True  # no cache of the module beside the sources
from word_docx import run, document, W
import word_docx

styles = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?><w:styles %s>'
          '<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/></w:style>'
          '<w:style w:type="character" w:default="1" w:styleId="DefaultParagraphFont">'
          '<w:name w:val="Default Paragraph Font"/></w:style>'
          '<w:style w:type="character" w:customStyle="1" w:styleId="StrongWords"><w:name w:val="Strong Words"/>'
          '<w:basedOn w:val="DefaultParagraphFont"/><w:rPr><w:b/><w:color w:val="C00000"/></w:rPr></w:style>'
          '<w:style w:type="character" w:customStyle="1" w:styleId="LinkLike"><w:name w:val="Link Like"/>'
          '<w:basedOn w:val="DefaultParagraphFont"/><w:rPr><w:color w:val="0000FF"/><w:u w:val="single"/></w:rPr>'
          '</w:style></w:styles>' % W)
body = ('<w:p>' + run('plain ') + run('strong', '<w:rStyle w:val="StrongWords"/>') + run(' middle ') +
        run('linked', '<w:rStyle w:val="LinkLike"/>') + run(' ') +
        run('unbold', '<w:rStyle w:val="StrongWords"/><w:b w:val="0"/>') + run(' end') + '</w:p>')
word_docx.write(sys.argv[1], document(body), [('word/styles.xml', styles)], overrides=['styles'],
                relationships=[('rId1', 'styles', 'styles.xml', '')])
