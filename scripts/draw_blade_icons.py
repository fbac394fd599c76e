#!/usr/bin/python3
"""Draws the pictures of the editing blades' options and of the context
popup's section buttons, in the top bar's manner: a rounded tile in the
option's colour with a white sign on it, the sign drawn on the same 32-unit
grid as the top bar's (scripts/draw_topbar_icons.py, whose drawing helpers
it uses) and scaled to the picture's size. They go to
app/blades/resources/images/, which scripts/pack_mcf.py packs into every
theme package, where "res://app/" names them:

    blade-actions-<name>.png     48 x 48, the blades' options and the
                                 context popup's section buttons
    blade-properties-<name>.png  48 x 48, the popup's alignment and list
                                 buttons that follow the selection
    blade-<name>.png             48 x 48, the search and cut/copy/paste
                                 blades' options
    contextual-mini-<name>.png   24 x 24, the icon beside a popup page's
                                 title
    numberformat-<name>.png      22 x 22, the number-format rows' pictures:
                                 the chooser's arrow (slate, amber while
                                 pressed), the detail rows' tick box (slate
                                 and empty, green and ticked) and the custom
                                 rows' plus (slate, amber while enabled)

The tile keeps a margin of plain colour around the sign, so that its
colour (which says, for instance, whether the scrapbook holds a scrap)
shows all round it.

Run it from the repository root after changing the drawing; the pictures it
writes are committed.
"""
import math
import os
import sys

from PIL import Image, ImageDraw

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from draw_topbar_icons import (INK, K, OUT, S, SHADE, arc, arrow_head, box, line, p, page, rgba,  # noqa: E402
                               sign_copy, sign_cut, sign_paste, sign_search)

CLEAR = (0, 0, 0, 0)
OPTION = 0x4FA3E0      # an option's tile
EMPTY = 0x5A6672       # the scrapbook option while it holds nothing
SCRAP = 0xE0A040       # the scrapbook option holding a scrap
STEP = 0x4F9DDE        # the search blade's step options
DONE = 0x7A8694        # the search blade's done option
MINI = 0x4FC3F7        # the icon beside a popup page's title
SLATE = 0x546E7A       # a number-format row's picture, off
AMBER = 0xFFCA28       # the same, pressed or enabled
GREEN = 0x66BB6A       # a detail row's tick, on


def bar(d, x0, y0, x1, y1, fill=INK):
    d.rectangle(box(x0, y0, x1, y1), fill=fill)


def grid(d, x0, y0, x1, y1, rows, cols, width=1.5):
    """A table's outline and its inner rules."""
    d.rectangle(box(x0, y0, x1, y1), outline=INK, width=int(width * K))
    for i in range(1, rows):
        y = y0 + (y1 - y0) * i / rows
        bar(d, x0, y - width / 2, x1, y + width / 2)
    for i in range(1, cols):
        x = x0 + (x1 - x0) * i / cols
        bar(d, x - width / 2, y0, x + width / 2, y1)


def letter_a(d, x0, y0, x1, y1, width=2.5, fill=INK):
    """A capital A standing in the box."""
    mid = (x0 + x1) / 2
    d.line([p(x0, y1), p(mid, y0), p(x1, y1)], fill=fill, width=int(width * K), joint="curve")
    t = 0.62
    d.line([p(x0 + (mid - x0) * (1 - t) + 0.6, y0 + (y1 - y0) * t),
            p(x1 - (x1 - mid) * (1 - t) - 0.6, y0 + (y1 - y0) * t)], fill=fill, width=int(width * 0.8 * K))


def text_lines(d, x0, y0, widths, gap=4.5, height=2):
    for i, w in enumerate(widths):
        y = y0 + i * gap
        bar(d, x0, y, x0 + w, y + height)


def plus(d, cx, cy, r=4, width=2.2, fill=INK):
    bar(d, cx - width / 2, cy - r, cx + width / 2, cy + r, fill)
    bar(d, cx - r, cy - width / 2, cx + r, cy + width / 2, fill)


def minus(d, cx, cy, r=4, width=2.2, fill=INK):
    bar(d, cx - r, cy - width / 2, cx + r, cy + width / 2, fill)


def hole(d, x0, y0, x1, y1):
    d.rectangle(box(x0, y0, x1, y1), fill=CLEAR)


def ring(d, cx, cy, r, fill=CLEAR):
    d.ellipse(box(cx - r, cy - r, cx + r, cy + r), fill=fill)


def sign_format(d):
    """A brush: the handle leaning right and the bristles at its foot."""
    line(d, [(24, 6), (17, 15)], 3)
    d.polygon([p(14, 13), p(20, 18), p(15, 24), p(7, 26), p(9, 18)], fill=INK)
    d.line([p(11, 21), p(9, 25)], fill=CLEAR, width=int(1 * K))


def sign_textedit(d):
    """Lines of text and an upright caret with its serifs."""
    text_lines(d, 6, 8, [12, 9, 12, 7])
    bar(d, 22, 7, 24, 25)
    bar(d, 19, 6, 27, 8)
    bar(d, 19, 24, 27, 26)


def sign_scrapbook(d, scrap):
    """An open book seen from above; holding a scrap, a slip lies on it."""
    d.polygon([p(5, 9), p(15, 11), p(15, 25), p(5, 23)], fill=INK)
    d.polygon([p(17, 11), p(27, 9), p(27, 23), p(17, 25)], fill=SHADE)
    if scrap:
        d.polygon([p(12, 13), p(24, 10.5), p(25.5, 17), p(13.5, 19.5)], fill=CLEAR)
        d.polygon([p(13, 14), p(23.5, 11.8), p(24.5, 16.4), p(14, 18.6)], fill=INK)


def sign_cell_format(d):
    """A table with its head row filled in."""
    grid(d, 6, 8, 26, 24, 3, 3)
    bar(d, 6, 8, 26, 13.3)


def sign_insert_row_column(d):
    grid(d, 5, 6, 20, 21, 3, 3)
    ring(d, 22, 22, 7)
    plus(d, 22, 22, 5, 2.5)


def sign_cell_edit(d):
    """A cell and a pencil writing in it."""
    d.rectangle(box(5, 14, 21, 26), outline=INK, width=int(1.8 * K))
    d.polygon([p(22, 5), p(27, 10), p(17, 20), p(12, 15)], fill=INK)
    d.polygon([p(12, 15), p(17, 20), p(10.5, 21.5)], fill=SHADE)


def sign_line_properties(d):
    for y, w in ((9, 1.2), (15, 2.4), (22, 4)):
        bar(d, 7, y - w / 2, 25, y + w / 2)


def sign_line_type(d):
    bar(d, 6, 8, 26, 10.5)
    for x in range(6, 26, 6):
        bar(d, x, 15, x + 4, 17.5)
    for x in range(6, 26, 4):
        bar(d, x, 22, x + 1.8, 24.5)


def sign_line_thickness(d):
    for y, w in ((8, 1), (13, 2), (19, 3), (25.5, 4.5)):
        bar(d, 7, y - w / 2, 25, y + w / 2)


def sign_line_colour(d):
    """A slanting line over a swatch."""
    line(d, [(7, 16), (25, 7)], 2.5)
    d.rectangle(box(7, 19, 25, 26), fill=INK)
    hole(d, 9, 21, 23, 24)
    bar(d, 9, 21, 17, 24, SHADE)


def sign_shape_colour(d):
    """A drop of paint beside a filled square."""
    d.rectangle(box(5, 12, 17, 24), fill=SHADE)
    d.polygon([p(21, 6), p(26, 15), p(16, 15)], fill=INK)
    ring(d, 21, 17.5, 5, INK)


def sign_shape_arrange(d):
    """Two overlapping shapes, one in front of the other."""
    d.rectangle(box(6, 6, 19, 19), fill=SHADE)
    d.rectangle(box(12, 12, 27, 27), fill=CLEAR)
    d.rectangle(box(13, 13, 26, 26), fill=INK)


def sign_arrange(front, step):
    """The order pictures: the shape moved drawn solid, the others as
    outlines, an arrow the way it goes (to the front or back, or one
    step)."""
    def draw(d):
        d.rectangle(box(12, 9, 26, 23), outline=INK, width=int(1.5 * K))
        if step:
            d.rectangle(box(5, 13, 15, 23) if not front else box(9, 5, 19, 15), fill=INK)
        else:
            d.rectangle(box(8, 12, 22, 26), outline=INK, width=int(1.5 * K))
            if front:
                d.rectangle(box(4, 15, 16, 27), fill=INK)
            else:
                d.rectangle(box(16, 5, 28, 17), fill=INK)
    return draw


def sign_text_format(d):
    letter_a(d, 6, 7, 18, 22)
    text_lines(d, 20, 10, [6, 6, 6], 4.5, 2)
    bar(d, 6, 24.5, 26, 26.5)


def sign_alignment(d, where="left"):
    widths = [20, 13, 20, 9]
    for i, w in enumerate(widths):
        y = 8 + i * 4.5
        x0 = 6 if where == "left" else (26 - w if where == "right" else 16 - w / 2)
        bar(d, x0, y, x0 + w, y + 2.2)


def sign_cell_size(d):
    """A cell between arrows that stretch it both ways."""
    d.rectangle(box(10, 10, 22, 22), outline=INK, width=int(1.8 * K))
    for a, tip in ((0, (28, 16)), (math.pi, (4, 16)), (math.pi / 2, (16, 28)), (-math.pi / 2, (16, 4))):
        arrow_head(d, tip, a, 5)


def sign_number_format(d):
    """A number sign."""
    for x in (12, 19):
        d.line([p(x + 1.5, 6), p(x - 1.5, 26)], fill=INK, width=int(2.5 * K))
    for y in (12.5, 19.5):
        bar(d, 6, y - 1.2, 26, y + 1.2)


def sign_row_op(which):
    """A table with the row or column the option adds (shaded, beside it)
    or removes (filled, across it) marked, and a plus or minus sign."""
    rows = which.endswith("row") or which.startswith("row")
    def draw(d):
        if rows:
            top = 11 if which == "row-above" else 7
            grid(d, 4, top, 22, top + 14, 3, 3)
        else:
            left = 11 if which == "column-left" else 5
            grid(d, left, 5, left + 14, 23, 3, 3)
        if which == "row-above":
            bar(d, 4, 6, 22, 10, SHADE)
        elif which == "row-below":
            bar(d, 4, 22, 22, 26, SHADE)
        elif which == "column-left":
            bar(d, 6, 5, 10, 23, SHADE)
        elif which == "column-right":
            bar(d, 20, 5, 24, 23, SHADE)
        elif which == "delete-row":
            bar(d, 4, 11.7, 22, 16.3)
        elif which == "delete-column":
            bar(d, 9.7, 5, 14.3, 23)
        cx, cy = 25, 25
        ring(d, cx, cy, 6)
        ring(d, cx, cy, 5, INK)
        # The sign is cut out of the badge, showing the tile through it.
        (minus if which.startswith("delete") else plus)(d, cx, cy, 3.2, 1.8, CLEAR)
    return draw


def sign_font(d):
    """A large and a small capital A."""
    letter_a(d, 4, 7, 18, 25, 2.8)
    letter_a(d, 18, 14, 27, 25, 2.2)


def sign_text_colour(d):
    """An A over a band of colour."""
    letter_a(d, 9, 5, 23, 20)
    bar(d, 6, 23, 26, 27)


def sign_background_colour(d):
    """An A cut out of a filled band, as highlighted text."""
    d.rounded_rectangle(box(5, 7, 27, 25), radius=2 * K, fill=INK)
    letter_a(d, 10, 10, 22, 22, 2.5, CLEAR)


def sign_list_style(d, kind="bullet"):
    for i in range(3):
        y = 9 + i * 6
        if kind == "bullet":
            ring(d, 8, y + 1, 1.8, INK)
        elif kind == "number":
            numeral(d, i + 1, 6, y - 2.5)
        bar(d, 12 if kind != "none" else 6, y, 26, y + 2)


def numeral(d, n, x, y, w=1.3):
    """A small figure 1, 2 or 3 in a 4 x 7 box at (x, y)."""
    W = int(w * K)
    if n == 1:
        d.line([p(x + 1, y + 1.5), p(x + 2.5, y), p(x + 2.5, y + 7)], fill=INK, width=W)
    elif n == 2:
        d.line([p(x, y + 1), p(x + 1.5, y), p(x + 3.5, y + 0.5), p(x + 3.5, y + 2.5), p(x, y + 7),
                p(x + 4, y + 7)], fill=INK, width=W)
    else:
        d.line([p(x, y), p(x + 4, y), p(x + 2, y + 3), p(x + 4, y + 5), p(x + 2.5, y + 7), p(x, y + 6.5)],
               fill=INK, width=W)


def sign_paragraph(d):
    """A pilcrow."""
    ring(d, 13, 12, 6, INK)
    bar(d, 13, 6, 25, 8.5)
    bar(d, 15.5, 6, 18, 27)
    bar(d, 21, 6, 23.5, 27)
    hole(d, 13, 18.1, 15.5, 26)


def sign_line_capping(d):
    line(d, [(6, 16), (20, 16)], 3)
    arrow_head(d, (27, 16), 0, 9)


def sign_insert(d):
    plus(d, 16, 16, 9, 3.5)


def sign_find(d):
    sign_search(d)


def sign_step(forward):
    def draw(d):
        line(d, [(16, 24), (16, 12)] if not forward else [(16, 8), (16, 20)], 3)
        arrow_head(d, (16, 6) if not forward else (16, 26), -math.pi / 2 if not forward else math.pi / 2, 10)
    return draw


def sign_done(d):
    d.line([p(8, 17), p(14, 23), p(25, 9)], fill=INK, width=int(3.2 * K), joint="curve")


def sign_chevron(d):
    d.line([p(12, 7), p(21, 16), p(12, 25)], fill=INK, width=int(4.5 * K), joint="curve")


def sign_tick_box(ticked):
    def draw(d):
        if ticked:
            d.line([p(7, 16), p(13.5, 23), p(25, 9)], fill=INK, width=int(4.5 * K), joint="curve")
        else:
            d.rectangle(box(8, 8, 24, 24), outline=SHADE, width=int(3 * K))
    return draw


def sign_plus(lit):
    return lambda d: plus(d, 16, 16, 9, 4.5, INK if lit else SHADE)


# Picture name: (tile colour, sign).
BLADE_ACTIONS = {
    "format": (OPTION, sign_format),
    "textedit": (OPTION, sign_textedit),
    "paste": (OPTION, sign_paste),
    "empty-scrapbook": (EMPTY, lambda d: sign_scrapbook(d, False)),
    "scrapbook": (SCRAP, lambda d: sign_scrapbook(d, True)),
    "cell-format": (OPTION, sign_cell_format),
    "insert-row-column": (OPTION, sign_insert_row_column),
    "cell-edit": (OPTION, sign_cell_edit),
    "line-properties": (OPTION, sign_line_properties),
    "shape-colour": (OPTION, sign_shape_colour),
    "shape-arrange": (OPTION, sign_shape_arrange),
    "text-format": (OPTION, sign_text_format),
    "alignment": (OPTION, sign_alignment),
    "cell-size": (OPTION, sign_cell_size),
    "number-format": (OPTION, sign_number_format),
    "insert-row-above": (OPTION, sign_row_op("row-above")),
    "insert-row-below": (OPTION, sign_row_op("row-below")),
    "insert-column-left": (OPTION, sign_row_op("column-left")),
    "insert-column-right": (OPTION, sign_row_op("column-right")),
    "delete-row": (OPTION, sign_row_op("delete-row")),
    "delete-column": (OPTION, sign_row_op("delete-column")),
    "line-type": (OPTION, sign_line_type),
    "line-colour": (OPTION, sign_line_colour),
    "line-thickness": (OPTION, sign_line_thickness),
    "shape-arrange-back": (OPTION, sign_arrange(False, False)),
    "shape-arrange-backward": (OPTION, sign_arrange(False, True)),
    "shape-arrange-forward": (OPTION, sign_arrange(True, True)),
    "shape-arrange-front": (OPTION, sign_arrange(True, False)),
    "font": (OPTION, sign_font),
    "text-colour": (OPTION, sign_text_colour),
    "background-colour": (OPTION, sign_background_colour),
    "list-style": (OPTION, sign_list_style),
}
BLADE_PROPERTIES = {
    "align-left-active": (OPTION, lambda d: sign_alignment(d, "left")),
    "align-centre-active": (OPTION, lambda d: sign_alignment(d, "centre")),
    "align-right-active": (OPTION, lambda d: sign_alignment(d, "right")),
    "list-none-active": (OPTION, lambda d: sign_list_style(d, "none")),
    "list-number-active": (OPTION, lambda d: sign_list_style(d, "number")),
    "list-bullet-active": (OPTION, lambda d: sign_list_style(d, "bullet")),
}
BLADE = {
    "copy": (OPTION, sign_copy),
    "cut": (OPTION, sign_cut),
    "paste": (OPTION, sign_paste),
    "find": (OPTION, sign_find),
    "search-prev": (STEP, sign_step(False)),
    "search-next": (STEP, sign_step(True)),
    "search-done": (DONE, sign_done),
}
NUMBER_FORMAT = {
    "more": (SLATE, sign_chevron),
    "more-pressed": (AMBER, sign_chevron),
    "tick": (SLATE, sign_tick_box(False)),
    "tick-selected": (GREEN, sign_tick_box(True)),
    "plus": (SLATE, sign_plus(False)),
    "plus-selected": (AMBER, sign_plus(True)),
}
MINIS = {
    "align": sign_alignment, "font": sign_font, "colour": sign_text_colour, "insert": sign_insert,
    "format": sign_number_format, "paragraph": sign_paragraph, "liststyle": sign_list_style,
    "line-capping": sign_line_capping, "line-type": sign_line_type, "line-thickness": sign_line_thickness,
    "shape-arrange": sign_shape_arrange,
}


def icon(colour, sign, size):
    """The tile with its sign: the sign is drawn on its own layer (where
    it cuts holes they show the tile again) and laid over the tile."""
    tile = Image.new("RGBA", (S, S), CLEAR)
    ImageDraw.Draw(tile).rounded_rectangle([0, 0, S - 1, S - 1], radius=6 * K, fill=rgba(colour))
    layer = Image.new("RGBA", (S, S), CLEAR)
    sign(ImageDraw.Draw(layer))
    tile.alpha_composite(layer)
    return tile.resize((size, size), Image.LANCZOS)


def main():
    os.makedirs(OUT, exist_ok=True)
    for prefix, table in (("blade-actions-", BLADE_ACTIONS), ("blade-properties-", BLADE_PROPERTIES),
                          ("blade-", BLADE)):
        for name, (colour, sign) in table.items():
            icon(colour, sign, 48).save(os.path.join(OUT, prefix + name + ".png"), optimize=True)
    for name, (colour, sign) in NUMBER_FORMAT.items():
        icon(colour, sign, 22).save(os.path.join(OUT, "numberformat-" + name + ".png"), optimize=True)
    for name, sign in MINIS.items():
        icon(MINI, sign, 24).save(os.path.join(OUT, "contextual-mini-" + name + ".png"), optimize=True)


if __name__ == "__main__":
    main()
