#!/usr/bin/python3
"""Checks that a saved presentation kept its unedited shapes byte for byte:
every shape element (sp, pic, cxnSp, graphicFrame, mc:AlternateContent) of
more than 127 bytes in a slide part of SOURCE appears unchanged in the same
part of OUT. Prints "ok" or the slides and elements that differ.

Usage: pptx_spans.py SOURCE.pptx OUT.pptx
"""
import re
import sys
import zipfile
import xml.parsers.expat

KINDS = {"sp", "pic", "cxnSp", "graphicFrame", "AlternateContent"}


def spans(data):
    found, stack = [], []
    p = xml.parsers.expat.ParserCreate()

    def start(name, attrs):
        stack.append((name, p.CurrentByteIndex))

    def end(name):
        tag, begin = stack.pop()
        finish = data.index(b">", p.CurrentByteIndex) + 1
        if tag.split(":")[-1] in KINDS and finish - begin > 127:
            found.append((tag, begin, finish))

    p.StartElementHandler, p.EndElementHandler = start, end
    p.Parse(data, True)
    return found


def main():
    src, out = zipfile.ZipFile(sys.argv[1]), zipfile.ZipFile(sys.argv[2])
    names = set(out.namelist())
    bad = []
    for n in src.namelist():
        if not re.match(r"ppt/slides/slide\d+\.xml$", n) or n not in names:
            continue
        data, saved = src.read(n), out.read(n)
        for tag, begin, finish in spans(data):
            if data[begin:finish] not in saved:
                bad.append("%s: %s at %d" % (n, tag, begin))
    print("ok" if not bad else "\n".join(bad))


main()
