#!/usr/bin/python3
"""Makes the document templates of the explorer's templates view and their
preview pictures, into one folder that scripts/pack_mcf.py packs as
"templates.mcf":

    make_templates.py FOLDER

Every template is written here from plain XML text (Office Open XML: a
word-processing document of N pages, a presentation of N slides, a
workbook of N sheets); each preview "<name>.png" is a small picture drawn
with simple shapes: a page with a coloured band, a title bar and lines.
The blanks of the older binary formats (.doc, .ppt, .xls) are compound
files written here too: one empty paragraph, ten empty slides on a plain
master, three empty sheets.
"""
import os
import struct
import sys
import zipfile
import zlib

# name, kind, pages, title, colour of the design
TEMPLATES = [
    ("document-blank.docx", "docx", 1, "", (40, 90, 170)),
    ("presentation-blank.pptx", "pptx", 10, "", (200, 90, 40)),
    ("spreadsheet-blank.xlsx", "xlsx", 3, "", (40, 140, 70)),
    ("template-docx-a.docx", "docx", 4, "Project plan", (40, 90, 170)),
    ("template-docx-b.docx", "docx", 3, "Meeting notes", (90, 60, 150)),
    ("template-pptx-a.pptx", "pptx", 5, "Quarterly review", (200, 90, 40)),
    ("template-pptx-b.pptx", "pptx", 5, "Team update", (170, 50, 90)),
    ("template-xlsx-a.xlsx", "xlsx", 3, "Sales", (40, 140, 70)),
    ("template-xlsx-b.xlsx", "xlsx", 3, "Inventory", (30, 120, 120)),
    ("document-letter.docx", "docx", 1, "Letter", (60, 60, 60)),
    ("document-report.docx", "docx", 3, "Report", (40, 90, 170)),
    ("presentation-dark-amber.pptx", "pptx", 8, "Dark amber", (190, 130, 20)),
    ("presentation-light-bubbles.pptx", "pptx", 9, "Light bubbles", (80, 160, 210)),
    ("spreadsheet-chart-data.xlsx", "xlsx", 3, "Chart data", (40, 140, 70)),
    ("spreadsheet-expense-budget.xlsx", "xlsx", 3, "Expense budget", (120, 140, 40)),
]
# The binary blanks: name, kind of preview, colour.
BINARY = [
    ("document-office2003.doc", "docx", (40, 90, 170)),
    ("presentation-office2003.ppt", "pptx", (200, 90, 40)),
    ("spreadsheet-office2003.xls", "xlsx", (40, 140, 70)),
]

XML = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
R = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
PKG = "http://schemas.openxmlformats.org/package/2006/relationships"
CT = "http://schemas.openxmlformats.org/package/2006/content-types"


def esc(s):
    return s.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


def rels(items):
    body = "".join('<Relationship Id="%s" Type="%s/%s" Target="%s"/>' % (i, R, t, target) for i, t, target in items)
    return XML + '<Relationships xmlns="%s">%s</Relationships>' % (PKG, body)


def types(defaults, overrides):
    d = "".join('<Default Extension="%s" ContentType="%s"/>' % x for x in defaults)
    o = "".join('<Override PartName="%s" ContentType="%s"/>' % x for x in overrides)
    return XML + '<Types xmlns="%s">%s%s</Types>' % (CT, d, o)


BASE_DEFAULTS = [("rels", "application/vnd.openxmlformats-package.relationships+xml"), ("xml", "application/xml")]


def write_zip(path, parts):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for name, text in parts:
            info = zipfile.ZipInfo(name, date_time=(2020, 1, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            z.writestr(info, text.encode("utf-8"))


def docx(path, pages, title):
    W = "http://schemas.openxmlformats.org/wordprocessingml/2006/main"
    paras = []
    for page in range(pages):
        if page > 0:
            paras.append('<w:p><w:r><w:br w:type="page"/></w:r></w:p>')
        if title:
            paras.append('<w:p><w:pPr><w:pStyle w:val="Title"/></w:pPr><w:r><w:t>%s</w:t></w:r></w:p>' %
                         esc(title if page == 0 else "%s (%d)" % (title, page + 1)))
            paras.append('<w:p><w:r><w:t xml:space="preserve">Write here.</w:t></w:r></w:p>')
        else:
            paras.append("<w:p/>")
    body = "".join(paras) + ('<w:sectPr><w:pgSz w:w="11906" w:h="16838"/><w:pgMar w:top="1440" w:right="1440" '
                             'w:bottom="1440" w:left="1440" w:header="708" w:footer="708" w:gutter="0"/></w:sectPr>')
    styles = (XML + '<w:styles xmlns:w="%s"><w:style w:type="paragraph" w:default="1" w:styleId="Normal">'
              '<w:name w:val="Normal"/><w:rPr><w:sz w:val="22"/></w:rPr></w:style>'
              '<w:style w:type="paragraph" w:styleId="Title"><w:name w:val="Title"/><w:basedOn w:val="Normal"/>'
              '<w:rPr><w:b/><w:sz w:val="48"/></w:rPr></w:style></w:styles>' % W)
    write_zip(path, [
        ("[Content_Types].xml", types(BASE_DEFAULTS, [
            ("/word/document.xml", "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"),
            ("/word/styles.xml", "application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml")])),
        ("_rels/.rels", rels([("rId1", "officeDocument", "word/document.xml")])),
        ("word/_rels/document.xml.rels", rels([("rId1", "styles", "styles.xml")])),
        ("word/document.xml", XML + '<w:document xmlns:w="%s" xmlns:r="%s"><w:body>%s</w:body></w:document>' %
         (W, R, body)),
        ("word/styles.xml", styles),
    ])


def pptx(path, slides, title):
    P = "http://schemas.openxmlformats.org/presentationml/2006/main"
    A = "http://schemas.openxmlformats.org/drawingml/2006/main"
    ns = 'xmlns:a="%s" xmlns:r="%s" xmlns:p="%s"' % (A, R, P)
    tree = ('<p:nvGrpSpPr><p:cNvPr id="1" name=""/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr><a:xfrm>'
            '<a:off x="0" y="0"/><a:ext cx="0" cy="0"/><a:chOff x="0" y="0"/><a:chExt cx="0" cy="0"/></a:xfrm>'
            '</p:grpSpPr>')

    def box(text):
        return ('<p:sp><p:nvSpPr><p:cNvPr id="2" name="Title 1"/><p:cNvSpPr txBox="1"/><p:nvPr/></p:nvSpPr>'
                '<p:spPr><a:xfrm><a:off x="685800" y="1600200"/><a:ext cx="7772400" cy="1470025"/></a:xfrm>'
                '<a:prstGeom prst="rect"><a:avLst/></a:prstGeom></p:spPr><p:txBody><a:bodyPr/><a:lstStyle/>'
                '<a:p><a:r><a:rPr lang="en-GB" sz="4000"/><a:t>%s</a:t></a:r></a:p></p:txBody></p:sp>' % esc(text))

    theme = (XML + '<a:theme xmlns:a="%s" name="Plain"><a:themeElements><a:clrScheme name="Plain">'
             '<a:dk1><a:srgbClr val="000000"/></a:dk1><a:lt1><a:srgbClr val="FFFFFF"/></a:lt1>'
             '<a:dk2><a:srgbClr val="1F497D"/></a:dk2><a:lt2><a:srgbClr val="EEECE1"/></a:lt2>'
             '<a:accent1><a:srgbClr val="4F81BD"/></a:accent1><a:accent2><a:srgbClr val="C0504D"/></a:accent2>'
             '<a:accent3><a:srgbClr val="9BBB59"/></a:accent3><a:accent4><a:srgbClr val="8064A2"/></a:accent4>'
             '<a:accent5><a:srgbClr val="4BACC6"/></a:accent5><a:accent6><a:srgbClr val="F79646"/></a:accent6>'
             '<a:hlink><a:srgbClr val="0000FF"/></a:hlink><a:folHlink><a:srgbClr val="800080"/></a:folHlink>'
             '</a:clrScheme><a:fontScheme name="Plain"><a:majorFont><a:latin typeface="DejaVu Sans"/><a:ea typeface=""/>'
             '<a:cs typeface=""/></a:majorFont><a:minorFont><a:latin typeface="DejaVu Sans"/><a:ea typeface=""/>'
             '<a:cs typeface=""/></a:minorFont></a:fontScheme><a:fmtScheme name="Plain"><a:fillStyleLst>'
             '<a:solidFill><a:schemeClr val="phClr"/></a:solidFill><a:solidFill><a:schemeClr val="phClr"/></a:solidFill>'
             '<a:solidFill><a:schemeClr val="phClr"/></a:solidFill></a:fillStyleLst><a:lnStyleLst>'
             '<a:ln w="9525"><a:solidFill><a:schemeClr val="phClr"/></a:solidFill></a:ln>'
             '<a:ln w="25400"><a:solidFill><a:schemeClr val="phClr"/></a:solidFill></a:ln>'
             '<a:ln w="38100"><a:solidFill><a:schemeClr val="phClr"/></a:solidFill></a:ln></a:lnStyleLst>'
             '<a:effectStyleLst><a:effectStyle><a:effectLst/></a:effectStyle><a:effectStyle><a:effectLst/>'
             '</a:effectStyle><a:effectStyle><a:effectLst/></a:effectStyle></a:effectStyleLst><a:bgFillStyleLst>'
             '<a:solidFill><a:schemeClr val="phClr"/></a:solidFill><a:solidFill><a:schemeClr val="phClr"/></a:solidFill>'
             '<a:solidFill><a:schemeClr val="phClr"/></a:solidFill></a:bgFillStyleLst></a:fmtScheme>'
             '</a:themeElements></a:theme>' % A)
    master = (XML + '<p:sldMaster %s><p:cSld><p:bg><p:bgRef idx="1001"><a:schemeClr val="bg1"/></p:bgRef></p:bg>'
              '<p:spTree>%s</p:spTree></p:cSld><p:clrMap bg1="lt1" tx1="dk1" bg2="lt2" tx2="dk2" accent1="accent1" '
              'accent2="accent2" accent3="accent3" accent4="accent4" accent5="accent5" accent6="accent6" '
              'hlink="hlink" folHlink="folHlink"/><p:sldLayoutIdLst><p:sldLayoutId id="2147483649" r:id="rId1"/>'
              '</p:sldLayoutIdLst></p:sldMaster>' % (ns, tree))
    layout = (XML + '<p:sldLayout %s type="blank"><p:cSld name="Blank"><p:spTree>%s</p:spTree></p:cSld>'
              '<p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sldLayout>' % (ns, tree))
    parts = [
        ("ppt/theme/theme1.xml", theme),
        ("ppt/slideMasters/slideMaster1.xml", master),
        ("ppt/slideMasters/_rels/slideMaster1.xml.rels",
         rels([("rId1", "slideLayout", "../slideLayouts/slideLayout1.xml"), ("rId2", "theme", "../theme/theme1.xml")])),
        ("ppt/slideLayouts/slideLayout1.xml", layout),
        ("ppt/slideLayouts/_rels/slideLayout1.xml.rels", rels([("rId1", "slideMaster", "../slideMasters/slideMaster1.xml")])),
    ]
    overrides = [
        ("/ppt/presentation.xml", "application/vnd.openxmlformats-officedocument.presentationml.presentation.main+xml"),
        ("/ppt/slideMasters/slideMaster1.xml", "application/vnd.openxmlformats-officedocument.presentationml.slideMaster+xml"),
        ("/ppt/slideLayouts/slideLayout1.xml", "application/vnd.openxmlformats-officedocument.presentationml.slideLayout+xml"),
        ("/ppt/theme/theme1.xml", "application/vnd.openxmlformats-officedocument.theme+xml"),
    ]
    ids, prels = [], [("rId1", "slideMaster", "slideMasters/slideMaster1.xml"), ("rId2", "theme", "theme/theme1.xml")]
    for n in range(1, slides + 1):
        text = (title if n == 1 else "%s (%d)" % (title, n)) if title else ""
        shapes = box(text) if text else ""
        parts.append(("ppt/slides/slide%d.xml" % n, XML + '<p:sld %s><p:cSld><p:spTree>%s%s</p:spTree></p:cSld>'
                      '<p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sld>' % (ns, tree, shapes)))
        parts.append(("ppt/slides/_rels/slide%d.xml.rels" % n, rels([("rId1", "slideLayout", "../slideLayouts/slideLayout1.xml")])))
        overrides.append(("/ppt/slides/slide%d.xml" % n, "application/vnd.openxmlformats-officedocument.presentationml.slide+xml"))
        ids.append('<p:sldId id="%d" r:id="rId%d"/>' % (255 + n, n + 2))
        prels.append(("rId%d" % (n + 2), "slide", "slides/slide%d.xml" % n))
    presentation = (XML + '<p:presentation %s><p:sldMasterIdLst><p:sldMasterId id="2147483648" r:id="rId1"/>'
                    '</p:sldMasterIdLst><p:sldIdLst>%s</p:sldIdLst><p:sldSz cx="9144000" cy="6858000"/>'
                    '<p:notesSz cx="6858000" cy="9144000"/></p:presentation>' % (ns, "".join(ids)))
    parts = [("[Content_Types].xml", types(BASE_DEFAULTS, overrides)),
             ("_rels/.rels", rels([("rId1", "officeDocument", "ppt/presentation.xml")])),
             ("ppt/presentation.xml", presentation),
             ("ppt/_rels/presentation.xml.rels", rels(prels))] + parts
    write_zip(path, parts)


def xlsx(path, sheets, title):
    S = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
    overrides = [("/xl/workbook.xml", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"),
                 ("/xl/styles.xml", "application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml")]
    parts, entries, wrels = [], [], [("rId1", "styles", "styles.xml")]
    for n in range(1, sheets + 1):
        rows = ""
        if title:
            rows = ('<row r="1"><c r="A1" t="inlineStr"><is><t>%s</t></is></c></row>' % esc(title) +
                    "".join('<row r="%d"><c r="A%d" t="inlineStr"><is><t>Item %d</t></is></c><c r="B%d"><v>%d</v></c></row>'
                            % (r, r, r - 1, r, (r - 1) * 10 * n) for r in range(2, 6)))
        parts.append(("xl/worksheets/sheet%d.xml" % n, XML + '<worksheet xmlns="%s"><sheetData>%s</sheetData></worksheet>'
                      % (S, rows)))
        overrides.append(("/xl/worksheets/sheet%d.xml" % n,
                          "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"))
        entries.append('<sheet name="Sheet%d" sheetId="%d" r:id="rId%d"/>' % (n, n, n + 1))
        wrels.append(("rId%d" % (n + 1), "worksheet", "worksheets/sheet%d.xml" % n))
    styles = (XML + '<styleSheet xmlns="%s"><fonts count="1"><font><sz val="11"/><name val="DejaVu Sans"/></font></fonts>'
              '<fills count="2"><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/>'
              '</fill></fills><borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders>'
              '<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>'
              '<cellXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/></cellXfs>'
              '</styleSheet>' % S)
    write_zip(path, [("[Content_Types].xml", types(BASE_DEFAULTS, overrides)),
                     ("_rels/.rels", rels([("rId1", "officeDocument", "xl/workbook.xml")])),
                     ("xl/workbook.xml", XML + '<workbook xmlns="%s" xmlns:r="%s"><sheets>%s</sheets></workbook>'
                      % (S, R, "".join(entries))),
                     ("xl/_rels/workbook.xml.rels", rels(wrels)),
                     ("xl/styles.xml", styles)] + parts)


FREE, END, FATSECT = 0xFFFFFFFF, 0xFFFFFFFE, 0xFFFFFFFD


def cfb(streams):
    """A compound file (version 3, 512-byte sectors) holding the named
    streams (name -> bytes) in its root storage; every stream is padded
    to the 4096-byte cut-off so that all live in regular sectors."""
    names = sorted(streams, key=lambda n: (len(n), n.upper()))
    sectors = []  # lists of 512-byte blocks
    fat = []
    starts = {}
    for n in names:
        data = streams[n]
        if len(data) < 4096:
            data = data + b"\0" * (4096 - len(data))
        streams[n] = data
        count = (len(data) + 511) // 512
        first = len(fat)
        starts[n] = first
        for i in range(count):
            fat.append(first + i + 1 if i < count - 1 else END)
            sectors.append(data[i * 512:(i + 1) * 512].ljust(512, b"\0"))
    # Directory: root, then the streams as a chain of right siblings in order.
    entries = []

    def entry(name, kind, left, right, child, start, size):
        u = name.encode("utf-16-le") + b"\0\0"
        return (u.ljust(64, b"\0") + struct.pack("<HBB", len(u), kind, 1) +
                struct.pack("<III", left, right, child) + b"\0" * 16 + struct.pack("<I", 0) + b"\0" * 16 +
                struct.pack("<IQ", start, size))

    entries.append(entry("Root Entry", 5, FREE, FREE, 1 if names else FREE, END, 0))
    for i, n in enumerate(names):
        right = i + 2 if i + 1 < len(names) else FREE
        entries.append(entry(n, 2, FREE, right, FREE, starts[n], len(streams[n])))
    while len(entries) % 4:
        entries.append(b"\0" * 64 + struct.pack("<HBB", 0, 0, 0) + struct.pack("<III", FREE, FREE, FREE) +
                       b"\0" * 16 + b"\0" * 4 + b"\0" * 16 + struct.pack("<IQ", 0, 0))
    dirdata = b"".join(entries)
    dirfirst = len(fat)
    dircount = len(dirdata) // 512
    for i in range(dircount):
        fat.append(dirfirst + i + 1 if i < dircount - 1 else END)
        sectors.append(dirdata[i * 512:(i + 1) * 512])
    # FAT sectors (128 entries each), themselves marked in the FAT.
    fatcount = 1
    while (len(fat) + fatcount + 127) // 128 > fatcount:
        fatcount += 1
    fatfirst = len(fat)
    for i in range(fatcount):
        fat.append(FATSECT)
    fat += [FREE] * (fatcount * 128 - len(fat))
    for i in range(fatcount):
        sectors.append(struct.pack("<128I", *fat[i * 128:(i + 1) * 128]))
    difat = [fatfirst + i for i in range(fatcount)] + [FREE] * (109 - fatcount)
    header = (b"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1" + b"\0" * 16 + struct.pack("<HHHHH", 0x3E, 3, 0xFFFE, 9, 6) +
              b"\0" * 6 + struct.pack("<IIIIIIIII", 0, fatcount, dirfirst, 0, 4096, END, 0, END, 0) +
              struct.pack("<109I", *difat))
    return header + b"".join(sectors)


def rec(kind, data=b""):
    return struct.pack("<HH", kind, len(data)) + data


def xls(sheets):
    """A BIFF8 workbook of empty sheets named Sheet1..."""
    bof = lambda dt: rec(0x0809, struct.pack("<HHHHII", 0x0600, dt, 0x0DBB, 0x07CC, 0x41, 0x06))
    fonts = b"".join(rec(0x0031, struct.pack("<HHHHHBBBB", 200, 0, 0x7FFF, 400, 0, 0, 0, 0, 0) +
                         struct.pack("<BB", 5, 1) + "Arial".encode("utf-16-le")) for _ in range(4))
    xf = lambda style: rec(0x00E0, struct.pack("<HHHBBBBIIH", 0, 0, 0xFFF5 if style else 0x0001, 0x20, 0, 0, 0, 0,
                                                0, 0x20C0))
    xfs = b"".join(xf(True) for _ in range(15)) + xf(False)
    style = rec(0x0293, struct.pack("<HBB", 0x8000, 0, 0xFF))
    globals_head = (bof(0x0005) + rec(0x0042, struct.pack("<H", 1200)) +
                    rec(0x003D, struct.pack("<HHHHHHHHH", 0, 0, 0x3000, 0x2000, 0x38, 0, 0, 1, 0x258)) +
                    fonts + xfs + style)
    names = ["Sheet%d" % (i + 1) for i in range(sheets)]
    bound_len = sum(4 + 8 + len(n) for n in names)
    eof = rec(0x000A)
    offset = len(globals_head) + bound_len + len(eof)
    bodies = []
    for n in names:
        body = (bof(0x0010) + rec(0x0200, struct.pack("<IIHHH", 0, 0, 0, 0, 0)) +
                rec(0x023E, struct.pack("<HHHHHHHHH", 0x06B6, 0, 0, 0x40, 0, 0, 0, 0, 0)) + eof)
        bodies.append(body)
    bounds = b""
    for n, body in zip(names, bodies):
        bounds += rec(0x0085, struct.pack("<IBBBB", offset, 0, 0, len(n), 0) + n.encode("latin-1"))
        offset += len(body)
    return cfb({"Workbook": globals_head + bounds + eof + b"".join(bodies)})


def doc():
    """A Word 97 document of one empty paragraph: the FIB, the text at
    0x400, one character and one paragraph formatting page, and the piece
    table in the 1Table stream."""
    text = b"\r"
    fc_text = 0x400
    chpx_page, papx_page = 0x600, 0x800  # 512-byte pages of the WordDocument stream
    end = 0xA00
    wd = bytearray(end)
    wd[fc_text:fc_text + len(text)] = text
    # Character FKP: one run without properties.
    chp = bytearray(512)
    struct.pack_into("<II", chp, 0, fc_text, fc_text + len(text))
    chp[8] = 0
    chp[511] = 1
    wd[chpx_page:chpx_page + 512] = chp
    # Paragraph FKP: one run, its PAPX (istd 0) at word offset 0xF0.
    pap = bytearray(512)
    struct.pack_into("<II", pap, 0, fc_text, fc_text + len(text))
    pap[8] = 0xF0  # bx: offset / 2; 12 bytes of PHE follow (zero)
    pap[0xF0 * 2:0xF0 * 2 + 4] = bytes([0, 1, 0, 0])  # cb 0, cb' 1: istd 0
    pap[511] = 1
    wd[papx_page:papx_page + 512] = pap
    table = bytearray()

    def put(data):
        at = len(table)
        table.extend(data)
        return at, len(data)

    bte_chpx = put(struct.pack("<III", fc_text, fc_text + len(text), chpx_page // 512))
    bte_papx = put(struct.pack("<III", fc_text, fc_text + len(text), papx_page // 512))
    pcd = struct.pack("<HIH", 0, (fc_text * 2) | 0x40000000, 0)
    plc = struct.pack("<II", 0, len(text)) + pcd
    clx = put(b"\x02" + struct.pack("<I", len(plc)) + plc)
    fc_lcb = [0] * (93 * 2)
    for index, (at, size) in ((12, bte_chpx), (13, bte_papx), (33, clx)):
        fc_lcb[index * 2] = at
        fc_lcb[index * 2 + 1] = size
    lw = [0] * 22
    lw[0] = end  # cbMac
    lw[3] = len(text)  # ccpText
    fib = (struct.pack("<HHHHH", 0xA5EC, 0x00C1, 0, 0x0409, 0) + struct.pack("<H", 0x1200) +
           struct.pack("<HIBBHH", 0x00BF, 0, 0, 0, 0, 0) + struct.pack("<II", fc_text, fc_text + len(text)) +
           struct.pack("<H", 14) + b"\0" * 28 + struct.pack("<H", 22) + struct.pack("<22i", *lw) +
           struct.pack("<H", 93) + struct.pack("<186I", *fc_lcb) + struct.pack("<H", 0))
    wd[0:len(fib)] = fib
    return cfb({"WordDocument": bytes(wd), "1Table": bytes(table)})


def rh(ver, inst, kind, data):
    return struct.pack("<HHI", (inst << 4) | ver, kind, len(data)) + data


def ppt(slides):
    """A binary presentation of empty slides on one plain master."""
    scheme = rh(0, 1, 0x07F0, struct.pack("<8I", 0xFFFFFF, 0x000000, 0x808080, 0x000000, 0xBBE0E3, 0x333399,
                                               0x009999, 0x99CC00))
    master_atom = rh(2, 0, 0x03EF, struct.pack("<I8BIIHH", 0, *([0] * 8), 0, 0, 0, 0))
    master = rh(0xF, 0, 0x03F8, master_atom + scheme)
    slide_records = []
    for n in range(slides):
        atom = rh(2, 0, 0x03EF, struct.pack("<I8BIIHH", 0, *([0] * 8), 0x80000000, 0, 0, 0))
        slide_records.append(rh(0xF, 0, 0x03EE, atom + scheme))
    doc_atom = rh(1, 0, 0x03E9, struct.pack("<iiiiiiIIHHBBBB", 5760, 4320, 4320, 5760, 1, 2, 0, 0, 1, 0, 0, 0, 0, 0))
    masters = rh(0xF, 1, 0x0FF0, rh(0, 0, 0x03F3, struct.pack("<IIiII", 2, 0, 0, 0x80000000, 0)))
    slide_list = rh(0xF, 0, 0x0FF0, b"".join(rh(0, 0, 0x03F3, struct.pack("<IIiII", 3 + n, 0, 0, 256 + n, 0))
                                            for n in range(slides)))
    document = rh(0xF, 0, 0x03E8, doc_atom + masters + slide_list + rh(0, 0, 0x03EA, b""))
    stream = bytearray()
    offsets = {}
    offsets[1] = len(stream); stream += document
    offsets[2] = len(stream); stream += master
    for n, s in enumerate(slide_records):
        offsets[3 + n] = len(stream); stream += s
    count = 2 + slides
    directory = struct.pack("<I", 1 | (count << 20)) + b"".join(struct.pack("<I", offsets[i]) for i in range(1, count + 1))
    dir_at = len(stream)
    stream += rh(0, 0, 0x1772, directory)
    edit_at = len(stream)
    stream += rh(0, 0, 0x0FF5, struct.pack("<IHBBIIIIHH", 256, 0, 0, 3, 0, dir_at, 1, count + 1, 1, 0))
    user = rh(0, 0, 0x0FF6, struct.pack("<IIIHHBBH", 0x14, 0xE391C05F, edit_at, 0, 0x03F4, 3, 0, 0) +
              struct.pack("<I", 8))
    return cfb({"Current User": user, "PowerPoint Document": bytes(stream)})


def png(path, width, height, pixels):
    raw = b"".join(b"\x00" + bytes(pixels[y * width * 3:(y + 1) * width * 3]) for y in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    data = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))
    with open(path, "wb") as f:
        f.write(data)


def preview(path, kind, colour, titled):
    """A page (portrait for documents, landscape otherwise) with a coloured
    band, a title bar when the template has a title, and grey lines or
    cells."""
    width, height = (96, 128) if kind == "docx" else (128, 96)
    px = [230] * (width * height * 3)

    def rect(x0, y0, x1, y1, c):
        for y in range(max(0, y0), min(height, y1)):
            for x in range(max(0, x0), min(width, x1)):
                i = (y * width + x) * 3
                px[i:i + 3] = c

    rect(2, 2, width - 2, height - 2, (255, 255, 255))
    rect(2, 2, width - 2, 14, colour)
    if titled:
        rect(10, 22, width - 24, 30, tuple(max(0, v - 30) for v in colour))
    if kind == "xlsx":
        for y in range(38, height - 8, 10):
            rect(8, y, width - 8, y + 1, (190, 190, 190))
        for x in range(8, width - 8, 28):
            rect(x, 38, x + 1, height - 8, (190, 190, 190))
    elif kind == "pptx":
        rect(16, 40, width - 16, 44, (170, 170, 170))
        rect(16, 52, width - 40, 56, (170, 170, 170))
        rect(16, 64, width - 30, 68, (170, 170, 170))
    else:
        for y in range(40, height - 12, 8):
            rect(10, y, width - (10 if y % 24 else 30), y + 3, (180, 180, 180))
    png(path, width, height, px)


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    folder = argv[1]
    os.makedirs(folder, exist_ok=True)
    makers = {"docx": docx, "pptx": pptx, "xlsx": xlsx}
    for name, kind, pages, title, colour in TEMPLATES:
        makers[kind](os.path.join(folder, name), pages, title)
        preview(os.path.join(folder, os.path.splitext(name)[0] + ".png"), kind, colour, bool(title))
    for name, kind, colour in BINARY:
        preview(os.path.join(folder, os.path.splitext(name)[0] + ".png"), kind, colour, False)
    with open(os.path.join(folder, "document-office2003.doc"), "wb") as f:
        f.write(doc())
    with open(os.path.join(folder, "spreadsheet-office2003.xls"), "wb") as f:
        f.write(xls(3))
    with open(os.path.join(folder, "presentation-office2003.ppt"), "wb") as f:
        f.write(ppt(10))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
