#!/usr/bin/python3
"""Sheets of the kinds of cell other writers store, and the check that a
saved copy holds what its source holds.

  sheet_kinds.py make PATH ROWS   writes ROWS rows of 11 columns: numbers
      in A, C, E and G; inline strings (t="inlineStr", 5,000 texts) in B and
      H; booleans (t="b") in F; formulas with their cached values: in D
      =C<r>*2 and in K =E<r>-A<r>, each shared (t="shared") down its column
      from its first row, and in I =A<r>+G<r> and in J =$C$1*C<r>, written
      out in each cell.
  sheet_kinds.py same SOURCE SAVED   prints "same N" when openpyxl reads
      every cell of SAVED with the type, value (a formula's text) and held
      value (a formula's cached result) it reads in SOURCE, N the cells;
      else the first differences.
  sheet_kinds.py inserted SAVED ROWS AT   the same for SAVED against the
      cells make writes with a row inserted above row AT (above 1): those
      from row AT on one row down, each formula moved as openpyxl's
      translator moves a formula from its cell to the cell below.
  sheet_kinds.py deleted SAVED ROWS   the same for SAVED against the cells
      make writes with column C deleted: those of D to K one column to the
      left, a reference to C become #REF! (and a formula reading one
      holding the error), the references past C one column to the left.
  sheet_kinds.py check SAVED ROWS   the same for SAVED against the cells
      make writes, then "forms S P": S the cells of D and K written as their
      shared group's other cells (<f t="shared" si="0"/>), P the cells of I
      and J written with a formula text of their own (<f>A<r>+G<r></f>).
"""
import itertools
import sys
import zipfile

MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
PKG = "http://schemas.openxmlformats.org/package/2006/"
TYPE = "application/vnd.openxmlformats-officedocument.spreadsheetml."


def cell(col, r, rows):
    ref = "%s%d" % (col, r)
    if col in "ACEG":
        return '<c r="%s"><v>%d</v></c>' % (ref, r * 10 + "ACEG".index(col))
    if col in "BH":
        return '<c r="%s" t="inlineStr"><is><t>item %d</t></is></c>' % (ref, (r * 4 + "BH".index(col)) % 5000)
    if col == "F":
        return '<c r="%s" t="b"><v>%d</v></c>' % (ref, r % 2)
    if col == "I":
        return '<c r="%s"><f>A%d+G%d</f><v>%d</v></c>' % (ref, r, r, (r * 10) * 2 + 3)
    if col == "J":
        return '<c r="%s"><f>$C$1*C%d</f><v>%d</v></c>' % (ref, r, 11 * (r * 10 + 1))
    if col == "K":
        if r == 1:
            return '<c r="K1"><f t="shared" ref="K1:K%d" si="1">E1-A1</f><v>2</v></c>' % rows
        return '<c r="%s"><f t="shared" si="1"/><v>2</v></c>' % ref
    value = (r * 10 + 1) * 2
    if r == 1:
        return '<c r="D1"><f t="shared" ref="D1:D%d" si="0">C1*2</f><v>%d</v></c>' % (rows, value)
    return '<c r="%s"><f t="shared" si="0"/><v>%d</v></c>' % (ref, value)


def make(path, rows):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED, compresslevel=1) as z:
        z.writestr("[Content_Types].xml",
                   '<Types xmlns="%scontent-types">' % PKG +
                   '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
                   '<Default Extension="xml" ContentType="application/xml"/>'
                   '<Override PartName="/xl/workbook.xml" ContentType="%ssheet.main+xml"/>' % TYPE +
                   '<Override PartName="/xl/worksheets/sheet1.xml" ContentType="%sworksheet+xml"/></Types>' % TYPE)
        z.writestr("_rels/.rels", '<Relationships xmlns="%srelationships"><Relationship Id="rId1" Type="%s'
                   'officeDocument" Target="xl/workbook.xml"/></Relationships>' % (PKG, REL))
        z.writestr("xl/workbook.xml", '<workbook xmlns="%s" xmlns:r="%s"><sheets><sheet name="Kinds" sheetId="1" '
                   'r:id="rId1"/></sheets></workbook>' % (MAIN, REL[:-1]))
        z.writestr("xl/_rels/workbook.xml.rels", '<Relationships xmlns="%srelationships"><Relationship Id="rId1" '
                   'Type="%sworksheet" Target="worksheets/sheet1.xml"/></Relationships>' % (PKG, REL))
        with z.open("xl/worksheets/sheet1.xml", "w") as f:
            f.write(('<worksheet xmlns="%s"><dimension ref="A1:K%d"/><sheetData>' % (MAIN, rows)).encode())
            for r in range(1, rows + 1):
                f.write(('<row r="%d">%s</row>' % (r, "".join(cell(c, r, rows) for c in "ABCDEFGHIJK"))).encode())
            f.write(b"</sheetData></worksheet>")


def cells(path):
    """Each cell that holds something: its sheet, address, type and value (a
    formula's text), and the value a formula's cell holds. The sheet is read
    once: each formula's cell is parsed both as openpyxl reads it and as it
    reads it with data_only, the others as they read alike either way."""
    import openpyxl
    from openpyxl.worksheet import _read_only, _reader
    held = {}

    class Parser(_reader.WorkSheetParser):
        def parse_row(self, row):
            held.clear()
            return super().parse_row(row)

        def parse_cell(self, element):
            cell = super().parse_cell(element)
            value = cell["value"]
            if element.find(_reader.FORMULA_TAG) is not None:
                was, self.data_only = self.data_only, True
                value = super().parse_cell(element)["value"]
                self.data_only = was
            held[cell["row"], cell["column"]] = value
            return cell

    for ws in openpyxl.load_workbook(path, read_only=True).worksheets:
        # The sheet's parser is made as its first row is asked for, at once
        # below: another sheet's read, run by turns with this one, has set
        # its own in between.
        _read_only.WorkSheetParser = Parser
        for row in ws.iter_rows():
            for c in row:
                if c.value is not None:
                    yield (ws.title, c.coordinate, c.data_type, c.value, held[c.row, c.column])


def written(rows):
    """The cells make writes, as cells gives them."""
    for r in range(1, rows + 1):
        for c in "ABCDEFGHIJK":
            if c in "ACEG":
                value = r * 10 + "ACEG".index(c)
                yield ("Kinds", "%s%d" % (c, r), "n", value, value)
            elif c in "BH":
                text = "item %d" % ((r * 4 + "BH".index(c)) % 5000)
                yield ("Kinds", "%s%d" % (c, r), "s", text, text)
            elif c == "F":
                yield ("Kinds", "F%d" % r, "b", r % 2 == 1, r % 2 == 1)
            elif c == "I":
                yield ("Kinds", "I%d" % r, "f", "=A%d+G%d" % (r, r), (r * 10) * 2 + 3)
            elif c == "J":
                yield ("Kinds", "J%d" % r, "f", "=$C$1*C%d" % r, 11 * (r * 10 + 1))
            elif c == "K":
                yield ("Kinds", "K%d" % r, "f", "=E%d-A%d" % (r, r), 2)
            else:
                yield ("Kinds", "D%d" % r, "f", "=C%d*2" % r, (r * 10 + 1) * 2)


def inserted(rows, at):
    """The cells make writes with a row inserted above row at, as cells
    gives them."""
    import re
    from openpyxl.formula.translate import Translator
    for sheet, ref, kind, value, held in written(rows):
        column, row = re.match(r"([A-Z]+)(\d+)$", ref).groups()
        if int(row) >= at:
            moved = "%s%d" % (column, int(row) + 1)
            if kind == "f":
                value = Translator(value, origin=ref).translate_formula(moved)
            ref = moved
        yield (sheet, ref, kind, value, held)


def deleted(rows):
    """The cells make writes with column C deleted, as cells gives them."""
    import re
    address, reference = re.compile(r"([A-Z]+)(\d+)$"), re.compile(r"(\$?)([A-K])(\$?\d+)")
    for sheet, ref, kind, value, held in written(rows):
        column, row = address.match(ref).groups()
        if column == "C":
            continue
        if column > "C":
            column = chr(ord(column) - 1)
        if kind == "f":
            gone = []

            def move(m):
                dollar, letter = m.group(1), m.group(2)
                if letter == "C":
                    gone.append(m)
                    return "#REF!"
                return dollar + (chr(ord(letter) - 1) if letter > "C" else letter) + m.group(3)
            value = reference.sub(move, value)
            if gone:
                held = "#REF!"
        yield (sheet, "%s%s" % (column, row), kind, value, held)


def forms(path):
    """How the saved sheet writes the formulas of D and I."""
    import re
    with zipfile.ZipFile(path) as z:
        sheet = z.read("xl/worksheets/sheet1.xml").decode()
    shared = len(re.findall(r'<c r="D\d+"><f t="shared" si="0"/>', sheet))
    shared += len(re.findall(r'<c r="K\d+"><f t="shared" si="1"/>', sheet))
    plain = sum(a == b == c for a, b, c in re.findall(r'<c r="I(\d+)"><f>A(\d+)\+G(\d+)</f>', sheet))
    plain += sum(a == b for a, b in re.findall(r'<c r="J(\d+)"><f>\$C\$1\*C(\d+)</f>', sheet))
    print("forms %d %d" % (shared, plain))


def same(expected, got):
    count, differences = 0, []
    for a, b in itertools.zip_longest(expected, got):
        count += 1
        if a != b and len(differences) < 5:
            differences.append("%s != %s" % (a, b))
    print("\n".join(differences) if differences else "same %d" % count)


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "make":
        make(sys.argv[2], int(sys.argv[3]))
    elif len(sys.argv) == 4 and sys.argv[1] == "same":
        same(cells(sys.argv[2]), cells(sys.argv[3]))
    elif len(sys.argv) == 5 and sys.argv[1] == "inserted":
        same(inserted(int(sys.argv[3]), int(sys.argv[4])), cells(sys.argv[2]))
    elif len(sys.argv) == 4 and sys.argv[1] == "deleted":
        same(deleted(int(sys.argv[3])), cells(sys.argv[2]))
    elif len(sys.argv) == 4 and sys.argv[1] == "check":
        same(written(int(sys.argv[3])), cells(sys.argv[2]))
        forms(sys.argv[2])
    else:
        sys.exit(__doc__)
