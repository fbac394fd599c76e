# Prints what openpyxl reads of the series of every chart of a workbook
# (worksheets and chart sheets), one line a series, sorted:
#   S<TAB>values reference<TAB>cached values joined by ','  ("%.17g")
#   C<TAB>categories reference<TAB>cached labels joined by ','
import sys

import openpyxl


def cached(ref):
    if ref is None:
        return None
    cache = getattr(ref, 'numCache', None) or getattr(ref, 'strCache', None)
    points = {} if cache is None else {p.idx: p.v for p in cache.pt}
    out = []
    for i in sorted(points):
        v = points[i]
        try:
            out.append('%.17g' % float(v))
        except (TypeError, ValueError):
            out.append(str(v))
    return ref.f, ','.join(out)


def main(path):
    wb = openpyxl.load_workbook(path)
    lines = []
    for ws in wb.worksheets + wb.chartsheets:
        for chart in ws._charts:
            for s in chart.series:
                if s.val is not None and s.val.numRef is not None:
                    f, v = cached(s.val.numRef)
                    lines.append('S\t%s\t%s' % (f, v))
                if s.cat is not None:
                    ref = s.cat.numRef or s.cat.strRef
                    if ref is not None:
                        f, v = cached(ref)
                        lines.append('C\t%s\t%s' % (f, v))
    for line in sorted(lines):
        print(line)


main(sys.argv[1])
