#!/usr/bin/python3
"""Draws the file viewer's theme pictures: the splash screens (with the
1024 x 768 variants of the tablet package) and the busy background, one
folder per theme package (its name without ".mcf") under
app/fileviewer/resources/images/, which scripts/pack_mcf.py packs with the
UI model at build time; and the dialog pictures compiled into the program
(app/fileviewer/resources/dialogs/: the divider and one qvga and one vga
set), which scripts/pack_mcf.py turns into a C++ source.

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


DIALOGS = os.path.join(ROOT, "..", "dialogs")

# Dialog pictures: name, qvga size, vga size.
DIALOG_IMAGES = [
    ("button-round-blue.png", (18, 18), (34, 34)),
    ("button-round-darkblue.png", (19, 18), (34, 34)),
    ("button-round-red.png", (19, 19), (34, 34)),
    ("checked-focused.png", (19, 19), (34, 34)),
    ("checked-unfocused.png", (19, 19), (34, 34)),
    ("collar-corner-left.png", (28, 27), (55, 56)),
    ("collar-corner-right.png", (29, 27), (55, 56)),
    ("icon-back.png", (13, 13), (22, 23)),
    ("icon-cross.png", (12, 11), (22, 21)),
    ("icon-info.png", (8, 15), (13, 25)),
    ("icon-tick.png", (11, 10), (20, 16)),
    ("label-darkgrey-left.png", (9, 18), (16, 34)),
    ("label-darkgrey-mid.png", (2, 18), (2, 34)),
    ("label-darkgrey-right.png", (8, 18), (15, 34)),
    ("label-lightblue-arrow.png", (19, 18), (35, 34)),
    ("label-lightblue-left.png", (9, 18), (16, 34)),
    ("label-lightblue-mid.png", (2, 18), (2, 34)),
    ("label-lightblue-right.png", (8, 18), (15, 34)),
    ("label-lightgrey-arrow.png", (19, 18), (35, 34)),
    ("label-lightgrey-left.png", (9, 18), (16, 34)),
    ("label-lightgrey-mid.png", (2, 18), (2, 34)),
    ("label-lightgrey-right.png", (8, 18), (15, 34)),
    ("panel-black-centre.png", (1, 1), (1, 1)),
    ("panel-black-corner-bl.png", (16, 16), (32, 32)),
    ("panel-black-corner-br.png", (16, 16), (32, 32)),
    ("panel-black-corner-tl.png", (16, 16), (32, 32)),
    ("panel-black-corner-tr.png", (16, 16), (32, 32)),
    ("panel-black-edge-b.png", (1, 16), (1, 32)),
    ("panel-black-edge-l.png", (16, 1), (32, 1)),
    ("panel-black-edge-r.png", (16, 1), (32, 1)),
    ("panel-black-edge-t.png", (1, 16), (1, 32)),
    ("textfield-focused.png", (129, 30), (256, 57)),
    ("textfield-unfocused.png", (129, 30), (256, 57)),
    ("unchecked-focused.png", (19, 19), (34, 34)),
    ("unchecked-unfocused.png", (19, 19), (34, 34)),
]

DARKBLUE = (20, 60, 120)
RED = (200, 40, 32)
DARKGREY = (72, 72, 76)
LIGHTGREY = (200, 202, 206)
BLACK = (12, 12, 14)


def dialog(name, size):
    """Flat shapes in the colours the name says: discs for round buttons,
    boxes for check boxes, rounded ends for labels, dark corners and edges
    for the panel, a framed field for text."""
    w, h = size
    image = Image.new("RGBA", size, (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    colour = (DARKBLUE if "darkblue" in name else RED if "red" in name else LIGHT if "lightblue" in name
              else DARKGREY if "darkgrey" in name else LIGHTGREY if "lightgrey" in name
              else BLACK if "black" in name else BLUE)
    if name.startswith("button-round"):
        draw.ellipse([0, 0, w - 1, h - 1], fill=colour)
    elif name.startswith(("checked", "unchecked")):
        edge = BLUE if "-focused" in name else DARKGREY
        draw.rectangle([0, 0, w - 1, h - 1], fill=WHITE, outline=edge, width=max(1, w // 10))
        if name.startswith("checked"):
            m = w // 4
            draw.rectangle([m, m, w - 1 - m, h - 1 - m], fill=edge)
    elif name.startswith("collar"):
        draw.pieslice([0, 0, 2 * w - 1, 2 * h - 1] if "left" in name else [-w, 0, w - 1, 2 * h - 1],
                      180 if "left" in name else 270, 270 if "left" in name else 360, fill=DARKGREY)
    elif name.startswith("icon"):
        draw.rectangle([0, 0, w - 1, h - 1], fill=WHITE)
    elif name.startswith("label"):
        if name.endswith("-left.png"):
            draw.pieslice([0, 0, 2 * w - 1, h - 1], 90, 270, fill=colour)
        elif name.endswith("-right.png"):
            draw.pieslice([-w, 0, w - 1, h - 1], 270, 90, fill=colour)
        elif name.endswith("-arrow.png"):
            draw.polygon([(0, 0), (w - 1, h // 2), (0, h - 1)], fill=colour)
        else:
            draw.rectangle([0, 0, w - 1, h - 1], fill=colour)
    elif name.startswith("panel"):
        if "corner" in name:
            box = {"tl": [0, 0, 2 * w - 1, 2 * h - 1], "tr": [-w, 0, w - 1, 2 * h - 1],
                   "bl": [0, -h, 2 * w - 1, h - 1], "br": [-w, -h, w - 1, h - 1]}[name[-6:-4]]
            draw.ellipse(box, fill=BLACK + (224,))
        else:
            draw.rectangle([0, 0, w - 1, h - 1], fill=BLACK + (224,))
    else:
        draw.rectangle([0, 0, w - 1, h - 1], fill=WHITE, outline=BLUE if "-focused" in name else LIGHTGREY,
                       width=max(1, h // 15))
    return image


def main():
    os.makedirs(os.path.join(DIALOGS, "qvga"), exist_ok=True)
    os.makedirs(os.path.join(DIALOGS, "vga"), exist_ok=True)
    Image.new("RGBA", (2, 2), LIGHTGREY + (255,)).save(os.path.join(DIALOGS, "divider.png"), optimize=True)
    for name, qvga, vga in DIALOG_IMAGES:
        dialog(name, qvga).save(os.path.join(DIALOGS, "qvga", name), optimize=True)
        dialog(name, vga).save(os.path.join(DIALOGS, "vga", name), optimize=True)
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
