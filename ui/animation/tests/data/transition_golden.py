#!/usr/bin/python3
"""Expected frames of the wipe and slide transitions, built with numpy from
the transitions' geometry (cells, edges, corners, circles, rectangles) and
composed from the two test pictures.

Reads lines "wipe|slide PARAMETER WIDTH HEIGHT PROGRESS" from standard input
and writes, for each, WIDTH x HEIGHT little-endian b5g6r5 pixels (rows from the top) and
then one byte per pixel: 1 where the pixel lies within one pixel of a shape
edge (a rasteriser may put it on either side), else 0. Pixels no copy
reaches keep the screen's fill, 0x1234.
"""
import sys

import numpy as np


def pictures(w, h):
    y, x = np.mgrid[0:h, 0:w]
    incoming = ((x * 7) & 31) << 11 | ((y * 5) & 63) << 5 | 31
    outgoing = (31 - (y & 31)) << 11 | ((x * 3) & 63) << 5
    return incoming.astype(np.uint16), outgoing.astype(np.uint16)


def px(v):
    return (v + 0x8000) >> 16


def fmul(a, b):
    return (a * b) >> 16


def edge_band(label):
    """1 where a 4- or 8-neighbour has another label."""
    band = np.zeros(label.shape, dtype=np.uint8)
    h, w = label.shape
    for dy in (-1, 0, 1):
        for dx in (-1, 0, 1):
            if dx == 0 and dy == 0:
                continue
            shifted = np.full(label.shape, -1, dtype=label.dtype)
            ys, ye = max(0, dy), h + min(0, dy)
            xs, xe = max(0, dx), w + min(0, dx)
            shifted[ys:ye, xs:xe] = label[ys - dy:ye - dy, xs - dx:xe - dx]
            band |= ((shifted != label) & (shifted != -1)).astype(np.uint8)
    return band


class Frame:
    def __init__(self, w, h):
        self.w, self.h = w, h
        self.inc, self.out = pictures(w, h)
        self.label = np.full((h, w), -1, dtype=np.int16)  # 0 outgoing, 1 incoming

    def copy(self, which, x0, y0, x1, y1):
        x0, y0 = max(0, x0), max(0, y0)
        x1, y1 = min(self.w, x1), min(self.h, y1)
        if x0 < x1 and y0 < y1:
            self.label[y0:y1, x0:x1] = which

    def image(self):
        img = np.full((self.h, self.w), 0x1234, dtype=np.uint16)
        img[self.label == 1] = self.inc[self.label == 1]
        img[self.label == 0] = self.out[self.label == 0]
        return img


def cells(par, w, h):
    n = (par & 15) + 1
    return n, max(1, (w << 16) // n), max(1, (h << 16) // n)


def wipe_rect(par, w, h, p):
    f = Frame(w, h)
    n, cw, ch = cells(par, w, h)
    rev = bool(par & 0x1000)
    both_h, both_v = (par & 0x300) == 0x300, (par & 0xC00) == 0xC00
    hx, rx = (cw >> 1, cw >> 1) if both_h else (cw, 0)
    hy, by = (ch >> 1, ch >> 1) if both_v else (ch, 0)
    vx, vy = (-hx, -hy) if rev else (hx, hy)
    xl = (hx if rev else 0) + fmul(vx, p)
    xr = (rx if rev else cw) - fmul(vx, p)
    yt = (hy if rev else 0) + fmul(vy, p)
    yb = (by if rev else ch) - fmul(vy, p)
    empty = (0, 0, 0, 0)
    IN, OUT = {}, {}
    for edge, flag, a, b in (
            ("L", 0x100, (0, 0, xl, ch), (xl, 0, hx, ch)),
            ("R", 0x200, (xr, 0, cw, ch), (rx, 0, xr, ch)),
            ("T", 0x400, (0, 0, cw, yt), (0, yt, cw, hy)),
            ("B", 0x800, (0, yb, cw, ch), (0, by, cw, yb))):
        if par & flag:
            IN[edge], OUT[edge] = (b, a) if rev else (a, b)
        else:
            IN[edge] = OUT[edge] = empty

    def isempty(b):
        return b[0] >= b[2] or b[1] >= b[3]

    def meet(a, b):
        return (max(a[0], b[0]), max(a[1], b[1]), min(a[2], b[2]), min(a[3], b[3]))

    intersect = bool(par & 0x300) and bool(par & 0xC00) and (bool(par & 0x4000) == rev)
    if intersect:
        ins = [meet(IN["T"], IN["L"]), meet(IN["T"], IN["R"]), meet(IN["B"], IN["L"]),
               meet(IN["B"], IN["R"])]
    else:
        sides = isempty(IN["T"]) and isempty(IN["B"])
        ins = [IN["T"], IN["B"], IN["L"] if sides else empty, IN["R"] if sides else empty]
    outs = [OUT["T"], OUT["B"], OUT["L"], OUT["R"]]
    for j in range(n):
        for i in range(n):
            ox, oy = j * cw, i * ch
            for k in range(4):
                for which, b in ((1, ins[k]), (0, outs[k])):
                    if not isempty(b):
                        f.copy(which, px(ox + b[0]), px(oy + b[1]), px(ox + b[2]), px(oy + b[3]))
    return f


def wipe_circle(par, w, h, p):
    f = Frame(w, h)
    n, cw, ch = cells(par, w, h)
    cx, ex = cw >> 1, cw
    if (par & 0x300) == 0x300:
        ex = cw >> 1
    elif par & 0x200:
        cx = cw
    elif par & 0x100:
        cx = 0
    cy, ey = ch >> 1, ch
    if (par & 0xC00) == 0xC00:
        ey = ch >> 1
    elif par & 0x800:
        cy = ch
    elif par & 0x400:
        cy = 0
    pxe, pye = (ex + 0x8000) >> 16, (ey + 0x8000) >> 16
    rmax = int((pxe * pxe + pye * pye) ** 0.5) << 16
    rev = bool(par & 0x1000)
    start, speed = (rmax, -rmax) if rev else (0, rmax)
    r = min(max(start + fmul(speed, p), 0), rmax)
    rp = px(r)
    yy, xx = np.mgrid[0:h, 0:w]
    inside = np.zeros((h, w), dtype=bool)
    f.near = np.zeros((h, w), dtype=bool)
    for i in range(n):
        for j in range(n):
            bx0, by0 = px(j * cw), px(i * ch)
            bx1, by1 = min(px((j + 1) * cw), w), min(px((i + 1) * ch), h)
            ccx, ccy = px(j * cw + cx), px(i * ch + cy)
            cell = (xx >= bx0) & (xx < bx1) & (yy >= by0) & (yy < by1)
            dist = np.sqrt((xx - ccx) ** 2 + (yy - ccy) ** 2)
            if rp > 0:
                inside |= cell & (dist <= rp)
                f.near |= cell & (np.abs(dist - rp) < 1.5)
    f.label[:, :] = np.where(inside != rev, 1, 0)
    return f


def wipe_diag(par, w, h, p):
    f = Frame(w, h)
    n, cw, ch = cells(par, w, h)
    rev = bool(par & 0x1000)
    d = cw + ch
    dl = d // 2 if (par & 0x300) == 0x300 else d
    dt = d // 2 if (par & 0xC00) == 0xC00 else d
    v = min(dl, dt)
    v = -v if rev else v
    hw, hh = cw >> 1, ch >> 1
    yy, xx = np.mgrid[0:h, 0:w]
    X, Y = (xx << 16) + 0x8000, (yy << 16) + 0x8000  # pixel centres, 16.16
    for i in range(n):
        for j in range(n):
            ox, oy = j * cw, i * ch
            for k, flag in enumerate((0x100, 0x200, 0x400, 0x800)):
                if not par & flag:
                    continue
                lim = (dl, dl, dt, dt)[k]
                signed = lim if k in (0, 2) else -lim
                s = (signed if rev else 0) + (fmul(v, p) if k in (0, 2) else -fmul(v, p))
                s = min(max(s, 0 if k in (0, 2) else -lim), lim if k in (0, 2) else 0)
                # Distance along the corner's diagonal, in cell coordinates.
                u, t = X - ox, Y - oy
                depth = {0: u + t, 1: (cw - u) + (ch - t), 2: (cw - u) + t, 3: u + (ch - t)}[k]
                clip = {0: (0, 0, hw if par & 0x400 else cw, hh if par & 0x800 else ch),
                        1: (hw if par & 0x800 else 0, hh if par & 0x400 else 0, cw, ch),
                        2: (hw if par & 0x100 else 0, 0, cw, hh if par & 0x200 else ch),
                        3: (0, hh if par & 0x100 else 0, hw if par & 0x200 else cw, ch)}[k]
                c = (xx >= px(ox + clip[0])) & (xx < px(ox + clip[2])) & \
                    (yy >= px(oy + clip[1])) & (yy < px(oy + clip[3]))
                reach = abs(s)
                front = 0 if rev else 1
                f.label[c & (depth < reach)] = front
                f.label[c & (depth >= reach) & (depth < abs(lim))] = 1 - front
    return f


DIRS = [(1, 0), (-1, 0), (0, 1), (0, -1), (1, 1), (-1, -1), (-1, 1), (1, -1), (0, 0)]


def slide(par, w, h, p):
    f = Frame(w, h)
    d, im, om = par & 15, par & 0x30, par & 0xC0
    W, H = w << 16, h << 16
    sx, sy = DIRS[d]
    # motion per axis: (start, end, step sign)
    inm = {"x": None, "y": None}
    outm = {"x": None, "y": None}
    for axis, g, E in (("x", sx, W), ("y", sy, H)):
        if d == 8:
            if im == 0x20:
                inm[axis] = (0, E >> 1, 1)
            if om == 0x80:
                outm[axis] = (0, E >> 1, 1)
            continue
        if g == 0:
            continue
        if im == 0x10:
            inm[axis] = (-E if g > 0 else E, 0, g)
        if im == 0x20:
            inm[axis] = (0, E, g) if g > 0 else (E, 0, g)
        if om == 0x40:
            outm[axis] = (0, E if g > 0 else -E, g)
        if om == 0x80:
            outm[axis] = (0, E, g) if g > 0 else (E, 0, g)

    def cur(m):
        return 0 if m is None else m[0] + (((m[1] - m[0]) * p) >> 16)

    def span(m, full):
        if m is None:
            return 0, full
        a, b = px(m[0]), px(cur(m))
        return min(a, b), max(a, b)

    ix, iy = px(cur(inm["x"])), px(cur(inm["y"]))
    if im != 0x20:
        N = (ix, iy, ix + w, iy + h)
    elif d == 8:
        N = ((w >> 1) - ix, (h >> 1) - iy, (w >> 1) + ix, (h >> 1) + iy)
    else:
        x0, x1 = span(inm["x"], w)
        y0, y1 = span(inm["y"], h)
        N = (x0, y0, x1, y1)
    ox, oy = px(cur(outm["x"])), px(cur(outm["y"]))
    if om != 0x80:
        O = (ox, oy, ox + w, oy + h)
    elif d == 8:
        O = (ox, oy, w - ox, h - oy)
    else:
        xneg = outm["x"] is not None and outm["x"][2] < 0
        yneg = outm["y"] is not None and outm["y"][2] < 0
        O = (0 if xneg else ox, 0 if yneg else oy, ox if xneg else w, oy if yneg else h)
    img = np.full((h, w), 0x1234, dtype=np.uint16)

    def empty(b):
        return b[0] >= b[2] or b[1] >= b[3]

    def stretch(src, box):
        if empty(box):
            return
        bw, bh = box[2] - box[0], box[3] - box[1]
        xs, ys = (w << 16) // bw, (h << 16) // bh
        for y in range(max(0, box[1]), min(h, box[3])):
            sy_ = min(((y - box[1]) * ys) >> 16, h - 1)
            for x in range(max(0, box[0]), min(w, box[2])):
                sx_ = min(((x - box[0]) * xs) >> 16, w - 1)
                img[y, x] = src[sy_, sx_]

    stretch(f.inc, N)
    overlap = not empty(N) and not empty(O) and N[0] < O[2] and O[0] < N[2] and \
        N[1] < O[3] and O[1] < N[3]
    if im == 0 or not overlap:
        stretch(f.out, O)
    else:
        for b in ((0, 0, w, N[1]), (0, N[1], N[0], N[3]), (N[2], N[1], w, N[3]), (0, N[3], w, h)):
            k = (max(b[0], O[0]), max(b[1], O[1]), min(b[2], O[2]), min(b[3], O[3]))
            if not empty(k):
                img[max(0, k[1]):min(h, k[3]), max(0, k[0]):min(w, k[2])] = \
                    f.out[max(0, k[1]):min(h, k[3]), max(0, k[0]):min(w, k[2])]
    return img, np.zeros((h, w), dtype=np.uint8)


def one(line):
    words = line.split()
    kind, par, w, h, p = words[0], int(words[1], 0), int(words[2]), int(words[3]), \
        int(words[4], 0)
    if kind == "slide":
        img, band = slide(par, w, h, p)
    else:
        shape = (par >> 4) & 15
        f = {0: wipe_rect, 1: wipe_circle, 3: wipe_diag}[shape](par, w, h, p)
        img = f.image()
        band = edge_band(f.label) if p < 0x10000 else np.zeros((h, w), dtype=np.uint8)
        if p < 0x10000 and hasattr(f, "near"):
            band |= f.near.astype(np.uint8)
        if p >= 0x10000:
            img = f.inc.copy()
    sys.stdout.buffer.write(img.astype("<u2").tobytes())
    sys.stdout.buffer.write(band.tobytes())


def main():
    for line in sys.stdin:
        if line.strip():
            one(line)
    sys.stdout.buffer.flush()


main()
