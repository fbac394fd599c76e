#!/usr/bin/python3
"""An independent reading of a .pptx package (zipfile and lxml): every
slide, in presentation order, then every slide master and layout, each with
the shapes of its shape tree as the direct reader builds them.

Usage: pptx_walk.py PACKAGE
Prints one "section PART" line per part, then one line per shape, depth
first: depth|type|name|anchor|fill|crop, where
  type    the preset name, "undefined" for a shape without one, "" for a
          group, graphic frame or the shape tree;
  anchor  "c x y w h" (client anchor, on the slide) or "h x y w h" (child
          anchor, in a group), 16.16 inches rounded to nearest, "" when none;
  fill    the shape's first fill colour: RRGGBBAA, "sN" for theme slot N,
          "*" for a colour with transforms (not compared), "" for none;
  crop    "l t r b" of the picture, 16.16 fractions, "" when none.
A chart (c:chart) is one line "depth|chart|||||" under its graphic frame.
An embedded object (p:oleObj) with a VML shape id, in a part that has a VML
drawing, is one line "depth|preview|||||" under its graphic frame, before
whatever else the object holds.
A table (a:tbl) is a group line under its graphic frame, then one shape line
per cell (fill "*", not compared; merged cells have no anchor). The text of
a shape or cell follows it, one line per paragraph: depth|P|level|text, runs
joined, a:br as "\v", a field as its stored text, a date field with a
language as the date of FIXED_TIME (English layouts; others "*", not
compared).
"""
import datetime
import posixpath
import sys
import zipfile

from lxml import etree

P = "http://schemas.openxmlformats.org/presentationml/2006/main"
C = "http://schemas.openxmlformats.org/drawingml/2006/chart"
A = "http://schemas.openxmlformats.org/drawingml/2006/main"
R = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
MC = "http://schemas.openxmlformats.org/markup-compatibility/2006"
RELS = "http://schemas.openxmlformats.org/package/2006/relationships"


def q(ns, name):
    return "{%s}%s" % (ns, name)


def fix(value, divisor):
    # a * 65536 / b rounded to nearest, halves away from zero
    a = abs(value)
    r = (a * 65536 + divisor // 2) // divisor
    return -r if value < 0 else r


SCHEME = {"accent1": 12, "accent2": 13, "accent3": 14, "accent4": 15, "accent5": 16, "accent6": 17,
          "bg1": 18, "bg2": 19, "dk1": 0, "dk2": 2, "folhlink": 20, "hlink": 21, "lt1": 1, "lt2": 3,
          "phclr": 24, "tx1": 22, "tx2": 23}


class Package:
    def __init__(self, path):
        self.zip = zipfile.ZipFile(path)

    def xml(self, part):
        parser = etree.XMLParser(resolve_entities=False, no_network=True)
        return etree.fromstring(self.zip.read(part.lstrip("/")), parser)

    def rels(self, part):
        folder, name = posixpath.split(part)
        path = posixpath.join(folder, "_rels", name + ".rels").lstrip("/")
        out = {}
        if path not in self.zip.namelist():
            return out
        for rel in self.xml(path):
            target = rel.get("Target")
            if rel.get("TargetMode") == "External":
                out[rel.get("Id")] = (rel.get("Type"), None)
                continue
            full = target if target.startswith("/") else posixpath.normpath(posixpath.join(folder, target))
            out[rel.get("Id")] = (rel.get("Type"), full)
        return out


def colour(element):
    """The colour of a fill or reference element's colour child."""
    for child in element:
        tag = etree.QName(child).localname
        if tag not in ("srgbClr", "sysClr", "scrgbClr", "prstClr", "hslClr", "schemeClr"):
            continue
        if len(child):
            return "*"
        if tag == "srgbClr":
            return child.get("val").upper() + "FF"
        if tag == "sysClr":
            return child.get("lastClr").upper() + "FF"
        if tag == "schemeClr":
            return "s%d" % SCHEME[child.get("val").lower()]
        return "*"
    return "FF0000FF"  # the red an empty fill or reference gives


def first_fill(shape, props):
    """The first fill colour the reader puts on the shape's inline rule."""
    own = None
    for child in props if props is not None else []:
        tag = etree.QName(child).localname
        if tag == "solidFill":
            return colour(child)
        if tag == "noFill":
            return "00000000"
        if tag == "pattFill":
            bg = child.find(q(A, "bgClr"))
            return colour(bg) if bg is not None else "FF0000FF"
        if tag in ("gradFill", "blipFill"):
            own = tag
    if own is not None:
        return ""  # the shape's own fill: its style's reference is passed over
    style = shape.find(q(P, "style"))
    if style is not None:
        ref = style.find(q(A, "fillRef"))
        if ref is not None:
            return colour(ref)
    if etree.QName(shape).localname == "bg":
        ref = shape.find(q(P, "bgRef"))
        if ref is not None:
            return colour(ref)
    return ""


def anchor(xfrm, top):
    if xfrm is None:
        return ""
    off, ext = xfrm.find(q(A, "off")), xfrm.find(q(A, "ext"))
    parts = []
    if off is not None and off.get("x") is not None and off.get("y") is not None:
        parts += [str(fix(int(off.get("x")), 914400)), str(fix(int(off.get("y")), 914400))]
    else:
        parts += ["-", "-"]
    if ext is not None and ext.get("cx") is not None and ext.get("cy") is not None:
        parts += [str(fix(int(ext.get("cx")), 914400)), str(fix(int(ext.get("cy")), 914400))]
    else:
        parts += ["-", "-"]
    return ("c " if top else "h ") + " ".join(parts)


def crop(shape):
    rect = None
    for path in ((q(P, "blipFill"), q(A, "srcRect")), (q(P, "spPr"), q(A, "blipFill"), q(A, "srcRect"))):
        node = shape
        for step in path:
            node = node.find(step) if node is not None else None
        if node is not None:
            rect = node
            break
    if rect is None or not rect.attrib:
        return ""
    return " ".join(str(fix(int(rect.get(k, "0")), 100000)) for k in ("l", "t", "r", "b"))


GROUPS = {q(P, "grpSp"), q(A, "grpSp"), q(P, "graphicFrame"), q(A, "graphicFrame"), q(P, "spTree")}
SHAPES = {q(P, "sp"), q(A, "sp"), q(P, "cxnSp"), q(A, "cxnSp"), q(P, "pic"), q(P, "bg")}
FIXED_TIME = datetime.datetime(2011, 10, 21, 13, 5, 7)  # a Friday; the test sets the same
MONTHS = ["January", "February", "March", "April", "May", "June", "July", "August", "September", "October",
          "November", "December"]
DAYS = ["Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"]


def english_date(n, t):
    h12 = t.hour % 12 or 12
    half = "AM" if t.hour < 12 else "PM"
    m, mon, day, y = MONTHS[t.month - 1], t.month, t.day, t.year
    layouts = {2: "%s, %s %02d, %4d" % (DAYS[t.weekday()], m, day, y), 3: "%2d %s %4d" % (day, m, y),
               4: "%s %02d, %4d" % (m, day, y), 5: "%2d-%.3s-%02d" % (day, m, y % 100), 6: "%s %02d" % (m, y % 100),
               7: "%.3s-%02d" % (m, y % 100), 8: "%02d/%02d/%04d %2d:%02d %s" % (mon, day, y, h12, t.minute, half),
               9: "%02d/%02d/%04d %2d:%02d:%02d %s" % (mon, day, y, h12, t.minute, t.second, half),
               10: "%02d:%02d" % (t.hour, t.minute), 11: "%02d:%02d:%02d" % (t.hour, t.minute, t.second),
               12: "%2d:%02d %s" % (h12, t.minute, half), 13: "%2d:%02d:%02d %s" % (h12, t.minute, t.second, half)}
    return layouts.get(n, "%02d/%02d/%04d" % (mon, day, y))


def leading_int(text):
    digits = ""
    for ch in text.lstrip():
        if not ch.isdigit() and not (ch == "-" and not digits):
            break
        digits += ch
    try:
        return int(digits)
    except ValueError:
        return 0


def paragraphs(body, depth, out):
    for p in body.findall(q(A, "p")):
        ppr = p.find(q(A, "pPr"))
        level = leading_int(ppr.get("lvl", "0")) if ppr is not None else 0
        text, skip = "", False
        for run in p:
            tag = etree.QName(run).localname
            if tag == "br":
                text += "\\v"
            elif tag in ("r", "fld"):
                t = run.find(q(A, "t"))
                stored = (t.text or "") if t is not None else ""
                rpr = run.find(q(A, "rPr"))
                kind = run.get("type", "") if tag == "fld" else ""
                if kind.startswith("datetime") and rpr is not None and rpr.get("lang") is not None and t is not None:
                    if rpr.get("lang") in ("ja-JP", "zh-CN"):
                        skip = True
                    stored = english_date(leading_int(kind[8:]) if len(kind) > 8 else 0, FIXED_TIME)
                text += stored
        out.append("%d|P|%d|%s" % (depth, level, "*" if skip else text.replace("\n", "\\n")))


def text_of(shape, depth, out):
    body = shape.find(q(P, "txBody"))
    if body is None:
        body = shape.find(q(A, "txBody"))
    if body is not None:
        paragraphs(body, depth, out)


def table(tbl, depth, frame_box, out):
    """The table group, its cells and their text, as the reader lays them out."""
    left = top = width = 0
    if frame_box is not None:
        x, y, w, h = frame_box
        left, top = int(fix(x, 914400) * 914400 / 65536), int(fix(y, 914400) * 914400 / 65536)
        box = "h %d %d %d %d" % (fix(x, 914400), fix(y, 914400), fix(w, 914400), fix(h, 914400))
    else:
        box = ""
    out.append("%d|||%s||" % (depth, box))
    grid = tbl.find(q(A, "tblGrid"))
    widths = [leading_int(c.get("w", "0")) for c in grid.findall(q(A, "gridCol"))] if grid is not None else []
    rows = tbl.findall(q(A, "tr"))
    heights = [leading_int(r.get("h", "0")) for r in rows]
    y = top
    for ri, row in enumerate(rows):
        x, col = left, 0
        for tc in row.findall(q(A, "tc")):
            rs = max(1, leading_int(tc.get("rowSpan", "1")))
            gs = max(1, leading_int(tc.get("gridSpan", "1")))
            merged = any(tc.get(k) in ("1", "true") for k in ("hMerge", "vMerge"))
            if merged:
                out.append("%d|undefined|||*|" % (depth + 1))
            else:
                w = sum(widths[col:col + gs])
                last = min(ri + rs - 1, len(rows) - 1)
                h = sum(heights[ri:last + 1]) if rs != 1 else heights[ri]
                out.append("%d|undefined||c %d %d %d %d|*|" % (depth + 1, fix(x, 914400), fix(y, 914400),
                                                               fix(w, 914400), fix(h, 914400)))
            text_of(tc, depth + 2, out)
            if col < len(widths):
                x += widths[col]
            col += 1
        y += heights[ri]


PASS = {q(P, "xfrm"), q(A, "xfrm"), q(A, "extLst"), q(A, "graphic"), q(A, "graphicData"), q(P, "oleObj"),
        q(MC, "AlternateContent"), q(MC, "Fallback")}


def name_of(element, nv):
    holder = element.find(nv)
    c = holder.find(q(P, "cNvPr")) if holder is not None else None
    return c.get("name", "") if c is not None else ""


def walk(element, depth, parent_tag, out):
    for child in element:
        tag = child.tag
        top = parent_tag == q(P, "spTree")
        if tag in GROUPS:
            if tag == q(P, "spTree"):
                box = ""
                name = name_of(child, q(P, "nvGrpSpPr"))
            elif tag in (q(P, "grpSp"), q(A, "grpSp")):
                props = child.find(q(P, "grpSpPr"))
                if props is None:
                    props = child.find(q(A, "grpSpPr"))
                box = anchor(props.find(q(A, "xfrm")) if props is not None else None, top)
                name = name_of(child, q(P, "nvGrpSpPr"))
            else:
                box = anchor(child.find(q(P, "xfrm")) if child.find(q(P, "xfrm")) is not None
                             else child.find(q(A, "xfrm")), top)
                name = name_of(child, q(P, "nvGraphicFramePr"))
            out.append("%d||%s|%s||" % (depth, name, box))
            if tag in (q(P, "graphicFrame"), q(A, "graphicFrame")):
                xfrm = child.find(q(P, "xfrm"))
                if xfrm is None:
                    xfrm = child.find(q(A, "xfrm"))
                frame_box = None
                if top and xfrm is not None and xfrm.find(q(A, "off")) is not None and xfrm.find(q(A, "ext")) is not None:
                    off, ext = xfrm.find(q(A, "off")), xfrm.find(q(A, "ext"))
                    frame_box = (int(off.get("x")), int(off.get("y")), int(ext.get("cx")), int(ext.get("cy")))
                data = child.find(q(A, "graphic"))
                data = data.find(q(A, "graphicData")) if data is not None else None
                tbl = data.find(q(A, "tbl")) if data is not None else None
                if tbl is not None:
                    table(tbl, depth + 1, frame_box, out)
                    continue
                chart = data.find(q(C, "chart")) if data is not None else None
                if chart is not None:
                    out.append("%d|chart|||||" % (depth + 1))
                    continue
                ole = data.find(q(P, "oleObj")) if data is not None else None
                if ole is not None and ole.get("spid") is not None and HAS_VML[0]:
                    out.append("%d|preview|||||" % (depth + 1))
            walk(child, depth + 1, tag, out)
        elif tag in SHAPES:
            props = child.find(q(P, "spPr"))
            if props is None:
                props = child.find(q(A, "spPr"))
            kind = "undefined"
            geom = props.find(q(A, "prstGeom")) if props is not None else None
            if geom is not None and geom.get("prst"):
                kind = geom.get("prst")
            box = anchor(props.find(q(A, "xfrm")) if props is not None else None, top)
            nv = {q(P, "pic"): q(P, "nvPicPr"), q(P, "cxnSp"): None}.get(tag, q(P, "nvSpPr"))
            name = name_of(child, nv) if nv else ""
            if tag == q(P, "bg"):
                props = child.find(q(P, "bgPr"))
            out.append("%d|%s|%s|%s|%s|%s" % (depth, kind, name, box, first_fill(child, props), crop(child)))
            text_of(child, depth + 1, out)
        elif tag in PASS:
            walk(child, depth, parent_tag, out)


# Whether the part being walked has an internal VML drawing.
HAS_VML = [False]


def section(package, part, out):
    out.append("section " + part)
    HAS_VML[0] = any(rtype.endswith("/vmlDrawing") and target is not None
                     for rtype, target in package.rels(part).values())
    root = package.xml(part)
    csld = root.find(q(P, "cSld"))
    if csld is not None:
        walk(csld, 1, None, out)


def main(path):
    package = Package(path)
    main_part = None
    for rid, (rtype, target) in package.rels("/").items():
        if rtype.endswith("/officeDocument"):
            main_part = target if target.startswith("/") else "/" + target
    presentation = package.xml(main_part)
    rels = package.rels(main_part)
    out = []
    masters = []
    for lst, tag in ((q(P, "sldIdLst"), q(P, "sldId")), (q(P, "sldMasterIdLst"), q(P, "sldMasterId"))):
        holder = presentation.find(lst)
        for entry in holder if holder is not None else []:
            rid = entry.get(q(R, "id"))
            if entry.tag != tag or rid is None or entry.get("id") is None or rid not in rels:
                continue
            part = rels[rid][1]
            if tag == q(P, "sldId"):
                section(package, part, out)
            else:
                masters.append(part)
    for master in sorted(masters):
        section(package, master, out)
        layouts = package.xml(master).find(q(P, "sldLayoutIdLst"))
        mrels = package.rels(master)
        for entry in layouts if layouts is not None else []:
            rid = entry.get(q(R, "id"))
            if rid in mrels and entry.get("id") is not None:
                section(package, mrels[rid][1], out)
    print("\n".join(out))


if __name__ == "__main__":
    main(sys.argv[1])
