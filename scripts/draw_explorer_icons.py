#!/usr/bin/python3
"""Draws the explorer's icons: one per document kind (a page with a folded
corner and a coloured band naming the kind), folders, archives, volumes and
the home screen's shortcuts, the placeholder thumbnails of documents
without one, the breadcrumb bar's crumbs, icons and sort-by tray, and the
dashboard's tiles, carousel frame and buttons. They
go to app/explorer/resources/images/, which scripts/pack_mcf.py packs into
every theme package, where "res://app/" names them.

Run it from the repository root after changing the drawing; the pictures it
writes are committed.
"""
import os

from PIL import Image, ImageDraw, ImageFont

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "app", "explorer", "resources", "images")
SIZE = 48

PAPER = (246, 246, 242)
EDGE = (120, 124, 130)

# Document kinds: (file stem, band colour, band text).
DOCUMENTS = [
    ("doc", (41, 98, 181), "DOC"),
    ("docx", (41, 98, 181), "DOCX"),
    ("xls", (33, 140, 72), "XLS"),
    ("xlsx", (33, 140, 72), "XLSX"),
    ("ppt", (205, 83, 38), "PPT"),
    ("pptx", (205, 83, 38), "PPTX"),
    ("pdf", (196, 30, 40), "PDF"),
    ("hangul", (22, 150, 170), "HWP"),
    ("txt", (110, 110, 110), "TXT"),
    ("img", (140, 70, 160), "IMG"),
    ("any", (150, 150, 150), "?"),
]

# Placeholder thumbnails: (group, band colour, band text).
PLACEHOLDERS = [
    ("doc", (41, 98, 181), "DOC"),
    ("xls", (33, 140, 72), "XLS"),
    ("ppt", (205, 83, 38), "PPT"),
    ("pdf", (196, 30, 40), "PDF"),
    ("txt", (110, 110, 110), "TXT"),
    ("img", (140, 70, 160), "IMG"),
    ("hwp", (22, 150, 170), "HWP"),
]


def font():
    return ImageFont.load_default()


def centred_text(draw, box, text, colour):
    x0, y0, x1, y1 = box
    left, top, right, bottom = draw.textbbox((0, 0), text, font=font())
    draw.text((x0 + (x1 - x0 - (right - left)) // 2 - left, y0 + (y1 - y0 - (bottom - top)) // 2 - top), text,
              fill=colour, font=font())


def page(w, h, band, text):
    """A page with its top-right corner folded and a band across its foot."""
    image = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    m = max(2, w // 12)
    fold = w // 4
    x0, y0, x1, y1 = m + w // 12, m, w - m - w // 12, h - m
    draw.polygon([(x0, y0), (x1 - fold, y0), (x1, y0 + fold), (x1, y1), (x0, y1)], fill=PAPER, outline=EDGE)
    draw.polygon([(x1 - fold, y0), (x1 - fold, y0 + fold), (x1, y0 + fold)], fill=(210, 210, 205), outline=EDGE)
    for i in range(3):
        y = y0 + fold + 4 + i * max(3, h // 12)
        if y < y1 - h // 3:
            draw.line([(x0 + 4, y), (x1 - 4, y)], fill=(180, 182, 186))
    bh = max(10, h // 4)
    draw.rectangle([x0 - w // 12, y1 - bh - m, x1 + w // 12 - 1, y1 - m], fill=band)
    centred_text(draw, (x0 - w // 12, y1 - bh - m, x1 + w // 12, y1 - m), text, (255, 255, 255))
    return image


def folder(colour=(226, 176, 60)):
    image = Image.new("RGBA", (SIZE, SIZE), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    draw.rounded_rectangle([4, 10, 22, 18], 3, fill=tuple(c - 30 for c in colour))
    draw.rounded_rectangle([4, 14, 44, 40], 4, fill=colour, outline=tuple(c - 60 for c in colour))
    return image, draw


def archive():
    image, draw = folder((170, 140, 100))
    for y in range(16, 38, 4):
        draw.rectangle([22, y, 26, y + 1], fill=(60, 50, 40))
    return image


def volume(card):
    image = Image.new("RGBA", (SIZE, SIZE), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    if card:
        draw.polygon([(12, 6), (30, 6), (38, 14), (38, 42), (12, 42)], fill=(60, 70, 90), outline=(30, 30, 40))
        for x in range(15, 33, 5):
            draw.rectangle([x, 9, x + 2, 16], fill=(220, 180, 60))
    else:
        draw.rounded_rectangle([4, 14, 44, 34], 4, fill=(150, 156, 166), outline=(70, 74, 82))
        draw.ellipse([34, 21, 40, 27], fill=(90, 210, 110))
    return image


def shortcut(kind):
    image = Image.new("RGBA", (SIZE, SIZE), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    if kind == "new":
        image = page(SIZE, SIZE, (41, 98, 181), "NEW")
        draw = ImageDraw.Draw(image)
    elif kind == "mydocs":
        image, draw = folder((90, 140, 220))
        draw.rectangle([18, 20, 30, 34], fill=PAPER, outline=EDGE)
    elif kind == "mypics":
        image, draw = folder((90, 170, 120))
        draw.polygon([(16, 36), (24, 24), (32, 36)], fill=(40, 110, 60))
    elif kind == "recentdocs":
        draw.ellipse([6, 6, 42, 42], fill=(240, 240, 236), outline=(80, 90, 110), width=3)
        draw.line([(24, 24), (24, 12)], fill=(40, 50, 70), width=3)
        draw.line([(24, 24), (33, 28)], fill=(40, 50, 70), width=3)
    elif kind == "recentdirs":
        image, draw = folder()
        draw.ellipse([22, 18, 40, 36], fill=(240, 240, 236), outline=(80, 90, 110), width=2)
        draw.line([(31, 27), (31, 21)], fill=(40, 50, 70), width=2)
    elif kind == "dropbox":
        for dx, dy in ((0, 0), (16, 0), (0, 12), (16, 12)):
            draw.polygon([(8 + dx, 14 + dy), (16 + dx, 8 + dy), (24 + dx, 14 + dy), (16 + dx, 20 + dy)],
                         fill=(0, 97, 254))
    elif kind == "googledocs":
        image = page(SIZE, SIZE, (66, 133, 244), "DOCS")
    elif kind == "boxdotnet":
        draw.rounded_rectangle([6, 12, 42, 36], 6, fill=(0, 97, 213))
        centred_text(draw, (6, 12, 42, 36), "box", (255, 255, 255))
    return image


def save(image, name):
    image.save(os.path.join(OUT, name), optimize=True)


# The breadcrumb bar: crumbs are chevrons whose point (the right-hand 14
# pixels, kept whole by the nine-patch margins) lies over the next crumb.
CRUMB_W, CRUMB_H, CRUMB_TIP = 64, 44, 14
BAR = (27, 29, 32)


def crumb(fill, edge):
    image = Image.new("RGBA", (CRUMB_W, CRUMB_H), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    x1, y1, mid = CRUMB_W - 1, CRUMB_H - 4, CRUMB_H // 2
    points = [(0, 3), (x1 - CRUMB_TIP, 3), (x1, mid), (x1 - CRUMB_TIP, y1), (0, y1)]
    draw.polygon(points, fill=fill)
    draw.line([(x1 - CRUMB_TIP, 3), (x1, mid), (x1 - CRUMB_TIP, y1)], fill=edge, width=2)
    return image


def home_icon():
    image = Image.new("RGBA", (44, 44), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    draw.polygon([(8, 22), (22, 9), (36, 22)], fill=(232, 236, 240))
    draw.rectangle([12, 21, 32, 35], fill=(232, 236, 240))
    draw.rectangle([19, 26, 25, 35], fill=BAR)
    return image


def drive_icon():
    image = Image.new("RGBA", (32, 32), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    draw.rounded_rectangle([2, 9, 29, 23], 3, fill=(150, 156, 166), outline=(220, 224, 230))
    draw.ellipse([22, 14, 26, 18], fill=(90, 210, 110))
    draw.line([(6, 16), (17, 16)], fill=(90, 96, 106), width=2)
    return image


def corners():
    """The rounding mask at the bar's right end: the screen's colour outside
    two quarter circles."""
    image = Image.new("RGBA", (8, 44), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    outside = (38, 41, 44, 255)
    draw.rectangle([0, 0, 7, 7], fill=outside)
    draw.rectangle([0, 36, 7, 43], fill=outside)
    draw.pieslice([-8, 0, 7, 15], 270, 360, fill=(0, 0, 0, 0))
    draw.pieslice([-8, 28, 7, 43], 0, 90, fill=(0, 0, 0, 0))
    return image


def sortby_tab():
    image = Image.new("RGBA", (24, 44), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    draw.rounded_rectangle([0, 2, 30, 41], 6, fill=(58, 64, 72))
    draw.line([(15, 14), (9, 22), (15, 30)], fill=(232, 236, 240), width=3)
    return image


def sortby_icon(kind, up):
    """A sort option: what it sorts by on the left, the direction's arrow on
    the right."""
    image = Image.new("RGBA", (32, 32), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    ink = (232, 236, 240)
    if kind == "az":
        draw.text((2, 1), "A", fill=ink, font=font())
        draw.text((2, 17), "Z", fill=ink, font=font())
    elif kind == "date":
        draw.rectangle([1, 6, 18, 26], outline=ink)
        draw.rectangle([1, 6, 18, 11], fill=(196, 30, 40))
        for x in (5, 10, 15):
            for y in (15, 21):
                draw.rectangle([x - 1, y - 1, x, y], fill=ink)
    elif kind == "doc":
        draw.polygon([(2, 3), (13, 3), (18, 8), (18, 28), (2, 28)], fill=PAPER, outline=EDGE)
        for y in (12, 17, 22):
            draw.line([(5, y), (15, y)], fill=(120, 124, 130))
    else:
        for i, h in enumerate((8, 14, 20)):
            draw.rectangle([1 + i * 6, 27 - h, 5 + i * 6, 27], fill=ink)
    if up:
        draw.polygon([(25, 5), (31, 13), (19, 13)], fill=(120, 180, 255))
        draw.line([(25, 12), (25, 27)], fill=(120, 180, 255), width=3)
    else:
        draw.polygon([(25, 27), (31, 19), (19, 19)], fill=(120, 180, 255))
        draw.line([(25, 5), (25, 20)], fill=(120, 180, 255), width=3)
    return image


def breadcrumb_pictures():
    save(crumb((58, 63, 70), (120, 126, 134)), "explorer-crumb-previous.png")
    save(crumb((26, 115, 232), (140, 190, 255)), "explorer-crumb-current.png")
    # The last crumb when a document is shown, in its kind's colour.
    for kind, fill in (("doc", (41, 98, 181)), ("xls", (33, 140, 72)), ("ppt", (205, 83, 38)),
                       ("pdf", (196, 30, 40)), ("txt", (110, 110, 110)), ("img", (140, 70, 160)),
                       ("unknown", (26, 115, 232))):
        save(crumb(fill, tuple(min(255, c + 90) for c in fill)), "explorer-crumb-final-%s.png" % kind)
    save(home_icon(), "explorer-crumb-home.png")
    save(drive_icon(), "explorer-crumb-drive.png")
    save(corners(), "explorer-crumb-corners.png")
    save(sortby_tab(), "explorer-sortby-tab.png")
    for kind in ("az", "date", "doc", "size"):
        save(sortby_icon(kind, False), "explorer-sortby-%s-down.png" % kind)
        save(sortby_icon(kind, True), "explorer-sortby-%s-up.png" % kind)


# The document information view: one icon per metadata item, the location
# icon per document kind (as the explorer's pages) and the action buttons.
DOCINFO_KINDS = [
    ("default", (150, 150, 150), "DOC"),
    ("image", (140, 70, 160), "IMG"),
    ("text", (110, 110, 110), "TXT"),
    ("excel", (33, 140, 72), "XLS"),
    ("word", (41, 98, 181), "DOC"),
    ("powerpoint", (205, 83, 38), "PPT"),
    ("pdf", (196, 30, 40), "PDF"),
    ("excelx", (33, 140, 72), "XLSX"),
    ("wordx", (41, 98, 181), "DOCX"),
    ("powerpointx", (205, 83, 38), "PPTX"),
]


def docinfo_item(kind):
    """A 28-pixel metadata icon: a pencil, an eye, a scale, an envelope, a
    printer or a screen."""
    image = Image.new("RGBA", (28, 28), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    ink = (232, 236, 240)
    if kind == "edited":
        draw.polygon([(5, 19), (18, 6), (22, 10), (9, 23), (4, 24)], fill=ink)
        draw.line([(16, 8), (20, 12)], fill=(196, 30, 40), width=2)
    elif kind == "viewed":
        draw.ellipse([3, 8, 25, 20], outline=ink, width=2)
        draw.ellipse([10, 10, 18, 18], fill=ink)
    elif kind == "size":
        for i, h in enumerate((6, 11, 16, 21)):
            draw.rectangle([3 + i * 6, 25 - h, 6 + i * 6, 25], fill=ink)
    elif kind == "shared":
        draw.rectangle([3, 7, 24, 21], outline=ink, width=2)
        draw.line([(3, 7), (14, 15), (24, 7)], fill=ink, width=2)
    elif kind == "printed":
        draw.rectangle([8, 3, 20, 10], outline=ink, width=2)
        draw.rectangle([3, 10, 25, 19], fill=ink)
        draw.rectangle([8, 16, 20, 25], fill=PAPER, outline=EDGE)
    else:
        draw.rectangle([3, 4, 25, 18], outline=ink, width=2)
        draw.polygon([(11, 8), (18, 11), (11, 14)], fill=ink)
        draw.line([(14, 18), (14, 24)], fill=ink, width=2)
        draw.line([(9, 24), (19, 24)], fill=ink, width=2)
    return image


def docinfo_action(kind):
    """A 48-pixel action button: a rounded face with its sign."""
    image = Image.new("RGBA", (48, 48), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    draw.rounded_rectangle([1, 1, 46, 46], 10, fill=(58, 74, 94), outline=(120, 150, 186))
    ink = (240, 244, 248)
    if kind == "copy":
        draw.rectangle([12, 10, 28, 30], outline=ink, width=2)
        draw.rectangle([19, 17, 35, 37], fill=(58, 74, 94), outline=ink, width=2)
    elif kind == "rename":
        draw.rectangle([9, 17, 39, 31], outline=ink, width=2)
        draw.line([(28, 12), (28, 36)], fill=ink, width=2)
    elif kind == "slideshow":
        draw.polygon([(17, 12), (35, 24), (17, 36)], fill=ink)
    elif kind == "share":
        draw.rectangle([9, 14, 39, 34], outline=ink, width=2)
        draw.line([(9, 14), (24, 26), (39, 14)], fill=ink, width=2)
    elif kind == "print":
        draw.rectangle([15, 9, 33, 18], outline=ink, width=2)
        draw.rectangle([9, 18, 39, 30], fill=ink)
        draw.rectangle([15, 26, 33, 38], fill=PAPER, outline=EDGE)
    elif kind == "paste":
        draw.rectangle([12, 12, 36, 38], outline=ink, width=2)
        draw.rectangle([19, 8, 29, 15], fill=ink)
        for y in (22, 27, 32):
            draw.line([(17, y), (31, y)], fill=ink, width=2)
    elif kind == "save":
        draw.polygon([(12, 10), (32, 10), (37, 15), (37, 38), (12, 38)], outline=ink, width=2)
        draw.rectangle([17, 10, 30, 19], fill=ink)
        draw.rectangle([17, 26, 32, 38], outline=ink, width=2)
    elif kind == "cancel":
        draw.line([(15, 15), (33, 33)], fill=ink, width=4)
        draw.line([(33, 15), (15, 33)], fill=ink, width=4)
    else:
        draw.rectangle([14, 16, 34, 38], outline=ink, width=2)
        draw.line([(11, 13), (37, 13)], fill=ink, width=3)
        for x in (20, 24, 28):
            draw.line([(x, 20), (x, 34)], fill=ink)
    return image


def docinfo_pictures():
    for kind in ("edited", "viewed", "size", "shared", "printed", "presented"):
        save(docinfo_item(kind), "docinfo-%s.png" % kind)
    for kind, band, text in DOCINFO_KINDS:
        save(page(40, 48, band, text), "docinfo-location-%s.png" % kind)
    for kind in ("copy", "rename", "slideshow", "share", "print", "delete"):
        save(docinfo_action(kind), "docinfo-action-%s.png" % kind)
    # The copy, rename and save-as blades' options and the file actions.
    for kind in ("copy", "rename", "delete", "paste", "save", "cancel"):
        save(docinfo_action(kind), "explorer-action-%s.png" % kind)


# The dashboard: my-documents shortcuts (112 pixels), service category
# headings (128), service actions (96), the signed-in badges (28), the
# carousel's frame and arrow buttons and the my-documents sub-header tab.
DASH_INK = (236, 240, 246)
DASH_FACE = (44, 62, 86)
DASH_EDGE = (110, 150, 200)


def dash_face(size, colour=DASH_FACE):
    image = Image.new("RGBA", (size, size), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    r = size // 6
    draw.rounded_rectangle([1, 1, size - 2, size - 2], r, fill=colour, outline=DASH_EDGE, width=max(1, size // 48))
    return image, draw


def scaled(points, size, base=48):
    return [(x * size / base, y * size / base) for x, y in points]


def dash_sign(draw, kind, size):
    """Draws the sign of a tile on a 48-unit grid scaled to size."""
    k = size / 48
    w = max(2, int(round(2 * k)))
    ink = DASH_INK
    def box(x0, y0, x1, y1):
        return [x0 * k, y0 * k, x1 * k, y1 * k]
    if kind == "hierarchy":
        draw.rectangle(box(18, 8, 30, 16), fill=ink)
        for x in (8, 20, 32):
            draw.rectangle(box(x, 32, x + 10, 40), fill=ink)
        draw.line(scaled([(24, 16), (24, 24), (13, 24), (13, 32)], size), fill=ink, width=w)
        draw.line(scaled([(24, 24), (37, 24), (37, 32)], size), fill=ink, width=w)
        draw.line(scaled([(24, 24), (25, 32)], size), fill=ink, width=w)
    elif kind == "timeline":
        draw.line(scaled([(6, 36), (42, 36)], size), fill=ink, width=w)
        for i, h in enumerate((10, 18, 14, 22)):
            x = 10 + i * 9
            draw.rectangle(box(x, 34 - h, x + 6, 34), fill=ink)
    elif kind == "create":
        draw.polygon(scaled([(12, 6), (30, 6), (38, 14), (38, 42), (12, 42)], size), fill=PAPER, outline=EDGE)
        draw.line(scaled([(25, 18), (25, 34)], size), fill=(26, 115, 232), width=w * 2)
        draw.line(scaled([(17, 26), (33, 26)], size), fill=(26, 115, 232), width=w * 2)
    elif kind == "community" or kind == "recommend":
        for cx in ((17, 31) if kind == "community" else (24,)):
            draw.ellipse(box(cx - 6, 10, cx + 6, 22), fill=ink)
            draw.pieslice(box(cx - 11, 25, cx + 11, 47), 180, 360, fill=ink)
        if kind == "recommend":
            draw.line(scaled([(36, 10), (36, 22)], size), fill=(120, 220, 140), width=w)
            draw.line(scaled([(30, 16), (42, 16)], size), fill=(120, 220, 140), width=w)
    elif kind == "rate":
        star = []
        import math
        for i in range(10):
            r = 18 if i % 2 == 0 else 8
            a = math.pi / 2 + i * math.pi / 5
            star.append((24 + r * math.cos(a), 25 - r * math.sin(a)))
        draw.polygon(scaled(star, size), fill=(250, 200, 60))
    elif kind in ("help", "onlinehelp", "support"):
        draw.ellipse(box(8, 8, 40, 40), outline=ink, width=w)
        if kind == "support":
            draw.arc(box(14, 14, 34, 34), 200, 340, fill=ink, width=w)
            draw.rectangle(box(11, 22, 16, 32), fill=ink)
            draw.rectangle(box(32, 22, 37, 32), fill=ink)
        else:
            draw.arc(box(18, 14, 30, 26), 180, 90, fill=ink, width=w)
            draw.line(scaled([(24, 26), (24, 30)], size), fill=ink, width=w)
            draw.ellipse(box(22, 32, 26, 36), fill=ink)
            if kind == "onlinehelp":
                draw.line(scaled([(8, 24), (40, 24)], size), fill=(140, 190, 255), width=1)
    elif kind == "gettingstarted":
        draw.polygon(scaled([(16, 10), (38, 24), (16, 38)], size), fill=ink)
    elif kind == "cloud":
        draw.ellipse(box(8, 20, 26, 38), fill=ink)
        draw.ellipse(box(16, 12, 36, 32), fill=ink)
        draw.ellipse(box(26, 20, 42, 36), fill=ink)
        draw.rectangle(box(16, 28, 34, 38), fill=ink)
    elif kind == "dropbox":
        for dx, dy in ((0, 0), (16, 0), (0, 12), (16, 12)):
            draw.polygon(scaled([(8 + dx, 14 + dy), (16 + dx, 8 + dy), (24 + dx, 14 + dy), (16 + dx, 20 + dy)], size),
                         fill=(0, 97, 254))
    elif kind == "googledocs":
        draw.polygon(scaled([(13, 6), (29, 6), (37, 14), (37, 42), (13, 42)], size), fill=(66, 133, 244))
        for y in (20, 26, 32):
            draw.line(scaled([(18, y), (32, y)], size), fill=ink, width=w)
    elif kind in ("print", "testprint"):
        draw.rectangle(box(14, 8, 34, 18), outline=ink, width=w)
        draw.rectangle(box(8, 18, 40, 32), fill=ink)
        draw.rectangle(box(14, 28, 34, 42), fill=PAPER, outline=EDGE)
        if kind == "testprint":
            draw.line(scaled([(18, 33), (30, 33)], size), fill=EDGE, width=1)
            draw.line(scaled([(18, 37), (26, 37)], size), fill=EDGE, width=1)
    elif kind in ("present", "testpresent"):
        draw.rectangle(box(8, 8, 40, 30), outline=ink, width=w)
        draw.line(scaled([(24, 30), (24, 40)], size), fill=ink, width=w)
        draw.line(scaled([(16, 42), (32, 42)], size), fill=ink, width=w)
        if kind == "testpresent":
            draw.polygon(scaled([(20, 13), (30, 19), (20, 25)], size), fill=(250, 170, 60))
        else:
            for i, h in enumerate((6, 10, 14)):
                draw.rectangle(box(14 + i * 7, 26 - h, 18 + i * 7, 26), fill=ink)


def dash_tile(kind, size, colour=DASH_FACE):
    image, draw = dash_face(size, colour)
    dash_sign(draw, kind, size)
    return image


def dash_badge(signed_in):
    image = Image.new("RGBA", (28, 28), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    fill = (52, 168, 83) if signed_in else (150, 150, 150)
    draw.ellipse([1, 1, 26, 26], fill=fill, outline=(255, 255, 255), width=2)
    if signed_in:
        draw.line([(8, 14), (12, 19), (20, 9)], fill=(255, 255, 255), width=3)
    else:
        draw.line([(8, 14), (20, 14)], fill=(255, 255, 255), width=3)
    return image


def dash_frame(w, h):
    image = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    draw.rounded_rectangle([2, 2, w - 3, h - 3], 18, fill=(34, 48, 68, 150), outline=(120, 160, 210), width=3)
    return image


def dash_arrow(direction):
    image = Image.new("RGBA", (56, 56), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    draw.ellipse([2, 2, 53, 53], fill=(26, 115, 232), outline=(180, 210, 255), width=2)
    points = {"left": [(34, 14), (18, 28), (34, 42)], "right": [(22, 14), (38, 28), (22, 42)],
              "up": [(14, 34), (28, 18), (42, 34)], "down": [(14, 22), (28, 38), (42, 22)]}[direction]
    draw.line(points, fill=(255, 255, 255), width=5)
    return image


def dash_subheader():
    image = Image.new("RGBA", (64, 44), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    draw.polygon([(0, 4), (44, 4), (62, 40), (0, 40)], fill=(26, 115, 232))
    return image


def dashboard_pictures():
    for kind in ("hierarchy", "timeline", "create"):
        save(dash_tile(kind, 112), "dashboard-%s.png" % kind)
    for kind in ("community", "help", "cloud", "print", "present"):
        save(dash_tile(kind, 128, (30, 84, 150)), "dashboard-%s.png" % kind)
    for kind in ("recommend", "rate", "onlinehelp", "gettingstarted", "support", "dropbox", "googledocs",
                 "testprint", "testpresent"):
        save(dash_tile(kind, 96), "dashboard-%s.png" % kind)
    save(dash_badge(True), "dashboard-signedin.png")
    save(dash_badge(False), "dashboard-notsignedin.png")
    save(dash_frame(360, 200), "dashboard-carousel.png")
    save(dash_frame(360, 200), "dashboard-carousel-landscape.png")
    for name, direction in (("prev", "left"), ("next", "right"), ("prev-down", "down"), ("next-up", "up")):
        save(dash_arrow(direction), "dashboard-%s.png" % name)
    save(dash_subheader(), "dashboard-subheader.png")


def main():
    os.makedirs(OUT, exist_ok=True)
    for stem, band, text in DOCUMENTS:
        save(page(SIZE, SIZE, band, text), "explorer-%s.png" % stem)
    save(folder()[0], "explorer-dir.png")
    save(archive(), "explorer-zip.png")
    save(volume(False), "explorer-volume.png")
    save(volume(True), "explorer-card.png")
    for kind in ("new", "mydocs", "mypics", "recentdocs", "recentdirs", "dropbox", "googledocs", "boxdotnet"):
        save(shortcut(kind), "explorer-%s.png" % kind)
    for group, band, text in PLACEHOLDERS:
        save(page(120, 160, band, text), "explorer-empty-file-%s.png" % group)
    breadcrumb_pictures()
    docinfo_pictures()
    dashboard_pictures()


if __name__ == "__main__":
    main()
