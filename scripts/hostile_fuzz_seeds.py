#!/usr/bin/python3
"""Writes hostile seeds for each reader's fuzz target: a token-length
case (one long XML token, a long name or string) and a far-address case (a
cell, column, offset or size far past what the data holds), as fits the
reader, and for the readers of packages, addresses and archives a
dot-segment case (relationship targets, addresses or member names made of
"a/../" and "./" repeated hundreds of thousands of times). The whole-package
target fuzz_ooxml_first_page gets these with the made sheets (filled
styles under far cells, whole-column sums) and extreme paragraph lengths. Each goes into OUT_DIR/<target>/, beside the corpus seeds the
target's comment names. XML tokens inside packages are longer than the
readers' bound (4 MiB, deflated to a few kilobytes); bare XML tokens, which
the targets cap at 1 MiB, are longer than the reader's block, so that they
stay open across many calls.
Usage: hostile_fuzz_seeds.py OUT_DIR"""
import io, os, struct, sys, zipfile, zlib

out = sys.argv[1]
PACKAGED = 4 * 1024 * 1024 + 4096  # past the bound on one token
BARE = 256 * 1024                  # open across many feeding calls
INT_MIN, INT_MAX = -2147483648, 2147483647


def write(target, name, data):
    os.makedirs(os.path.join(out, target), exist_ok=True)
    with open(os.path.join(out, target, name), "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode())


def package(parts):
    b = io.BytesIO()
    with zipfile.ZipFile(b, "w", zipfile.ZIP_DEFLATED) as z:
        for name, text in parts:
            z.writestr(name, text)
    return b.getvalue()


RELS = "http://schemas.openxmlformats.org/package/2006/relationships"
OD = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
W = 'xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"'


def docx(body, sect="", dots="", picture=False):
    """dots goes before every relationship's target; with picture, a
    picture relationship (rId9) and its part."""
    parts = [
        ("[Content_Types].xml", '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
         '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
         '<Default Extension="xml" ContentType="application/xml"/><Default Extension="png" ContentType="image/png"/>'
         '<Override PartName="/word/document.xml" '
         'ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>'),
        ("_rels/.rels", '<Relationships xmlns="%s"><Relationship Id="rId1" Type="%s/officeDocument" '
         'Target="%sword/document.xml"/></Relationships>' % (RELS, OD, dots)),
        ("word/document.xml", "<w:document %s><w:body>%s%s</w:body></w:document>" % (W, body, sect))]
    if picture:
        parts.append(("word/_rels/document.xml.rels", '<Relationships xmlns="%s"><Relationship Id="rId9" '
                      'Type="%s/image" Target="%smedia/p.png"/></Relationships>' % (RELS, OD, dots)))
        parts.append(("word/media/p.png", PNG))
    return package(parts)


# A PNG of one red pixel.
def png1():
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 1, 1, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(b"\0\xff\0\0")) + chunk(b"IEND", b""))
PNG = png1()

# A picture two inches square, inline in a paragraph.
PICTURE = ('<w:p><w:r><w:drawing><wp:inline xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/'
           'wordprocessingDrawing"><wp:extent cx="1828800" cy="1828800"/><wp:docPr id="1" name="P"/><a:graphic '
           'xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"><a:graphicData '
           'uri="http://schemas.openxmlformats.org/drawingml/2006/picture"><pic:pic '
           'xmlns:pic="http://schemas.openxmlformats.org/drawingml/2006/picture"><pic:nvPicPr><pic:cNvPr id="1" '
           'name="p"/><pic:cNvPicPr/></pic:nvPicPr><pic:blipFill><a:blip r:embed="rId9" xmlns:r="%s"/><a:stretch>'
           '<a:fillRect/></a:stretch></pic:blipFill><pic:spPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="1828800" '
           'cy="1828800"/></a:xfrm><a:prstGeom prst="rect"/></pic:spPr></pic:pic></a:graphicData></a:graphic>'
           '</wp:inline></w:drawing></w:r></w:p>' % OD)


def xlsx(sheet, dots="", styles=None, cols=""):
    """dots goes before every relationship's target; styles (the
    stylesheet's content) adds a styles part; cols goes before the data."""
    S = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"'
    parts = [
        ("[Content_Types].xml", '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
         '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
         '<Default Extension="xml" ContentType="application/xml"/><Override PartName="/xl/workbook.xml" '
         'ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
         '<Override PartName="/xl/worksheets/sheet1.xml" '
         'ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>'
         '<Override PartName="/xl/styles.xml" '
         'ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/></Types>'),
        ("_rels/.rels", '<Relationships xmlns="%s"><Relationship Id="rId1" Type="%s/officeDocument" '
         'Target="%sxl/workbook.xml"/></Relationships>' % (RELS, OD, dots)),
        ("xl/workbook.xml", '<workbook %s xmlns:r="%s"><sheets><sheet name="S" sheetId="1" r:id="rId1"/>'
         '</sheets></workbook>' % (S, OD)),
        ("xl/_rels/workbook.xml.rels", '<Relationships xmlns="%s"><Relationship Id="rId1" Type="%s/worksheet" '
         'Target="%sworksheets/sheet1.xml"/>%s</Relationships>'
         % (RELS, OD, dots, '' if styles is None else '<Relationship Id="rId2" Type="%s/styles" Target="styles.xml"/>'
            % OD)),
        ("xl/worksheets/sheet1.xml", "<worksheet %s>%s<sheetData>%s</sheetData></worksheet>" % (S, cols, sheet))]
    if styles is not None:
        parts.append(("xl/styles.xml", "<styleSheet %s>%s</styleSheet>" % (S, styles)))
    return package(parts)


def pptx(slide, dots=""):
    P = ('xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main" '
         'xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" xmlns:r="%s"' % OD)
    return package([
        ("[Content_Types].xml", '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
         '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
         '<Default Extension="xml" ContentType="application/xml"/><Override PartName="/ppt/presentation.xml" '
         'ContentType="application/vnd.openxmlformats-officedocument.presentationml.presentation.main+xml"/>'
         '<Override PartName="/ppt/slides/slide1.xml" '
         'ContentType="application/vnd.openxmlformats-officedocument.presentationml.slide+xml"/></Types>'),
        ("_rels/.rels", '<Relationships xmlns="%s"><Relationship Id="rId1" Type="%s/officeDocument" '
         'Target="%sppt/presentation.xml"/></Relationships>' % (RELS, OD, dots)),
        ("ppt/presentation.xml", '<p:presentation %s><p:sldIdLst><p:sldId id="256" r:id="rId2"/></p:sldIdLst>'
         '<p:sldSz cx="9144000" cy="6858000"/></p:presentation>' % P),
        ("ppt/_rels/presentation.xml.rels", '<Relationships xmlns="%s"><Relationship Id="rId2" Type="%s/slide" '
         'Target="%sslides/slide1.xml"/></Relationships>' % (RELS, OD, dots)),
        ("ppt/slides/slide1.xml", "<p:sld %s><p:cSld><p:spTree>%s</p:spTree></p:cSld></p:sld>" % (P, slide))])


long_value = 'v="' + "x" * PACKAGED + '"'
far_shape = ('<p:sp><p:spPr><a:xfrm><a:off x="%d" y="%d"/><a:ext cx="%d" cy="%d"/></a:xfrm></p:spPr></p:sp>'
             % (INT_MAX, INT_MIN, INT_MAX, INT_MAX))

# The OOXML packages.
token_docx = docx('<w:p w:rsidR="%s"/>' % ("0" * PACKAGED))
far_docx = docx('<w:tbl><w:tblGrid><w:gridCol w:w="%d"/></w:tblGrid><w:tr><w:tc><w:tcPr><w:gridSpan w:val="100000"/>'
                '</w:tcPr><w:p/></w:tc><w:tc><w:p/></w:tc></w:tr></w:tbl>' % INT_MAX,
                '<w:sectPr><w:pgMar w:top="%d" w:bottom="%d" w:left="%d" w:right="%d"/></w:sectPr>'
                % (INT_MIN, INT_MIN, INT_MAX, INT_MIN))
for target in ("docx_document", "docx_save", "ooxml_package"):
    write(target, "token.docx", token_docx)
    write(target, "far.docx", far_docx)
write("xlsx_reader", "token.xlsx", b"\0" + xlsx('<row r="1"><c r="A1" %s/></row>' % long_value))
write("xlsx_reader", "far.xlsx", b"\0" + xlsx('<row r="1048576"><c r="XFD1048576"><v>1</v></c></row>'
                                              '<row r="4294967295"><c r="ZZZZ9999999"><v>2</v></c></row>'))
write("pptx_reader", "token.pptx", b"\0" + pptx('<p:sp %s/>' % long_value))
write("pptx_reader", "far.pptx", b"\0" + pptx(far_shape))

# Dot segments: every relationship's target led by "a/../" 200,000 times
# or "./" 300,000 times (a megabyte of rels, deflated to a few kilobytes).
UP, HERE = "a/../" * 200000, "./" * 300000
for kind, dots in (("up", UP), ("here", HERE)):
    for target in ("docx_document", "docx_save", "ooxml_package", "ooxml_first_page"):
        write(target, "dots-%s.docx" % kind, docx(PICTURE, dots=dots, picture=True))
    write("xlsx_reader", "dots-%s.xlsx" % kind, b"\0" + xlsx('<row r="1"><c r="A1"><v>1</v></c></row>', dots=dots))
    write("ooxml_first_page", "dots-%s.xlsx" % kind, xlsx('<row r="1"><c r="A1"><v>1</v></c></row>', dots=dots))
    write("pptx_reader", "dots-%s.pptx" % kind, b"\0" + pptx("", dots=dots))
    write("ooxml_first_page", "dots-%s.pptx" % kind, pptx("", dots=dots))
    # Addresses as 16-bit text (the target's first 4 KiB) and archive members.
    write("url", "dots-%s.bin" % kind, ("http://h/" + dots)[:2040].encode("utf-16-le"))
    for target in ("zip_reader", "zip_folders"):
        write(target, "dots-%s.zip" % kind, package([(dots[:60000] + "x.txt", "x")]))

# The whole-package target: the made sheets (every column filled, with a
# cell at XFD1048576 and at XFD200; the default format filled; 104 filled
# rows and a far cell; a whole-column sum to the last row), and paragraph
# lengths at the ends of the 32-bit range and of 2 MB of digits.
FILL = ('<fills count="3"><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/>'
        '</fill><fill><patternFill patternType="solid"><fgColor rgb="FFFFFF00"/></patternFill></fill></fills>')
FILLED = ('<fonts count="1"><font><sz val="11"/><name val="Calibri"/></font></fonts>' + FILL +
          '<borders count="1"><border/></borders><cellStyleXfs count="1"><xf/></cellStyleXfs><cellXfs count="2">'
          '<xf fontId="0" fillId="0" borderId="0"/><xf fontId="0" fillId="2" borderId="0" applyFill="1"/></cellXfs>')
FILLED_DEFAULT = FILLED.replace('<xf fontId="0" fillId="0" borderId="0"/>', '<xf fontId="0" fillId="2" borderId="0"/>')
ALL_COLUMNS = '<cols><col min="1" max="16384" width="9" style="1"/></cols>'
write("ooxml_first_page", "filled-columns-far.xlsx",
      xlsx('<row r="1048576"><c r="XFD1048576"><v>1</v></c></row>', styles=FILLED, cols=ALL_COLUMNS))
write("ooxml_first_page", "filled-columns-xfd200.xlsx",
      xlsx('<row r="200"><c r="XFD200"><v>1</v></c></row>', styles=FILLED, cols=ALL_COLUMNS))
write("ooxml_first_page", "filled-default.xlsx",
      xlsx('<row r="1048576"><c r="XFD1048576"><v>1</v></c></row>', styles=FILLED_DEFAULT))
write("ooxml_first_page", "filled-rows-far.xlsx",
      xlsx("".join('<row r="%d" s="1" customFormat="1"/>' % r for r in range(1, 105)) +
           '<row r="1048576"><c r="XFD1048576"><v>1</v></c></row>', styles=FILLED))
write("ooxml_first_page", "sum-column.xlsx",
      xlsx('<row r="1"><c r="B1"><f>SUM(A:A)</f></c></row><row r="1048576"><c r="A1048576"><v>1</v></c></row>'))
lengths = "".join('<w:p><w:pPr><w:ind w:%s="%s"/></w:pPr><w:r><w:t>x</w:t></w:r></w:p>' % (k, v)
                  for k in ("left", "right", "firstLine") for v in (INT_MAX, INT_MIN))
lengths += "".join('<w:p><w:pPr><w:spacing w:%s="%d"/></w:pPr><w:r><w:t>x</w:t></w:r></w:p>' % (k, INT_MAX)
                   for k in ("before", "after", "line"))
lengths += '<w:p><w:pPr><w:ind w:left="%s"/></w:pPr><w:r><w:t>x</w:t></w:r></w:p>' % ("9" * (2 * 1024 * 1024))
write("ooxml_first_page", "lengths.docx", docx(lengths))
write("wordml_parts", "token.xml", '<w:styles %s><w:style w:styleId="%s"/></w:styles>' % (W, "s" * BARE))
write("wordml_parts", "far.xml", '<w:styles %s><w:style w:styleId="a"><w:pPr><w:ind w:left="%d" w:hanging="%d"/>'
      '<w:numPr><w:ilvl w:val="%d"/><w:numId w:val="%d"/></w:numPr></w:pPr></w:style></w:styles>'
      % (W, INT_MAX, INT_MIN, INT_MAX, INT_MAX))

# Bare XML parts.
A = 'xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"'
C = 'xmlns:c="http://schemas.openxmlformats.org/drawingml/2006/chart"'
V = 'xmlns:v="urn:schemas-microsoft-com:vml" xmlns:o="urn:schemas-microsoft-com:office:office"'
bare = {
    "xml_walk": ('<r a="%s"/>' % ("x" * BARE), '<r><c r="XFD1048576" x="%d"/></r>' % INT_MIN),
    "atom_feed": ('\x00<feed xmlns="http://www.w3.org/2005/Atom"><title>%s</title><entry><id %s/></entry></feed>'
                  % ("t", 'x="' + "x" * BARE + '"'),
                  '\x00<feed xmlns="http://www.w3.org/2005/Atom"><entry><updated>99999-99-99T99:99:99Z</updated>'
                  '<link href="http://127.0.0.1:4294967296/"/></entry></feed>'),
    "vml": ('<xml %s><v:shape o:gfxdata="%s" style="width:1pt"/></xml>' % (V, "U" * BARE),
            '<xml %s><v:shape style="position:absolute;left:%dpt;top:%dpt;width:%dpt;height:%dpt" '
            'coordsize="%d,%d"/></xml>' % (V, INT_MAX, INT_MIN, INT_MAX, INT_MAX, INT_MAX, 0)),
    "drawingml_chart": ('<c:chartSpace %s><c:chart><c:title %s/></c:chart></c:chartSpace>' % (C, long_value[:BARE]),
                        '<c:chartSpace %s><c:chart><c:plotArea><c:barChart><c:ser><c:val><c:numRef><c:numCache>'
                        '<c:ptCount val="%d"/><c:pt idx="%d"><c:v>1</c:v></c:pt></c:numCache></c:numRef></c:val>'
                        '</c:ser></c:barChart></c:plotArea></c:chart></c:chartSpace>' % (C, INT_MAX, INT_MAX - 1)),
    "drawingml": ('<a:theme %s><a:themeElements %s/></a:theme>\x00<a:sp/>' % (A, 'n="' + "n" * BARE + '"'),
                  '<a:theme %s/>\x00<a:sp %s><a:xfrm><a:off x="%d" y="%d"/><a:ext cx="%d" cy="%d"/></a:xfrm></a:sp>'
                  % (A, A, INT_MAX, INT_MIN, INT_MAX, INT_MAX)),
    "collada": ('<COLLADA><asset %s/></COLLADA>' % ('v="' + "x" * BARE + '"'),
                '<COLLADA><library_geometries><geometry><mesh><source><float_array count="%d">1 2 3</float_array>'
                '<accessor count="%d" offset="%d" stride="%d"/></source></mesh></geometry></library_geometries>'
                '</COLLADA>' % (INT_MAX, INT_MAX, INT_MAX, INT_MAX)),
}
bare["dashboard_news"] = bare["atom_feed"]
for target, (token, far) in bare.items():
    write(target, "token.xml", token)
    write(target, "far.xml", far)

# ZIP archives: a member with a long name, and a central directory that
# points far past the file.
def zip_far():
    data = package([("a.txt", "a")])
    end = data.rfind(b"PK\x05\x06")
    return data[:end + 16] + struct.pack("<I", 0x7FFFFFF0) + data[end + 20:]
for target in ("zip_reader", "zip_folders"):
    write(target, "token.zip", package([("n" * 65000, "x")]))
    write(target, "far.zip", zip_far())

# Compound files: a header whose sector size and first FAT sector lie.
def ole_far(shift=12):
    h = bytearray(512)
    h[0:8] = bytes.fromhex("D0CF11E0A1B11AE1")
    struct.pack_into("<HHHH", h, 24, 0x3E, 3, 0xFFFE, 9)
    struct.pack_into("<H", h, 30, shift)
    struct.pack_into("<IIIII", h, 44, 1, 0x7FFFFFF0, 0, 0x1000, 0xFFFFFFFE)
    struct.pack_into("<I", h, 68, 0xFFFFFFFE)
    h[76:80] = struct.pack("<I", 0x7FFFFFF0)
    return bytes(h) + b"\xff" * 512
for target in ("ole_reader", "word_reader", "word_tables", "xls_reader", "ppt_reader", "ppt_roundtrip",
               "hwp_document"):
    write(target, "far.bin", ole_far())
    write(target, "token.bin", ole_far(30))  # a sector size of 2^30 bytes

# PDF: a 512 KiB name and a cross-reference offset far past the end.
pdf_far = (b"%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>"
           b"endobj\n3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 9999999999 -9999999999]>>endobj\n"
           b"trailer<</Root 1 0 R/Size 4>>\nstartxref\n99999999999\n%%EOF\n")
pdf_token = b"%PDF-1.4\n1 0 obj<</Type/Catalog/N /" + b"n" * (512 * 1024) + b">>endobj\ntrailer<</Root 1 0 R>>\n%%EOF\n"
for target in ("pdf_file", "pdf_lexer", "pdf_document", "pdf_resources"):
    write(target, "far.pdf", pdf_far)
    write(target, "token.pdf", pdf_token)

# Pictures: sizes and offsets far past the data.
bmp_far = b"BM" + struct.pack("<IHHI", 62, 0, 0, 0x7FFFFFF0) + struct.pack("<IiiHHIIiiII", 40, 0x7FFFFFFF, -0x7FFFFFFF,
                                                                             1, 1, 0, 0, 0, 0, 2, 0) + b"\0" * 8
gif_far = b"GIF89a" + struct.pack("<HHBBB", 0xFFFF, 0xFFFF, 0x80, 0, 0) + b"\0" * 6 + b"," + struct.pack(
    "<HHHHB", 0xFFF0, 0xFFF0, 0xFFFF, 0xFFFF, 0) + b"\x08\x02\x4c\x01\x00;"
gif_token = b"GIF89a\x01\x00\x01\x00\x00\x00\x00!\xfe" + (b"\xff" + b"c" * 255) * 1024 + b"\x00;"
ico_far = struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", 0, 0, 0, 0, 1, 32, 0x7FFFFFF0, 0x7FFFFFF0)
for target, far, token in (("bmp_decoder", bmp_far, bmp_far[:30] + b"\0" * 60000),
                           ("gif_decoder", gif_far, gif_token), ("gif_animation", gif_far, gif_token),
                           ("ico_decoder", ico_far, ico_far[:6] + ico_far[6:] * 4096),
                           ("wbmp_decoder", b"\0\0\x8f\xff\xff\x7f\x8f\xff\xff\x7f\0", b"\0\0" + b"\x81" * 60000 + b"\x01\x01\0"),
                           ("image_decoders", bmp_far, gif_token)):
    write(target, "far.bin", far)
    write(target, "token.bin", token)

# Metafiles: a record whose size runs far past the file, and a text record
# with a long string.
wmf_head = struct.pack("<HHHIHIH", 1, 9, 0x300, 0x7FFFFFFF, 0, 0x7FFFFFFF, 0)
write("wmf_player", "far.wmf", b"\0" + wmf_head + struct.pack("<IH", 0x7FFFFFFF, 0x0521) + b"\0" * 8)
write("wmf_player", "token.wmf", b"\0" + wmf_head + struct.pack("<IHH", 3 + 30000, 0x0521, 60000) + b"t" * 60000)

# Plain text: one line of 512 KiB, and a far form feed run.
write("text_reader", "token.txt", b"\0" + b"w" * (512 * 1024))
write("text_reader", "far.txt", b"\0" + b"\f" * 60000 + b"end")

# SQLite files: a header whose page size and count lie, and a long name.
sq = bytearray(b"SQLite format 3\0" + struct.pack(">HBBBBBBIIIIIIIIIIII", 512, 1, 1, 0, 64, 32, 32, 0x7FFFFFFF,
                                                      0x7FFFFFFF, 0, 0, 4, 0, 0, 1, 0, 0, 0, 0) + bytes(20) +
               struct.pack(">II", 0, 3040000))
write("sqlite_file", "far.db", bytes(sq) + bytes(512 - len(sq)) + b"\x0d" + bytes(511))
write("sqlite_file", "token.db", bytes(sq[:16]) + b"\x00\x02" + bytes(sq[18:]) + bytes(512 - len(sq)))

# HWP record streams: a cell list whose column is past the grid (1000 and
# the largest), and a paragraph text record as long as a record can say.
def record(tag, level, body):
    size = len(body)
    if size >= 0xFFF:
        return struct.pack("<II", tag | level << 10 | 0xFFF << 20, size) + body
    return struct.pack("<I", tag | level << 10 | size << 20) + body
table = record(0x4D, 1, struct.pack("<IHHH", 0, 1, 1, 0) + bytes(8) + struct.pack("<HH", 1, 1))
cells = b"".join(record(0x48, 1, struct.pack("<HIHHHHIIHHHHH", 1, 0, col, 0, 1, 1, 100, 100, 0, 0, 0, 0, 1))
                 for col in (1000, 0xFFFF))
write("hwp_records", "far.bin", table + cells + record(0x42, 1, struct.pack("<IIHHHBHH", 1, 0, 0, 0, 0, 0, 0, 0)))
write("hwp_records", "token.bin", record(0x42, 0, struct.pack("<IIHHHBHH", 0x7FFFFFFF, 0, 0, 0, 0, 0, 0, 0)) +
      record(0x43, 1, "t".encode("utf-16-le") * 100000))

# Fonts: a table directory whose offsets and lengths run far past the file,
# and a name table with one string as long as its length field says.
sfnt = struct.pack(">IHHHH", 0x00010000, 2, 32, 1, 0)
sfnt += struct.pack(">4sIII", b"head", 0, 0x7FFFFFF0, 54) + struct.pack(">4sIII", b"name", 0, 44, 0xFFFFFFF0)
write("font_file", "far.ttf", sfnt + bytes(64))
name = struct.pack(">HHH", 0, 1, 18) + struct.pack(">HHHHHH", 3, 1, 0x409, 4, 0xFFFF, 0) + b"\0n" * 30000
write("font_file", "token.ttf", struct.pack(">IHHHH", 0x00010000, 1, 16, 0, 0) +
      struct.pack(">4sIII", b"name", 0, 28, len(name)) + name)

# JSON: a string of 512 KiB, and numbers and nesting far past their ranges.
write("json_tree", "token.json", '{"k":"' + "s" * (512 * 1024) + '"}')
write("json_tree", "far.json", '{"a":1e999999999,"b":-9223372036854775809,"c":' + "[" * 10000 + "]" * 10000 + "}")

# JPEG metadata: an APP1 Exif segment whose IFD offsets point far past it,
# and one whose tag says its value is as long as a count can say.
def app1(body):
    return b"\x01" + struct.pack(">H", len(body)) + body
tiff = b"II*\0" + struct.pack("<I", 8) + struct.pack("<H", 2)
far_ifd = tiff + struct.pack("<HHII", 0x8769, 4, 1, 0x7FFFFFF0) + struct.pack("<HHII", 0x010F, 2, 0xFFFFFFFF, 0x7FFFFFF0)
write("jpeg_metadata", "far.bin", app1(b"Exif\0\0" + far_ifd + bytes(4)))
long_ifd = tiff + struct.pack("<HHII", 0x010E, 2, 60000, 26) + struct.pack("<HHII", 0x010F, 2, 4, 0) + bytes(4)
write("jpeg_metadata", "token.bin", app1(b"Exif\0\0" + long_ifd + b"d" * 60000))

# PDF content streams: a move far past any page and a name of 60,000 bytes
# (the target takes 64 KiB).
write("pdf_content", "far.bin", b"BT /F1 12 Tf 9999999999 -9999999999 Td (x) Tj ET 1e38 0 0 1e38 0 0 cm 0 0 m 1 1 l S")
write("pdf_content", "token.bin", b"/" + b"n" * 60000 + b" gs (" + b"s" * 4000 + b") Tj")

# CMaps: a code range that runs to the top of the code space, and one
# hexadecimal string of 512 KiB.
write("cmaps", "far.bin", b"begincmap\n1 begincodespacerange <00000000> <FFFFFFFF> endcodespacerange\n"
      b"1 begincidrange <00000000> <FFFFFFFF> 2147483647 endcidrange\nendcmap\n")
write("cmaps", "token.bin", b"begincmap\n1 beginbfchar <0001> <" + b"41" * (256 * 1024) + b"> endbfchar\nendcmap\n")
