# Compares a saved workbook with the workbook it was saved from, as openpyxl
# and the package itself show them. Prints one line per difference and
# "OK" when there is none.
#   xlsx_roundtrip.py SOURCE SAVED
# Checks: every XML part parses; no calculation chain; every part the save
# does not rewrite is byte-identical; sheets, cell values and types, number
# formats, merges, column widths, row heights, defined names, comments and
# tables read back equal.
import sys
import warnings
import zipfile

import openpyxl
from lxml import etree

REWRITTEN = (
    'sheet.main+xml', 'worksheet+xml', 'styles+xml', 'sharedStrings+xml', 'comments+xml', 'table+xml',
    'pivotTable+xml', 'vmlDrawing', 'relationships+xml', 'content-types')


def content_types(z):
    root = etree.fromstring(z.read('[Content_Types].xml'))
    defaults, overrides = {}, {}
    for e in root:
        tag = etree.QName(e).localname
        if tag == 'Default':
            defaults[e.get('Extension').lower()] = e.get('ContentType')
        elif tag == 'Override':
            overrides[e.get('PartName').lstrip('/')] = e.get('ContentType')
    return defaults, overrides


def type_of(name, defaults, overrides):
    if name in overrides:
        return overrides[name]
    return defaults.get(name.rsplit('.', 1)[-1].lower(), '')


def package_checks(source, saved, out):
    a, b = zipfile.ZipFile(source), zipfile.ZipFile(saved)
    if b.testzip() is not None:
        out.append('zip: bad member %s' % b.testzip())
    d, o = content_types(a)
    names = set(b.namelist())
    for n in names:
        if n.endswith('.xml') or n.endswith('.rels') or n.endswith('.vml'):
            try:
                etree.fromstring(b.read(n))
            except Exception as e:  # noqa: BLE001
                if n.endswith('.vml'):
                    try:
                        etree.fromstring(a.read(n))
                    except Exception:  # noqa: BLE001
                        continue  # kept as the source had it
                out.append('xml: %s: %s' % (n, e))
        t = type_of(n, d, o)
        if 'calcChain' in t:
            out.append('calcChain kept: %s' % n)
        owned = n.startswith(('xl/worksheets/sheet', 'xl/sharedStrings', 'xl/styles', 'xl/workbook'))
        if n in a.namelist() and not owned and not any(k in t for k in REWRITTEN) and n != '[Content_Types].xml':
            if a.read(n) != b.read(n):
                out.append('changed: %s (%s)' % (n, t))
    for n in a.namelist():
        t = type_of(n, d, o)
        if n.endswith('/') or n in names or 'calcChain' in t:
            continue
        if 'sharedStrings' in t and b'<si' not in a.read(n) and b':si' not in a.read(n):
            continue  # an empty string table is not written
        out.append('missing: %s' % n)


def unapplied_formats(path):
    """Number formats of cell formats that say applyNumberFormat="0": the
    cell then shows its style's format, which is what a save writes."""
    from openpyxl.styles.numbers import BUILTIN_FORMATS
    z = zipfile.ZipFile(path)
    styles = [n for n in z.namelist() if n.endswith('styles.xml')]
    codes = set()
    if not styles:
        return codes
    root = etree.fromstring(z.read(styles[0]))
    custom = {}
    for e in root.iter():
        if etree.QName(e).localname == 'numFmt':
            custom[e.get('numFmtId')] = e.get('formatCode')
    for e in root.iter():
        if etree.QName(e).localname == 'xf' and e.get('applyNumberFormat') in ('0', 'false'):
            i = e.get('numFmtId', '0')
            codes.add(custom.get(i) or BUILTIN_FORMATS.get(int(i), ''))
    return codes


def cell_facts(ws):
    facts = {}
    for row in ws.iter_rows():
        for c in row:
            if c.value is None and c.number_format == 'General':
                continue
            v = c.value
            if isinstance(v, float):
                v = float('%.15g' % v)
            facts[c.coordinate] = (repr(v), c.data_type, c.number_format or 'General')
    return facts


def book_checks(source, saved, out):
    x = openpyxl.load_workbook(source)
    y = openpyxl.load_workbook(saved)
    if x.sheetnames != y.sheetnames:
        out.append('sheets: %s != %s' % (x.sheetnames, y.sheetnames))
        return
    if x.epoch != y.epoch:
        out.append('epoch: %s != %s' % (x.epoch, y.epoch))
    xn = sorted((v.name, str(v.localSheetId), str(v.attr_text)) for v in x.defined_names.definedName)
    yn = sorted((v.name, str(v.localSheetId), str(v.attr_text)) for v in y.defined_names.definedName)
    if xn != yn:
        out.append('names: %s != %s' % (xn, yn))
    unapplied = unapplied_formats(source)
    for name in x.sheetnames:
        a, b = x[name], y[name]
        if not hasattr(a, 'iter_rows'):
            continue
        fa, fb = cell_facts(a), cell_facts(b)
        for k in sorted(set(fa) | set(fb)):
            va, vb = fa.get(k), fb.get(k)
            if va and vb and va[:2] == vb[:2] and vb[2] == 'General' and va[2] in unapplied:
                continue
            if fa.get(k) != fb.get(k):
                out.append('cell %s!%s: %s != %s' % (name, k, fa.get(k), fb.get(k)))
        if sorted(map(str, a.merged_cells.ranges)) != sorted(map(str, b.merged_cells.ranges)):
            out.append('merges %s' % name)
        for key, dim in a.column_dimensions.items():
            other = b.column_dimensions[key]
            if dim.width and abs((dim.width or 0) - (other.width or 0)) > 1 / 128 and not dim.hidden:
                out.append('width %s!%s: %s != %s' % (name, key, dim.width, other.width))
        for key, dim in a.row_dimensions.items():
            if dim.height is not None and not dim.hidden:
                other = b.row_dimensions[key].height
                if other is None or abs(dim.height - other) > 0.01:
                    out.append('height %s!%s: %s != %s' % (name, key, dim.height, other))
        ca = sorted((c.coordinate, c.comment.author, c.comment.text) for r in a.iter_rows() for c in r if c.comment)
        cb = sorted((c.coordinate, c.comment.author, c.comment.text) for r in b.iter_rows() for c in r if c.comment)
        if ca != cb:
            out.append('comments %s: %s != %s' % (name, ca, cb))
        ta = sorted((t.name, t.ref) for t in a.tables.values())
        tb = sorted((t.name, t.ref) for t in b.tables.values())
        if ta != tb:
            out.append('tables %s: %s != %s' % (name, ta, tb))


def main():
    warnings.simplefilter('ignore')
    out = []
    package_checks(sys.argv[1], sys.argv[2], out)
    try:
        book_checks(sys.argv[1], sys.argv[2], out)
    except Exception as e:  # noqa: BLE001
        out.append('openpyxl: %r' % e)
    print('\n'.join(out[:40]) if out else 'OK')


if __name__ == '__main__':
    main()
