#!/usr/bin/python3
"""Draws the layout picture scenes with PIL, placing each box by the
layout managers' formulas worked out here, independently of the engine.

Usage: layout_pictures.py SCENE OUT.ppm   (SCENE: box, constrained, border)

Each box is (x, y, w, h, colour, alpha, z); boxes are painted in order of z
(ties in child order) over a white panel, each blended with its alpha.
"""
import sys

from PIL import Image

W, H = 240, 160


def box_scene():
    # Direction 0, display position 64, four children 80 wide.
    n, pos = 4, 64
    sizes = [(80, 40), (80, 20), (80, 60), (80, 30)]
    colours = [0xC03030, 0x30A030, 0x3040C0, 0xD0A020]
    alphas = [255, 160, 200, 255]
    zs = [2, 0, 3, 1]
    out = []
    for i in range(n):
        t = int(((pos + 256 * i) * 256) / n)  # toward zero
        cw, ch = sizes[i]
        x = (W * t) >> 16
        y = (H - ch) >> 1
        out.append((x, y, cw, ch, colours[i], alphas[i], zs[i]))
    return out


def constrained_scene():
    out = []
    # a: left 10, top 10, width 50 %, height H - 100.
    out.append((10, 10, (0x8000 * W) >> 16, H - 100, 0x2080C0, 255, 0))
    # b: 100 x 50 at right -10, bottom -10.
    out.append((W - 10 - 100, H - 10 - 50, 100, 50, 0xC04080, 255, 1))
    # c: 60 x 60 centred on (50 %, 50 %), half transparent, on top.
    cx, cy = (0x8000 * W) >> 16, (0x8000 * H) >> 16
    out.append((cx - 30, cy - 30, 60, 60, 0x40C040, 128, 5))
    return out


def border_scene():
    top = (0x3333 * H) >> 16
    bottom = H - 140
    left = (0x4000 * W) >> 16
    right = W - 200
    mid = H - top - bottom
    return [
        (0, 0, W, top, 0xC03030, 255, 0),
        (0, H - bottom, W, bottom, 0x3040C0, 255, 0),
        (0, top, left, mid, 0x30A030, 255, 0),
        (W - right, top, right, mid, 0xD0A020, 255, 0),
        (left, top, W - left - right, mid, 0x808080, 200, 0),
    ]


def draw(boxes):
    img = Image.new("RGBA", (W, H), (255, 255, 255, 255))
    order = sorted(range(len(boxes)), key=lambda i: (boxes[i][6], i))
    for i in order:
        x, y, w, h, colour, alpha, _ = boxes[i]
        layer = Image.new("RGBA", (W, H), (0, 0, 0, 0))
        rgba = ((colour >> 16) & 255, (colour >> 8) & 255, colour & 255, alpha)
        x0, y0, x1, y1 = max(x, 0), max(y, 0), min(x + w, W), min(y + h, H)
        if x1 > x0 and y1 > y0:
            layer.paste(Image.new("RGBA", (x1 - x0, y1 - y0), rgba), (x0, y0))
        img = Image.alpha_composite(img, layer)
    return img.convert("RGB")


def main():
    scenes = {"box": box_scene, "constrained": constrained_scene, "border": border_scene}
    draw(scenes[sys.argv[1]]()).save(sys.argv[2], format="PPM")


if __name__ == "__main__":
    main()
