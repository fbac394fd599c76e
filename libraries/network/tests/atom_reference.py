#!/usr/bin/python3
# Prints what an Atom 1.0 reader delivers for a feed file, read with
# xml.etree: one line "M<TAB>title<TAB>id<TAB>updated" for the feed, then
# "E<TAB>title<TAB>id<TAB>updated<TAB>link<TAB>type<TAB>src<TAB>content" per
# entry (absent values "-", tabs and line ends escaped). Nothing for a file
# that does not parse or whose document element is no Atom 1.0 feed.
import calendar
import re
import sys
import urllib.parse
import xml.etree.ElementTree as ET

ATOM = "{http://www.w3.org/2005/Atom}"


def value(e):
    if e is None:
        return None
    if e.text:
        return e.text
    for c in e:
        if c.tail:
            return c.tail
    return None


def make_time(text):
    if text is None:
        return 0
    p = text.lstrip(" \t\r\n")
    fields = []
    seps = ["-", "-", "T", ":", ":"]
    i = 0
    while len(fields) < 6:
        m = re.match(r"\d{1,%d}" % (6 if not fields else 2), p[i:])
        if not m:
            break
        fields.append(int(m.group(0)))
        i += len(m.group(0))
        if len(fields) < 6:
            k = len(fields) - 1
            if i < len(p) and (p[i] == seps[k] or (k == 2 and p[i] in "t ")):
                i += 1
            else:
                break
    if not fields:
        return 0
    offset = 0
    if len(fields) == 6:
        if i < len(p) and p[i] == ".":
            i += 1
            while i < len(p) and p[i].isdigit():
                i += 1
        if i < len(p) and p[i] in "+-":
            sign = -1 if p[i] == "-" else 1
            m = re.match(r"(\d{2}):?(\d{0,2})", p[i + 1:])
            if m:
                offset = sign * (int(m.group(1)) * 3600 + (int(m.group(2)) if m.group(2) else 0) * 60)
    while len(fields) < 6:
        fields.append(0)
    y, mo, d, h, mi, s = fields
    mo = mo - 1 if mo > 0 else 0
    d = d if d > 0 else 1
    # Carry over like the engine's calendar.
    days = calendar.timegm((y, 1, 1, 0, 0, 0)) // 86400
    for m_ in range(mo):
        days += calendar.monthrange(y, m_ + 1)[1]
    return (days + d - 1) * 86400 + h * 3600 + mi * 60 + s - offset


def esc(s):
    if s is None:
        return "-"
    return s.replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n").replace("\r", "\\r")


def resolve(base, ref):
    if not ref:
        return None
    return urllib.parse.urljoin(base, ref)


def main():
    path, base = sys.argv[1], sys.argv[2]
    try:
        root = ET.parse(path).getroot()
    except Exception:
        return
    if root.tag != ATOM + "feed":
        return
    meta = {"title": None, "id": None, "updated": None}
    for c in root:
        for k in meta:
            if c.tag == ATOM + k:
                meta[k] = value(c)
    out = ["M\t%s\t%s\t%d" % (esc(meta["title"]), esc(meta["id"]), make_time(meta["updated"]))]
    for e in root:
        if e.tag != ATOM + "entry":
            continue
        f = {"title": None, "id": None, "updated": None, "link": None, "content": None, "type": None, "src": None}
        for c in e:
            for k in ("title", "id", "updated"):
                if c.tag == ATOM + k:
                    f[k] = value(c)
            if c.tag == ATOM + "link":
                f["link"] = c.get("href")
            if c.tag == ATOM + "content":
                f["content"], f["type"], f["src"] = value(c), c.get("type"), c.get("src")
        out.append("E\t%s\t%s\t%d\t%s\t%s\t%s\t%s" % (esc(f["title"]), esc(f["id"]), make_time(f["updated"]),
                                                      esc(resolve(base, f["link"])), esc(f["type"]),
                                                      esc(resolve(base, f["src"])), esc(f["content"])))
    sys.stdout.write("\n".join(out) + "\n")


main()
