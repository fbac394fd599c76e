// Quarter-turn mappings and sub-area views.
#include "libraries/rasteriser/wasp_rotate.h"

#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/box.h"
#include "libraries/rasteriser/transform.h"
#include "libraries/rasteriser/screen.h"

// Maps points and boxes between a bitmap's stored orientation and its turned one, and makes views
// of parts of bitmaps and screens. Everything rests on rotatePoint and rotateBox, which pick one
// of four mappings from the rotation and a direction flag; the bitmap and screen forms only supply
// size and rotation. Undoing a turn uses the same two functions with the turned size and the
// negated rotation. The constant matrices here are the same turns in 16.16 fixed point, for
// callers that transform whole figures.
static const Wasp_Transform rotLeft = {0, 0x10000, -0x10000, 0, 0, 0};
static const Wasp_Transform rotInvert = {-0x10000, 0, 0, -0x10000, 0, 0};
static const Wasp_Transform rotRight = {0, -0x10000, 0x10000, 0, 0, 0};

// The three non-trivial mappings of the direction table.
enum Mapping { MapIdentity, MapHy_x, MapY_Wx, MapHalf };

// The direction flag swaps the two quarter turns; a half turn is the same both ways.
static Mapping mappingOf(int32_t rotation, int direction) {
  switch (rotation) {
  case 1: return direction ? MapHy_x : MapY_Wx;
  case -1: return direction ? MapY_Wx : MapHy_x;
  case 2:
  case -2: return MapHalf;
  default: return MapIdentity;
  }
}

// w and h are the size before the turn. In a 100 × 50 area, (10, 20) with rotation 1 and direction
// 1 becomes (50 - 20, 10) = (30, 10). Turning back takes w = 50, h = 100 and rotation -1, and
// gives (30, 10) → (10, 50 - 30) = (10, 20).
void rotatePoint(int32_t x, int32_t y, int32_t *ox, int32_t *oy, int32_t w, int32_t h,
                 int32_t rotation, int direction) {
  int32_t rx = x, ry = y;
  switch (mappingOf(rotation, direction)) {
  case MapHy_x: rx = h - y; ry = x; break;
  case MapY_Wx: rx = y; ry = w - x; break;
  case MapHalf: rx = w - x; ry = h - y; break;
  case MapIdentity: break;
  }
  *ox = rx;
  *oy = ry;
}

void rotateBox(const BoundingBox *src, BoundingBox *dst, int32_t w, int32_t h, int32_t rotation,
               int direction) {
  // Working on copies lets src and dst be the same box.
  BoundingBox s = *src, d = s;
  switch (mappingOf(rotation, direction)) {
  // A mirrored axis swaps its two edges, so x0 ≤ x1 and y0 ≤ y1 still hold afterwards. With h =
  // 50, y edges 20 and 40 become x edges 10 and 30.
  case MapHy_x: d = {h - s.y1, s.x0, h - s.y0, s.x1}; break;
  case MapY_Wx: d = {s.y0, w - s.x1, s.y1, w - s.x0}; break;
  case MapHalf: d = {w - s.x1, h - s.y1, w - s.x0, h - s.y0}; break;
  case MapIdentity: break;
  }
  *dst = d;
}

void Wasp_Rotate_rotatePoint(int32_t x, int32_t y, int32_t *ox, int32_t *oy,
                             const Wasp_Bitmap *bitmap, int direction) {
  if (bitmap == nullptr) {
    *ox = x;
    *oy = y;
    return;
  }
  rotatePoint(x, y, ox, oy, bitmap->width, bitmap->height, bitmap->rotation, direction);
}

void Wasp_Rotate_unrotatePoint(int32_t x, int32_t y, int32_t *ox, int32_t *oy,
                               const Wasp_Bitmap *bitmap, int direction) {
  if (bitmap == nullptr) {
    *ox = x;
    *oy = y;
    return;
  }
  // The inverse mapping subtracts from the sides of the turned area, so it needs the size after
  // the turn and not the stored one.
  rotatePoint(x, y, ox, oy, Wasp_Bitmap_getRotWidth(bitmap), Wasp_Bitmap_getRotHeight(bitmap),
              -bitmap->rotation, direction);
}

void Wasp_Rotate_rotateBox(const BoundingBox *src, BoundingBox *dst, const Wasp_Bitmap *bitmap,
                           int direction) {
  // Unlike the point form this reads the bitmap at once, so it must not be null.
  rotateBox(src, dst, bitmap->width, bitmap->height, bitmap->rotation, direction);
}

void Wasp_Rotate_unrotateBox(const BoundingBox *src, BoundingBox *dst, const Wasp_Bitmap *bitmap,
                             int direction) {
  rotateBox(src, dst, Wasp_Bitmap_getRotWidth(bitmap), Wasp_Bitmap_getRotHeight(bitmap),
            -bitmap->rotation, direction);
}

void Wasp_Rotate_rotatePointInScreen(int32_t x, int32_t y, int32_t *ox, int32_t *oy,
                                     const Wasp_Screen *screen, int direction) {
  Wasp_Rotate_rotatePoint(x, y, ox, oy, screen ? Wasp_Screen_getAsBitmapConst(screen) : nullptr,
                          direction);
}

void Wasp_Rotate_unrotatePointInScreen(int32_t x, int32_t y, int32_t *ox, int32_t *oy,
                                       const Wasp_Screen *screen, int direction) {
  Wasp_Rotate_unrotatePoint(x, y, ox, oy,
                            screen ? Wasp_Screen_getAsBitmapConst(screen) : nullptr, direction);
}

void Wasp_Rotate_rotateBoxInScreen(const BoundingBox *src, BoundingBox *dst,
                                   const Wasp_Screen *screen, int direction) {
  Wasp_Rotate_rotateBox(src, dst, Wasp_Screen_getAsBitmapConst(screen), direction);
}

void Wasp_Rotate_unrotateBoxInScreen(const BoundingBox *src, BoundingBox *dst,
                                     const Wasp_Screen *screen, int direction) {
  Wasp_Rotate_unrotateBox(src, dst, Wasp_Screen_getAsBitmapConst(screen), direction);
}

void Wasp_Rotate_rotateDims(int32_t rotation, int32_t w, int32_t h, int32_t *ow, int32_t *oh) {
  bool swap = rotation == 1 || rotation == -1;
  *ow = swap ? h : w;
  *oh = swap ? w : h;
}

// The results are shared constants; callers must neither change nor free them.
static const Wasp_Transform *rotTx(int32_t rotation) {
  switch (rotation) {
  case 1: return &rotLeft;
  case 2: return &rotInvert;
  case -1: return &rotRight;
  default: return Wasp_Transform_getId();
  }
}

const Wasp_Transform *Wasp_Rotate_getRotTx(const Wasp_Bitmap *bitmap) {
  return rotTx(bitmap->rotation);
}

const Wasp_Transform *Wasp_Rotate_getRotTxFromScreen(const Wasp_Screen *screen) {
  return rotTx(Wasp_Screen_getRotation(screen));
}

void Wasp_Rotate_displayBoxToScreenUp(const BoundingBox *box, BoundingBox *out,
                                      const Wasp_Screen *screen) {
  BoundingBox u;
  Wasp_Rotate_unrotateBoxInScreen(box, &u, screen, 1);
  // Counting from the bottom swaps the roles of the y edges: in a plane 100 rows high, rows 10 to
  // 30 become 70 to 90.
  int32_t h = screen->colour.height;
  *out = {u.x0, h - u.y1, u.x1, h - u.y0};
}

void Wasp_Rotate_displayPointToScreenUp(int32_t x, int32_t y, int32_t *ox, int32_t *oy,
                                        const Wasp_Screen *screen) {
  int32_t ux = x, uy = y;
  Wasp_Rotate_unrotatePointInScreen(x, y, &ux, &uy, screen, 1);
  *ox = ux;
  *oy = screen != nullptr ? screen->colour.height - uy : uy;
}

const Wasp_Transform *Wasp_Rotate_getDisplayTurnTx(const Wasp_Screen *screen) {
  int32_t rotation = Wasp_Screen_getRotation(screen);
  // Only quarter turns are negated. A half turn is its own inverse, and rotTx would answer -2 with
  // the identity.
  return rotTx(rotation == 1 || rotation == -1 ? -rotation : rotation);
}

// The view of plane source under the stored (row-down) box u, clipped to it.
static void subarea(Wasp_Bitmap *view, const Wasp_Bitmap *source, const BoundingBox *box) {
  BoundingBox u;
  Wasp_Rotate_unrotateBox(box, &u, source, 1);
  BoundingBox whole = {0, 0, source->width, source->height};
  BoundingBox_intersect(&u, &whole);
  // A box outside the source can come out of the clipping with its edges reversed; it is made
  // empty so that the view's size is never negative.
  if (u.x1 < u.x0) u.x1 = u.x0;
  if (u.y1 < u.y0) u.y1 = u.y0;
  // An empty view may start at the source's far edge, such as x = 100 in a width of 100, where
  // there is no pixel to point at. Column or row 0 is used then.
  int32_t x = u.x0 < source->width ? u.x0 : 0, y = u.y0 < source->height ? u.y0 : 0;
  // The view takes the source's stride and points into its pixels, so it is usable only as long as
  // those pixels are.
  view->rotation = source->rotation;
  Wasp_Bitmap_alterFromPaddedBlock(view, u.x1 - u.x0, u.y1 - u.y0, source->format,
                                   source->resolution, Wasp_Bitmap_pixelAt(source, x, y),
                                   source->stride);
}

void Wasp_Bitmap_alterFromBitmapSubarea(Wasp_Bitmap *view, const Wasp_Bitmap *source,
                                        const BoundingBox *box) {
  subarea(view, source, box);
}

void Wasp_Screen_alterFromScreenSubarea(Wasp_Screen *view, const Wasp_Screen *source,
                                        const BoundingBox *box) {
  subarea(&view->colour, &source->colour, box);
  // Without a source alpha plane, view->alpha is left as it was.
  if (source->alpha.pixels != nullptr && source->alpha.format != 0)
    subarea(&view->alpha, &source->alpha, box);
}
