#!/usr/bin/python3
"""Makes the application's own guides, into one folder that
scripts/pack_mcf.py packs as "help.mcf":

    make_help.py FOLDER

"help.pdf" is the help document the viewer opens from its help command;
"getting-started.pptx", "presenter-ui.pptx" and "print-room-ui.pdf" are the
guides of the dashboard. The PDFs are written by hand (one Helvetica font,
a heading and lines of text per page); the presentations are minimal
Office Open XML packages of a few slides, each with a title and a body,
the presenter's guide declaring a slide transition on each slide.
"""
import os
import sys

# The small package writer the templates are made with.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_templates import BASE_DEFAULTS, R, XML, esc, rels, types, write_zip  # noqa: E402
P = "http://schemas.openxmlformats.org/presentationml/2006/main"
A = "http://schemas.openxmlformats.org/drawingml/2006/main"

HELP = [
    ("Using the viewer", [
        "Open a document from the explorer: tap its name.",
        "Tap the top of the screen to show the top bar.",
        "Pinch to zoom; drag to move around the page.",
        "Swipe or use the page strip to change page.",
    ]),
    ("Editing and saving", [
        "Tap in the text to place the caret, then type.",
        "Save keeps the document's own format.",
        "Save as asks for a new name and a folder.",
        "Export makes a PDF of the document.",
    ]),
    ("Presenting", [
        "Slideshow shows a presentation full screen.",
        "Tap or swipe left for the next slide,",
        "swipe right for the previous one.",
        "After the last slide, tap once more to leave.",
    ]),
]

PRINT_ROOM = [
    ("Print room", [
        "Choose a document and tap Print.",
        "The printers nearby are listed for you.",
        "Pick one; the pages are sent in order.",
    ]),
    ("When printing fails", [
        "A message tells you; the document is unchanged.",
        "Try again once the printer is ready.",
    ]),
]

GETTING_STARTED = [
    ("Getting started", ["Your documents, your way."]),
    ("Find your documents", ["Folders, recent documents and templates", "are one tap away on the dashboard."]),
    ("Read and edit", ["Zoom, pan and search; type to edit;", "save in the document's own format."]),
    ("Share", ["Send a document or a PDF of it", "from the top bar."]),
]

PRESENTER = [
    ("Presenter", ["Show your slides full screen."], None),
    ("Start a show", ["Open a presentation and choose Slideshow."], "fade"),
    ("Move through it", ["Tap for the next slide;", "swipe right to go back."], "push"),
    ("The end", ["After the last slide a message shows;", "tap once more to leave."], "wipe"),
]


def pdf_text(s):
    return s.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)")


def write_pdf(path, pages):
    """A PDF of A4 pages, each a heading and lines of text in Helvetica."""
    objects = []  # bodies, object n at index n - 1

    def add(body):
        objects.append(body)
        return len(objects)

    catalog = add(None)
    tree = add(None)
    font = add(b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>")
    kids = []
    for heading, lines in pages:
        ops = ["BT", "/F1 28 Tf", "72 760 Td", "(%s) Tj" % pdf_text(heading), "/F1 16 Tf", "0 -48 Td"]
        for line in lines:
            ops += ["(%s) Tj" % pdf_text(line), "0 -26 Td"]
        ops.append("ET")
        stream = "\n".join(ops).encode("latin-1")
        content = add(b"<< /Length %d >>\nstream\n" % len(stream) + stream + b"\nendstream")
        kids.append(add(b"<< /Type /Page /Parent %d 0 R /MediaBox [0 0 595 842] /Contents %d 0 R "
                        b"/Resources << /Font << /F1 %d 0 R >> >> >>" % (tree, content, font)))
    objects[catalog - 1] = b"<< /Type /Catalog /Pages %d 0 R >>" % tree
    objects[tree - 1] = (b"<< /Type /Pages /Kids [" + b" ".join(b"%d 0 R" % k for k in kids) +
                         b"] /Count %d >>" % len(kids))
    out = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for n, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % n + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for offset in offsets:
        out += b"%010d 00000 n \n" % offset
    out += b"trailer\n<< /Size %d /Root %d 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, catalog, xref)
    with open(path, "wb") as f:
        f.write(bytes(out))


def write_pptx(path, slides, background):
    """A presentation of slides (title, body lines, transition or None) on
    one master whose background is the given colour."""
    ns = 'xmlns:a="%s" xmlns:r="%s" xmlns:p="%s"' % (A, R, P)
    tree = ('<p:nvGrpSpPr><p:cNvPr id="1" name=""/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr><a:xfrm>'
            '<a:off x="0" y="0"/><a:ext cx="0" cy="0"/><a:chOff x="0" y="0"/><a:chExt cx="0" cy="0"/></a:xfrm>'
            '</p:grpSpPr>')

    def box(shape, name, y, height, size, colour, lines):
        paras = "".join('<a:p><a:r><a:rPr lang="en-GB" sz="%d"><a:solidFill><a:srgbClr val="%s"/></a:solidFill>'
                        '</a:rPr><a:t>%s</a:t></a:r></a:p>' % (size, colour, esc(line)) for line in lines)
        return ('<p:sp><p:nvSpPr><p:cNvPr id="%d" name="%s"/><p:cNvSpPr txBox="1"/><p:nvPr/></p:nvSpPr>'
                '<p:spPr><a:xfrm><a:off x="685800" y="%d"/><a:ext cx="7772400" cy="%d"/></a:xfrm>'
                '<a:prstGeom prst="rect"><a:avLst/></a:prstGeom></p:spPr><p:txBody><a:bodyPr/><a:lstStyle/>'
                '%s</p:txBody></p:sp>' % (shape, name, y, height, paras))

    theme = (XML + '<a:theme xmlns:a="%s" name="Guide"><a:themeElements><a:clrScheme name="Guide">'
             '<a:dk1><a:srgbClr val="000000"/></a:dk1><a:lt1><a:srgbClr val="FFFFFF"/></a:lt1>'
             '<a:dk2><a:srgbClr val="1F497D"/></a:dk2><a:lt2><a:srgbClr val="EEECE1"/></a:lt2>'
             '<a:accent1><a:srgbClr val="4F81BD"/></a:accent1><a:accent2><a:srgbClr val="C0504D"/></a:accent2>'
             '<a:accent3><a:srgbClr val="9BBB59"/></a:accent3><a:accent4><a:srgbClr val="8064A2"/></a:accent4>'
             '<a:accent5><a:srgbClr val="4BACC6"/></a:accent5><a:accent6><a:srgbClr val="F79646"/></a:accent6>'
             '<a:hlink><a:srgbClr val="0000FF"/></a:hlink><a:folHlink><a:srgbClr val="800080"/></a:folHlink>'
             '</a:clrScheme><a:fontScheme name="Guide"><a:majorFont><a:latin typeface="DejaVu Sans"/><a:ea typeface=""/>'
             '<a:cs typeface=""/></a:majorFont><a:minorFont><a:latin typeface="DejaVu Sans"/><a:ea typeface=""/>'
             '<a:cs typeface=""/></a:minorFont></a:fontScheme><a:fmtScheme name="Guide"><a:fillStyleLst>'
             '<a:solidFill><a:schemeClr val="phClr"/></a:solidFill><a:solidFill><a:schemeClr val="phClr"/></a:solidFill>'
             '<a:solidFill><a:schemeClr val="phClr"/></a:solidFill></a:fillStyleLst><a:lnStyleLst>'
             '<a:ln w="9525"><a:solidFill><a:schemeClr val="phClr"/></a:solidFill></a:ln>'
             '<a:ln w="25400"><a:solidFill><a:schemeClr val="phClr"/></a:solidFill></a:ln>'
             '<a:ln w="38100"><a:solidFill><a:schemeClr val="phClr"/></a:solidFill></a:ln></a:lnStyleLst>'
             '<a:effectStyleLst><a:effectStyle><a:effectLst/></a:effectStyle><a:effectStyle><a:effectLst/>'
             '</a:effectStyle><a:effectStyle><a:effectLst/></a:effectStyle></a:effectStyleLst><a:bgFillStyleLst>'
             '<a:solidFill><a:schemeClr val="phClr"/></a:solidFill><a:solidFill><a:schemeClr val="phClr"/></a:solidFill>'
             '<a:solidFill><a:schemeClr val="phClr"/></a:solidFill></a:bgFillStyleLst></a:fmtScheme>'
             '</a:themeElements></a:theme>' % A)
    master = (XML + '<p:sldMaster %s><p:cSld><p:bg><p:bgPr><a:solidFill><a:srgbClr val="%s"/></a:solidFill>'
              '<a:effectLst/></p:bgPr></p:bg><p:spTree>%s</p:spTree></p:cSld><p:clrMap bg1="lt1" tx1="dk1" '
              'bg2="lt2" tx2="dk2" accent1="accent1" accent2="accent2" accent3="accent3" accent4="accent4" '
              'accent5="accent5" accent6="accent6" hlink="hlink" folHlink="folHlink"/><p:sldLayoutIdLst>'
              '<p:sldLayoutId id="2147483649" r:id="rId1"/></p:sldLayoutIdLst></p:sldMaster>' % (ns, background, tree))
    layout = (XML + '<p:sldLayout %s type="blank"><p:cSld name="Blank"><p:spTree>%s</p:spTree></p:cSld>'
              '<p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sldLayout>' % (ns, tree))
    parts = [
        ("ppt/theme/theme1.xml", theme),
        ("ppt/slideMasters/slideMaster1.xml", master),
        ("ppt/slideMasters/_rels/slideMaster1.xml.rels",
         rels([("rId1", "slideLayout", "../slideLayouts/slideLayout1.xml"), ("rId2", "theme", "../theme/theme1.xml")])),
        ("ppt/slideLayouts/slideLayout1.xml", layout),
        ("ppt/slideLayouts/_rels/slideLayout1.xml.rels", rels([("rId1", "slideMaster", "../slideMasters/slideMaster1.xml")])),
    ]
    overrides = [
        ("/ppt/presentation.xml", "application/vnd.openxmlformats-officedocument.presentationml.presentation.main+xml"),
        ("/ppt/slideMasters/slideMaster1.xml", "application/vnd.openxmlformats-officedocument.presentationml.slideMaster+xml"),
        ("/ppt/slideLayouts/slideLayout1.xml", "application/vnd.openxmlformats-officedocument.presentationml.slideLayout+xml"),
        ("/ppt/theme/theme1.xml", "application/vnd.openxmlformats-officedocument.theme+xml"),
    ]
    ids, prels = [], [("rId1", "slideMaster", "slideMasters/slideMaster1.xml"), ("rId2", "theme", "theme/theme1.xml")]
    for n, slide in enumerate(slides, 1):
        title, body = slide[0], slide[1]
        transition = slide[2] if len(slide) > 2 else None
        shapes = box(2, "Title", 1143000, 1143000, 4000, "1E2833", [title]) + \
            box(3, "Body", 2743200, 2743200, 2400, "3C3F41", body)
        effect = '<p:transition spd="med"><p:%s/></p:transition>' % transition if transition else ""
        parts.append(("ppt/slides/slide%d.xml" % n, XML + '<p:sld %s><p:cSld><p:spTree>%s%s</p:spTree></p:cSld>'
                      '<p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr>%s</p:sld>' % (ns, tree, shapes, effect)))
        parts.append(("ppt/slides/_rels/slide%d.xml.rels" % n, rels([("rId1", "slideLayout", "../slideLayouts/slideLayout1.xml")])))
        overrides.append(("/ppt/slides/slide%d.xml" % n, "application/vnd.openxmlformats-officedocument.presentationml.slide+xml"))
        ids.append('<p:sldId id="%d" r:id="rId%d"/>' % (255 + n, n + 2))
        prels.append(("rId%d" % (n + 2), "slide", "slides/slide%d.xml" % n))
    presentation = (XML + '<p:presentation %s><p:sldMasterIdLst><p:sldMasterId id="2147483648" r:id="rId1"/>'
                    '</p:sldMasterIdLst><p:sldIdLst>%s</p:sldIdLst><p:sldSz cx="9144000" cy="6858000"/>'
                    '<p:notesSz cx="6858000" cy="9144000"/></p:presentation>' % (ns, "".join(ids)))
    write_zip(path, [("[Content_Types].xml", types(BASE_DEFAULTS, overrides)),
                     ("_rels/.rels", rels([("rId1", "officeDocument", "ppt/presentation.xml")])),
                     ("ppt/presentation.xml", presentation),
                     ("ppt/_rels/presentation.xml.rels", rels(prels))] + parts)


def main(argv):
    if len(argv) != 2:
        sys.stderr.write("usage: make_help.py FOLDER\n")
        return 2
    folder = argv[1]
    os.makedirs(folder, exist_ok=True)
    write_pdf(os.path.join(folder, "help.pdf"), HELP)
    write_pdf(os.path.join(folder, "print-room-ui.pdf"), PRINT_ROOM)
    write_pptx(os.path.join(folder, "getting-started.pptx"), GETTING_STARTED, "EAF2FB")
    write_pptx(os.path.join(folder, "presenter-ui.pptx"), PRESENTER, "FDF1E4")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
