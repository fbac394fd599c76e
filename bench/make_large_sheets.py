#!/usr/bin/python3
"""Writes the made documents of the large-sheet benchmark into a folder:
sheets scaled up in one direction, each beside the plain sheet it is
compared with, and the text and binary sheets at 1x and scaled up.

  fill-cols-XFD1048576.xlsx  every column styled with a solid fill
                             (<col min="1" max="16384" style="1"/>), a
                             cell at A1 and one at XFD1048576
  fill-cols-XFD200.xlsx      the same, the far cell at XFD200
  fill-default-J1048576.xlsx the default format filled, cells at A1 and
                             J1048576
  fill-rows-XFD1048576.xlsx  104 filled rows (s="1" customFormat="1"),
                             a cell (without a fill) at XFD1048576
  plain-*.xlsx               each of them without the fill
  sum-column.xlsx            A1:A100 and A1048576 numbers, E1 =SUM(A:A),
                             E2 =COUNT(A:A), E3 =SUM(A:C),
                             E4 =VLOOKUP(100,A:C,1,FALSE),
                             E5 =HLOOKUP(1,A1:C1048576,100,FALSE), none
                             with a stored value; plain-sum-column.xlsx
                             the same with numbers in E1:E5
  rows-<n>.xlsx              n rows of 8 numbers (n = 100000, 150000,
                             200000, 300000); with --no-long only 100000
  mixed-<n>.xlsx             n rows of 8 cells, a text and a number by
                             turns (the texts shared strings, 1,000 of
                             them; n = 100000, 300000; with --no-long only
                             100000)
  grid-1x.xls, grid-100x.xls 100 and 10,000 rows of 8 columns: a text, a
                             number with a red negative section, a
                             percentage, a date, four general numbers,
                             thin borders
                             (written as .xlsx, converted by ssconvert;
                             left out without it)
  grid-1x.xlsx, grid-100x.xlsx the same sheets as .xlsx, before the
                             conversion
  merges-100x.xls            10,000 rows of seven numbers, G:H of each row
                             merged (10,000 merge areas; converted as the
                             grids are)
  kind-<kind>-500000.xlsx    500,000 rows of 8 cells, every other one a
                             number, the others of one kind
                             (make_cell_kinds.py); left out with
                             --no-long
  text-1x.txt, text-1000x.txt 100 and 100,000 lines of prose

Usage: make_large_sheets.py FOLDER [--no-long]
"""
import os
import shutil
import subprocess
import sys
import zipfile

NS = "http://schemas.openxmlformats.org/"
MAIN = NS + "spreadsheetml/2006/main"
REL = NS + "officeDocument/2006/relationships/"
SML = "application/vnd.openxmlformats-officedocument.spreadsheetml."
WORDS = ("the quick brown fox jumps over a lazy dog while seven bold "
         "wizards quietly pack their boxes of liquor jugs").split()


def prose(n, words=14):
    return " ".join(WORDS[(n + i) % len(WORDS)] for i in range(words))


def rels(items):
    return ('<Relationships xmlns="' + NS + 'package/2006/relationships">' +
            "".join('<Relationship Id="%s" Type="%s" Target="%s"/>' % (i, REL + t, target)
                    for i, t, target in items) + "</Relationships>")


def styles(default_filled=False, borders=False):
    """Cell formats: 0 the default (filled when asked), 1 a solid yellow
    fill, 2 and 3 number formats, 4 a date, 5 the general format (2-5 with
    a thin border when asked)."""
    border = ('<border><left style="thin"/><right style="thin"/><top style="thin"/>'
              '<bottom style="thin"/><diagonal/></border>' if borders else "")
    b = ' borderId="1" applyBorder="1"' if borders else ' borderId="0"'
    fill0 = "2" if default_filled else "0"
    return ('<styleSheet xmlns="' + MAIN + '">'
            '<numFmts count="1"><numFmt numFmtId="164" formatCode="#,##0.00;[Red]-#,##0.00"/></numFmts>'
            '<fonts count="1"><font><sz val="11"/><name val="Calibri"/></font></fonts>'
            '<fills count="3"><fill><patternFill patternType="none"/></fill>'
            '<fill><patternFill patternType="gray125"/></fill>'
            '<fill><patternFill patternType="solid"><fgColor rgb="FFFFFF00"/><bgColor indexed="64"/></patternFill>'
            '</fill></fills>'
            '<borders count="%d"><border><left/><right/><top/><bottom/><diagonal/></border>%s</borders>'
            '<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="%s" borderId="0"/></cellStyleXfs>'
            '<cellXfs count="6"><xf numFmtId="0" fontId="0" fillId="%s" borderId="0" xfId="0"/>'
            '<xf numFmtId="0" fontId="0" fillId="2" borderId="0" xfId="0" applyFill="1"/>'
            '<xf numFmtId="164" fontId="0" fillId="0"%s xfId="0" applyNumberFormat="1"/>'
            '<xf numFmtId="10" fontId="0" fillId="0"%s xfId="0" applyNumberFormat="1"/>'
            '<xf numFmtId="14" fontId="0" fillId="0"%s xfId="0" applyNumberFormat="1"/>'
            '<xf numFmtId="0" fontId="0" fillId="0"%s xfId="0"/></cellXfs>'
            '<cellStyles count="1"><cellStyle name="Normal" xfId="0" builtinId="0"/></cellStyles>'
            '</styleSheet>') % (2 if borders else 1, border, fill0, fill0, b, b, b, b)


def workbook(path, sheet, style, strings=None):
    types = ('<Types xmlns="' + NS + 'package/2006/content-types">'
             '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
             '<Default Extension="xml" ContentType="application/xml"/>'
             '<Override PartName="/xl/workbook.xml" ContentType="' + SML + 'sheet.main+xml"/>'
             '<Override PartName="/xl/worksheets/sheet1.xml" ContentType="' + SML + 'worksheet+xml"/>'
             + ('<Override PartName="/xl/sharedStrings.xml" ContentType="' + SML + 'sharedStrings+xml"/>'
                if strings is not None else "") +
             '<Override PartName="/xl/styles.xml" ContentType="' + SML + 'styles+xml"/></Types>')
    parts = [("rId1", "worksheet", "worksheets/sheet1.xml"), ("rId2", "styles", "styles.xml")]
    if strings is not None:
        parts.append(("rId3", "sharedStrings", "sharedStrings.xml"))
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml", types)
        z.writestr("_rels/.rels", rels([("rId1", "officeDocument", "xl/workbook.xml")]))
        z.writestr("xl/workbook.xml", '<workbook xmlns="' + MAIN + '" xmlns:r="' + REL[:-1] + '">'
                   '<sheets><sheet name="Sheet1" sheetId="1" r:id="rId1"/></sheets></workbook>')
        z.writestr("xl/_rels/workbook.xml.rels", rels(parts))
        z.writestr("xl/styles.xml", style)
        if strings is not None:
            z.writestr("xl/sharedStrings.xml", '<sst xmlns="' + MAIN + '" count="%d" uniqueCount="%d">' %
                       (len(strings), len(strings)) + "".join("<si><t>%s</t></si>" % t for t in strings) + "</sst>")
        if callable(sheet):
            # A sheet too long to hold as one text writes itself.
            with z.open("xl/worksheets/sheet1.xml", "w", force_zip64=True) as f:
                sheet(f)
        else:
            z.writestr("xl/worksheets/sheet1.xml", sheet)


def sheet_xml(rows, cols=""):
    return ('<worksheet xmlns="' + MAIN + '"><sheetViews><sheetView workbookViewId="0"/></sheetViews>' + cols +
            "<sheetData>" + "".join(rows) + "</sheetData></worksheet>")


def text_cell(ref, text, s=0):
    return '<c r="%s"%s t="inlineStr"><is><t>%s</t></is></c>' % (ref, ' s="%d"' % s if s else "", text)


def write_far_fill(folder, name, kind, far):
    """kind: cols (every column filled), default (the default format
    filled) or rows (104 filled rows); far: the far cell's address."""
    for filled in (True, False):
        s = 1 if filled and kind != "default" else 0
        cols = '<cols><col min="1" max="16384" width="9.14" style="1"/></cols>' if filled and kind == "cols" else ""
        letters = far.rstrip("0123456789")
        far_row = int(far[len(letters):])
        rows = []
        if kind == "rows":
            for r in range(1, 105):
                rows.append('<row r="%d"%s>%s</row>' % (r, ' s="1" customFormat="1"' if filled else "",
                                                         text_cell("A%d" % r, "Row %d" % r, s)))
        else:
            rows.append('<row r="1">%s</row>' % text_cell("A1", "Filled", s))
        # The far cell lies outside filled rows: it has no fill of its own.
        rows.append('<row r="%d">%s</row>' % (far_row, text_cell(far, "Farcell", 0 if kind == "rows" else s)))
        path = os.path.join(folder, ("%s.xlsx" if filled else "plain-%s.xlsx") % name)
        workbook(path, sheet_xml(rows, cols), styles(default_filled=filled and kind == "default"))


def write_sum_column(folder):
    for formulas in (True, False):
        rows = []
        for r in range(1, 101):
            cells = '<c r="A%d"><v>%d</v></c>' % (r, r)
            if r <= 5:
                f = ("SUM(A:A)", "COUNT(A:A)", "SUM(A:C)", "VLOOKUP(100,A:C,1,FALSE)",
                     "HLOOKUP(1,A1:C1048576,100,FALSE)")[r - 1]
                cells += '<c r="E%d"><f>%s</f></c>' % (r, f) if formulas else '<c r="E%d"><v>%d</v></c>' % (r, r)
            rows.append('<row r="%d">%s</row>' % (r, cells))
        rows.append('<row r="1048576"><c r="A1048576"><v>1</v></c></row>')
        path = os.path.join(folder, "sum-column.xlsx" if formulas else "plain-sum-column.xlsx")
        workbook(path, sheet_xml(rows), styles())


def write_rows(path, n):
    cols = "ABCDEFGH"
    parts = []
    for r in range(1, n + 1):
        parts.append('<row r="%d">' % r + "".join('<c r="%s%d"><v>%d</v></c>' % (c, r, r * 10 + i)
                                                  for i, c in enumerate(cols)) + "</row>")
    workbook(path, sheet_xml(parts), styles())


def write_mixed_rows(path, n):
    cols = "ABCDEFGH"
    strings = ["%s %d" % (WORDS[i % len(WORDS)], i) for i in range(1000)]
    parts = []
    for r in range(1, n + 1):
        parts.append('<row r="%d">' % r + "".join(
            '<c r="%s%d" t="s"><v>%d</v></c>' % (c, r, (r * 4 + i // 2) % len(strings)) if i % 2 == 0 else
            '<c r="%s%d"><v>%d</v></c>' % (c, r, r * 10 + i) for i, c in enumerate(cols)) + "</row>")
    workbook(path, sheet_xml(parts), styles(), strings)


def write_grid_xls(folder, name, n):
    """n rows of 8 columns: a text, a number with a red negative section, a
    percentage, a date and four numbers in the general format, each with a
    thin border; converted to .xls."""
    rows = []
    for r in range(1, n + 1):
        cells = text_cell("A%d" % r, "Item %d" % r, 2)
        cells += '<c r="B%d" s="2"><v>%d.5</v></c><c r="C%d" s="3"><v>0.%02d</v></c>' % (r, r * 7, r, r % 100)
        cells += '<c r="D%d" s="4"><v>%d</v></c>' % (r, 40000 + r)
        cells += "".join('<c r="%s%d" s="5"><v>%d</v></c>' % (c, r, r * 10 + i) for i, c in enumerate("EFGH"))
        rows.append('<row r="%d">%s</row>' % (r, cells))
    xlsx = os.path.join(folder, name + ".xlsx")
    workbook(xlsx, sheet_xml(rows), styles(borders=True))
    if shutil.which("ssconvert") is None:
        return
    subprocess.run(["ssconvert", "--import-type=Gnumeric_Excel:xlsx", "--export-type=Gnumeric_Excel:excel_biff8",
                    xlsx, os.path.join(folder, name + ".xls")], check=False,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def write_merges_xls(folder, name, n):
    rows = []
    for r in range(1, n + 1):
        cells = "".join('<c r="%s%d"><v>%d</v></c>' % (c, r, r * 10 + i) for i, c in enumerate("ABCDEFG"))
        rows.append('<row r="%d">%s</row>' % (r, cells))
    merges = "".join('<mergeCell ref="G%d:H%d"/>' % (r, r) for r in range(1, n + 1))
    sheet = sheet_xml(rows).replace("</sheetData>", "</sheetData><mergeCells count=\"%d\">%s</mergeCells>" % (n, merges))
    xlsx = os.path.join(folder, name + ".xlsx.tmp")
    workbook(xlsx, sheet, styles())
    if shutil.which("ssconvert") is not None:
        subprocess.run(["ssconvert", "--import-type=Gnumeric_Excel:xlsx", "--export-type=Gnumeric_Excel:excel_biff8",
                        xlsx, os.path.join(folder, name + ".xls")], check=False,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.remove(xlsx)


def write_text(path, lines):
    with open(path, "w") as f:
        for n in range(lines):
            f.write("%d. %s.\n" % (n + 1, prose(n).capitalize()))


def main(folder, long_rows=True):
    os.makedirs(folder, exist_ok=True)
    write_far_fill(folder, "fill-cols-XFD1048576", "cols", "XFD1048576")
    write_far_fill(folder, "fill-cols-XFD200", "cols", "XFD200")
    write_far_fill(folder, "fill-default-J1048576", "default", "J1048576")
    write_far_fill(folder, "fill-rows-XFD1048576", "rows", "XFD1048576")
    write_sum_column(folder)
    for n in (100000, 150000, 200000, 300000) if long_rows else (100000,):
        write_rows(os.path.join(folder, "rows-%d.xlsx" % n), n)
    for n in (100000, 300000) if long_rows else (100000,):
        write_mixed_rows(os.path.join(folder, "mixed-%d.xlsx" % n), n)
    if long_rows:
        import make_cell_kinds
        for kind in make_cell_kinds.KINDS:
            make_cell_kinds.write(os.path.join(folder, "kind-%s-500000.xlsx" % kind), kind, 500000)
    write_grid_xls(folder, "grid-1x", 100)
    write_grid_xls(folder, "grid-100x", 10000)
    write_merges_xls(folder, "merges-100x", 10000)
    write_text(os.path.join(folder, "text-1x.txt"), 100)
    write_text(os.path.join(folder, "text-1000x.txt"), 100000)


if __name__ == "__main__":
    args = [a for a in sys.argv[1:] if a != "--no-long"]
    if len(args) != 1:
        sys.exit(__doc__)
    main(args[0], "--no-long" not in sys.argv)
