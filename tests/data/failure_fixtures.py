# Documents of every kind of failure the viewer reports, written for the
# whole-system tests (tests/failure_report_test.cpp):
#   failure_fixtures.py CORPUS FOLDER
# Word packages whose main part or header part cannot be found, a workbook
# and a deck whose parts lie outside the package (corpus files changed), and
# one refusal of each kind: a type no reader takes, a protected file (a PDF
# and an encrypted Word package), a damaged one, one too large for its reader and one too large for the
# engine's memory.
import sys, zipfile, struct, zlib, os
corpus, out = sys.argv[1], sys.argv[2]
def rewrite(src, dst, edits):
    if not os.path.exists(src): return  # without the corpus, its changed files are not made
    with zipfile.ZipFile(src) as zin, zipfile.ZipFile(dst, 'w', zipfile.ZIP_DEFLATED) as zout:
        for item in zin.infolist():
            data = zin.read(item.filename)
            for name, old, new in edits:
                if item.filename == name:
                    assert old in data, (name, old)
                    data = data.replace(old, new)
            zout.writestr(item, data)
W = 'xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"'
RELS = '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
REL = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships/'
TYPES = ('<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
         '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
         '<Default Extension="xml" ContentType="application/xml"/><Override PartName="/word/document.xml" '
         'ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>'
         '<Override PartName="/word/header1.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.header+xml"/></Types>')
def word(name, main, header_rel, header_ref='rId2', with_header=True):
    body = ('<?xml version="1.0" encoding="UTF-8"?><w:document ' + W + '><w:body><w:p><w:r><w:t>Body text shown</w:t></w:r></w:p>'
            '<w:sectPr><w:headerReference w:type="default" r:id="' + header_ref + '"/></w:sectPr></w:body></w:document>')
    with zipfile.ZipFile(os.path.join(out, name), 'w') as z:
        z.writestr('[Content_Types].xml', TYPES)
        z.writestr('_rels/.rels', RELS + '<Relationship Id="rId1" Type="' + REL + 'officeDocument" ' + main + '/></Relationships>')
        z.writestr('word/_rels/document.xml.rels', RELS + header_rel + '</Relationships>')
        if with_header:
            z.writestr('word/header1.xml', '<?xml version="1.0" encoding="UTF-8"?><w:hdr ' + W + '><w:p><w:r><w:t>Top</w:t></w:r></w:p></w:hdr>')
        z.writestr('word/document.xml', body)
hdr = '<Relationship Id="rId2" Type="' + REL + 'header" Target="%s"/>'
# Opens: the whole package.
word('whole.docx', 'Target="word/document.xml"', hdr % 'header1.xml')
# Sub-parts the package lacks: the pages go without the header.
word('missing-header.docx', 'Target="word/document.xml"', hdr % 'header9.xml')
word('no-relationship.docx', 'Target="word/document.xml"', hdr % 'header1.xml', header_ref='rId7')
word('climbing-header.docx', 'Target="word/document.xml"', hdr % '../../../../header1.xml')
# No main part: external, climbing out of the package.
word('external-main.docx', 'Target="file:///word/document.xml" TargetMode="External"', hdr % 'header1.xml')
word('climbing-main.docx', 'Target="../../word/other.xml"', hdr % 'header1.xml')
# A workbook whose shared strings, styles or drawing lie outside the package.
book = os.path.join(corpus, 'xlsx', 'chart_sheet.xlsx')
rewrite(book, os.path.join(out, 'external-strings.xlsx'),
        [('xl/_rels/workbook.xml.rels', b'Target="sharedStrings.xml"/>', b'Target="file:///etc/hostname" TargetMode="External"/>')])
rewrite(book, os.path.join(out, 'external-styles.xlsx'),
        [('xl/_rels/workbook.xml.rels', b'Target="styles.xml"/>', b'Target="http://127.0.0.1:9/styles.xml" TargetMode="External"/>')])
rewrite(book, os.path.join(out, 'external-drawing.xlsx'),
        [('xl/chartsheets/_rels/sheet1.xml.rels', b'Target="../drawings/drawing1.xml"/>', b'Target="file:///etc/hostname" TargetMode="External"/>')])
deck = os.path.join(corpus, 'pptx', 'bar-chart.pptx')
rewrite(deck, os.path.join(out, 'external-chart.pptx'),
        [('ppt/slides/_rels/slide1.xml.rels', b'Target="../charts/chart1.xml"/>', b'Target="file:///etc/hostname" TargetMode="External"/>')])
# Refusals of each kind.
open(os.path.join(out, 'page.tif'), 'wb').write(b'II*\x00\x08\x00\x00\x00' + b'\x00' * 64)      # no reader takes TIFF
open(os.path.join(out, 'cut.docx'), 'wb').write(b'PK\x03\x04 this archive ends here')        # damaged
def pdf(objects, trailer):
    data = b'%PDF-1.6\n'
    offsets = []
    for i, o in enumerate(objects, 1):
        offsets.append(len(data))
        data += b'%d 0 obj\n' % i + o + b'\nendobj\n'
    xref = len(data)
    data += b'xref\n0 %d\n0000000000 65535 f \n' % (len(objects) + 1)
    for o in offsets: data += b'%010d 00000 n \n' % o
    data += b'trailer\n' + trailer % (len(objects) + 1) + b'\nstartxref\n%d\n%%%%EOF\n' % xref
    return data
open(os.path.join(out, 'locked.pdf'), 'wb').write(pdf(
    [b'<< /Type /Catalog /Pages 2 0 R >>', b'<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
     b'<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>',
     b'<< /Filter /Standard /V 4 /R 4 /Length 128 /CF << /StdCF << /CFM /AESV2 /AuthEvent /DocOpen /Length 16 >> >> '
     b'/StmF /StdCF /StrF /StdCF /O <' + b'00' * 32 + b'> /U <' + b'00' * 32 + b'> /P -4 >>'],
    b'<< /Size %d /Root 1 0 R /Encrypt 4 0 R /ID [<0123456789abcdef0123456789abcdef> <0123456789abcdef0123456789abcdef>] >>'))
def chunk(kind, body): return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body) & 0xffffffff)
open(os.path.join(out, 'huge.png'), 'wb').write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', 60000, 60000, 8, 2, 0, 0, 0)) +
    chunk(b'IDAT', zlib.compress(b'\x00' * 1000)) + chunk(b'IEND', b''))
# Cells holding more text than the engine's memory: 40 strings of a million letters.
ns = 'http://schemas.openxmlformats.org/'
ct = 'application/vnd.openxmlformats-officedocument.spreadsheetml.'
with zipfile.ZipFile(os.path.join(out, 'memory.xlsx'), 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('[Content_Types].xml', '<Types xmlns="' + ns + 'package/2006/content-types"><Default Extension="rels" '
               'ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" '
               'ContentType="application/xml"/><Override PartName="/xl/workbook.xml" ContentType="' + ct + 'sheet.main+xml"/>'
               '<Override PartName="/xl/sharedStrings.xml" ContentType="' + ct + 'sharedStrings+xml"/>'
               '<Override PartName="/xl/worksheets/sheet1.xml" ContentType="' + ct + 'worksheet+xml"/></Types>')
    z.writestr('_rels/.rels', RELS + '<Relationship Id="rId1" Type="' + REL + 'officeDocument" Target="xl/workbook.xml"/></Relationships>')
    z.writestr('xl/workbook.xml', '<workbook xmlns="' + ns + 'spreadsheetml/2006/main" xmlns:r="' + REL[:-1] + '">'
               '<sheets><sheet name="Sheet1" sheetId="1" r:id="rId1"/></sheets></workbook>')
    z.writestr('xl/_rels/workbook.xml.rels', RELS + '<Relationship Id="rId1" Type="' + REL + 'worksheet" Target="worksheets/sheet1.xml"/>'
               '<Relationship Id="rId2" Type="' + REL + 'sharedStrings" Target="sharedStrings.xml"/></Relationships>')
    z.writestr('xl/worksheets/sheet1.xml', '<worksheet xmlns="' + ns + 'spreadsheetml/2006/main"><sheetData>' +
               ''.join('<row r="%d"><c r="A%d" t="s"><v>%d</v></c></row>' % (i + 1, i + 1, i) for i in range(40)) +
               '</sheetData></worksheet>')
    with z.open('xl/sharedStrings.xml', 'w') as sst:
        sst.write(('<sst xmlns="' + ns + 'spreadsheetml/2006/main" count="40" uniqueCount="40">').encode())
        for i in range(40): sst.write(('<si><t>%d' % i + 'x' * 1000000 + '</t></si>').encode())
        sst.write(b'</sst>')
# A compound file of streams of 4096 bytes or more, each in sectors of its
# own (no mini stream): a Word package kept encrypted holds its
# EncryptedPackage stream so.
def compound(name, data, *more):
    streams = [(name, data)] + list(more)
    assert len(streams) <= 3 and all(len(d) % 512 == 0 and len(d) >= 4096 for _, d in streams)
    free, end, fat_sector = 0xFFFFFFFF, 0xFFFFFFFE, 0xFFFFFFFD
    fat, starts = [fat_sector, end], []
    for _, d in streams:
        starts.append(len(fat))
        n = len(d) // 512
        fat += [len(fat) + 1 + i for i in range(n - 1)] + [end]
    fat += [free] * (128 - len(fat))
    # Signature, class id, version 3 with 512-byte sectors; one table sector
    # (sector 0), the directory in sector 1, no mini table, no more tables.
    header = (b'\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1' + b'\x00' * 16 + struct.pack('<HHHHH', 0x3E, 3, 0xFFFE, 9, 6) +
              b'\x00' * 6 + struct.pack('<IIIIIIIII', 0, 1, 1, 0, 4096, end, 0, end, 0) +
              struct.pack('<I', 0) + struct.pack('<I', free) * 108)
    assert len(header) == 512
    def entry(text, kind, right, child, start, size):
        units = text.encode('utf-16-le') + b'\x00\x00'
        return (units.ljust(64, b'\x00') + struct.pack('<HBB', len(units), kind, 1) +
                struct.pack('<III', free, right, child) + b'\x00' * 16 + b'\x00' * 4 + b'\x00' * 16 +
                struct.pack('<IIi', start, size, 0))
    # The streams hang off the root as a chain of right siblings, in the
    # directory's order (shorter names first).
    directory = entry('Root Entry', 5, free, 1, end, 0)
    for i, (text, d) in enumerate(streams):
        directory += entry(text, 2, i + 2 if i + 1 < len(streams) else free, free, starts[i], len(d))
    directory += b'\x00' * (512 - len(directory))
    return header + struct.pack('<128I', *fat) + directory + b''.join(d for _, d in streams)
open(os.path.join(out, 'locked.docx'), 'wb').write(compound('EncryptedPackage', bytes(range(256)) * 16))
# Variants of read kinds that their readers do not read: a bitmap whose RLE
# holds a delta escape, one JPEG-compressed, a GIF without any colour table,
# an icon holding only a PNG, a presentation older than PowerPoint 97 (no
# "Current User" stream) and a Hangul file before 5.0 (no compound file);
# and an empty Word package, which is damaged.
def bmp(bits, compression, pixels, palette=b''):
    info = struct.pack('<IiiHHIIiiII', 40, 4, 2, 1, bits, compression, len(pixels), 2835, 2835, len(palette) // 4, 0)
    offset = 14 + len(info) + len(palette)
    return b'BM' + struct.pack('<IHHI', offset + len(pixels), 0, 0, offset) + info + palette + pixels
open(os.path.join(out, 'delta.bmp'), 'wb').write(bmp(8, 1, bytes([2, 1, 0, 2, 1, 0, 1, 1, 0, 0, 4, 2, 0, 1]), b'\x00' * 1024))
open(os.path.join(out, 'jpeg.bmp'), 'wb').write(bmp(24, 4, b'\xff\xd8\xff\xd9'))
open(os.path.join(out, 'no-table.gif'), 'wb').write(b'GIF89a' + struct.pack('<HHBBB', 2, 2, 0, 0, 0) + b'\x2c' +
                                                     struct.pack('<HHHHB', 0, 0, 2, 2, 0) + b'\x02\x02\x44\x01\x00\x3b')
grey = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', 2, 2, 8, 0, 0, 0, 0)) + \
    chunk(b'IDAT', zlib.compress(b'\x00\x10\x20\x00\x30\x40')) + chunk(b'IEND', b'')
open(os.path.join(out, 'png.ico'), 'wb').write(struct.pack('<HHH', 0, 1, 1) +
                                               struct.pack('<BBBBHHII', 2, 2, 0, 0, 1, 8, len(grey), 22) + grey)
# The same icon said to be 3 pixels wide: an odd width, yet an icon's entry.
open(os.path.join(out, 'odd.ico'), 'wb').write(struct.pack('<HHH', 0, 1, 1) +
                                               struct.pack('<BBBBHHII', 3, 2, 0, 0, 1, 8, len(grey), 22) + grey)
open(os.path.join(out, 'old.ppt'), 'wb').write(compound('PowerPoint Document', bytes(4096)))
open(os.path.join(out, 'old.hwp'), 'wb').write(b'HWP Document File V3.00 \x1a\x01\x02\x03\x04\x05' + bytes(2000))
open(os.path.join(out, 'empty.docx'), 'wb').write(b'')
# A picture libpng stops at (a header whose check sum is wrong): its own
# reason is kept.
header = chunk(b'IHDR', struct.pack('>IIBBBBB', 2, 2, 8, 0, 0, 0, 0))
open(os.path.join(out, 'crc.png'), 'wb').write(grey[:8] + header[:-4] + b'\x00\x00\x00\x00' + grey[8 + len(header):])
# Pictures of read kinds whose headers are broken: a PNG signature with a
# wrong byte, and a WBMP of a type other than 0.
open(os.path.join(out, 'signature.png'), 'wb').write(b'\x89PNG\r\n\x1a\x00' + grey[8:])
open(os.path.join(out, 'type.wbmp'), 'wb').write(b'\x01\x00\x02\x02\x00\x00')
# A bitmap of 2 bits a pixel, a variant not read, and a Hangul 5 file whose
# header lost its signature, which is damaged whatever its version says.
open(os.path.join(out, 'two-bits.bmp'), 'wb').write(bmp(2, 0, bytes(8), b'\x00' * 16))
open(os.path.join(out, 'signature.hwp'), 'wb').write(compound('FileHeader', (b'XWP Document File'.ljust(32, b'\x00') +
                                                                struct.pack('<II', 0x05000304, 0)).ljust(4096, b'\x00')))
# Files of read kinds in forms their readers do not read, each named: a
# Word 2 document and an Excel 4 sheet, neither a compound file; and a
# presentation whose edit record is not there, which is damaged.
open(os.path.join(out, 'old.doc'), 'wb').write(b'\xdb\xa5\x2d\x00' + bytes(1020))
open(os.path.join(out, 'old.xls'), 'wb').write(struct.pack('<HHHHH', 0x0409, 6, 0, 0x10, 0) + bytes(1014))
user = struct.pack('<HHI', 0, 0x0FF6, 20) + struct.pack('<IIIHHBBH', 20, 0xE391C05F, 512, 0, 0x03F4, 3, 0, 0)
open(os.path.join(out, 'damaged.ppt'), 'wb').write(compound('Current User', user.ljust(4096, b'\x00'),
                                                             ('PowerPoint Document', bytes(4096))))
