#!/usr/bin/python3
# Writes a small .docx for LibreOffice to convert to .doc: text form fields
# (FORMTEXT) with a result of five en spaces (U+2002, as Word fills a new
# one), with a typed result and with an empty result (the separator and the
# end next to each other).
#   word_form_fixture.py OUT.docx
import sys
sys.dont_write_bytecode = True  # no cache of the module beside the sources
from word_docx import run, document
import word_docx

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

body = (para(run('Name: ') + form('Text1', '\u2002' * 5) + run(' end.')) +
        para(run('City: ') + form('Text2', 'Paris') + run(' end.')) +
        para(run('Empty: ') + form('Text3', '') + run(' end.')))

word_docx.write(sys.argv[1], document(body))
