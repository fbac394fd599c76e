#!/usr/bin/python3
"""Writes the sheets of whole-column formulas over long columns, with no
stored results, that the viewer is checked on by hand (release build, its
64 MiB cap):

  make_area_sheets.py sums PATH ROWS     A n and B 2n in ROWS rows, E1 =SUM(A:A),
                                         E2 =COUNT(A:A), E3 =SUM(A1:A<ROWS>)
  make_area_sheets.py vlookup PATH ROWS  the same numbers, E1 =VLOOKUP(<ROWS-1>,A:B,2,FALSE)
  make_area_sheets.py ones PATH ROWS     ROWS rows of one number (1) without cell
                                         addresses, B1 =SUM(A:A): 600,000 rows
                                         take about 40 KB

For example `sums sums.xlsx 600000` shows 1.8E+11 (180000300000), 600000
and 1.8E+11 in E1:E3, `vlookup v.xlsx 300000` 599998 in E1, and `ones
o.xlsx 600000` 600000 in B1. bench/area_functions.cpp measures the
functions themselves.
"""
import sys
import zipfile

CT = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
      '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
      '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
      '<Default Extension="xml" ContentType="application/xml"/>'
      '<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
      '<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>'
      '</Types>')
RELS = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
        '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
        '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>'
        '</Relationships>')
WB = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
      '<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" '
      'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">'
      '<sheets><sheet name="Sheet1" sheetId="1" r:id="rId1"/></sheets></workbook>')
WBRELS = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
          '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
          '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>'
          '</Relationships>')


def write(path, rows, formulas, addressed=True):
    """rows of A n and B 2n (not addressed: A 1 alone), formulas {row: text}
    in column E (in B when not addressed)."""
    parts = ['<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
             '<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>']
    for r in range(1, rows + 1):
        f = formulas.get(r)
        if not addressed:
            parts.append('<row><c><v>1</v></c>%s</row>' % ('<c><f>%s</f></c>' % f if f else ''))
            continue
        extra = '<c r="E%d"><f>%s</f></c>' % (r, f) if f else ''
        parts.append('<row r="%d"><c r="A%d"><v>%d</v></c><c r="B%d"><v>%d</v></c>%s</row>' % (r, r, r, r, 2 * r, extra))
    parts.append('</sheetData></worksheet>')
    with zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED, compresslevel=9) as z:
        z.writestr('[Content_Types].xml', CT)
        z.writestr('_rels/.rels', RELS)
        z.writestr('xl/workbook.xml', WB)
        z.writestr('xl/_rels/workbook.xml.rels', WBRELS)
        z.writestr('xl/worksheets/sheet1.xml', ''.join(parts))


if __name__ == '__main__':
    kind, path, rows = sys.argv[1], sys.argv[2], int(sys.argv[3])
    if kind == 'sums':
        write(path, rows, {1: 'SUM(A:A)', 2: 'COUNT(A:A)', 3: 'SUM(A1:A%d)' % rows})
    elif kind == 'vlookup':
        write(path, rows, {1: 'VLOOKUP(%d,A:B,2,FALSE)' % (rows - 1)})
    elif kind == 'ones':
        write(path, rows, {1: 'SUM(A:A)'}, addressed=False)
    else:
        sys.exit('kinds: sums, vlookup, ones')
