#!/usr/bin/python3
"""Writes a long presentation for the slide-strip benchmark: the slides of
a given deck repeated in turn until there are COUNT of them (the copies
share the originals' layouts and pictures through their relationships).

Usage: make_long_deck.py SOURCE.pptx TARGET.pptx COUNT
"""
import re
import sys
import zipfile

SLIDE_TYPE = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/slide"
SLIDE_CONTENT = "application/vnd.openxmlformats-officedocument.presentationml.slide+xml"


def main(source, target, count):
    with zipfile.ZipFile(source) as z:
        parts = {name: z.read(name) for name in z.namelist()}
    rels = parts["ppt/_rels/presentation.xml.rels"].decode("utf-8")
    pres = parts["ppt/presentation.xml"].decode("utf-8")
    types = parts["[Content_Types].xml"].decode("utf-8")
    # The source's slides in the deck's order.
    targets = dict(re.findall(r'Id="(rId\d+)"[^>]*Target="(slides/slide\d+\.xml)"', rels))
    targets.update({k: v for v, k in re.findall(r'Target="(slides/slide\d+\.xml)"[^>]*Id="(rId\d+)"', rels)})
    order = [targets[r] for r in re.findall(r'<p:sldId [^>]*r:id="(rId\d+)"', pres)]
    existing = len(order)
    ids, new_rels, new_types = [], [], []
    for n in range(existing + 1, count + 1):
        src = order[(n - 1) % existing]
        name = "slides/slide%d.xml" % (1000 + n)
        parts["ppt/" + name] = parts["ppt/" + src]
        src_rels = "ppt/slides/_rels/" + src.split("/")[1] + ".rels"
        if src_rels in parts:
            parts["ppt/slides/_rels/slide%d.xml.rels" % (1000 + n)] = parts[src_rels]
        rid = "rIdLong%d" % n
        new_rels.append('<Relationship Id="%s" Type="%s" Target="%s"/>' % (rid, SLIDE_TYPE, name))
        ids.append('<p:sldId id="%d" r:id="%s"/>' % (5000 + n, rid))
        new_types.append('<Override PartName="/ppt/%s" ContentType="%s"/>' % (name, SLIDE_CONTENT))
    rels = rels.replace("</Relationships>", "".join(new_rels) + "</Relationships>")
    pres = pres.replace("</p:sldIdLst>", "".join(ids) + "</p:sldIdLst>")
    types = types.replace("</Types>", "".join(new_types) + "</Types>")
    parts["ppt/_rels/presentation.xml.rels"] = rels.encode("utf-8")
    parts["ppt/presentation.xml"] = pres.encode("utf-8")
    parts["[Content_Types].xml"] = types.encode("utf-8")
    with zipfile.ZipFile(target, "w", zipfile.ZIP_DEFLATED) as out:
        out.writestr("[Content_Types].xml", parts.pop("[Content_Types].xml"))
        for name, data in parts.items():
            out.writestr(name, data)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2], int(sys.argv[3]))
