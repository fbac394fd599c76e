#!/usr/bin/python3
"""Draws the file viewer's theme pictures: the splash screens (with the
1024 x 768 variants of the tablet package) and the busy background, one
folder per theme package (its name without ".mcf") under
app/fileviewer/resources/images/, which scripts/pack_mcf.py packs with the
UI model at build time.

Run it from the repository root after changing the drawing; the pictures it
writes are committed.
"""
import os
import sys

from PIL import Image, ImageDraw

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "app", "fileviewer", "resources", "images")

# Package folder: (portrait size, landscape size, with the 1024 x 768 pair).
PACKAGES = {
    "carbon-blue-240.mcf": ((240, 320), (320, 240), False),
    "carbon-blue-320.mcf": ((320, 480), (480, 320), False),
    "carbon-blue-480.mcf": ((480, 800), (800, 480), False),
    "carbon-blue-tablet.mcf": ((600, 1024), (1024, 600), True),
}

DEEP = (16, 32, 64)
BLUE = (40, 96, 168)
LIGHT = (120, 176, 232)
WHITE = (240, 244, 250)


def splash(size):
    """A dark blue field with a lighter band and a page with a folded corner."""
    w, h = size
    image = Image.new("RGB", size, DEEP)
    draw = ImageDraw.Draw(image)
    band = h // 6
    draw.rectangle([0, h // 2 - band // 2, w, h // 2 + band // 2], fill=BLUE)
    side = min(w, h) // 4
    x0, y0 = w // 2 - side // 2, h // 2 - side * 2 // 3
    fold = side // 4
    draw.polygon([(x0, y0), (x0 + side - fold, y0), (x0 + side, y0 + fold), (x0 + side, y0 + side * 4 // 3),
                  (x0, y0 + side * 4 // 3)], fill=WHITE)
    draw.polygon([(x0 + side - fold, y0), (x0 + side - fold, y0 + fold), (x0 + side, y0 + fold)], fill=LIGHT)
    for i in range(4):
        y = y0 + fold + (i + 1) * side // 5
        draw.rectangle([x0 + side // 8, y, x0 + side - side // 8 - (i % 2) * side // 4, y + max(1, side // 24)],
                       fill=BLUE)
    return image


def busy(size):
    """A soft grey tile with a ring: what shows while a page is drawn."""
    image = Image.new("RGB", (size, size), (224, 228, 234))
    draw = ImageDraw.Draw(image)
    r = size // 4
    c = size // 2
    draw.ellipse([c - r, c - r, c + r, c + r], outline=LIGHT, width=max(2, size // 24))
    return image


def main():
    for package, (portrait, landscape, xga) in PACKAGES.items():
        folder = os.path.join(ROOT, package[:-len(".mcf")])
        os.makedirs(folder, exist_ok=True)
        splash(portrait).save(os.path.join(folder, "splash-screen-portrait.jpg"), quality=70)
        splash(landscape).save(os.path.join(folder, "splash-screen-landscape.jpg"), quality=70)
        if xga:
            splash((768, 1024)).save(os.path.join(folder, "xga-splash-screen-portrait.jpg"), quality=70)
            splash((1024, 768)).save(os.path.join(folder, "xga-splash-screen-landscape.jpg"), quality=70)
        busy(min(portrait) // 4).save(os.path.join(folder, "busy-background.png"), optimize=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
