#!/usr/bin/python3
"""Writes large Word documents, each scaled up in one direction, into a
folder (real WordprocessingML, the markup a word processor writes: a table
with its grid, widths and borders, paragraphs of runs):

  table-<rows>.docx       one table of <rows> rows x 4 cells, each cell a
                          short text ("r<row>c<column>"), the last row's
                          last cell "LASTCELL"
  paras-<count>.docx      <count> paragraphs of 24 words each, the last
                          one "LASTPARA ..."
  tables-<count>.docx     <count> tables of 4 x 4 cells, a short paragraph
                          before each
  doc-<count>.doc         <count> paragraphs as paras-<count>.docx, in the
                          binary format (converted by LibreOffice's
                          headless soffice; left out without it)
  doctable-<rows>.doc     the table of table-<rows>.docx in the binary
                          format, converted the same way

Usage: make_large_word_docs.py FOLDER KIND=N [KIND=N ...]
  e.g. make_large_word_docs.py /tmp/docs table=10000 paras=100000 tables=5000
A KIND=N1,N2 writes one document for each size.
"""
import os
import sys
import zipfile

NS = "http://schemas.openxmlformats.org/"
W = NS + "wordprocessingml/2006/main"
REL = NS + "officeDocument/2006/relationships/"
WML = "application/vnd.openxmlformats-officedocument.wordprocessingml."
WORDS = ("the quick brown fox jumps over a lazy dog while seven bold "
         "wizards quietly pack their boxes of liquor jugs").split()
SECT = ('<w:sectPr><w:pgSz w:w="11906" w:h="16838"/><w:pgMar w:top="1440" w:right="1440" '
        'w:bottom="1440" w:left="1440" w:header="708" w:footer="708" w:gutter="0"/></w:sectPr>')


def prose(n, words):
    return " ".join(WORDS[(n + i) % len(WORDS)] for i in range(words))


def para(text):
    return '<w:p><w:r><w:t xml:space="preserve">%s</w:t></w:r></w:p>' % text


def cell(text, width):
    return ('<w:tc><w:tcPr><w:tcW w:w="%d" w:type="dxa"/></w:tcPr>' % width) + para(text) + "</w:tc>"


def table_open(columns, width):
    borders = "".join('<w:%s w:val="single" w:sz="4" w:space="0" w:color="auto"/>' % side
                      for side in ("top", "left", "bottom", "right", "insideH", "insideV"))
    return ('<w:tbl><w:tblPr><w:tblW w:w="0" w:type="auto"/><w:tblBorders>%s</w:tblBorders>'
            '<w:tblLook w:val="04A0"/></w:tblPr><w:tblGrid>%s</w:tblGrid>'
            % (borders, "".join('<w:gridCol w:w="%d"/>' % width for _ in range(columns))))


def row(texts, width):
    return "<w:tr>" + "".join(cell(t, width) for t in texts) + "</w:tr>"


def write(path, chunks):
    """The package, its document part streamed from chunks (an iterator of
    markup strings), so that a large document is never held whole."""
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml",
                   '<Types xmlns="' + NS + 'package/2006/content-types">'
                   '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
                   '<Default Extension="xml" ContentType="application/xml"/>'
                   '<Override PartName="/word/document.xml" ContentType="' + WML + 'document.main+xml"/></Types>')
        z.writestr("_rels/.rels",
                   '<Relationships xmlns="' + NS + 'package/2006/relationships">'
                   '<Relationship Id="rId1" Type="' + REL + 'officeDocument" Target="word/document.xml"/>'
                   '</Relationships>')
        with z.open("word/document.xml", "w") as out:
            out.write(('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
                       '<w:document xmlns:w="' + W + '"><w:body>').encode())
            buffer = []
            for chunk in chunks:
                buffer.append(chunk)
                if len(buffer) >= 256:
                    out.write("".join(buffer).encode())
                    buffer = []
            out.write(("".join(buffer) + SECT + "</w:body></w:document>").encode())


def long_table(rows):
    yield para("A table of %d rows." % rows)
    yield table_open(4, 2254)
    for r in range(1, rows + 1):
        texts = ["r%dc%d" % (r, c) for c in range(1, 5)]
        if r == rows:
            texts[3] = "LASTCELL"
        yield row(texts, 2254)
    yield "</w:tbl>"
    yield para("")


def paragraphs(count):
    for n in range(1, count + 1):
        yield para(("LASTPARA " if n == count else "%d. " % n) + prose(n, 24).capitalize() + ".")


def small_tables(count):
    for t in range(1, count + 1):
        yield para("Table %d%s" % (t, " LASTTABLE" if t == count else ""))
        yield table_open(4, 2254)
        for r in range(1, 5):
            yield row(["%d.%d.%d" % (t, r, c) for c in range(1, 5)], 2254)
        yield "</w:tbl>"
    yield para("")


KINDS = {"table": long_table, "paras": paragraphs, "tables": small_tables}


def write_doc(folder, n, kind="doc", chunks=paragraphs):
    import shutil
    import subprocess
    import tempfile
    if shutil.which("soffice") is None:
        return
    with tempfile.TemporaryDirectory() as work:
        source = os.path.join(work, "%s-%d.docx" % (kind, n))
        write(source, chunks(n))
        # A profile of its own, so that no other soffice running is asked.
        subprocess.run(["soffice", "-env:UserInstallation=file://" + work + "/profile", "--headless",
                        "--convert-to", "doc", "--outdir", folder, source],
                       check=False, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=600)


def main(folder, asks):
    os.makedirs(folder, exist_ok=True)
    for ask in asks:
        kind, _, sizes = ask.partition("=")
        if (kind not in KINDS and kind not in ("doc", "doctable")) or not sizes:
            sys.exit(__doc__)
        for size in sizes.split(","):
            n = int(size)
            if kind == "doc":
                write_doc(folder, n)
            elif kind == "doctable":
                write_doc(folder, n, kind, long_table)
            else:
                write(os.path.join(folder, "%s-%d.docx" % (kind, n)), KINDS[kind](n))


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2:])
