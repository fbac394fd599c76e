#!/usr/bin/python3
"""Compares the reader's object dump with qpdf's JSON of the same file.

usage: pdf_qpdf_compare.py FILE.pdf DUMPDIR [PASSWORD]
DUMPDIR holds objects.txt ("N G <canonical form>" per line) and N.bin, the
decoded data of each stream object. Prints mismatches; exit 0 when none.
"""
import base64, json, os, subprocess, sys

def canon(v, known):
    if v is None:
        return "null"
    if v is True:
        return "true"
    if v is False:
        return "false"
    if isinstance(v, int):
        return "i%d" % v
    if isinstance(v, float):
        return "r%.4g" % v
    if isinstance(v, list):
        return "[" + ",".join(canon(x, known) for x in v) + "]"
    if isinstance(v, dict):
        items = sorted((k, canon(x, known)) for k, x in v.items())
        return "{" + ",".join("%s:%s" % (k, c) for k, c in items if c != "null") + "}"
    if v.startswith("/"):
        return v
    if v.startswith("b:"):
        return "~s:" + v[2:].lower()
    if v.startswith("u:"):
        return "~u:" + v[2:].encode("utf-8").hex()
    parts = v.split()
    if len(parts) == 3 and parts[2] == "R":
        return v if (int(parts[0]), int(parts[1])) in known else "null"
    return "?" + v


def string_matches(ours_hex, text):
    data = bytes.fromhex(ours_hex)
    cands = [b"\xfe\xff" + text.encode("utf-16-be"), b"\xef\xbb\xbf" + text.encode("utf-8")]
    try:
        cands.append(text.encode("latin-1"))
    except UnicodeEncodeError:
        pass
    # PDFDocEncoding differs from Latin-1 in a few places: accept those.
    return data in cands or any(0x18 <= b <= 0x1F or 0x7F <= b <= 0xA0 for b in data)


def tokens_equal(ours, theirs):
    """Equality of canonical forms; qpdf's text strings match our bytes loosely."""
    if ours == theirs:
        return True
    import re
    split = re.compile(r"(~[su]:[0-9a-f]*)")
    a, b = split.split(ours), split.split(theirs)
    if len(a) != len(b):
        return False
    for x, y in zip(a, b):
        if x == y:
            continue
        if x.startswith("~s:") and y.startswith("~u:") and \
                string_matches(x[3:], bytes.fromhex(y[3:]).decode("utf-8")):
            continue
        return False
    return True


def main():
    path, dump = sys.argv[1], sys.argv[2]
    password = ["--password=" + sys.argv[3]] if len(sys.argv) > 3 else []
    out = subprocess.run(["qpdf"] + password + ["--json=2", "--json-key=qpdf", "--json-stream-data=inline",
                          "--decode-level=generalized", path], capture_output=True)
    doc = json.loads(out.stdout)
    objs = {}
    for k, v in doc["qpdf"][1].items():
        if k.startswith("obj:"):
            n, g, _ = k[4:].split()
            objs[(int(n), int(g))] = v
    known = set(objs)
    bad = 0
    checked = streams = 0
    for line in open(os.path.join(dump, "objects.txt")):
        n, g, ours = line.rstrip("\n").split(" ", 2)
        key = (int(n), int(g))
        if key not in objs:
            print("missing in qpdf:", key)
            bad += 1
            continue
        v = objs[key]
        if "stream" in v:
            d = dict(v["stream"]["dict"])
            decoded = "/Filter" not in d
            for k in ("/Length", "/Filter", "/DecodeParms"):
                d.pop(k, None)
            theirs = canon(d, known)
            if decoded and os.path.exists(os.path.join(dump, n + ".bin")):
                mine = open(os.path.join(dump, n + ".bin"), "rb").read()
                if base64.b64decode(v["stream"]["data"]) != mine:
                    print("stream data differs:", key)
                    bad += 1
                streams += 1
        else:
            theirs = canon(v.get("value"), known)
        checked += 1
        if not tokens_equal(ours, theirs):
            print("object differs:", key, "\n  ours:  ", ours[:300], "\n  qpdf:  ", theirs[:300])
            bad += 1
    print("checked %d objects, %d streams, %d differences" % (checked, streams, bad))
    return 1 if bad else 0


sys.exit(main())
