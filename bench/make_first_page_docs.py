#!/usr/bin/python3
"""Writes the made documents of the first-page benchmark into a folder:
each kind at 1x, 10x and 100x of a small one, and the sheets whose one
cell lies far out, with and without a table.

  text-1x.txt ...      lines of prose (100, 1,000, 10,000 lines)
  para-1x.docx ...     paragraphs of prose (50, 500, 5,000)
  rows-1x.xlsx ...     rows of 8 columns, the last a formula over the row's
                       numbers (100, 1,000, 10,000 rows)
  pages-1x.pdf ...     pages of text (4, 40, 400)
  cell-A1.xlsx, cell-XFD1048576.xlsx, cell-A1048576.xlsx
                       one cell holding "Farcell"; with -table, a table
                       of two columns over A1:B3 beside it
  long-1x.pdf, long-25x.pdf
                       with a PDF given, that PDF and its pages 25 times
                       over (written by qpdf; left out without it)

Usage: make_first_page_docs.py FOLDER [PDF]
"""
import os
import sys
import zipfile

NS = "http://schemas.openxmlformats.org/"
REL = NS + "officeDocument/2006/relationships/"
SML = "application/vnd.openxmlformats-officedocument.spreadsheetml."
WML = "application/vnd.openxmlformats-officedocument.wordprocessingml."
SIZES = {"1x": 1, "10x": 10, "100x": 100}
WORDS = ("the quick brown fox jumps over a lazy dog while seven bold "
         "wizards quietly pack their boxes of liquor jugs").split()


def prose(n, words=14):
    return " ".join(WORDS[(n + i) % len(WORDS)] for i in range(words))


def package(path, parts):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for name, text in parts.items():
            z.writestr(name, text)


def types(overrides):
    return ('<Types xmlns="' + NS + 'package/2006/content-types">'
            '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
            '<Default Extension="xml" ContentType="application/xml"/>' +
            "".join('<Override PartName="%s" ContentType="%s"/>' % o for o in overrides) + "</Types>")


def rels(items):
    return ('<Relationships xmlns="' + NS + 'package/2006/relationships">' +
            "".join('<Relationship Id="%s" Type="%s" Target="%s"/>' % (i, REL + t, target)
                    for i, t, target in items) + "</Relationships>")


def write_text(path, lines):
    with open(path, "w") as f:
        for n in range(lines):
            f.write("%d. %s.\n" % (n + 1, prose(n).capitalize()))


def write_docx(path, paragraphs):
    body = "".join('<w:p><w:r><w:t>%d. %s.</w:t></w:r></w:p>' % (n + 1, prose(n, 24).capitalize())
                   for n in range(paragraphs))
    package(path, {
        "[Content_Types].xml": types([("/word/document.xml", WML + "document.main+xml")]),
        "_rels/.rels": rels([("rId1", "officeDocument", "word/document.xml")]),
        "word/document.xml": '<w:document xmlns:w="' + NS + 'wordprocessingml/2006/main"><w:body>' + body +
                             '<w:sectPr><w:pgSz w:w="11906" w:h="16838"/><w:pgMar w:top="1440" w:right="1440" '
                             'w:bottom="1440" w:left="1440"/></w:sectPr></w:body></w:document>',
    })


def workbook(path, sheet, table=None):
    overrides = [("/xl/workbook.xml", SML + "sheet.main+xml"), ("/xl/worksheets/sheet1.xml", SML + "worksheet+xml")]
    parts = {
        "_rels/.rels": rels([("rId1", "officeDocument", "xl/workbook.xml")]),
        "xl/workbook.xml": '<workbook xmlns="' + NS + 'spreadsheetml/2006/main" xmlns:r="' + REL[:-1] + '">'
                           '<sheets><sheet name="Sheet1" sheetId="1" r:id="rId1"/></sheets></workbook>',
        "xl/_rels/workbook.xml.rels": rels([("rId1", "worksheet", "worksheets/sheet1.xml")]),
        "xl/worksheets/sheet1.xml": sheet,
    }
    if table is not None:
        overrides.append(("/xl/tables/table1.xml", SML + "table+xml"))
        parts["xl/worksheets/_rels/sheet1.xml.rels"] = rels([("rId1", "table", "../tables/table1.xml")])
        parts["xl/tables/table1.xml"] = table
    parts["[Content_Types].xml"] = types(overrides)
    package(path, parts)


def write_rows(path, rows):
    cols = "ABCDEFG"
    out = []
    for r in range(1, rows + 1):
        cells = "".join('<c r="%s%d"><v>%d</v></c>' % (c, r, r * 10 + i) for i, c in enumerate(cols))
        cells += '<c r="H%d"><f>SUM(A%d:G%d)</f></c>' % (r, r, r)
        out.append('<row r="%d">%s</row>' % (r, cells))
    workbook(path, '<worksheet xmlns="' + NS + 'spreadsheetml/2006/main"><sheetData>' + "".join(out) +
             "</sheetData></worksheet>")


def column_row(cell):
    letters = cell.rstrip("0123456789")
    return letters, int(cell[len(letters):])


def write_far_cell(path, cell, table):
    letters, row = column_row(cell)
    rows = []
    if table:
        rows.append('<row r="1"><c r="A1" t="inlineStr"><is><t>Name</t></is></c>'
                    '<c r="B1" t="inlineStr"><is><t>Count</t></is></c></row>')
        rows.append('<row r="2"><c r="A2" t="inlineStr"><is><t>one</t></is></c><c r="B2"><v>1</v></c></row>')
        rows.append('<row r="3"><c r="A3" t="inlineStr"><is><t>two</t></is></c><c r="B3"><v>2</v></c></row>')
    if table and cell == "A1":
        letters, row = "D", 1
    text = '<c r="%s%d" t="inlineStr"><is><t>Farcell</t></is></c>' % (letters, row)
    if rows and row <= 3:
        rows[row - 1] = rows[row - 1].replace("</row>", text + "</row>")
    else:
        rows.append('<row r="%d">%s</row>' % (row, text))
    sheet = '<worksheet xmlns="' + NS + 'spreadsheetml/2006/main" xmlns:r="' + REL[:-1] + '"><sheetData>' + \
            "".join(rows) + "</sheetData>" + ('<tableParts count="1"><tablePart r:id="rId1"/></tableParts>'
                                              if table else "") + "</worksheet>"
    tbl = None
    if table:
        tbl = ('<table xmlns="' + NS + 'spreadsheetml/2006/main" id="1" name="Table1" displayName="Table1" '
               'ref="A1:B3"><autoFilter ref="A1:B3"/><tableColumns count="2"><tableColumn id="1" name="Name"/>'
               '<tableColumn id="2" name="Count"/></tableColumns><tableStyleInfo name="TableStyleMedium9" '
               'showFirstColumn="0" showLastColumn="0" showRowStripes="1" showColumnStripes="0"/></table>')
    workbook(path, sheet, tbl)


def write_pdf(path, pages):
    objects = {}
    kids = []
    font = 3
    objects[font] = b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"
    n = 4
    for p in range(pages):
        lines = []
        for i in range(40):
            text = ("Page %d, line %d: %s" % (p + 1, i + 1, prose(p * 40 + i, 10))).encode()
            lines.append(b"BT /F1 11 Tf 72 %d Td (" % (760 - i * 17) + text + b") Tj ET")
        stream = b"\n".join(lines)
        objects[n] = b"<< /Length %d >>\nstream\n" % len(stream) + stream + b"\nendstream"
        objects[n + 1] = (b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents %d 0 R "
                          b"/Resources << /Font << /F1 %d 0 R >> >> >>" % (n, font))
        kids.append(n + 1)
        n += 2
    objects[1] = b"<< /Type /Catalog /Pages 2 0 R >>"
    objects[2] = b"<< /Type /Pages /Count %d /Kids [" % pages + b" ".join(b"%d 0 R" % k for k in kids) + b"] >>"
    out = bytearray(b"%PDF-1.4\n")
    offsets = {}
    for i in sorted(objects):
        offsets[i] = len(out)
        out += b"%d 0 obj\n" % i + objects[i] + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % n
    for i in range(1, n):
        out += b"%010d 00000 n \n" % offsets[i]
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (n, xref)
    with open(path, "wb") as f:
        f.write(out)


def write_long_pdf(folder, source):
    import shutil
    import subprocess
    if shutil.which("qpdf") is None or not os.path.isfile(source):
        return
    shutil.copyfile(source, os.path.join(folder, "long-1x.pdf"))
    subprocess.run(["qpdf", "--empty", "--pages"] + [source] * 25 + ["--", os.path.join(folder, "long-25x.pdf")],
                   check=False, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def main(folder, pdf=None):
    os.makedirs(folder, exist_ok=True)
    if pdf is not None:
        write_long_pdf(folder, pdf)
    for name, k in SIZES.items():
        write_text(os.path.join(folder, "text-%s.txt" % name), 100 * k)
        write_docx(os.path.join(folder, "para-%s.docx" % name), 50 * k)
        write_rows(os.path.join(folder, "rows-%s.xlsx" % name), 100 * k)
        write_pdf(os.path.join(folder, "pages-%s.pdf" % name), 4 * k)
    for cell in ("A1", "XFD1048576", "A1048576"):
        write_far_cell(os.path.join(folder, "cell-%s.xlsx" % cell), cell, False)
        write_far_cell(os.path.join(folder, "cell-%s-table.xlsx" % cell), cell, True)


if __name__ == "__main__":
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    main(*sys.argv[1:])
