# Workbooks with comments, and what openpyxl reads of their comments.
#   xlsx_comments.py make FOLDER   writes FOLDER/notes.xlsx (two comments by
#       two authors, one in rich text, both notes shown) and
#       FOLDER/novml.xlsx (the same comments, no VML drawing part)
#   xlsx_comments.py dump FILE     prints sheet<TAB>cell<TAB>author<TAB>text
#       per comment, sorted (tab, line feed, carriage return and backslash
#       escaped)
import re
import sys
import zipfile

import openpyxl
from openpyxl.comments import Comment

RICH = ('<text><r><rPr><b/><sz val="9"/><color rgb="FFFF0000"/><rFont val="Tahoma"/></rPr><t>Bob:</t></r>'
        '<r><rPr><sz val="9"/><color indexed="81"/><rFont val="Tahoma"/></rPr><t xml:space="preserve">\nrich </t></r>'
        '<r><rPr><i/><sz val="12"/><rFont val="Tahoma"/></rPr><t>italic big</t></r></text>')


def esc(s):
    return s.replace('\\', '\\\\').replace('\t', '\\t').replace('\n', '\\n').replace('\r', '\\r')

def author(comment):
    # openpyxl reads an empty author as the text 'None'.
    a = comment.author
    return '' if a is None or a == 'None' else a



def make(folder):
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = 'S'
    for r in range(1, 12):
        for c in range(1, 6):
            ws.cell(r, c, r * c)
    ws['B2'].comment = Comment('Plain note text by Alice', 'Alice')
    ws['D4'].comment = Comment('placeholder', 'Bob')
    base = folder + '/base.xlsx'
    wb.save(base)
    src = zipfile.ZipFile(base)

    def rewrite(out, vml):
        z = zipfile.ZipFile(out, 'w', zipfile.ZIP_DEFLATED)
        for name in src.namelist():
            d = src.read(name)
            if re.match(r'xl/comments/comment\d+\.xml$', name):
                d = d.replace(b'<text><t>placeholder</t></text>', RICH.encode())
            elif name.endswith('.vml'):
                if not vml:
                    continue
                # Anchors as a spreadsheet program writes them, and both notes shown.
                anchors = iter(['2, 15, 0, 10, 4, 15, 4, 16', '4, 15, 2, 10, 6, 40, 7, 16'])
                s = re.sub(r'<(\w+):AutoFill>',
                           lambda m: '<%s:Anchor>%s</%s:Anchor><%s:AutoFill>' % (m.group(1), next(anchors),
                                                                                m.group(1), m.group(1)), d.decode())
                s = s.replace('visibility:hidden', 'visibility:visible')
                s = re.sub(r'</(\w+):Column></(\w+):ClientData>', r'</\1:Column><\1:Visible/></\2:ClientData>', s)
                d = s.encode()
            elif not vml and re.match(r'xl/worksheets/sheet\d+\.xml$', name):
                d = re.sub(rb'<legacyDrawing[^>]*/>', b'', d)
            elif not vml and name.endswith('.rels'):
                d = re.sub(rb'<Relationship[^>]*vmlDrawing[^>]*/>', b'', d)
            elif not vml and name == '[Content_Types].xml':
                d = re.sub(rb'<Default Extension="vml"[^>]*/>', b'', d)
            z.writestr(name, d)
        z.close()

    rewrite(folder + '/notes.xlsx', True)
    rewrite(folder + '/novml.xlsx', False)


def dump(path):
    wb = openpyxl.load_workbook(path)
    out = []
    for ws in wb.worksheets:
        for row in ws.iter_rows():
            for cell in row:
                c = cell.comment
                if c is not None:
                    out.append('%s\t%s\t%s\t%s' % (esc(ws.title), cell.coordinate, esc(author(c)),
                                                   esc(c.text or '')))
    out.sort()
    sys.stdout.write('\n'.join(out) + ('\n' if out else ''))


if __name__ == '__main__':
    if sys.argv[1] == 'make':
        make(sys.argv[2])
    else:
        dump(sys.argv[2])
