// Stereo screens: eye screens per mode, and the cores that combine eye
// pictures into the screen and split them again (b5g6r5 only).
#include <string.h>

#include "libraries/platform/error.h"
#include "libraries/rasteriser/geom_standin.h"
#include "libraries/rasteriser/screen.h"

namespace {

// A screen over plane views: colour view and, when given, alpha view.
int screenOverViews(Kelda_Context *ctx, Wasp_Screen **out, int32_t w, int32_t h, int format,
                    int32_t resolution, uint8_t *pixels, int32_t stride, int alphaFormat,
                    uint8_t *alpha, int32_t alphaStride) {
  *out = nullptr;
  Wasp_Bitmap *colourView = nullptr, *alphaView = nullptr;
  // The views are short-lived bitmap records that carry the padded stride into the bitmap
  // creators.
  int err = Wasp_Bitmap_createFromPaddedBlock(&colourView, w, h, format, resolution, pixels,
                                              stride);
  if (err == 0 && alpha != nullptr)
    err = Wasp_Bitmap_createFromPaddedBlock(&alphaView, w, h, alphaFormat, resolution, alpha,
                                            alphaStride);
  if (err == 0)
    err = alphaView != nullptr ? Wasp_Screen_createBitmapAlpha(ctx, out, colourView, alphaView)
                               : Wasp_Screen_createBitmap(ctx, out, colourView);
  // The screen has copied the geometry and pixel address by now, so the records can go. The pixels
  // have to outlive the screen, as it does not own them.
  Wasp_Bitmap_destroy(colourView);
  Wasp_Bitmap_destroy(alphaView);
  return err;
}

// A screen over x's current memory, owning nothing.
int referenceScreen(Wasp_Screen *x, Wasp_Screen **out) {
  uint8_t *alpha = Wasp_Screen_alphaPixels(x);
  // The address is read through the cell, so the new screen is a direct one even when x is
  // indirect. It does not notice when x's buffer moves; followBuffer corrects that for eyes.
  return screenOverViews(x->context, out, x->colour.width, x->colour.height, x->colour.format,
                         x->colour.resolution, Wasp_Screen_colourPixels(x), x->colour.stride,
                         x->alpha.format, x->alpha.format != 0 ? alpha : nullptr,
                         x->alpha.stride);
}

// A screen over new planes of x's geometry (content not copied), owning them.
int duplicateScreen(Wasp_Screen *x, Wasp_Screen **out) {
  *out = nullptr;
  Wasp_Bitmap *colour = nullptr, *alpha = nullptr;
  // Both tests are needed, since a plane of format 0 counts as no alpha plane even if its pixel
  // word is set.
  bool hasAlpha = Wasp_Screen_alphaPixels(x) != nullptr && x->alpha.format != 0;
  int err = Wasp_Bitmap_create(&colour, x->colour.width, x->colour.height, x->colour.format,
                               x->colour.resolution);
  if (err == 0 && hasAlpha)
    err = Wasp_Bitmap_create(&alpha, x->colour.width, x->colour.height, x->alpha.format,
                             x->colour.resolution);
  if (err == 0)
    err = alpha != nullptr ? Wasp_Screen_createBitmapAlpha(x->context, out, colour, alpha)
                           : Wasp_Screen_createBitmap(x->context, out, colour);
  if (err == 0) {
    // The screen takes the pixel memory over from the bitmap records.
    (*out)->colour.ownsPixels = 1;
    // Without this, destroying the bitmap record below would free the pixels the screen now owns.
    // When creation fails, the record keeps ownership and the same destroy call releases them.
    colour->ownsPixels = 0;
    if (alpha != nullptr) {
      (*out)->alpha.ownsPixels = 1;
      alpha->ownsPixels = 0;
    }
  }
  Wasp_Bitmap_destroy(colour);
  Wasp_Bitmap_destroy(alpha);
  return err;
}

// A screen over a new bitmap of w × h that it owns.
int ownedScreen(Wasp_Screen *x, int32_t w, Wasp_Screen **out) {
  *out = nullptr;
  Wasp_Bitmap *b = nullptr;
  // Only the width differs from x; height, format and resolution are kept. The result has no alpha
  // plane, whether or not x has one.
  int err = Wasp_Bitmap_create(&b, w, x->colour.height, x->colour.format, x->colour.resolution);
  if (err == 0) err = Wasp_Screen_createBitmap(x->context, out, b);
  if (err == 0) {
    (*out)->colour.ownsPixels = 1;
    b->ownsPixels = 0;
  }
  Wasp_Bitmap_destroy(b);
  return err;
}

// Uses the same guards as Wasp_Screen_destroy against self-reference and a shared eye. Both
// pointers are then cleared, so a later destroy or rebuild does not meet freed screens.
void dropEyes(Wasp_Screen *s) {
  if (s->left != s) Wasp_Screen_destroy(s->left);
  if (s->right != s && s->right != s->left) Wasp_Screen_destroy(s->right);
  s->left = nullptr;
  s->right = nullptr;
}

// Moves the eye planes that view s's memory by the distance its indirect
// buffer moved since they were made.
void followBuffer(Wasp_Screen *s) {
  // Direct screens have no cell that could change, and an eye screen has no eyes of its own to
  // move.
  if (!(s->flags & Wasp_Screen_Indirect) || (s->flags & Wasp_Screen_EyeMask)) return;
  uint32_t m = s->flags & Wasp_Screen_StereoMask;
  uint8_t *colour = Wasp_Screen_colourPixels(s), *alpha = Wasp_Screen_alphaPixels(s);
  if (colour == s->eyesColourBase && alpha == s->eyesAlphaBase) return;
  // These lists mirror buildEyes: the left eye views the screen's memory in modes 2, 6, 8, 10, 12
  // and 14, the right one in 2, 8 and 10. A new mode in buildEyes whose eyes view the screen must
  // be added here too.
  bool leftViews = m == 2 || m == 6 || m == 8 || m == 10 || m == 12 || m == 14;
  bool rightViews = m == 2 || m == 8 || m == 10;
  for (int i = 0; i < 2; i++) {
    Wasp_Screen *eye = i == 0 ? s->left : s->right;
    if (eye == nullptr || eye == s || !(i == 0 ? leftViews : rightViews)) continue;
    // The eye keeps its distance from the old base. If the base moves from 0x1000 to 0x5000, a
    // right eye that starts one row of 480 bytes in goes from 0x11E0 to 0x51E0.
    eye->colour.pixels = colour + (eye->colour.pixels - s->eyesColourBase);
    if (eye->alpha.pixels != nullptr && alpha != nullptr && s->eyesAlphaBase != nullptr)
      eye->alpha.pixels = alpha + (eye->alpha.pixels - s->eyesAlphaBase);
  }
  // The new bases are stored after both eyes have been moved, because each move is measured from
  // the old ones.
  s->eyesColourBase = colour;
  s->eyesAlphaBase = alpha;
}

// Finishes a switch of mode and relies on the eye pointers being in place already. It records the
// base addresses that followBuffer compares with later.
void markEyes(Wasp_Screen *s, uint32_t m) {
  s->eyesColourBase = Wasp_Screen_colourPixels(s);
  s->eyesAlphaBase = Wasp_Screen_alphaPixels(s);
  s->flags = (s->flags & ~(uint32_t)Wasp_Screen_StereoMask) | m;
  // Setting the screen's own rotation looks idle but copies it to both eyes.
  Wasp_Screen_setRotation(s, s->colour.rotation);
  // 0x7E covers the mode bits and both eye bits, so old values are removed before the new ones go
  // in. A left eye in mode 2 ends up with 0x22 in those bits.
  if (s->left != nullptr && s->left != s)
    s->left->flags = (s->left->flags & ~0x7Eu) | m | Wasp_Screen_LeftEye;
  if (s->right != nullptr && s->right != s)
    s->right->flags = (s->right->flags & ~0x7Eu) | m | Wasp_Screen_RightEye;
}

// Each mode decides whether an eye views the screen's memory or has its own. On failure *left may
// already be built, and the caller has to destroy it.
int buildEyes(Wasp_Screen *s, uint32_t m, Wasp_Screen **left, Wasp_Screen **right) {
  uint8_t *p = Wasp_Screen_colourPixels(s);
  uint8_t *a = Wasp_Screen_alphaPixels(s);
  int32_t w = s->colour.width, h = s->colour.height, st = s->colour.stride;
  int32_t sa = s->alpha.stride;
  int fmt = s->colour.format, afmt = s->alpha.format;
  int32_t res = s->colour.resolution;
  int err = 0;
  switch (m) {
  case 2: {
    bool hasAlpha = a != nullptr;
    // Doubling the stride makes each eye skip the other's rows: the left one gets memory rows 0,
    // 2, 4 and the right one, starting one row later, 1, 3. With height 5 that is 3 and 2 rows. A
    // height of 1 would leave the right eye with none, which the creators refuse.
    err = screenOverViews(s->context, left, w, (h + 1) / 2, fmt, res, p, 2 * st, afmt,
                          hasAlpha ? a : nullptr, 2 * sa);
    if (err == 0)
      err = screenOverViews(s->context, right, w, h / 2, fmt, res, p + st, 2 * st, afmt,
                            hasAlpha ? a + sa : nullptr, 2 * sa);
    break;
  }
  case 4:
    // Both eyes have memory of their own, holding alternate columns of the picture: width 5 gives
    // 3 columns left and 2 right. The screen shows them only after a recombine.
    err = ownedScreen(s, (w + 1) / 2, left);
    if (err == 0) err = ownedScreen(s, w / 2, right);
    break;
  case 6:
  case 12:
  case 14:
    // The left eye draws straight into the screen's memory and the right one into a separate
    // buffer of the same size.
    err = referenceScreen(s, left);
    if (err == 0) err = duplicateScreen(s, right);
    break;
  case 8:
  case 10: {
    bool hasAlpha = Wasp_Screen_getAsAlphaBitmap(s) != nullptr && a != nullptr;
    // The eyes lie side by side in the screen's own rows, the left one taking the extra column of
    // an odd width. The right eye's start is counted as two bytes per colour pixel and one per
    // alpha pixel: width 400 puts it 400 bytes into the colour row and 200 into the alpha row.
    int32_t half = (w + 1) / 2;
    err = screenOverViews(s->context, left, half, h, fmt, res, p, st, afmt,
                          hasAlpha ? a : nullptr, sa);
    if (err == 0)
      err = screenOverViews(s->context, right, w / 2, h, fmt, res, p + 2 * half, st, afmt,
                            hasAlpha ? a + half : nullptr, sa);
    break;
  }
  case 16:
    // Both eyes share one new full-size buffer, which the left one owns and the right one views.
    // The eye bits in their flags are what tells them apart in Wasp_Screen_stereoUpdateFromSide.
    err = duplicateScreen(s, left);
    if (err == 0) err = referenceScreen(*left, right);
    break;
  // Mode 0 and values without a case build no eyes and count as success.
  default: break;
  }
  return err;
}

} // namespace

int Wasp_Screen_setStereo(Wasp_Screen *screen, uint32_t mode) {
  uint32_t m = mode & Wasp_Screen_StereoMask;
  // Asking for the current mode again does not rebuild the eyes.
  if (m == (screen->flags & Wasp_Screen_StereoMask)) return 0;
  // The old eyes go before the new ones are built, so a failure below cannot bring back the
  // previous mode.
  dropEyes(screen);
  Wasp_Screen *left = nullptr, *right = nullptr;
  int err = buildEyes(screen, m, &left, &right);
  if (err != 0) {
    // The left eye may exist although the right one failed. The screen's own eye pointers are
    // still null from dropEyes.
    Wasp_Screen_destroy(left);
    Wasp_Screen_destroy(right);
    screen->flags &= ~(uint32_t)Wasp_Screen_StereoMask;
    return err;
  }
  // The pointers have to be stored before markEyes, which reaches the eyes through the screen.
  screen->left = left;
  screen->right = right;
  markEyes(screen, m);
  return 0;
}

void Wasp_Screen_getStereo(Wasp_Screen *screen, uint32_t *mode, Wasp_Screen **left,
                           Wasp_Screen **right) {
  *mode = 0;
  *left = nullptr;
  *right = nullptr;
  if (screen == nullptr) return;
  *mode = screen->flags & Wasp_Screen_StereoMask;
  // Asked about an eye, this returns that eye on its own side and null on the other, so callers
  // can treat it like a stereo screen with one side.
  switch (screen->flags & Wasp_Screen_EyeMask) {
  case Wasp_Screen_LeftEye: *left = screen; break;
  case Wasp_Screen_RightEye: *right = screen; break;
  default:
    // Eyes are brought up to date before they are handed out. After an indirect buffer has moved,
    // fetch the eyes through here rather than from the fields.
    followBuffer(screen);
    *left = screen->left;
    *right = screen->right;
    break;
  }
}

void Wasp_Screen_getStereoConst(const Wasp_Screen *screen, uint32_t *mode,
                                const Wasp_Screen **left, const Wasp_Screen **right) {
  Wasp_Screen *l, *r;
  // The const screen is passed on as writable, and the eyes' pixel addresses may be updated during
  // the call.
  Wasp_Screen_getStereo((Wasp_Screen *)screen, mode, &l, &r);
  *left = l;
  *right = r;
}

uint32_t Wasp_Screen_getStereoId(const Wasp_Screen *screen) {
  return screen->flags & Wasp_Screen_EyeMask;
}
uint32_t Wasp_Screen_getFlags(const Wasp_Screen *screen) { return screen->flags; }
int Wasp_Screen_isStereo(const Wasp_Screen *screen) {
  return (screen->flags & Wasp_Screen_StereoMask) != 0;
}

void Wasp_Screen_getStereoTransform(const Wasp_Screen *screen, Wasp_Transform *out) {
  *out = {0x10000, 0, 0, 0x10000, 0, 0};
  uint32_t m = screen->flags & Wasp_Screen_StereoMask;
  // 0x10000 is the unscaled factor, so 0x8000 halves x for eyes that hold half the columns. Mode 8
  // has eyes of half width too, but its drawing is not squeezed.
  if (m == 4 || m == 10) out->a = 0x8000;
  // In mode 2 each eye holds every second row, so y is halved instead.
  if (m == 2) out->d = 0x8000;
}

void Wasp_Screen_updateStereoOriginArea(uint32_t mode, const Point *origin, Point *outOrigin,
                                        const BoundingBox *area, BoundingBox *outArea) {
  *outOrigin = *origin;
  *outArea = *area;
  if (mode == 2) {
    // The origin rounds up while the area edges are divided with truncation: origin y 5 becomes 3,
    // and an area from 3 to 9 becomes 1 to 4. The sum is 64-bit so that the largest coordinate
    // cannot overflow. The mode is compared as a whole, so it must be passed without eye bits.
    outOrigin->y = (int32_t)(((int64_t)origin->y + 1) / 2);
    outArea->y0 = area->y0 / 2;
    outArea->y1 = area->y1 / 2;
  } else if (mode == 4 || mode == 10) {
    outOrigin->x = (int32_t)(((int64_t)origin->x + 1) / 2);
    outArea->x0 = area->x0 / 2;
    outArea->x1 = area->x1 / 2;
  }
}

size_t Wasp_Screen_getMemoryUsed(const Wasp_Screen *screen) {
  size_t m = 64;
  // Memory belonging to someone else is not counted. A stride can be negative, so its magnitude is
  // used, widened to 64 bits before the sign is changed.
  if (screen->colour.ownsPixels)
    m += (size_t)screen->colour.height * (size_t)(screen->colour.stride < 0 ? -(int64_t)screen->colour.stride : screen->colour.stride);
  if (screen->alpha.ownsPixels)
    m += (size_t)screen->alpha.height * (size_t)(screen->alpha.stride < 0 ? -(int64_t)screen->alpha.stride : screen->alpha.stride);
  switch (screen->flags & Wasp_Screen_StereoMask) {
  case 0:
  case 2:
  case 8:
  case 10: return m;
  case 4:
  // These modes have eye memory besides the screen's, which is counted by doubling. An owned plane
  // of 320 rows at stride 480 gives 153664, and 307328 in mode 4.
  case 6:
  case 12:
  case 14: return 2 * m;
  default: return 0;
  }
}

/* ---- combining cores ---------------------------------------------------------------------- */

namespace {

// A plane seen as 16-bit pixels. The base is an address already read through any cell, so a value
// is good only until the buffer moves.
struct Plane16 {
  uint8_t *base;
  int32_t stride;
  uint16_t *at(int32_t row, int32_t col) const {
    // The stride is cut to whole pixels, so 481 counts as 480 bytes and the row address keeps its
    // 16-bit alignment. Widening the row first keeps the product from overflowing 32 bits.
    return (uint16_t *)(base + (ptrdiff_t)row * (stride / 2) * 2) + col;
  }
};

Plane16 plane(const Wasp_Screen *s) { return {Wasp_Screen_colourPixels(s), s->colour.stride}; }

// The cores take a rectangle in memory rows and screen columns that is already clipped; they check
// nothing themselves.
typedef void (*StereoCore)(Plane16 screen, Plane16 left, Plane16 right, int32_t x,
                           int32_t row, int32_t w, int32_t rows);

void recombineAnaglyph(Plane16 s, Plane16 l, Plane16 r, int32_t x, int32_t row, int32_t w,
                       int32_t rows) {
  for (int32_t k = 0; k < rows; k++) {
    uint16_t *d = s.at(row + k, x), *a = l.at(row + k, x), *b = r.at(row + k, x);
    // The top five bits come from the left eye and the lower eleven from the right: 0x1234 and
    // 0xABCD give 0x13CD. In mode 6 the left eye is the screen's own memory, so its lower bits are
    // lost, but a second run with the same right eye changes nothing.
    for (int32_t i = 0; i < w; i++) d[i] = (uint16_t)((a[i] & 0xF800) | (b[i] & 0x07FF));
  }
}

void recombineColourCode(Plane16 s, Plane16 l, Plane16 r, int32_t x, int32_t row, int32_t w,
                         int32_t rows) {
  for (int32_t k = 0; k < rows; k++) {
    uint16_t *d = s.at(row + k, x), *a = l.at(row + k, x), *b = r.at(row + k, x);
    // The split lies lower here, with only the last five bits from the right eye: 0x1234 and
    // 0xABCD give 0x122D.
    for (int32_t i = 0; i < w; i++) d[i] = (uint16_t)((a[i] & 0xFFE0) | (b[i] & 0x001F));
  }
}

// Both eyes receive the screen pixel unchanged (anaglyph and colour code).
void decombineCopy(Plane16 s, Plane16 l, Plane16 r, int32_t x, int32_t row, int32_t w,
                   int32_t rows) {
  // The pixel parts need no separating, because recombining takes different bits from each eye and
  // so rebuilds the same pixel.
  for (int32_t k = 0; k < rows; k++) {
    memcpy(l.at(row + k, x), s.at(row + k, x), (size_t)w * 2);
    memcpy(r.at(row + k, x), s.at(row + k, x), (size_t)w * 2);
  }
}

void recombineColumns(Plane16 s, Plane16 l, Plane16 r, int32_t x, int32_t row, int32_t w,
                      int32_t rows) {
  for (int32_t k = 0; k < rows; k++) {
    // Row pointers start at column 0 rather than x, since the eye column is derived from the
    // absolute screen column.
    uint16_t *d = s.at(row + k, 0), *a = l.at(row + k, 0), *b = r.at(row + k, 0);
    // Even columns come from the left eye and odd ones from the right. For x 3 and w 3 the pixels
    // are b[1], a[2], b[2], so a box may start on either side.
    for (int32_t j = x; j < x + w; j++) d[j] = (j & 1) ? b[(j - 1) / 2] : a[j / 2];
  }
}

// The exact reverse of recombineColumns, with the same parity rule; the two must change together.
void decombineColumns(Plane16 s, Plane16 l, Plane16 r, int32_t x, int32_t row, int32_t w,
                      int32_t rows) {
  for (int32_t k = 0; k < rows; k++) {
    uint16_t *d = s.at(row + k, 0), *a = l.at(row + k, 0), *b = r.at(row + k, 0);
    for (int32_t j = x; j < x + w; j++) {
      if (j & 1) b[(j - 1) / 2] = d[j];
      else a[j / 2] = d[j];
    }
  }
}

void runCore(Wasp_Screen *screen, const BoundingBox *box, bool recombine) {
  if (screen->flags & Wasp_Screen_EyeMask) return;
  if (screen->left == nullptr || screen->right == nullptr) return;
  // This has to come before plane() reads the eyes' addresses, which may still point into the
  // previous buffer.
  followBuffer(screen);
  StereoCore core;
  switch (screen->flags & Wasp_Screen_StereoMask) {
  case 4: core = recombine ? recombineColumns : decombineColumns; break;
  case 6: core = recombine ? recombineAnaglyph : decombineCopy; break;
  case 12: core = recombine ? recombineColourCode : decombineCopy; break;
  // In the remaining modes there is no core to run, and the call does nothing.
  default: return;
  }
  BoundingBox b = *box;
  BoundingBox whole = {0, 0, screen->colour.width, screen->colour.height};
  BoundingBox_intersect(&b, &whole);
  if (b.x0 >= b.x1 || b.y0 >= b.y1) return;
  // One rectangle serves all three planes, which works because in these modes the eyes are as tall
  // as the screen. The y-up top edge becomes the first memory row.
  core(plane(screen), plane(screen->left), plane(screen->right), b.x0,
       screen->colour.height - b.y1, b.x1 - b.x0, b.y1 - b.y0);
}

} // namespace

void Wasp_Screen_stereoRecombine(Wasp_Screen *screen, const BoundingBox *box) {
  runCore(screen, box, true);
}

void Wasp_Screen_stereoDecombine(Wasp_Screen *screen, const BoundingBox *box) {
  runCore(screen, box, false);
}

void Wasp_Screen_stereoUpdateFromSide(Wasp_Screen *screen, const Wasp_Screen *eye,
                                      const BoundingBox *box) {
  // Applies to mode 16 alone, where both eyes draw into one shared buffer and the finished side
  // has to be carried to the screen.
  if ((screen->flags & Wasp_Screen_StereoMask) != 16 || eye == nullptr) return;
  followBuffer(screen);
  // Clipped to both buffers: the eye's columns, the screen's rows.
  BoundingBox b = *box;
  int32_t h = screen->colour.height;
  BoundingBox whole = {0, 0, eye->colour.width, h < eye->colour.height ? h : eye->colour.height};
  BoundingBox_intersect(&b, &whole);
  if (b.x0 >= b.x1 || b.y0 >= b.y1) return;
  Plane16 s = plane(screen), e = plane(eye);
  // The side decides which columns are taken: even ones for the left eye, odd ones for the right.
  bool right = (eye->flags & Wasp_Screen_EyeMask) == Wasp_Screen_RightEye;
  // The right picture starts in the middle of the row's bytes, rounded down to an even offset for
  // 16-bit stores. A stride of 800 puts it at byte 400, which is pixel 200.
  int32_t middle = (screen->colour.stride / 2) & ~1; // bytes
  int32_t half = (screen->colour.width + 1) / 2;
  // The y-up range becomes memory rows: with height 240 and y from 0 to 10 it runs from 230 to
  // 239.
  for (int32_t r = h - b.y1; r <= h - 1 - b.y0; r++) {
    const uint16_t *src = e.at(r, 0);
    uint16_t *dst = s.at(r, 0);
    for (int32_t j = b.x0; j < b.x1; j++) {
      // Each side is squeezed to half width by skipping columns: left column 6 goes to pixel 3,
      // and right column 7 to the third pixel after the one at the middle. The bounds keep both
      // within their part of the row.
      if (!right && !(j & 1) && j / 2 < screen->colour.width)
        dst[j / 2] = src[j];
      else if (right && (j & 1) && (j - 1) / 2 < half)
        *(uint16_t *)((uint8_t *)dst + middle + (ptrdiff_t)((j - 1) / 2) * 2) = src[j];
    }
  }
}

int Wasp_Screen_alterBitmapDualScreenStereo(Kelda_Context *ctx, Wasp_Screen *screen,
                                            const Wasp_Bitmap *leftBitmap,
                                            const Wasp_Bitmap *rightBitmap) {
  // Flags of 0 also clear the indirect, stereo and eye bits, and the alpha plane is dropped. The
  // left bitmap's pixels become the screen's own picture.
  Wasp_Screen_alter(ctx, screen, leftBitmap->width, leftBitmap->height, leftBitmap->format,
                    leftBitmap->resolution, leftBitmap->pixels, 0);
  screen->colour.stride = leftBitmap->stride;
  screen->colour.rotation = leftBitmap->rotation;
  dropEyes(screen);
  Wasp_Screen *left = nullptr, *right = nullptr;
  // The left eye views the screen's memory and the right one the caller's second bitmap. Neither
  // is copied, so both pixel blocks must outlive the screen.
  int err = referenceScreen(screen, &left);
  if (err == 0) err = Wasp_Screen_createBitmap(ctx, &right, rightBitmap);
  if (err != 0) {
    Wasp_Screen_destroy(left);
    Wasp_Screen_destroy(right);
    screen->flags &= ~(uint32_t)Wasp_Screen_StereoMask;
    return err;
  }
  screen->left = left;
  screen->right = right;
  // markEyes also gives the right eye the left bitmap's rotation, replacing the one it took from
  // rightBitmap.
  markEyes(screen, 14);
  return 0;
}
