#!/usr/bin/python3
"""Draws the pictures of the file viewer's line, cell and list format
controls: the line thickness, line type and line cap samples shown in the
line blades' wheels, the cell alignment buttons (in a row, in a column and
in the 3 x 3 grid), merge and size buttons (each plain and pressed), the
list style and indent buttons, the input boxes of the cell dimensions
slider, the bold, italic and underline toggles
(each plain and pressed), the spinner's wheel, band, shade and mark, and the
colour swatches' frame (plain and chosen) and "no colour" picture. They go
to app/blades/resources/images/,
which scripts/pack_mcf.py packs into every theme package, where
"res://app/" names them.

Run it from the repository root after changing the drawing; the pictures it
writes are committed.
"""
import os

from PIL import Image, ImageDraw

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "app", "blades", "resources", "images")

CLEAR = (0, 0, 0, 0)
INK = (236, 239, 241, 255)
BUTTON = (55, 71, 79, 255)
PRESSED = (255, 202, 40, 255)
DARK = (38, 50, 56, 255)
MARK = (79, 195, 247, 255)
FIELD = (207, 216, 220, 255)

# Line thickness samples: (name, thickness in points).
THICKNESSES = [("25", 0.25), ("50", 0.5), ("75", 0.75), ("100", 1), ("150", 1.5), ("225", 2.25), ("300", 3),
               ("450", 4.5), ("600", 6)]

# Line types: (name, dash pattern in units of the line's thickness; empty: solid).
TYPES = [("solid", []), ("dotSys", [1, 1]), ("dotGEL", [1, 3]), ("dashSys", [3, 1]), ("dashGEL", [4, 3]),
         ("longDashGEL", [8, 3]), ("dashDotSys", [3, 1, 1, 1]), ("dashDotGEL", [4, 3, 1, 3]),
         ("longDashDotGEL", [8, 3, 1, 3]), ("dashDotDotSys", [3, 1, 1, 1, 1, 1]),
         ("longDashDotDotGEL", [8, 3, 1, 3, 1, 3])]

CAPS = ["none", "circle", "square", "diamond", "small-arrow", "large-arrow"]

SAMPLE = (160, 36)
BUTTON_SIZE = (56, 56)


def save(image, name):
    image.save(os.path.join(OUT, name + ".png"))


def thickness(points):
    """A horizontal bar as thick as the line (at least one pixel)."""
    image = Image.new("RGBA", SAMPLE, CLEAR)
    draw = ImageDraw.Draw(image)
    h = max(1, round(points * 2))
    y = SAMPLE[1] // 2 - h // 2
    draw.rectangle([8, y, SAMPLE[0] - 9, y + h - 1], fill=INK)
    return image


def dashes(pattern):
    """A 3-pixel line with the type's dashes."""
    image = Image.new("RGBA", SAMPLE, CLEAR)
    draw = ImageDraw.Draw(image)
    y = SAMPLE[1] // 2 - 1
    if not pattern:
        draw.rectangle([8, y, SAMPLE[0] - 9, y + 2], fill=INK)
        return image
    x, i, unit = 8, 0, 3
    while x < SAMPLE[0] - 8:
        length = pattern[i % len(pattern)] * unit
        if i % 2 == 0:
            draw.rectangle([x, y, min(x + length, SAMPLE[0] - 8) - 1, y + 2], fill=INK)
        x += length
        i += 1
    return image


def cap(kind, end):
    """A line with the cap drawn at its start (or end)."""
    w, h = 120, 36
    image = Image.new("RGBA", (w, h), CLEAR)
    draw = ImageDraw.Draw(image)
    cy = h // 2
    draw.rectangle([14, cy - 1, w - 15, cy + 1], fill=INK)
    cx = w - 16 if end else 16
    s = 7
    d = -1 if end else 1
    if kind == "circle":
        draw.ellipse([cx - s, cy - s, cx + s, cy + s], fill=INK)
    elif kind == "square":
        draw.rectangle([cx - s + 1, cy - s + 1, cx + s - 1, cy + s - 1], fill=INK)
    elif kind == "diamond":
        draw.polygon([(cx - s - 1, cy), (cx, cy - s - 1), (cx + s + 1, cy), (cx, cy + s + 1)], fill=INK)
    elif kind == "small-arrow":
        draw.polygon([(cx - d * 6, cy), (cx + d * 6, cy - 6), (cx + d * 6, cy + 6)], fill=INK)
    elif kind == "large-arrow":
        draw.polygon([(cx - d * 10, cy), (cx + d * 10, cy - 11), (cx + d * 10, cy + 11)], fill=INK)
    return image


def button(pressed):
    image = Image.new("RGBA", BUTTON_SIZE, CLEAR)
    draw = ImageDraw.Draw(image)
    draw.rounded_rectangle([1, 1, BUTTON_SIZE[0] - 2, BUTTON_SIZE[1] - 2], radius=8,
                           fill=PRESSED if pressed else BUTTON)
    return image, draw


def ink(pressed):
    return DARK if pressed else INK


def halign(where, pressed):
    """Four text lines flush left, centred or flush right."""
    image, draw = button(pressed)
    widths = [36, 24, 36, 18]
    for i, lw in enumerate(widths):
        y = 13 + i * 8
        x = 10 if where == "left" else (56 - lw) // 2 if where == "center" else 46 - lw
        draw.rectangle([x, y, x + lw - 1, y + 3], fill=ink(pressed))
    return image


def valign(where, pressed):
    """A box with two text lines at its top, middle or bottom."""
    image, draw = button(pressed)
    draw.rectangle([9, 9, 46, 46], outline=ink(pressed), width=2)
    y = 14 if where == "top" else 23 if where == "middle" else 32
    draw.rectangle([15, y, 40, y + 3], fill=ink(pressed))
    draw.rectangle([15, y + 6, 34, y + 9], fill=ink(pressed))
    return image


# The cell alignment grid's nine buttons: (name, column, row), each a box
# with two text lines in its corner, at its edge's middle or in its centre.
GRID_ALIGN = [("top-left", 0, 0), ("top-up", 1, 0), ("top-right", 2, 0), ("left", 0, 1), ("middle", 1, 1),
              ("right", 2, 1), ("bottom-left", 0, 2), ("bottom-down", 1, 2), ("bottom-right", 2, 2)]


def grid_align(column, row, pressed):
    """A box with two short text lines at one of its nine places."""
    image, draw = button(pressed)
    draw.rectangle([9, 9, 46, 46], outline=ink(pressed), width=2)
    x = 14 + column * 7
    y = 14 + row * 11
    draw.rectangle([x, y, x + 13, y + 3], fill=ink(pressed))
    draw.rectangle([x + (column * 3), y + 6, x + (column * 3) + 7, y + 9], fill=ink(pressed))
    return image


def merge(pressed):
    """Two cells with arrows meeting (plain) or one cell (pressed)."""
    image, draw = button(pressed)
    draw.rectangle([8, 14, 47, 41], outline=ink(pressed), width=2)
    if not pressed:
        draw.line([27, 14, 27, 41], fill=ink(pressed), width=2)
    draw.polygon([(14, 24), (22, 28), (14, 32)], fill=ink(pressed))
    draw.polygon([(41, 24), (33, 28), (41, 32)], fill=ink(pressed))
    return image


def size(which, pressed=False):
    """A double-headed arrow across (width) or along (height)."""
    image, draw = button(pressed)
    if which == "width":
        draw.rectangle([12, 27, 43, 29], fill=ink(pressed))
        draw.polygon([(8, 28), (16, 21), (16, 35)], fill=ink(pressed))
        draw.polygon([(47, 28), (39, 21), (39, 35)], fill=ink(pressed))
    else:
        draw.rectangle([27, 12, 29, 43], fill=ink(pressed))
        draw.polygon([(28, 8), (21, 16), (35, 16)], fill=ink(pressed))
        draw.polygon([(28, 47), (21, 39), (35, 39)], fill=ink(pressed))
    return image


def listing(kind, pressed):
    """Three lines led by nothing, numbers or bullets."""
    image, draw = button(pressed)
    for i in range(3):
        y = 14 + i * 11
        if kind == "bullet":
            draw.ellipse([9, y - 1, 15, y + 5], fill=ink(pressed))
        elif kind == "number":
            draw.rectangle([9, y, 14, y + 4], outline=ink(pressed), width=1)
        draw.rectangle([20 if kind != "none" else 10, y, 46, y + 3], fill=ink(pressed))
    return image


def indent(right):
    image, draw = button(False)
    for i in range(4):
        y = 12 + i * 9
        draw.rectangle([24, y, 46, y + 3], fill=INK)
    tip, back = (20, 8) if right else (8, 20)
    draw.polygon([(back, 20), (tip, 27), (back, 34)], fill=MARK)
    return image


def input_box(label):
    """A rounded field with a small tag naming what it sizes, a nine-patch
    (52 pixels on the left, 14 on the other sides) whose middle stretches
    under the slider: light enough for the dark size label, dark enough for
    the white thumb."""
    image = Image.new("RGBA", (360, 56), CLEAR)
    draw = ImageDraw.Draw(image)
    draw.rounded_rectangle([1, 1, 358, 54], radius=10, fill=FIELD, outline=(144, 164, 174, 255), width=2)
    draw.rounded_rectangle([6, 8, 46, 47], radius=6, fill=BUTTON)
    if label == "width":
        draw.rectangle([13, 27, 39, 28], fill=INK)
        draw.polygon([(10, 28), (16, 23), (16, 33)], fill=INK)
        draw.polygon([(42, 28), (36, 23), (36, 33)], fill=INK)
    else:
        draw.rectangle([25, 14, 26, 41], fill=INK)
        draw.polygon([(26, 11), (21, 17), (31, 17)], fill=INK)
        draw.polygon([(26, 44), (21, 38), (31, 38)], fill=INK)
    return image


def text_style(which, pressed):
    """A bold B, a slanted I or an underlined U, drawn from strokes."""
    image, draw = button(pressed)
    c = ink(pressed)
    if which == "bold":
        draw.rectangle([18, 12, 24, 43], fill=c)
        draw.rounded_rectangle([18, 12, 36, 27], radius=7, outline=c, width=6)
        draw.rounded_rectangle([18, 27, 38, 43], radius=8, outline=c, width=6)
    elif which == "italic":
        draw.polygon([(27, 12), (32, 12), (28, 43), (23, 43)], fill=c)
        draw.rectangle([24, 12, 36, 14], fill=c)
        draw.rectangle([19, 41, 31, 43], fill=c)
    else:
        draw.rectangle([17, 11, 20, 32], fill=c)
        draw.rectangle([35, 11, 38, 32], fill=c)
        draw.arc([17, 23, 38, 39], 0, 180, fill=c, width=4)
        draw.rectangle([15, 43, 40, 45], fill=c)
    return image


WHEEL = (28, 40, 51, 255)
WHEEL_EDGE = (69, 90, 100, 255)
BAND = (79, 195, 247)
SWATCH_RING = (176, 190, 197, 255)
SWATCH_SIZE = (40, 40)
# The wheel's shade darkens this many pixels at its top and bottom.
SHADE = 28


def wheel():
    """The spinner's wheel: a dark rounded panel with a lighter rim, drawn
    as a nine-patch (8-pixel margins) that stretches to the spinner."""
    image = Image.new("RGBA", (24, 24), CLEAR)
    draw = ImageDraw.Draw(image)
    draw.rounded_rectangle([0, 0, 23, 23], radius=6, fill=WHEEL, outline=WHEEL_EDGE, width=1)
    return image


def shade():
    """The drum's shade over the wheel: black fading out from the top and
    bottom edges towards the middle, clear between (a nine-patch whose
    top and bottom margins are SHADE pixels)."""
    w, h = 8, SHADE * 2 + 4
    image = Image.new("RGBA", (w, h), CLEAR)
    for y in range(SHADE):
        alpha = round(150 * ((SHADE - y) / SHADE) ** 2)
        for x in range(w):
            image.putpixel((x, y), (0, 0, 0, alpha))
            image.putpixel((x, h - 1 - y), (0, 0, 0, alpha))
    return image


def band():
    """The band over the chosen row: a translucent strip with brighter
    rules along its top and bottom, tiled across the wheel."""
    w, h = 8, 40
    image = Image.new("RGBA", (w, h), BAND + (70,))
    draw = ImageDraw.Draw(image)
    draw.rectangle([0, 0, w - 1, 1], fill=BAND + (220,))
    draw.rectangle([0, h - 2, w - 1, h - 1], fill=BAND + (220,))
    return image


def mark():
    """The mark beside the chosen row: a rounded amber bar."""
    image = Image.new("RGBA", (10, 24), CLEAR)
    draw = ImageDraw.Draw(image)
    draw.rounded_rectangle([2, 1, 7, 22], radius=3, fill=PRESSED)
    return image


def swatch_frame(chosen):
    """The frame over a swatch's colour (a square two thirds of the cell,
    centred): a thin rim round the colour, and for the chosen swatch an
    amber ring outside it."""
    image = Image.new("RGBA", SWATCH_SIZE, CLEAR)
    draw = ImageDraw.Draw(image)
    w, h = SWATCH_SIZE
    inner = (w - w * 2 // 3) // 2
    draw.rectangle([inner - 1, inner - 1, w - inner, h - inner], outline=SWATCH_RING, width=1)
    if chosen:
        draw.rounded_rectangle([1, 1, w - 2, h - 2], radius=6, outline=PRESSED, width=3)
    return image


def no_colour():
    """"No colour": a light checkerboard crossed by a red line, the size of
    a swatch's colour square."""
    n = SWATCH_SIZE[0] * 2 // 3
    image = Image.new("RGBA", (n, n), (255, 255, 255, 255))
    draw = ImageDraw.Draw(image)
    for y in range(0, n, 5):
        for x in range(0, n, 5):
            if (x // 5 + y // 5) % 2:
                draw.rectangle([x, y, x + 4, y + 4], fill=(207, 216, 220, 255))
    draw.line([1, n - 2, n - 2, 1], fill=(229, 57, 53, 255), width=3)
    return image


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, points in THICKNESSES:
        save(thickness(points), "lineThickness-" + name)
    for name, pattern in TYPES:
        save(dashes(pattern), "lineType-" + name + "-tile")
    save(cap("none", False), "lineCapping-none")
    for kind in CAPS[1:]:
        save(cap(kind, False), "lineCapping-" + kind + "-start")
        save(cap(kind, True), "lineCapping-" + kind + "-end")
    for where in ["left", "center", "right"]:
        save(halign(where, False), "blade-properties-halign-" + where)
        save(halign(where, True), "blade-properties-halign-" + where + "-pressed")
    for where in ["top", "middle", "bottom"]:
        save(valign(where, False), "blade-properties-valign-" + where)
        save(valign(where, True), "blade-properties-valign-" + where + "-pressed")
    for name, column, row in GRID_ALIGN:
        # The bottom right button's pressed picture is named with "-press".
        save(grid_align(column, row, False), "contextual-grid-align-" + name + "-up")
        save(grid_align(column, row, True),
             "contextual-grid-align-" + name + ("-press" if name == "bottom-right" else "-pressed"))
    save(merge(False), "blade-properties-merge")
    save(merge(True), "blade-properties-merge-pressed")
    for which in ["width", "height"]:
        save(size(which), "blade-properties-size-" + which)
    for kind in ["none", "number", "bullet"]:
        save(listing(kind, False), "blade-properties-list-" + kind)
        save(listing(kind, True), "blade-properties-list-" + kind + "-pressed")
    save(indent(False), "blade-properties-indent-left")
    save(indent(True), "blade-properties-indent-right")
    save(input_box("width"), "blade-input-box-width")
    save(input_box("height"), "blade-input-box-height")
    for which in ["bold", "italic", "underline"]:
        save(text_style(which, False), "blade-properties-" + which)
        save(text_style(which, True), "blade-properties-" + which + "-pressed")
    save(wheel(), "spinner-wheel")
    save(shade(), "spinner-shade")
    save(band(), "spinner-band-tile")
    save(mark(), "spinner-mark")
    save(swatch_frame(False), "blade-properties-colour-frame")
    save(swatch_frame(True), "blade-properties-colour-frame-chosen")
    save(no_colour(), "blade-properties-transparent")


if __name__ == "__main__":
    main()
