#!/usr/bin/python3
# Prints feedparser's reading of an Atom 1.0 feed file, one line per entry:
# "title<TAB>id<TAB>updated<TAB>link" (the last link of
# the entry) (updated as seconds since 1970 UTC,
# absent values "-", tabs and line ends escaped). Nothing for a file that is
# no Atom 1.0 feed. The second argument is the URL the feed was read from.
import calendar
import sys

import feedparser


def esc(s):
    if s is None:
        return "-"
    return s.replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n").replace("\r", "\\r")


with open(sys.argv[1], "rb") as f:
    data = f.read()
d = feedparser.parse(data, response_headers={"content-location": sys.argv[2]})
if d.get("version") != "atom10":
    sys.exit(0)
for e in d.entries:
    updated = e.get("updated_parsed")
    seconds = calendar.timegm(updated) if updated else 0
    # The engine reports an entry's last link element, whatever its rel.
    links = e.get("links", [])
    link = links[-1].get("href") if links else None
    print("\t".join([esc(e.get("title")), esc(e.get("id")), str(seconds), esc(link)]))
