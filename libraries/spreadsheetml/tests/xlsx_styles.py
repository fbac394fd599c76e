# The named styles and colour references of a workbook as openpyxl reads
# them, one fact a line, so that a saved copy can be compared with its
# source.
#   xlsx_styles.py dump WORKBOOK
# Lines: the named style names in order; each named style's font colour,
# fill and border colours; then per sheet a plain cell's style name, font
# colour, fill and border colours, and the same of each cell with a format
# unlike a plain cell's. A colour is "type:value:tint" or "-" when absent.
import sys
import warnings

import openpyxl


def colour(c):
    if c is None:
        return '-'
    return '%s:%s:%r' % (c.type, c.value, c.tint)


def look(font, fill, border):
    parts = ['font ' + colour(font.color if font is not None else None)]
    if fill is not None and getattr(fill, 'fill_type', None) is not None:
        parts.append('fill %s %s %s' % (fill.fill_type, colour(fill.fgColor), colour(fill.bgColor)))
    if border is not None:
        for side in ('left', 'right', 'top', 'bottom', 'diagonal'):
            s = getattr(border, side)
            if s is not None and s.style is not None:
                parts.append('%s %s %s' % (side, s.style, colour(s.color)))
    return ' | '.join(parts)


def dump(path):
    wb = openpyxl.load_workbook(path)
    out = ['named: %s' % wb.named_styles]
    for s in wb._named_styles:
        out.append('style %s: %s' % (s.name, look(s.font, s.fill, s.border)))
    for ws in wb.worksheets:
        # Cells that look like a cell of no format of its own are left out:
        # a writer may drop s="0".
        plain = ws.cell(row=ws.max_row + 1, column=1)
        plain = '%s: %s' % (plain.style, look(plain.font, plain.fill, plain.border))
        out.append('%s plain %s' % (ws.title, plain))
        for row in ws.iter_rows():
            for c in row:
                if not c.has_style:
                    continue
                line = '%s: %s' % (c.style, look(c.font, c.fill, c.border))
                if line != plain:
                    out.append('%s!%s %s' % (ws.title, c.coordinate, line))
    return out


def main():
    warnings.simplefilter('ignore')
    if len(sys.argv) == 3 and sys.argv[1] == 'dump':
        print('\n'.join(dump(sys.argv[2])))
    else:
        sys.exit('usage: xlsx_styles.py dump WORKBOOK')


if __name__ == '__main__':
    main()
