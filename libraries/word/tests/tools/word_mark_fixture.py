#!/usr/bin/python3
# Writes a small .docx for LibreOffice to convert to .doc whose marks are in
# other fonts than their paragraphs' style: a paragraph in Courier New whose
# mark is in Courier New too, a 1 x 2 table whose cells and row end are in
# Arial, and a paragraph holding a PAGE field, its code, marks and result in
# Courier New.
# LibreOffice writes paragraph, cell and row marks in their style's font
# (and field marks in their runs'): with --ranges, the arguments of
# word_mark_runs.py that give every paragraph, cell and row mark of the
# .doc's main story the ASCII font FONT (sprmCRgFtc0), one range a mark.
#   word_mark_fixture.py OUT.docx
#   word_mark_fixture.py --ranges FILE.doc FONT
import struct, sys
sys.dont_write_bytecode = True  # no cache of the module beside the sources
from word_docx import run, document
import word_docx

if sys.argv[1] == '--ranges':
    import word_doc
    from word_fonts import font_names
    o, w = word_doc.open_doc(sys.argv[2])
    t = word_doc.table(o, w)
    font = font_names(w, t).index(sys.argv[3])
    text = word_doc.text(w, t, 'replace')
    ccpText = struct.unpack_from('<i', w, 0x4C)[0]
    grpprl = struct.pack('<HH', 0x4A4F, font).hex()
    print(' '.join('--range %d %d %s' % (cp, cp + 1, grpprl) for cp in range(ccpText - 1)
                   if text[cp] in '\r\x07'))
    sys.exit()

fonts = lambda f: '<w:rFonts w:ascii="%s" w:hAnsi="%s" w:cs="%s"/>' % (f, f, f)
mark = lambda f: '<w:pPr><w:rPr>%s</w:rPr></w:pPr>' % fonts(f)
courier, arial = fonts('Courier New'), fonts('Arial')
cell = lambda text: '<w:tc><w:tcPr><w:tcW w:w="3000" w:type="dxa"/></w:tcPr><w:p>%s%s</w:p></w:tc>' % (
    mark('Arial'), run(text, arial))
field = lambda kind, text='': ('<w:r><w:rPr>%s</w:rPr><w:fldChar w:fldCharType="%s"/></w:r>' % (courier, kind) +
                               text)
body = ('<w:p>%s%s</w:p>' % (mark('Courier New'), run('Courier text', courier)) +
        '<w:tbl><w:tblPr><w:tblW w:w="6000" w:type="dxa"/></w:tblPr><w:tblGrid><w:gridCol w:w="3000"/>'
        '<w:gridCol w:w="3000"/></w:tblGrid><w:tr><w:trPr/>%s%s</w:tr></w:tbl>' % (cell('alpha'), cell('beta')) +
        '<w:p>%s%s%s%s%s%s</w:p>' % (mark('Courier New'), run('Page ', courier), field('begin'),
                                     '<w:r><w:rPr>%s</w:rPr><w:instrText xml:space="preserve"> PAGE </w:instrText></w:r>'
                                     % courier, field('separate', run('1', courier)), field('end')) +
        '<w:p><w:r><w:t>After</w:t></w:r></w:p>')
word_docx.write(sys.argv[1], document(body))
