#!/usr/bin/python3
"""Writes sheets of one kind of cell each, as other writers store them:
ROWS rows of 8 columns, every other column a number, the columns between
of the kind:

  kind-numbers-<n>.xlsx  plain numbers
  kind-shared-<n>.xlsx   shared strings (t="s"), 1,000 of them
  kind-bool-<n>.xlsx     booleans (t="b")
  kind-error-<n>.xlsx    error values (t="e")
  kind-formula-<n>.xlsx  formulas with their cached values (B1 =A1*2 ...),
                         each column's formula shared (t="shared") from
                         its first row
  kind-plainformula-<n>.xlsx  the same formulas, each cell with its own
                         text (<f>A1*2</f>, <f>A2*2</f> ...)
  kind-inline-<n>.xlsx   inline strings (t="inlineStr")
  kind-date-<n>.xlsx     numbers in a date format (s="1")
  kind-styled-<n>.xlsx   every row styled (<row s="2" customFormat="1">),
                         its cells s="2"

Usage: make_cell_kinds.py FOLDER ROWS [KIND ...]
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_large_sheets  # noqa: E402

MAIN = make_large_sheets.MAIN
COLS = "ABCDEFGH"
ERRORS = ("#N/A", "#DIV/0!", "#VALUE!", "#REF!", "#NAME?", "#NUM!", "#NULL!")
KINDS = ("numbers", "shared", "bool", "error", "formula", "inline", "date", "styled", "plainformula")

STYLES = ('<styleSheet xmlns="' + MAIN + '">'
          '<fonts count="1"><font><sz val="11"/><name val="Calibri"/></font></fonts>'
          '<fills count="3"><fill><patternFill patternType="none"/></fill>'
          '<fill><patternFill patternType="gray125"/></fill>'
          '<fill><patternFill patternType="solid"><fgColor rgb="FFDDEEFF"/><bgColor indexed="64"/></patternFill>'
          '</fill></fills>'
          '<borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders>'
          '<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>'
          '<cellXfs count="3"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/>'
          '<xf numFmtId="14" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/>'
          '<xf numFmtId="0" fontId="0" fillId="2" borderId="0" xfId="0" applyFill="1"/></cellXfs>'
          '<cellStyles count="1"><cellStyle name="Normal" xfId="0" builtinId="0"/></cellStyles>'
          '</styleSheet>')


def cell(kind, col, r, i):
    ref = "%s%d" % (col, r)
    if i % 2 == 0 or kind == "numbers":
        s = ' s="2"' if kind == "styled" else ""
        return '<c r="%s"%s><v>%d</v></c>' % (ref, s, r * 10 + i)
    if kind == "shared":
        return '<c r="%s" t="s"><v>%d</v></c>' % (ref, (r * 4 + i // 2) % 1000)
    if kind == "bool":
        return '<c r="%s" t="b"><v>%d</v></c>' % (ref, (r + i) % 2)
    if kind == "error":
        return '<c r="%s" t="e"><v>%s</v></c>' % (ref, ERRORS[(r + i) % len(ERRORS)])
    if kind == "formula":
        left = "%s%d" % (COLS[i - 1], r)
        value = (r * 10 + i - 1) * 2
        if r == 1:
            return '<c r="%s"><f t="shared" ref="%s1:%s%d" si="%d">%s*2</f><v>%d</v></c>' % (
                ref, col, col, ROWS, i // 2, left, value)
        return '<c r="%s"><f t="shared" si="%d"/><v>%d</v></c>' % (ref, i // 2, value)
    if kind == "plainformula":
        return '<c r="%s"><f>%s%d*2</f><v>%d</v></c>' % (ref, COLS[i - 1], r, (r * 10 + i - 1) * 2)
    if kind == "inline":
        return '<c r="%s" t="inlineStr"><is><t>item %d</t></is></c>' % (ref, (r * 4 + i // 2) % 5000)
    if kind == "date":
        return '<c r="%s" s="1"><v>%d</v></c>' % (ref, 40000 + (r + i) % 20000)
    if kind == "styled":
        return '<c r="%s" s="2"><v>%d</v></c>' % (ref, r * 10 + i)
    raise ValueError(kind)


def write(path, kind, n):
    global ROWS
    ROWS = n
    row = '<row r="%d" s="2" customFormat="1">' if kind == "styled" else '<row r="%d">'

    def sheet(f):
        f.write(('<worksheet xmlns="' + MAIN + '"><dimension ref="A1:H%d"/>' % n +
                 '<sheetViews><sheetView workbookViewId="0"/></sheetViews><sheetData>').encode())
        for r in range(1, n + 1):
            f.write(((row % r) + "".join(cell(kind, c, r, i) for i, c in enumerate(COLS)) + "</row>").encode())
        f.write(b"</sheetData></worksheet>")

    strings = ["text %d" % t for t in range(1000)] if kind == "shared" else None
    make_large_sheets.workbook(path, sheet, STYLES, strings)


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    folder, ROWS = sys.argv[1], int(sys.argv[2])
    os.makedirs(folder, exist_ok=True)
    for kind in sys.argv[3:] or KINDS:
        write(os.path.join(folder, "kind-%s-%d.xlsx" % (kind, ROWS)), kind, ROWS)
