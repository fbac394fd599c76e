#!/usr/bin/python3
# Writes a small .docx for LibreOffice to convert to .doc: a Normal style
# in MS Mincho, and one paragraph of three runs: one that names Times New
# Roman (the style sheet's default font in the .doc) directly, one that
# names Century directly, one in the style's font.
#   word_font_fixture.py OUT.docx
import sys
sys.dont_write_bytecode = True  # no cache of the module beside the sources
from word_docx import run, document
import word_docx

W = 'xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"'
styles = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?><w:styles %s>'
          '<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/>'
          '<w:rPr><w:rFonts w:ascii="MS Mincho" w:hAnsi="MS Mincho"/></w:rPr></w:style></w:styles>' % W)
fonts = lambda f: '<w:rFonts w:ascii="%s" w:hAnsi="%s" w:cs="%s"/>' % (f, f, f)
body = '<w:p>%s%s%s</w:p>' % (run('Roman text ', fonts('Times New Roman')), run('Century text ', fonts('Century')),
                              run('Mincho text'))
word_docx.write(sys.argv[1], document(body), parts=[('word/styles.xml', styles)], overrides=['styles'],
                relationships=[('rId1', 'styles', 'styles.xml', '')])
