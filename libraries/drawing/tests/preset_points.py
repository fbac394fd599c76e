#!/usr/bin/python3
"""An independent evaluator of the DrawingML preset shapes for the drawing
layout tests: reads the committed resource and prints, for a shape of W x H
document units, the end point of every command of every path that is drawn
(filled or stroked), one preset per line: "name x y x y ...".

Usage: preset_points.py RESOURCE.xml.gz W H
"""
import gzip
import math
import sys
import xml.etree.ElementTree as ET

EPS = 2.220446049250313e-16
K = math.pi / 10800000.0


def tdiv(a, b):
    """Integer division truncating toward zero."""
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b >= 0) else -q


def builtins(w, h):
    ss = min(w, h)
    v = {"cd4": 5400000, "cd2": 10800000, "3cd4": 16200000, "l": 0, "t": 0, "r": w, "b": h, "w": w, "h": h,
         "ss": ss, "hc": tdiv(w, 2), "vc": tdiv(h, 2)}
    for d in (6, 8, 16, 32):
        v["ssd%d" % d] = tdiv(ss, d)
    for d in (2, 3, 4, 5, 6, 8, 12, 32):
        v["wd%d" % d] = tdiv(w, d)
    for d in (2, 3, 4, 5, 6, 8, 10):
        v["hd%d" % d] = tdiv(h, d)
    return v


def value(env, token):
    if token in env:
        return float(env[token])
    return float(int(token))


def formula(env, fmla):
    parts = fmla.split()
    op, a = parts[0], [value(env, t) for t in parts[1:]]
    x, y, z = (a + [0.0, 0.0, 0.0])[:3]
    if op == "*/": return 0.0 if abs(z) < EPS else x * y / z
    if op == "+-": return x + y - z
    if op == "+/": return 0.0 if abs(z) < EPS else (x + y) / z
    if op == "?:": return y if x > EPS else z
    if op == "abs": return abs(x)
    if op == "at2": return math.atan2(y, x) / K
    if op == "cat2": return x * math.cos(math.atan2(z, y))
    if op == "sat2": return x * math.sin(math.atan2(z, y))
    if op == "cos": return x * math.cos(y * K)
    if op == "sin": return x * math.sin(y * K)
    if op == "tan": return x * math.tan(y * K)
    if op == "max": return x if x - y > EPS else y
    if op == "min": return y if y - x <= EPS else x
    if op == "mod": return math.sqrt(x * x + y * y + z * z)
    if op == "pin": return x if x - y > EPS else (z if y - z > EPS else y)
    if op == "sqrt": return math.sqrt(x) if x >= 0 else 0.0
    if op == "val": return x
    raise ValueError(op)


def toint(v):
    if v != v:
        return 0
    return max(-(1 << 30), min(1 << 30, int(v)))


def ellipse_angle(a, wr, hr):
    return a if abs(wr - hr) < EPS else math.atan2(wr * math.sin(a), hr * math.cos(a))


def preset(el, w, h):
    env = builtins(w, h)
    for lst in ("avLst", "gdLst"):
        for gd in el.findall("./%s/gd" % lst):
            env[gd.get("name")] = formula(env, gd.get("fmla"))
    out = []
    for path in el.findall("./pathLst/path"):
        if path.get("fill") == "none" and path.get("stroke") == "false":
            continue
        pw, ph = path.get("w"), path.get("h")
        own = pw is not None and ph is not None
        pw = toint(value(env, pw)) if own else 0
        ph = toint(value(env, ph)) if own else 0

        def pt(p):
            x, y = toint(value(env, p.get("x"))), toint(value(env, p.get("y")))
            if own:
                x = 0 if pw == 0 else tdiv(x * w, pw)
                y = 0 if ph == 0 else tdiv(y * h, ph)
            return [x, y]
        cur = None
        for cmd in path:
            pts = cmd.findall("pt")
            if cmd.tag in ("moveTo", "lnTo", "quadBezTo", "cubicBezTo"):
                cur = pt(pts[-1])
                out.append(cur)
            elif cmd.tag == "arcTo":
                wr, hr = value(env, cmd.get("wR")), value(env, cmd.get("hR"))
                st, sw = value(env, cmd.get("stAng")), value(env, cmd.get("swAng"))
                sw = max(-21599999, min(21599999, sw))
                if cur is None or abs(sw) < EPS:
                    continue
                # Angles on the ellipse of the path's own units, whose radii
                # then scale with the path.
                a1, a2 = ellipse_angle(st * K, wr, hr), ellipse_angle((st + sw) * K, wr, hr)
                if own:
                    wr = 0.0 if pw == 0 else wr * w / pw
                    hr = 0.0 if ph == 0 else hr * h / ph
                cx = cur[0] - toint(wr * math.cos(a1))
                cy = cur[1] - toint(hr * math.sin(a1))
                cur = [toint(cx + wr * math.cos(a2)), toint(cy + hr * math.sin(a2))]
                out.append(cur)
    return out


def main():
    root = ET.fromstring(gzip.open(sys.argv[1]).read())
    w, h = int(sys.argv[2]), int(sys.argv[3])
    for el in root:
        pts = preset(el, w, h)
        print(el.tag, " ".join("%d %d" % (x, y) for x, y in pts))


main()
