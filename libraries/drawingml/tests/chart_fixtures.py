# Writes chart fixtures with xlsxwriter into a folder given as the first
# argument: for each case NAME.xml (the chart part) and NAME.txt (what
# openpyxl reads from the same part: the series count, then per series the
# cached values and the category count).
import os
import sys
import zipfile

import openpyxl
import xlsxwriter

out = sys.argv[1]


def describe(xml, path):
    """What openpyxl reads from a chart part: the series count, then per
    series the cached values and the category count."""
    from openpyxl.chart.chartspace import ChartSpace
    from openpyxl.xml.functions import fromstring

    import re

    # openpyxl refuses the external-data link some parts carry; it holds no
    # chart data.
    xml = re.sub(rb"<c:externalData[^>]*/>|<c:externalData.*?</c:externalData>", b"", xml, flags=re.S)
    space = ChartSpace.from_tree(fromstring(xml))
    plot = space.chart.plotArea
    order = ["barChart", "bar3DChart", "lineChart", "line3DChart", "pieChart", "pie3DChart", "area3DChart",
             "areaChart", "bubbleChart", "doughnutChart", "ofPieChart", "radarChart", "scatterChart", "stockChart",
             "surface3DChart", "surfaceChart"]
    chart = None
    for name in order:
        found = [c for c in plot._charts if c.tagname == name]
        if found:
            chart = found[0]
            break
    with open(path, "w") as f:
        f.write("%d\n" % len(chart.ser))
        for s in chart.ser:
            ref = s.val if s.val is not None else s.yVal
            cache = ref.numRef.numCache if ref.numRef is not None else ref.numLit
            values = {int(pt.idx): pt.v for pt in cache.pt}
            top = max(values) + 1 if values else 0
            f.write(" ".join(repr(float(values.get(i, 0.0))) for i in range(top)) + "\n")
            cat = s.cat if s.cat is not None else s.xVal
            count = 0
            if cat is not None and (cat.numRef is not None or cat.strRef is not None):
                c = cat.numRef.numCache if cat.numRef is not None else cat.strRef.strCache
                count = len(c.pt) if c is not None else 0
            f.write("%d\n" % count)


if len(sys.argv) > 2 and sys.argv[2] == "corpus":
    # The chart parts of the corpus documents named after it.
    for i, doc in enumerate(sys.argv[3:]):
        with zipfile.ZipFile(doc) as z:
            names = sorted(n for n in z.namelist() if n.split("/")[-2:-1] == ["charts"] and n.endswith(".xml"))
            for j, n in enumerate(names):
                xml = z.read(n)
                name = "corpus%d_%d" % (i, j)
                with open(os.path.join(out, name + ".xml"), "wb") as f:
                    f.write(xml)
                describe(xml, os.path.join(out, name + ".txt"))
    sys.exit(0)
rows = [[1, 10.5, 3, 7], [2, 40, 6, 2], [3, 55, 9, 1.5], [4, 20, 12, 8], [5, 75, 15, 4]]

cases = [
    ("column", {"type": "column"}, {}),
    ("bar", {"type": "bar"}, {}),
    ("stacked", {"type": "column", "subtype": "stacked"}, {}),
    ("percent", {"type": "bar", "subtype": "percent_stacked"}, {}),
    ("line", {"type": "line"}, {}),
    ("pie", {"type": "pie"}, {}),
    ("doughnut", {"type": "doughnut"}, {}),
    ("scatter", {"type": "scatter", "subtype": "smooth_with_markers"}, {}),
    ("radar", {"type": "radar", "subtype": "filled"}, {}),
    ("stock", {"type": "stock"}, {}),
    ("area", {"type": "area"}, {}),
    ("log", {"type": "line"}, {"log": True}),
    ("units", {"type": "column"}, {"units": True}),
    ("manual", {"type": "column"}, {"manual": True}),
]
if len(sys.argv) > 2:
    cases = [("big", {"type": "line"}, {"big": int(sys.argv[2])})]

for name, spec, extra in cases:
    path = os.path.join(out, name + ".xlsx")
    wb = xlsxwriter.Workbook(path)
    ws = wb.add_worksheet("Bob's Data")
    count = extra.get("big", len(rows))
    for r in range(count):
        row = rows[r % len(rows)]
        ws.write_row(r, 0, [row[0] + r, row[1] + r, row[2], row[3]])
    chart = wb.add_chart(spec)
    series = 1 if spec["type"] in ("pie", "doughnut") or "big" in extra else 3
    for s in range(series):
        col = "BCD"[s]
        chart.add_series({
            "name": "Series %s" % col,
            "categories": ["Bob's Data", 0, 0, count - 1, 0],
            "values": ["Bob's Data", 0, 1 + s, count - 1, 1 + s],
        })
    chart.set_title({"name": "Fixture " + name})
    if extra.get("log"):
        chart.set_y_axis({"log_base": 10, "name": "Log"})
    if extra.get("units"):
        chart.set_y_axis({"display_units": "millions"})
    if extra.get("manual"):
        chart.set_plotarea({"layout": {"x": 0.2, "y": 0.1, "width": 0.6, "height": 0.7}})
        chart.set_legend({"position": "left"})
    ws.insert_chart("F2", chart)
    wb.close()
    with zipfile.ZipFile(path) as z:
        with open(os.path.join(out, name + ".xml"), "wb") as f:
            f.write(z.read("xl/charts/chart1.xml"))
    charts = openpyxl.load_workbook(path).worksheets[0]._charts
    with open(os.path.join(out, name + ".txt"), "w") as f:
        c = charts[0]
        f.write("%d\n" % len(c.series))
        for s in c.series:
            ref = s.val.numRef if s.val is not None else s.yVal.numRef
            values = [pt.v for pt in ref.numCache.pt]
            cat = s.cat if s.cat is not None else s.xVal
            cache = None
            if cat is not None:
                cache = cat.numRef.numCache if cat.numRef is not None else cat.strRef.strCache
            f.write(" ".join(repr(float(v)) for v in values) + "\n")
            f.write("%d\n" % (len(cache.pt) if cache is not None else 0))
