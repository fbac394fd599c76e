#!/usr/bin/python3
"""Draws the popups' pointers, written to app/blades/resources/images/
(that folder joins every theme package, so the UI model names them
res://app/popup-arrow-<side>.png):

- popup-arrow-up.png and popup-arrow-down.png, 24 x 12: a triangle in the
  popups' body colour on transparent ground, its base along the long edge
  that meets the body and its tip in the middle of the other edge, pointing
  up (at something above the popup) or down;
- popup-arrow-left.png and popup-arrow-right.png, 12 x 24: the same turned
  to point left or right.

The body colour is that of the UI model's "popupfill", so that pointer and
body read as one shape. Each picture is drawn four times larger and scaled
down, for smooth edges.

Run it from the repository root after changing the drawing; the pictures it
writes are committed.
"""
import os

from PIL import Image, ImageDraw

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "app", "blades", "resources", "images")

K = 4  # drawn at K times the size
BODY = (0xF2, 0xF4, 0xF7, 255)
CLEAR = (0, 0, 0, 0)
LONG, SHORT = 24, 12


def down():
    """The downward pointer: a triangle on its long top edge, drawn at K
    times the size, made even about its axis (its left half mirrored) and
    scaled down by averaging."""
    W, H = LONG * K, SHORT * K
    image = Image.new("RGBA", (W, H), CLEAR)
    ImageDraw.Draw(image).polygon([(0, 0), (W / 2, H), (W, 0)], fill=BODY)
    half = image.crop((0, 0, W // 2, H))
    image.paste(half.transpose(Image.FLIP_LEFT_RIGHT), (W // 2, 0))
    return image.resize((LONG, SHORT), Image.BOX)


def pointer(side):
    """The triangle pointing to side ("up", "down", "left", "right")."""
    d = down()
    right = d.transpose(Image.ROTATE_90)
    return {"down": d, "up": d.transpose(Image.FLIP_TOP_BOTTOM), "right": right,
            "left": right.transpose(Image.FLIP_LEFT_RIGHT)}[side]


def main():
    os.makedirs(OUT, exist_ok=True)
    for side in ("up", "down", "left", "right"):
        pointer(side).save(os.path.join(OUT, "popup-arrow-" + side + ".png"), optimize=True)


if __name__ == "__main__":
    main()
