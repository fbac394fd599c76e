#!/usr/bin/python3
"""Writes a presentation of SLIDES slides of text and tables for the reader's
benchmark: each slide a title, a body of five bulleted paragraphs of runs
on three levels, and a styled 4 x 4 table.

Usage: make_text_deck.py SLIDES OUT.pptx
"""
import sys
import zipfile

NS = ('xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" '
      'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" '
      'xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main"')
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
STYLE = "{5C22544A-7EE6-4342-B048-85BDC9FD1C3A}"


def rels(*entries):
    body = "".join('<Relationship Id="%s" Type="%s%s" Target="%s"/>' % (i, REL, t, target) for i, t, target in entries)
    return ('<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
            + body + "</Relationships>")


def part(root, tree, after=""):
    return ('<?xml version="1.0"?><%s %s><p:cSld><p:spTree><p:nvGrpSpPr><p:cNvPr id="1" name=""/><p:cNvGrpSpPr/>'
            '<p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>%s</p:spTree></p:cSld>%s</%s>' % (root, NS, tree, after, root))


def shape(n, name, ph, paragraphs, y):
    return ('<p:sp><p:nvSpPr><p:cNvPr id="%d" name="%s"/><p:cNvSpPr/><p:nvPr>%s</p:nvPr></p:nvSpPr><p:spPr><a:xfrm>'
            '<a:off x="457200" y="%d"/><a:ext cx="8229600" cy="1143000"/></a:xfrm></p:spPr><p:txBody><a:bodyPr/>'
            '<a:lstStyle/>%s</p:txBody></p:sp>' % (n, name, ph, y, paragraphs))


def run(text, bold=False):
    return '<a:r><a:rPr lang="en-US" sz="2000"%s/><a:t>%s</a:t></a:r>' % (' b="1"' if bold else "", text)


def slide(i):
    title = shape(2, "Title", '<p:ph type="title"/>', "<a:p>%s</a:p>" % run("Slide %d of text and tables" % i), 274638)
    body = "".join('<a:p><a:pPr lvl="%d"/>%s%s<a:endParaRPr lang="en-US"/></a:p>'
                   % (k % 3, run("Point %d of slide %d, " % (k, i), k == 0), run("with a second run of words"))
                   for k in range(5))
    text = shape(3, "Body", '<p:ph idx="1"/>', body, 1600200)
    cells = "".join("<a:tr h=\"370840\">%s</a:tr>" % "".join(
        '<a:tc><a:txBody><a:bodyPr/><a:lstStyle/><a:p>%s</a:p></a:txBody><a:tcPr/></a:tc>' % run("r%dc%d" % (r, c))
        for c in range(4)) for r in range(4))
    grid = '<a:gridCol w="2057400"/>' * 4
    table = ('<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id="4" name="Table"/><p:cNvGraphicFramePr/><p:nvPr/>'
             '</p:nvGraphicFramePr><p:xfrm><a:off x="457200" y="4572000"/><a:ext cx="8229600" cy="1483360"/></p:xfrm>'
             '<a:graphic><a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/table"><a:tbl>'
             '<a:tblPr firstRow="1" bandRow="1"><a:tableStyleId>%s</a:tableStyleId></a:tblPr><a:tblGrid>%s'
             '</a:tblGrid>%s</a:tbl></a:graphicData></a:graphic></p:graphicFrame>' % (STYLE, grid, cells))
    return part("p:sld", title + text + table, '<p:transition><p:fade/></p:transition>')


def solid(colour):
    return '<a:solidFill><a:srgbClr val="%s"/></a:solidFill>' % colour


def table_styles():
    line = '<a:ln w="12700">%s</a:ln>' % solid("FFFFFF")
    return ('<?xml version="1.0"?><a:tblStyleLst %s def="%s"><a:tblStyle styleId="%s" styleName="Medium">'
            '<a:wholeTbl><a:tcTxStyle><a:fontRef idx="minor"><a:prstClr val="black"/></a:fontRef></a:tcTxStyle>'
            '<a:tcStyle><a:tcBdr><a:insideH>%s</a:insideH><a:insideV>%s</a:insideV></a:tcBdr><a:fill>%s</a:fill>'
            '</a:tcStyle></a:wholeTbl><a:band1H><a:tcStyle><a:tcBdr/><a:fill>%s</a:fill></a:tcStyle></a:band1H>'
            '<a:firstRow><a:tcTxStyle b="on"><a:fontRef idx="minor"><a:prstClr val="black"/></a:fontRef>'
            '<a:srgbClr val="FFFFFF"/></a:tcTxStyle><a:tcStyle><a:fill>%s</a:fill></a:tcStyle></a:firstRow>'
            '</a:tblStyle></a:tblStyleLst>' % (NS, STYLE, STYLE, line, line, solid("CFD5EA"), solid("A7B0D6"),
                                                solid("4F81BD")))


def main(count, out):
    theme = ('<?xml version="1.0"?><a:theme %s name="T"><a:themeElements><a:clrScheme name="C"><a:dk1><a:srgbClr '
             'val="000000"/></a:dk1><a:lt1><a:srgbClr val="FFFFFF"/></a:lt1></a:clrScheme><a:fontScheme name="F">'
             '<a:majorFont><a:latin typeface="Calibri"/></a:majorFont><a:minorFont><a:latin typeface="Calibri"/>'
             '</a:minorFont></a:fontScheme><a:fmtScheme name="M"/></a:themeElements></a:theme>' % NS)
    levels = "".join('<a:lvl%dpPr marL="%d" indent="-342900"><a:buChar char="&#8226;"/><a:defRPr sz="%d"/></a:lvl%dpPr>'
                     % (k, 342900 * k, 3200 - 400 * k, k) for k in range(1, 4))
    master = part("p:sldMaster", "", '<p:clrMap bg1="lt1" tx1="dk1" bg2="lt2" tx2="dk2" accent1="accent1"/>'
                  '<p:sldLayoutIdLst><p:sldLayoutId id="2147483649" r:id="rId1"/></p:sldLayoutIdLst><p:txStyles>'
                  '<p:titleStyle><a:lvl1pPr algn="ctr"><a:defRPr sz="4400"/></a:lvl1pPr></p:titleStyle><p:bodyStyle>'
                  + levels + '</p:bodyStyle><p:otherStyle/></p:txStyles>')
    ids = "".join('<p:sldId id="%d" r:id="rIdS%d"/>' % (256 + i, i) for i in range(count))
    presentation = ('<?xml version="1.0"?><p:presentation %s><p:sldMasterIdLst><p:sldMasterId id="2147483648" '
                    'r:id="rIdM"/></p:sldMasterIdLst><p:sldIdLst>%s</p:sldIdLst><p:sldSz cx="9144000" cy="6858000"/>'
                    '</p:presentation>' % (NS, ids))
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml",
                   '<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
                   '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
                   '<Default Extension="xml" ContentType="application/xml"/><Override PartName="/ppt/presentation.xml" '
                   'ContentType="application/vnd.openxmlformats-officedocument.presentationml.presentation.main+xml"/>'
                   '</Types>')
        z.writestr("_rels/.rels", rels(("rId1", "officeDocument", "ppt/presentation.xml")))
        z.writestr("ppt/presentation.xml", presentation)
        z.writestr("ppt/_rels/presentation.xml.rels",
                   rels(("rIdM", "slideMaster", "slideMasters/slideMaster1.xml"), ("rIdT", "theme", "theme/theme1.xml"),
                        ("rIdTS", "tableStyles", "tableStyles.xml"),
                        *[("rIdS%d" % i, "slide", "slides/slide%d.xml" % (i + 1)) for i in range(count)]))
        z.writestr("ppt/theme/theme1.xml", theme)
        z.writestr("ppt/tableStyles.xml", table_styles())
        z.writestr("ppt/slideMasters/slideMaster1.xml", master)
        z.writestr("ppt/slideMasters/_rels/slideMaster1.xml.rels",
                   rels(("rId1", "slideLayout", "../slideLayouts/slideLayout1.xml")))
        z.writestr("ppt/slideLayouts/slideLayout1.xml", part("p:sldLayout", ""))
        z.writestr("ppt/slideLayouts/_rels/slideLayout1.xml.rels",
                   rels(("rId1", "slideMaster", "../slideMasters/slideMaster1.xml")))
        for i in range(count):
            z.writestr("ppt/slides/slide%d.xml" % (i + 1), slide(i + 1))
            z.writestr("ppt/slides/_rels/slide%d.xml.rels" % (i + 1),
                       rels(("rId1", "slideLayout", "../slideLayouts/slideLayout1.xml")))


if __name__ == "__main__":
    main(int(sys.argv[1]), sys.argv[2])
