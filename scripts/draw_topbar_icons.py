#!/usr/bin/python3
"""Draws the top bar's option pictures and those of its popups (file,
edit, insert and the insert popup's shapes page): a rounded tile in the
option's colour with a white sign on it, 32 x 32 with transparent corners, written to app/blades/resources/images/ as
topbar-<name>.png (that folder joins every theme package, so the UI model
names them res://app/topbar-<name>.png).

Each sign is drawn four times larger and scaled down, for smooth edges. The
tile keeps a margin of plain colour around the sign: what shows whether an
option is lit or dimmed is the tile's colour.

Run it from the repository root after changing the drawing; the pictures it
writes are committed.
"""
import math
import os

from PIL import Image, ImageDraw

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "app", "blades", "resources", "images")

SIZE = 32
K = 4  # drawn at K times the size
S = SIZE * K
INK = (255, 255, 255, 255)
SHADE = (255, 255, 255, 150)

# Picture name: tile colour (the colours the options had as plain tiles).
TILES = {
    "back": 0x5B8DEF, "file": 0x6FBF73, "undo": 0xE0A030, "redo": 0xE09030, "more": 0x9AA5B1,
    "search": 0x4FB3BF, "reflow": 0x8E7CC3, "stereo": 0x7A8B99, "rotate": 0xC27BA0, "slideshow": 0xD96C5F,
    "help": 0x5FA8D3, "view": 0x4C9F70, "keyboard": 0x8D99AE, "edit": 0xB5838D, "insert": 0x57CC99,
    "pages": 0xA0AEC0, "slides-up": 0xA0AEC0, "slides-down": 0xA0AEC0, "save": 0x4A90D9, "saveas": 0x3A80C9,
    "savepdf": 0xC0504D, "print": 0x7F8C8D, "email": 0xF39C12, "sharepdf": 0xD35400, "share": 0x16A085,
    "cut": 0xB5838D, "copy": 0x9D8189, "paste": 0x6D6875, "insert-shape": 0x57CC99, "insert-image": 0x38A3A5,
    "insert-photo": 0x22577A,
}
# The insert popup's shapes page: one tile colour, the shape drawn on it.
SHAPES = ["diamond", "ellipsewedgecallout", "rectwedgecallout", "pentagon", "star", "ellipse", "isocelestriangle",
          "righttriangle", "arrow", "leftrightarrow", "textbox", "line", "linewitharrow", "rect", "roundrect"]
TILES.update({"shape-" + name: 0x90A4B8 for name in SHAPES})


def rgba(colour):
    return (colour >> 16 & 0xFF, colour >> 8 & 0xFF, colour & 0xFF, 255)


def p(x, y):
    """A point of the 32 x 32 grid on the large canvas."""
    return (x * K, y * K)


def box(x0, y0, x1, y1):
    return [x0 * K, y0 * K, x1 * K, y1 * K]


def line(draw, points, width=2.5):
    draw.line([p(x, y) for x, y in points], fill=INK, width=int(width * K), joint="curve")
    for x, y in (points[0], points[-1]):
        r = width * K / 2
        draw.ellipse([x * K - r, y * K - r, x * K + r, y * K + r], fill=INK)


def arrow_head(draw, tip, direction, size=5):
    """A filled head at tip pointing along direction (radians, y down)."""
    x, y = tip
    a, b = direction + math.radians(150), direction - math.radians(150)
    draw.polygon([p(x, y), p(x + size * math.cos(a), y + size * math.sin(a)),
                  p(x + size * math.cos(b), y + size * math.sin(b))], fill=INK)


def arc(draw, centre, radius, start, end, width=2.5):
    """An arc from start to end degrees (clockwise, y down)."""
    cx, cy = centre
    draw.arc(box(cx - radius, cy - radius, cx + radius, cy + radius), start, end, fill=INK, width=int(width * K))


def page(draw, x0, y0, x1, y1, fold=4, fill=INK):
    draw.polygon([p(x0, y0), p(x1 - fold, y0), p(x1, y0 + fold), p(x1, y1), p(x0, y1)], fill=fill)


def sign_back(d):
    line(d, [(23, 16), (10, 16)])
    arrow_head(d, (8, 16), math.pi, 8)


def sign_file(d, fill=INK):
    page(d, 10, 7, 22, 25, 5, fill)


def sign_undo(d, mirror=False):
    # A hook: out along the top, round and back, the head at the start.
    arc(d, (17, 17), 6, 270, 90) if not mirror else arc(d, (15, 17), 6, 90, 270)
    if not mirror:
        line(d, [(17, 11), (12, 11)])
        line(d, [(17, 23), (12, 23)])
        arrow_head(d, (8, 11), math.pi, 7)
    else:
        line(d, [(15, 11), (20, 11)])
        line(d, [(15, 23), (20, 23)])
        arrow_head(d, (24, 11), 0, 7)


def sign_more(d):
    for x in (9, 16, 23):
        d.ellipse(box(x - 2.5, 13.5, x + 2.5, 18.5), fill=INK)


def sign_search(d):
    d.ellipse(box(8, 8, 20, 20), outline=INK, width=int(2.5 * K))
    line(d, [(19, 19), (24, 24)], 3.5)


def sign_reflow(d):
    for i, w in enumerate([16, 12, 16, 9]):
        y = 9 + i * 4.5
        d.rectangle(box(8, y, 8 + w, y + 2), fill=INK)


def sign_stereo(d):
    page(d, 7, 9, 16, 23, 3)
    page(d, 17, 9, 26, 23, 3, SHADE)


def sign_rotate(d):
    arc(d, (16, 16), 7, 200, 490)
    arrow_head(d, (9.4, 12.5), math.radians(-70), 6)


def sign_slideshow(d):
    d.rounded_rectangle(box(7, 9, 25, 22), radius=1.5 * K, outline=INK, width=int(2 * K))
    d.polygon([p(14, 12.5), p(14, 18.5), p(19, 15.5)], fill=INK)
    line(d, [(16, 22), (16, 25)], 2)


def sign_help(d):
    arc(d, (16, 12.5), 4.5, 180, 400)
    line(d, [(19, 16), (16, 18), (16, 20)])
    d.ellipse(box(14.5, 22.5, 17.5, 25.5), fill=INK)


def sign_view(d):
    """An eye: the lids' outline and the iris."""
    d.polygon([p(5, 16), p(10, 11), p(16, 9.5), p(22, 11), p(27, 16), p(22, 21), p(16, 22.5), p(10, 21)], fill=INK)
    d.ellipse(box(11.5, 11.5, 20.5, 20.5), fill=(0, 0, 0, 0))
    d.ellipse(box(13.5, 13.5, 18.5, 18.5), fill=INK)


def sign_keyboard(d):
    d.rounded_rectangle(box(6, 10, 26, 23), radius=2 * K, outline=INK, width=int(2 * K))
    for y in (13, 16):
        for i in range(5):
            x = 9 + i * 3
            d.rectangle(box(x, y, x + 1.6, y + 1.6), fill=INK)
    d.rectangle(box(11, 19, 21, 20.5), fill=INK)


def sign_edit(d):
    # A pencil leaning right.
    d.polygon([p(20, 7), p(25, 12), p(13, 24), p(8, 19)], fill=INK)
    d.polygon([p(8, 19), p(13, 24), p(7, 25)], fill=SHADE)


def sign_insert(d):
    d.rectangle(box(14.5, 8, 17.5, 24), fill=INK)
    d.rectangle(box(8, 14.5, 24, 17.5), fill=INK)


def sign_pages(d):
    page(d, 13, 6, 24, 21, 3, SHADE)
    page(d, 8, 11, 19, 26, 3)


def sign_slides(d, up):
    """The strip of slides and an arrow the way it moves."""
    d.rectangle(box(7, 7 if up else 19, 25, 13 if up else 25), fill=SHADE)
    if up:
        line(d, [(16, 25), (16, 19)], 2.5)
        arrow_head(d, (16, 15), -math.pi / 2, 6)
    else:
        line(d, [(16, 7), (16, 13)], 2.5)
        arrow_head(d, (16, 17), math.pi / 2, 6)


def sign_save(d):
    """A disk: its outline, the shutter at the top and the label below."""
    d.rounded_rectangle(box(7, 7, 25, 25), radius=2 * K, outline=INK, width=int(2 * K))
    d.rectangle(box(11, 7, 21, 13), fill=INK)
    d.rectangle(box(10.5, 17, 21.5, 25), fill=INK)


def sign_saveas(d):
    sign_save(d)
    d.ellipse(box(17, 17, 29, 29), fill=(0, 0, 0, 0))
    d.rectangle(box(22, 19, 24, 27), fill=INK)
    d.rectangle(box(19, 22, 27, 24), fill=INK)


def sign_savepdf(d):
    """A page with a band across it."""
    page(d, 9, 6, 23, 26, 4)
    d.rectangle(box(9, 14, 23, 19), fill=(0, 0, 0, 0))
    d.rectangle(box(7, 15, 25, 18), fill=SHADE)


def sign_print(d):
    d.rectangle(box(11, 7, 21, 12), fill=INK)
    d.rounded_rectangle(box(7, 12, 25, 21), radius=1.5 * K, fill=INK)
    d.rectangle(box(11, 18, 21, 25), fill=INK)
    d.rectangle(box(12.5, 19.5, 19.5, 23.5), fill=(0, 0, 0, 0))


def sign_email(d):
    d.rectangle(box(7, 10, 25, 23), fill=INK)
    d.line([p(7, 10), p(16, 17), p(25, 10)], fill=(0, 0, 0, 0), width=int(2 * K))


def sign_sharepdf(d):
    page(d, 7, 7, 19, 25, 4)
    line(d, [(17, 18), (23, 18)], 2.5)
    arrow_head(d, (26, 18), 0, 6)


def sign_share(d):
    nodes = [(10, 16), (22, 9), (22, 23)]
    line(d, [nodes[1], nodes[0], nodes[2]], 2)
    for x, y in nodes:
        d.ellipse(box(x - 3.5, y - 3.5, x + 3.5, y + 3.5), fill=INK)


def sign_cut(d):
    """Scissors: two rings and crossed blades."""
    line(d, [(11, 7), (19, 19)], 2.2)
    line(d, [(21, 7), (13, 19)], 2.2)
    for x in (10.5, 21.5):
        d.ellipse(box(x - 4, 18, x + 4, 26), outline=INK, width=int(2 * K))


def sign_copy(d):
    page(d, 13, 6, 24, 21, 3, SHADE)
    page(d, 8, 11, 19, 26, 3)


def sign_paste(d):
    d.rounded_rectangle(box(8, 9, 24, 26), radius=1.5 * K, outline=INK, width=int(2 * K))
    d.rounded_rectangle(box(12, 6, 20, 11), radius=1 * K, fill=INK)
    for y in (15, 19):
        d.rectangle(box(11.5, y, 20.5, y + 1.6), fill=INK)


def sign_image(d):
    """A framed landscape: a hill and the sun."""
    d.rectangle(box(7, 9, 25, 23), outline=INK, width=int(2 * K))
    d.polygon([p(9, 21), p(15, 14), p(19, 18), p(21, 16), p(23, 21)], fill=INK)
    d.ellipse(box(18.5, 11, 21.5, 14), fill=INK)


def sign_photo(d):
    """A camera."""
    d.rounded_rectangle(box(6, 11, 26, 24), radius=2 * K, fill=INK)
    d.rectangle(box(12, 8, 19, 11), fill=INK)
    d.ellipse(box(11.5, 13, 20.5, 22), fill=(0, 0, 0, 0))
    d.ellipse(box(13.5, 15, 18.5, 20), fill=INK)


def sign_shapes(d):
    d.rectangle(box(7, 15, 17, 25), fill=INK)
    d.ellipse(box(13, 7, 25, 19), fill=SHADE)


def shape(name):
    """The sign of one of the shapes page's shapes."""
    def draw(d):
        if name == "diamond":
            d.polygon([p(16, 7), p(25, 16), p(16, 25), p(7, 16)], fill=INK)
        elif name == "ellipsewedgecallout":
            d.ellipse(box(6, 7, 26, 21), fill=INK)
            d.polygon([p(10, 17), p(15, 19), p(8, 26)], fill=INK)
        elif name == "rectwedgecallout":
            d.rectangle(box(6, 7, 26, 20), fill=INK)
            d.polygon([p(10, 19), p(15, 19), p(8, 26)], fill=INK)
        elif name == "pentagon":
            d.polygon([p(7, 9), p(20, 9), p(26, 16), p(20, 23), p(7, 23)], fill=INK)
        elif name == "star":
            points = []
            for i in range(10):
                r = 10 if i % 2 == 0 else 4.2
                a = math.radians(-90 + 36 * i)
                points.append(p(16 + r * math.cos(a), 17 + r * math.sin(a)))
            d.polygon(points, fill=INK)
        elif name == "ellipse":
            d.ellipse(box(6, 9, 26, 23), fill=INK)
        elif name == "isocelestriangle":
            d.polygon([p(16, 7), p(26, 25), p(6, 25)], fill=INK)
        elif name == "righttriangle":
            d.polygon([p(7, 7), p(25, 25), p(7, 25)], fill=INK)
        elif name == "arrow":
            d.polygon([p(6, 13), p(17, 13), p(17, 8), p(26, 16), p(17, 24), p(17, 19), p(6, 19)], fill=INK)
        elif name == "leftrightarrow":
            d.polygon([p(6, 16), p(12, 9), p(12, 13), p(20, 13), p(20, 9), p(26, 16), p(20, 23), p(20, 19),
                       p(12, 19), p(12, 23)], fill=INK)
        elif name == "textbox":
            d.rectangle(box(6, 7, 26, 25), outline=INK, width=int(1.5 * K))
            d.rectangle(box(11, 11, 21, 13.5), fill=INK)
            d.rectangle(box(14.75, 11, 17.25, 22), fill=INK)
        elif name == "line":
            line(d, [(8, 24), (24, 8)], 2.5)
        elif name == "linewitharrow":
            line(d, [(8, 24), (21, 11)], 2.5)
            arrow_head(d, (25, 7), -math.pi / 4, 8)
        elif name == "rect":
            d.rectangle(box(6, 9, 26, 23), fill=INK)
        elif name == "roundrect":
            d.rounded_rectangle(box(6, 9, 26, 23), radius=4 * K, fill=INK)
    return draw


SIGNS = {
    "back": sign_back, "file": sign_file, "undo": sign_undo, "redo": lambda d: sign_undo(d, True),
    "more": sign_more, "search": sign_search, "reflow": sign_reflow, "stereo": sign_stereo,
    "rotate": sign_rotate, "slideshow": sign_slideshow, "help": sign_help, "view": sign_view,
    "keyboard": sign_keyboard, "edit": sign_edit, "insert": sign_insert, "pages": sign_pages,
    "slides-up": lambda d: sign_slides(d, True), "slides-down": lambda d: sign_slides(d, False),
    "save": sign_save, "saveas": sign_saveas, "savepdf": sign_savepdf, "print": sign_print,
    "email": sign_email, "sharepdf": sign_sharepdf, "share": sign_share, "cut": sign_cut, "copy": sign_copy,
    "paste": sign_paste, "insert-shape": sign_shapes, "insert-image": sign_image, "insert-photo": sign_photo,
}
SIGNS.update({"shape-" + name: shape(name) for name in SHAPES})


def icon(name):
    """The tile with its sign: the sign is drawn on its own layer (where
    it cuts holes they show the tile again) and laid over the tile."""
    tile = Image.new("RGBA", (S, S), (0, 0, 0, 0))
    ImageDraw.Draw(tile).rounded_rectangle([0, 0, S - 1, S - 1], radius=6 * K, fill=rgba(TILES[name]))
    sign = Image.new("RGBA", (S, S), (0, 0, 0, 0))
    SIGNS[name](ImageDraw.Draw(sign))
    tile.alpha_composite(sign)
    # The sign's cut-outs (alpha 0 inside it) leave the tile as it was.
    return tile.resize((SIZE, SIZE), Image.LANCZOS)


def main():
    os.makedirs(OUT, exist_ok=True)
    for name in TILES:
        icon(name).save(os.path.join(OUT, "topbar-" + name + ".png"), optimize=True)


if __name__ == "__main__":
    main()
