#!/usr/bin/python3
"""Draws the page strips' pictures, written to app/blades/resources/images/
(that folder joins every theme package, so the UI model names them
res://app/dragpanel-<name>.png):

- dragpanel-delete.png, 20 x 20: the sheet tab's delete button, a red
  rounded tile with a white cross;
- dragpanel-add.png, 40 x 40: the last sheet tab that appends a sheet, a
  green tab with a white plus;
- dragpanel-arrow-up.png and dragpanel-arrow-down.png, 24 x 8: the marks at
  the slide strip's ends that show more slides lie beyond, a light chevron
  on transparent ground;
- dragpanel-callout-delete.png and dragpanel-callout-duplicate.png, 32 x 32:
  the options of a held slide's popup, a rounded tile (red, teal) with a
  white cross or two overlapping pages.

Each picture is drawn four times larger and scaled down, for smooth edges.
The tiles keep a margin of their plain colour around the sign: what a test
looks for is that colour beside the white sign.

Run it from the repository root after changing the drawing; the pictures it
writes are committed.
"""
import os

from PIL import Image, ImageDraw

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "app", "blades", "resources", "images")

K = 4  # drawn at K times the size
INK = (255, 255, 255, 255)
DELETE = (0xC0, 0x39, 0x2B, 255)
ADD = (0x4C, 0xAF, 0x50, 255)
ARROW = (0xE8, 0xEE, 0xF4, 255)
DUPLICATE = (0x16, 0xA0, 0x85, 255)


def canvas(width, height):
    image = Image.new("RGBA", (width * K, height * K), (0, 0, 0, 0))
    return image, ImageDraw.Draw(image)


def box(x0, y0, x1, y1):
    return [x0 * K, y0 * K, x1 * K, y1 * K]


def bar(draw, a, b, width):
    """A line of that width with round ends, from a to b (small units)."""
    draw.line([(a[0] * K, a[1] * K), (b[0] * K, b[1] * K)], fill=INK, width=int(width * K))
    r = width * K / 2
    for x, y in (a, b):
        draw.ellipse([x * K - r, y * K - r, x * K + r, y * K + r], fill=INK)


def delete():
    image, d = canvas(20, 20)
    d.rounded_rectangle(box(0, 0, 20, 20), radius=4 * K, fill=DELETE)
    bar(d, (6.5, 6.5), (13.5, 13.5), 2.2)
    bar(d, (13.5, 6.5), (6.5, 13.5), 2.2)
    return image.resize((20, 20), Image.LANCZOS)


def add():
    image, d = canvas(40, 40)
    d.rectangle(box(0, 0, 40, 40), fill=ADD)
    bar(d, (20, 11), (20, 29), 3.5)
    bar(d, (11, 20), (29, 20), 3.5)
    return image.resize((40, 40), Image.LANCZOS)


def arrow(up):
    image, d = canvas(24, 8)
    tip, foot = (1.5, 6.5) if up else (6.5, 1.5)
    pts = [(5, foot), (12, tip), (19, foot)]
    d.line([(x * K, y * K) for x, y in pts], fill=ARROW, width=int(2.2 * K), joint="curve")
    r = 1.1 * K
    for x, y in (pts[0], pts[-1]):
        d.ellipse([x * K - r, y * K - r, x * K + r, y * K + r], fill=ARROW)
    return image.resize((24, 8), Image.LANCZOS)


def callout(fill, sign):
    image, d = canvas(32, 32)
    d.rounded_rectangle(box(0, 0, 32, 32), radius=6 * K, fill=fill)
    sign(d)
    return image.resize((32, 32), Image.LANCZOS)


def cross(d):
    bar(d, (10.5, 10.5), (21.5, 21.5), 3)
    bar(d, (21.5, 10.5), (10.5, 21.5), 3)


def pages(d):
    # The page behind as an outline, the one in front filled.
    d.rectangle(box(8, 7, 20, 22), outline=INK, width=int(2 * K))
    d.rectangle(box(13, 11, 25, 26), fill=INK)


def main():
    os.makedirs(OUT, exist_ok=True)
    pictures = {"delete": delete(), "add": add(), "arrow-up": arrow(True), "arrow-down": arrow(False),
                "callout-delete": callout(DELETE, cross), "callout-duplicate": callout(DUPLICATE, pages)}
    for name, image in pictures.items():
        image.save(os.path.join(OUT, "dragpanel-" + name + ".png"), optimize=True)


if __name__ == "__main__":
    main()
