#!/usr/bin/python3
# Writes a small .docx for LibreOffice to convert to .doc: links (HYPERLINK
# fields) whose results have several runs: formatting changes, a bookmark
# inside, a link written as w:hyperlink with two runs, one whose result
# holds a line break, one whose result holds a picture between words and
# one whose result is a picture alone.
#   word_link_fixture.py OUT.docx
import struct, sys, zlib
sys.dont_write_bytecode = True  # no cache of the module beside the sources
from word_docx import run, document
import word_docx

W = word_docx.W + ' xmlns:r="%s"' % word_docx.R

def link(url, result):
    return ('<w:r><w:fldChar w:fldCharType="begin"/></w:r>'
            '<w:r><w:instrText xml:space="preserve"> HYPERLINK "%s" </w:instrText></w:r>'
            '<w:r><w:fldChar w:fldCharType="separate"/></w:r>%s<w:r><w:fldChar w:fldCharType="end"/></w:r>' % (url, result))

def png():
    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
    rows = b''.join(b'\0' + b'\xff\x00\x00' * 8 for _ in range(8))
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', 8, 8, 8, 2, 0, 0, 0)) +
            chunk(b'IDAT', zlib.compress(rows)) + chunk(b'IEND', b''))

PICTURE = ('<w:r><w:drawing><wp:inline xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing">'
           '<wp:extent cx="228600" cy="228600"/><wp:docPr id="1" name="Picture 1"/>'
           '<a:graphic xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main">'
           '<a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/picture">'
           '<pic:pic xmlns:pic="http://schemas.openxmlformats.org/drawingml/2006/picture"><pic:nvPicPr>'
           '<pic:cNvPr id="1" name="red.png"/><pic:cNvPicPr/></pic:nvPicPr><pic:blipFill><a:blip r:embed="rId8"/>'
           '<a:stretch><a:fillRect/></a:stretch></pic:blipFill><pic:spPr><a:xfrm><a:off x="0" y="0"/>'
           '<a:ext cx="228600" cy="228600"/></a:xfrm><a:prstGeom prst="rect"><a:avLst/></a:prstGeom></pic:spPr>'
           '</pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></w:r>')

def para(body):
    return '<w:p>%s</w:p>' % body

body = (para(run('One ') + link('http://example.com/a', run('plain ') + run('bold', '<w:b/>') +
                                run(' italic', '<w:i/>')) + run(' after.')) +
        para(run('Two ') + link('http://example.com/b', run('go ') + '<w:bookmarkStart w:id="0" w:name="here"/>' +
                                run('mark') + '<w:bookmarkEnd w:id="0"/>' + run(' there')) + run(' after.')) +
        para(run('Three ') + '<w:hyperlink r:id="rId9">' + run('first ') + run('second', '<w:u w:val="single"/>') +
             '</w:hyperlink>' + run(' after.')) +
        para(run('Four ') + link('http://example.com/d', run('line') + '<w:r><w:br/></w:r>' + run('break')) +
             run(' after.')) +
        para(run('Five ') + link('http://example.com/e', run('see ') + PICTURE + run(' this')) + run(' after.')) +
        para(run('Six ') + link('http://example.com/f', PICTURE) + run(' after.')))

word_docx.write(sys.argv[1], document(body, W), [('word/media/red.png', png())], defaults=(('png', 'image/png'),),
                relationships=(('rId9', 'hyperlink', 'http://example.com/c', ' TargetMode="External"'),
                               ('rId8', 'image', 'media/red.png', '')))
