# Writes a copy of a workbook (argv 1) to argv 2 whose worksheets' rows
# come in a shuffled order, every other row's cells backwards, where each
# row and cell of a sheet names its address and nothing else lies between
# them; prints the number of sheets so changed.
import random
import re
import sys
import zipfile

DATA = re.compile(rb'(<(?:\w+:)?sheetData\b[^>]*>)(.*?)(</(?:\w+:)?sheetData>)', re.S)
ROW = re.compile(rb'<(?:\w+:)?row\b[^>]*?(?:/>|>.*?</(?:\w+:)?row>)', re.S)
CELL = re.compile(rb'<(?:\w+:)?c\b[^>]*?(?:/>|>.*?</(?:\w+:)?c>)', re.S)
START = re.compile(rb'^(<[^>]*?>)(.*)(</[^>]*>)$', re.S)
ADDRESS = re.compile(rb'^<[^>]*\sr="')
rng = random.Random(7)


def blank(pieces):
    return all(not p.strip() for p in pieces)


def shuffled(body):
    rows = ROW.findall(body)
    if len(rows) < 2 or not blank(ROW.split(body)):
        return None
    out = []
    for i, row in enumerate(rows):
        if not ADDRESS.match(row):
            return None
        m = START.match(row)
        if m is None:  # a row without cells
            out.append(row)
            continue
        cells = CELL.findall(m.group(2))
        if not blank(CELL.split(m.group(2))) or not all(ADDRESS.match(c) for c in cells):
            return None
        if i % 2 == 1:
            cells.reverse()
        out.append(m.group(1) + b''.join(cells) + m.group(3))
    rng.shuffle(out)
    return b''.join(out)


changed = 0
with zipfile.ZipFile(sys.argv[1]) as src, zipfile.ZipFile(sys.argv[2], 'w', zipfile.ZIP_DEFLATED) as dst:
    for item in src.infolist():
        data = src.read(item.filename)
        if item.filename.startswith('xl/worksheets/') and item.filename.endswith('.xml'):
            m = DATA.search(data)
            body = shuffled(m.group(2)) if m is not None else None
            if body is not None:
                data = data[:m.start(2)] + body + data[m.end(2):]
                changed += 1
        dst.writestr(item, data)
print(changed)
