# Prints what openpyxl reads of a workbook's global parts, one fact a line,
# in the form the reader's dump uses:
#   S<TAB>name<TAB>state        per sheet, workbook order
#   N<TAB>name<TAB>text         per defined name
#   F<TAB>name<TAB>size<TAB>b<TAB>i   per font of the styles part
#   C<TAB>fonts<TAB>fills<TAB>borders<TAB>xfs   counts
#   X<TAB>n<TAB>font<TAB>numFmtId   per cell format
#   M<TAB>id<TAB>code           per custom number format
#   T<TAB>text                  per shared string (runs joined, phonetic left out)
import sys
import zipfile

import openpyxl
from lxml import etree

NS = '{http://schemas.openxmlformats.org/spreadsheetml/2006/main}'


def esc(s):
    return s.replace('\\', '\\\\').replace('\t', '\\t').replace('\n', '\\n').replace('\r', '\\r')


def main(path):
    wb = openpyxl.load_workbook(path)
    out = []
    for ws in wb.worksheets + list(getattr(wb, 'chartsheets', [])):
        pass
    states = {'visible': 1, 'hidden': 2, 'veryHidden': 3}
    for ws in wb._sheets:
        out.append('S\t%s\t%d' % (esc(ws.title), states.get(ws.sheet_state, 1)))
    dn = wb.defined_names
    names = list(dn.definedName) if hasattr(dn, 'definedName') else list(dn.values())
    for d in names:
        out.append('N\t%s\t%s' % (esc(d.name), esc(d.attr_text or '')))
    # The styles part and shared strings as written (openpyxl merges equal
    # styles, so the parts are read with its XML layer).
    z = zipfile.ZipFile(path)
    partnames = set(z.namelist())
    styles = next((n for n in ('xl/styles.xml',) if n in partnames), None)
    if styles is not None:
        root = etree.fromstring(z.read(styles))
        fonts = root.find(NS + 'fonts')
        fills = root.find(NS + 'fills')
        borders = root.find(NS + 'borders')
        xfs = root.find(NS + 'cellXfs')
        for f in (fonts if fonts is not None else []):
            if f.tag != NS + 'font':
                continue
            name = f.find(NS + 'name')
            sz = f.find(NS + 'sz')
            size = int(float(sz.get('val'))) * 20 if sz is not None else 220
            b = f.find(NS + 'b')
            i = f.find(NS + 'i')
            on = lambda e: 1 if e is not None and e.get('val', '1') in ('1', 'true') else 0
            out.append('F\t%s\t%d\t%d\t%d' % (esc(name.get('val') if name is not None else 'Calibri'), size, on(b), on(i)))
        count = lambda e, tag: len([c for c in e if c.tag == NS + tag]) if e is not None else 0
        out.append('C\t%d\t%d\t%d\t%d' % (count(fonts, 'font'), count(fills, 'fill'), count(borders, 'border'),
                                          count(xfs, 'xf')))
        for n, x in enumerate([c for c in xfs if c.tag == NS + 'xf'] if xfs is not None else []):
            font = int(x.get('fontId', '0'))
            if x.get('applyFont') in ('0', 'false') or font >= count(fonts, 'font'):
                font = 0
            fmt = int(x.get('numFmtId', '0'))
            if x.get('applyNumberFormat') in ('0', 'false'):
                fmt = 0
            out.append('X\t%d\t%d\t%d' % (n, font, fmt))
        numfmts = root.find(NS + 'numFmts')
        for m in (numfmts if numfmts is not None else []):
            out.append('M\t%s\t%s' % (m.get('numFmtId'), esc(m.get('formatCode'))))
    sst = next((n for n in partnames if n.lower() == 'xl/sharedstrings.xml'), None)
    if sst is not None:
        root = etree.fromstring(z.read(sst))
        for si in root.findall(NS + 'si'):
            text = ''.join(t.text or '' for t in si.iter(NS + 't') if t.getparent().tag != NS + 'rPh')
            out.append('T\t%s' % esc(text))
    sys.stdout.write('\n'.join(out) + '\n')


if __name__ == '__main__':
    main(sys.argv[1])
