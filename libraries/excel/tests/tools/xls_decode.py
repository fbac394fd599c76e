#!/usr/bin/python3
# Writes what python3-xlrd decodes of a binary workbook as lines the reader
# test compares with: texts as UTF-16 code units in hex, numbers as %.17g.
import sys
import xlrd


def hx(text):
    data = text.encode('utf-16-le')
    return ''.join('%04x' % (data[i] | (data[i + 1] << 8)) for i in range(0, len(data), 2)) or '-'


def main(path):
    try:
        # Ragged rows end at their last cell: the empty cells that would pad
        # every row to the widest one print nothing.
        book = xlrd.open_workbook(path, formatting_info=True, on_demand=False, ragged_rows=True,
                                  logfile=open('/dev/null', 'w'))
    except Exception as e:  # the test only needs to know xlrd refused it
        print('ERR', type(e).__name__)
        return
    print('D', book.datemode)
    for i, xf in enumerate(book.xf_list):
        fmt = book.format_map.get(xf.format_key)
        print('F', i, xf.format_key, hx(fmt.format_str) if fmt else '-')
        b = xf.background
        print('X', i, b.fill_pattern, b.pattern_colour_index, b.background_colour_index)
    for s in range(book.nsheets):
        sh = book.sheet_by_index(s)
        print('S', s, hx(sh.name), sh.visibility)
        print('R', s, (sh.defcolwidth if sh.defcolwidth is not None else 8) * 256, sh.default_row_height)
        for r in range(sh.nrows):
            for c, cell in enumerate(sh.row(r)):
                t = cell.ctype
                if t == 0:
                    continue
                if t in (2, 3):
                    v = '%.17g' % cell.value
                    t = 2
                elif t == 1:
                    v = hx(cell.value)
                else:
                    v = str(int(cell.value)) if t in (4, 5) else '-'
                print('C', s, r, c, t, v)
        for (r0, r1, c0, c1) in sh.merged_cells:
            print('M', s, r0, r1 - 1, c0, c1 - 1)
        for c, info in sorted(sh.colinfo_map.items()):
            print('W', s, c, info.width, info.hidden)
        for r, info in sorted(sh.rowinfo_map.items()):
            print('H', s, r, info.height)
        for h in sh.hyperlink_list:
            print('L', s, h.frowx, h.lrowx, h.fcolx, h.lcolx, hx(h.url_or_path or ''))
        for (r, c) in sorted(sh.cell_note_map):
            print('N', s, r, c)


main(sys.argv[1])
