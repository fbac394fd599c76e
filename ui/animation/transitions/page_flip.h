// The page flip: a flat page turned by one corner. The corner is dragged to
// a point, the fold follows as the perpendicular bisector between the
// corner's home and its new place, and the screen shows the part of the
// page still lying flat, the lifted flap (its back textured with the page's
// picture and tinted), the picture revealed underneath and two soft shadows.
//
// Coordinates are 24.8 pixels in the page's frame: the corner's home is
// A = (w, h), B = (0, h), T = (w, 0), O = (0, 0); a page row y is drawn on
// the screen's memory row h − y. With keep-x (keep-y) clear, every x (y)
// is mirrored, so the page turns from the other side.
#pragma once

#include <stdint.h>

#include "libraries/rasteriser/box.h"

struct FXBuffer;
struct FXCore;
struct Wasp_Bitmap;
struct Wasp_Screen;

struct PageFlip {
  Wasp_Bitmap *front, *frontMask;
  Wasp_Bitmap *back, *backMask;
  uint32_t tint; // 0xRRGGBB
  int32_t reverse, keepX, keepY;
  Point A, B, T, O;
  Point P1, Q, P2, P3;
  Point P1u, Qu; // before mirroring
  Wasp_Screen *screen;
  FXCore *fx;
  FXBuffer *target;
  FXBuffer *flapTexture;
  FXBuffer *frontBuffer;
  FXBuffer *backBuffer;
};

// 8 for a null out, a missing screen, front or back, or sizes that differ;
// 1 when memory runs out.
int PageFlip_create(PageFlip **out, Wasp_Screen *screen, Wasp_Bitmap *front,
                    Wasp_Bitmap *frontMask, Wasp_Bitmap *back, Wasp_Bitmap *backMask,
                    uint32_t tint, int32_t keepX, int32_t keepY, int32_t reverse);
// Moves the corner to pixel (x, y) (in the keep-x, keep-y sense).
void PageFlip_setPos(PageFlip *flip, int32_t x, int32_t y);
void PageFlip_draw(PageFlip *flip);
// Plays a whole turn, calling callback(data) after every frame; returns the
// number of frames.
int32_t PageFlip_run(PageFlip *flip, void (*callback)(void *data), void *data);
void PageFlip_destroy(PageFlip *flip);
