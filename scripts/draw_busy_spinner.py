#!/usr/bin/python3
"""Draws the file viewer's busy indicator, "busy-single.png": eight rounded
spokes around a centre, fading from white to clear, 48 pixels square (the
size the UI model gives "image.busy-single"), into each theme package folder
under app/fileviewer/resources/images/, which scripts/pack_mcf.py packs
with the UI model. The application turns it in quarter turns.

Needs only the standard library. Run it from the repository root after
changing the drawing; the pictures it writes are committed.
"""
import math
import os
import struct
import sys
import zlib

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "app", "fileviewer", "resources", "images")

PACKAGES = ("carbon-blue-240", "carbon-blue-320", "carbon-blue-480", "carbon-blue-tablet")
SIDE = 48


def spinner(side):
    """RGBA rows: spokes from 0.3 to 0.48 of the side out from the centre,
    each a capsule of width side / 12, their opacity falling around the
    circle; sampled 4 x 4 per pixel."""
    c = side / 2.0
    inner, outer, half = side * 0.22, side * 0.46, side / 22.0
    spokes = 8
    rows = []
    for y in range(side):
        row = bytearray()
        for x in range(side):
            alpha = 0.0
            for sy in range(4):
                for sx in range(4):
                    px, py = x + (sx + 0.5) / 4 - c, y + (sy + 0.5) / 4 - c
                    best = 0.0
                    for k in range(spokes):
                        a = 2 * math.pi * k / spokes
                        ux, uy = math.sin(a), -math.cos(a)
                        t = max(inner, min(outer, px * ux + py * uy))
                        dx, dy = px - ux * t, py - uy * t
                        if dx * dx + dy * dy <= half * half:
                            best = max(best, 1.0 - 0.8 * k / spokes)
                    alpha += best
            row += bytes((255, 255, 255, int(round(255 * alpha / 16))))
        rows.append(bytes(row))
    return rows


def png(path, rows):
    side = len(rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    raw = b"".join(b"\0" + r for r in rows)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", side, side, 8, 6, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


def main():
    picture = spinner(SIDE)
    for folder in PACKAGES:
        png(os.path.join(ROOT, folder, "busy-single.png"), picture)
    return 0


if __name__ == "__main__":
    sys.exit(main())
