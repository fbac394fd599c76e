# Prints what openpyxl reads of each worksheet of a workbook, one fact a
# line, sorted, in the form the worksheet test's dump uses:
#   V<TAB>sheet<TAB>cell<TAB>type<TAB>value   per cell with a value (b n s e)
#   M<TAB>sheet<TAB>range                     per merged range
#   C<TAB>sheet<TAB>column<TAB>width<TAB>hidden   per column record (width in 1/256 character)
#   R<TAB>sheet<TAB>row<TAB>height<TAB>hidden  per row with a height or hidden
#   P<TAB>sheet<TAB>state<TAB>topLeftCell      per frozen or split pane
#   H<TAB>sheet<TAB>range<TAB>target<TAB>location  per hyperlink
#   T<TAB>sheet<TAB>name<TAB>range             per table
#   K<TAB>sheet<TAB>cell<TAB>author<TAB>text   per comment
import datetime
import sys

import openpyxl
from openpyxl.utils.datetime import to_excel


def esc(s):
    return s.replace('\\', '\\\\').replace('\t', '\\t').replace('\n', '\\n').replace('\r', '\\r')

def author(comment):
    # openpyxl reads an empty author as the text 'None'.
    a = comment.author
    return '' if a is None or a == 'None' else a



def number(v):
    return '%.15g' % v


def main(path):
    wb = openpyxl.load_workbook(path, data_only=True)
    out = []
    for ws in wb.worksheets:
        name = esc(ws.title)
        for row in ws.iter_rows():
            for cell in row:
                v = cell.value
                if v is None:
                    continue
                if isinstance(v, bool):
                    out.append('V\t%s\t%s\tb\t%d' % (name, cell.coordinate, 1 if v else 0))
                elif isinstance(v, (int, float)):
                    out.append('V\t%s\t%s\tn\t%s' % (name, cell.coordinate, number(v)))
                elif isinstance(v, (datetime.datetime, datetime.date, datetime.time, datetime.timedelta)):
                    out.append('V\t%s\t%s\tn\t%s' % (name, cell.coordinate, number(to_excel(v, wb.epoch))))
                elif cell.data_type == 'e':
                    out.append('V\t%s\t%s\te\t%s' % (name, cell.coordinate, esc(str(v))))
                else:
                    out.append('V\t%s\t%s\ts\t%s' % (name, cell.coordinate, esc(str(v))))
        for r in ws.merged_cells.ranges:
            out.append('M\t%s\t%s' % (name, r.coord))
        for key, d in ws.column_dimensions.items():
            if d.min is None or d.max is None:
                continue
            width = int(d.width * 256) if d.width else 2048
            for col in range(d.min, d.max + 1):
                out.append('C\t%s\t%d\t%d\t%d' % (name, col - 1, width & 0xFFFF, 1 if d.hidden else 0))
        for key, d in ws.row_dimensions.items():
            if d.ht is None and not d.hidden:
                continue
            height = int(d.ht * 65536 / 72) if d.ht else 0
            out.append('R\t%s\t%d\t%d\t%d' % (name, key - 1, height, 1 if d.hidden else 0))
        pane = ws.sheet_view.pane
        if pane is not None:
            out.append('P\t%s\t%s\t%s' % (name, pane.state or 'split', pane.topLeftCell or 'A1'))
        links = set()
        for row in ws.iter_rows():
            for cell in row:
                h = cell.hyperlink
                if h is not None:
                    links.add('H\t%s\t%s\t%s\t%s' % (name, h.ref or cell.coordinate, esc(h.target or ''),
                                                     esc(h.location or '')))
        out.extend(links)
        for t in ws.tables.values():
            out.append('T\t%s\t%s\t%s' % (name, esc(t.name), t.ref))
        for row in ws.iter_rows():
            for cell in row:
                c = cell.comment
                if c is not None:
                    out.append('K\t%s\t%s\t%s\t%s' % (name, cell.coordinate, esc(author(c)), esc(c.text or '')))
    out.sort()
    sys.stdout.write('\n'.join(out) + ('\n' if out else ''))


if __name__ == '__main__':
    main(sys.argv[1])
