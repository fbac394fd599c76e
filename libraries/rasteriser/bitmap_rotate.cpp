// Whole-bitmap geometry: mirrors, half and quarter turns, copies and
// transfers. Pixels move as whole units; nothing is converted.
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/geom_standin.h"
#include "libraries/rasteriser/screen.h"
#include "libraries/rasteriser/wasp_error.h"
#include "libraries/rasteriser/wasp_rotate.h"

#include <string.h>

/* ---- row routines ------------------------------------------------------------------ */

template <typename T> static void flipRow(const uint8_t *src, uint8_t *dst, int32_t n) {
  const T *s = (const T *)src;
  T *d = (T *)dst;
  // Source and destination must be separate rows: in place, the first half would be overwritten
  // before it is read. n counts pixels, not bytes.
  for (int32_t i = 0; i < n; i++) d[i] = s[n - 1 - i];
}

// Exchanges n / 2 pairs from the ends inward. With n = 5 it swaps 0 with 4 and 1 with 3, and pixel
// 2 stays.
template <typename T> static void flipRowInPlace(uint8_t *row, int32_t n) {
  T *p = (T *)row;
  for (int32_t i = 0; i < n / 2; i++) {
    T t = p[i];
    p[i] = p[n - 1 - i];
    p[n - 1 - i] = t;
  }
}

// Writes src[0 … n − 1] down a column, step bytes apart (negative: upward).
template <typename T>
static void column(const uint8_t *src, uint8_t *dst, int32_t n, ptrdiff_t step) {
  const T *s = (const T *)src;
  for (int32_t i = 0; i < n; i++, dst += step) *(T *)dst = s[i];
}

// Returns 0 for formats whose pixels take 0 or 4 bytes, which callers turn into the
// unsupported-format error. The row routines exist only for uint8_t and uint16_t.
static int turnableSize(const Wasp_Bitmap *b) {
  int size = Pixel_getSize(b->format);
  return size == 1 || size == 2 ? size : 0;
}

// The row is widened before multiplying because a large bitmap's offset can pass 31 bits. A
// negative stride works unchanged.
static uint8_t *rowAt(const Wasp_Bitmap *b, int32_t r) {
  return b->pixels + (ptrdiff_t)r * b->stride;
}

/* ---- flips and turns ------------------------------------------------------------------ */

void Wasp_Bitmap_quickFlipY(Wasp_Bitmap *bitmap) {
  if (bitmap == nullptr) return;
  // The pointer must move before the stride is negated. With height 3 and stride 8 it moves by 16,
  // and row 2 is then at 16 − 16 = 0, the former first row. A second call restores the record.
  bitmap->pixels += (ptrdiff_t)bitmap->stride * (bitmap->height - 1);
  bitmap->stride = -bitmap->stride;
}

int Wasp_Bitmap_flipX(Wasp_Bitmap *bitmap, Wasp_Bitmap **out) {
  int size = turnableSize(bitmap);
  if (size == 0) return Error_Wasp_UnsupportedFormat;
  int32_t w = bitmap->width, h = bitmap->height;
  // The new bitmap has a positive natural stride and rotation 0 whatever the source had; the
  // source is not changed.
  if (out != nullptr) {
    Wasp_Bitmap *n;
    int err = Wasp_Bitmap_create(&n, w, h, bitmap->format, bitmap->resolution);
    if (err != 0) return err;
    for (int32_t r = 0; r < h; r++) {
      if (size == 1) flipRow<uint8_t>(rowAt(bitmap, r), rowAt(n, r), w);
      else flipRow<uint16_t>(rowAt(bitmap, r), rowAt(n, r), w);
    }
    *out = n;
    return 0;
  }
  for (int32_t r = 0; r < h; r++) {
    if (size == 1) flipRowInPlace<uint8_t>(rowAt(bitmap, r), w);
    else flipRowInPlace<uint16_t>(rowAt(bitmap, r), w);
  }
  return 0;
}

int Wasp_Bitmap_flipY(Wasp_Bitmap *bitmap, Wasp_Bitmap **out) {
  int32_t w = bitmap->width, h = bitmap->height;
  // Rows move as bytes, so there is no pixel size test here and 4-byte formats are mirrored too.
  size_t rowBytes = (size_t)w * (size_t)Pixel_getSize(bitmap->format);
  if (out != nullptr) {
    Wasp_Bitmap *n;
    int err = Wasp_Bitmap_create(&n, w, h, bitmap->format, bitmap->resolution);
    if (err != 0) return err;
    for (int32_t r = 0; r < h; r++) memcpy(rowAt(n, h - 1 - r), rowAt(bitmap, r), rowBytes);
    *out = n;
    return 0;
  }
  // Zero or one row is already its own mirror, so no scratch row is requested.
  if (h < 2) return 0;
  // Rows are exchanged by their pixel bytes: a view's stride may run into
  // memory that is not its own.
  uint8_t *scratch = (uint8_t *)Pal_Mem_malloc(rowBytes);
  if (scratch == nullptr) return Error_OutOfMemory;
  // Stops at half the height; going on would swap the rows back. An odd middle row stays.
  for (int32_t r = 0; r < h / 2; r++) {
    uint8_t *a = rowAt(bitmap, r), *b = rowAt(bitmap, h - 1 - r);
    memcpy(scratch, a, rowBytes);
    memcpy(a, b, rowBytes);
    memcpy(b, scratch, rowBytes);
  }
  Pal_Mem_free(scratch);
  return 0;
}

// Swaps pixel (c, r) with (w − 1 − c, h − 1 − r), covering the upper half of the rows.
template <typename T> static void rotate180InPlace(Wasp_Bitmap *b) {
  int32_t w = b->width, h = b->height;
  for (int32_t r = 0; r < h / 2; r++) {
    T *top = (T *)rowAt(b, r), *bottom = (T *)rowAt(b, h - 1 - r);
    for (int32_t c = 0; c < w; c++) {
      T t = top[c];
      top[c] = bottom[w - 1 - c];
      bottom[w - 1 - c] = t;
    }
  }
  // An odd middle row is its own partner. The loop above would swap each of its pairs twice and
  // change nothing, so it is reversed separately.
  if (h & 1) flipRowInPlace<T>(rowAt(b, (h - 1) / 2), w);
}

int Wasp_Bitmap_rotate180(Wasp_Bitmap *bitmap, Wasp_Bitmap **out) {
  int size = turnableSize(bitmap);
  if (size == 0) return Error_Wasp_UnsupportedFormat;
  int32_t w = bitmap->width, h = bitmap->height;
  if (out != nullptr) {
    Wasp_Bitmap *n;
    int err = Wasp_Bitmap_create(&n, w, h, bitmap->format, bitmap->resolution);
    if (err != 0) return err;
    for (int32_t r = 0; r < h; r++) {
      // Reversing each row and also the order of the rows makes the half turn.
      if (size == 1) flipRow<uint8_t>(rowAt(bitmap, r), rowAt(n, h - 1 - r), w);
      else flipRow<uint16_t>(rowAt(bitmap, r), rowAt(n, h - 1 - r), w);
    }
    *out = n;
    return 0;
  }
  if (size == 1) rotate180InPlace<uint8_t>(bitmap);
  else rotate180InPlace<uint16_t>(bitmap);
  return 0;
}

// The four quarter turns: source row r, taken in the given order, becomes a
// destination column written upward (from the last row) or downward.
static int quarterTurn(const Wasp_Bitmap *b, Wasp_Bitmap **out, bool upward, bool reverseRows) {
  int size = turnableSize(b);
  if (size == 0) return Error_Wasp_UnsupportedFormat;
  int32_t w = b->width, h = b->height;
  Wasp_Bitmap *n;
  // The sides are swapped: each source row of w pixels becomes a column w rows high.
  int err = Wasp_Bitmap_create(&n, h, w, b->format, b->resolution);
  if (err != 0) return err;
  // The cast comes before the minus sign so the step is a signed byte distance.
  ptrdiff_t step = upward ? -(ptrdiff_t)n->stride : (ptrdiff_t)n->stride;
  for (int32_t k = 0; k < h; k++) {
    int32_t r = reverseRows ? h - 1 - k : k;
    // Upward writers fill columns left to right from the last row;
    // downward ones right to left from row 0.
    int32_t col = upward ? k : h - 1 - k;
    // Start of the column, in the last row for upward writing and in row 0 for downward. Only the
    // column's start depends on k; column() then steps through the rows.
    uint8_t *dst = rowAt(n, upward ? w - 1 : 0) + (ptrdiff_t)col * size;
    if (size == 1) column<uint8_t>(rowAt(b, r), dst, w, step);
    else column<uint16_t>(rowAt(b, r), dst, w, step);
  }
  *out = n;
  return 0;
}

// Rows ABC, DEF become CF, BE, AD: a counterclockwise turn in memory rows.
int Wasp_Bitmap_rotate90(const Wasp_Bitmap *bitmap, Wasp_Bitmap **out) {
  return quarterTurn(bitmap, out, true, false);
}
// Rows ABC, DEF become DA, EB, FC: a clockwise turn.
int Wasp_Bitmap_rotate270(const Wasp_Bitmap *bitmap, Wasp_Bitmap **out) {
  return quarterTurn(bitmap, out, false, false);
}
// Rows ABC, DEF become AD, BE, CF: the plain transpose. Reversed row order and right-to-left
// columns cancel out.
int Wasp_Bitmap_rotate90flipY(const Wasp_Bitmap *bitmap, Wasp_Bitmap **out) {
  return quarterTurn(bitmap, out, false, true);
}
// Rows ABC, DEF become FC, EB, DA: the transpose over the other diagonal.
int Wasp_Bitmap_rotate270flipY(const Wasp_Bitmap *bitmap, Wasp_Bitmap **out) {
  return quarterTurn(bitmap, out, true, true);
}

/* ---- copies and transfers ------------------------------------------------------------- */

int Wasp_Bitmap_copy(const Wasp_Bitmap *source, Wasp_Bitmap **out) {
  // In this case *out is left unwritten, so a return of 0 alone doesn't prove that a bitmap was
  // made.
  if (source == nullptr || out == nullptr) return 0;
  Wasp_Bitmap *n;
  int err = Wasp_Bitmap_create(&n, source->width, source->height, source->format,
                               source->resolution);
  if (err != 0) return err;
  // Only pixel bytes are copied, so bytes beyond them in a source row are never read, and the
  // padding of the new rows stays uninitialised.
  size_t rowBytes = (size_t)source->width * (size_t)Pixel_getSize(source->format);
  for (int32_t r = 0; r < source->height; r++) memcpy(rowAt(n, r), rowAt(source, r), rowBytes);
  *out = n;
  return 0;
}

void Wasp_Bitmap_transfer(const Wasp_Bitmap *source, Wasp_Bitmap *destination,
                          const BoundingBox *box) {
  if (source->format != destination->format || destination->width < source->width ||
      destination->height < source->height)
    return;
  int size = Pixel_getSize(source->format);
  int32_t w = source->width, h = source->height;
  BoundingBox b = {0, 0, w, h};
  if (box != nullptr) {
    BoundingBox whole = b;
    // Works on a copy, so the caller's box is not changed by the clipping.
    b = *box;
    BoundingBox_intersect(&b, &whole);
    if (b.x0 >= b.x1 || b.y0 >= b.y1) return;
  }
  size_t natural = Wasp_Bitmap_naturalStride(w, source->format);
  // A single memcpy needs both bitmaps to step upward through memory at the same pace. With a
  // negative stride, row 0 has the highest address, so such bitmaps go row by row below.
  if (box == nullptr && source->stride == destination->stride && source->stride > 0 &&
      (size_t)source->stride == natural) {
    // One block: the last row ends at its pixels, not at the stride.
    memcpy(destination->pixels, source->pixels,
           (size_t)(h - 1) * natural + (size_t)w * (size_t)size);
    return;
  }
  size_t n = (size_t)(b.x1 - b.x0) * (size_t)size;
  for (int32_t k = 0; k < b.y1 - b.y0; k++) {
    // Turns row-up box rows into memory rows: with h = 10 and box rows 2 to 4 (y1 = 5), k runs
    // over memory rows 5, 6 and 7. The source's height is used for both bitmaps, so a taller
    // destination is filled from its row 0.
    int32_t r = h - b.y1 + k;
    memcpy(rowAt(destination, r) + (ptrdiff_t)b.x0 * size,
           rowAt(source, r) + (ptrdiff_t)b.x0 * size, n);
  }
}

void Wasp_Bitmap_transferRot(const Wasp_Bitmap *source, Wasp_Bitmap *destination,
                             const BoundingBox *box) {
  // Without a box the whole source is copied as stored, so its rotation makes no difference.
  if (box == nullptr) {
    Wasp_Bitmap_transfer(source, destination, nullptr);
    return;
  }
  BoundingBox u;
  Wasp_Rotate_unrotateBox(box, &u, source, 0);
  Wasp_Bitmap_transfer(source, destination, &u);
}

void Wasp_Bitmap_transferOffset(const Wasp_Bitmap *source, Wasp_Bitmap *destination, int32_t x,
                                int32_t y) {
  if (source->format != destination->format) return;
  // 64-bit sums, because an offset near the int32_t limit plus the width would overflow.
  int64_t sx = x, sy = y;
  if (sx >= destination->width || sy >= destination->height || sx + source->width <= 0 ||
      sy + source->height <= 0)
    return;
  int size = Pixel_getSize(source->format);
  int64_t skipColumns = sx < 0 ? -sx : 0, skipRows = sy < 0 ? -sy : 0;
  int64_t right = sx + source->width < destination->width ? sx + source->width
                                                          : destination->width;
  // Pixels left after clipping both sides. A source 10 wide at x = −3 on a destination 5 wide
  // skips 3 columns and has right = 5, so 5 − (−3) − 3 = 5 pixels go from source columns 3 to 7 to
  // columns 0 to 4.
  size_t n = (size_t)(right - sx - skipColumns) * (size_t)size;
  int64_t bottom = sy + source->height < destination->height ? sy + source->height
                                                             : destination->height;
  // Starts at the larger of y and 0; with y = −2, destination row 0 takes source row 2.
  for (int64_t r = sy + skipRows; r < bottom; r++) {
    int64_t sr = r - sy;
    memcpy(rowAt(destination, (int32_t)r) + (ptrdiff_t)(sx + skipColumns) * size,
           rowAt(source, (int32_t)sr) + (ptrdiff_t)skipColumns * size, n);
  }
}

void Wasp_Bitmap_transferOffsetRot(const Wasp_Bitmap *source, Wasp_Bitmap *destination,
                                   int32_t x, int32_t y) {
  int32_t ox = x, oy = y;
  int32_t dw = destination->width, dh = destination->height;
  // Only the corner is mapped. The pixels are copied as stored, so the source must already be
  // turned like the destination. With rotation 1, a stored height of 240 and a source 30 × 20,
  // displayed (10, 5) becomes ox = 5 and oy = 240 − 10 − 20 = 210.
  switch (destination->rotation) {
  case 1: ox = y; oy = dh - x - source->height; break;
  case 2: ox = dw - x - source->width; oy = dh - y - source->height; break;
  case -1: ox = dw - y - source->width; oy = x; break;
  default: break;
  }
  Wasp_Bitmap_transferOffset(source, destination, ox, oy);
}

/* ---- rotated copies ------------------------------------------------------------------- */

Wasp_Bitmap *getRotBm(int32_t rotation, Wasp_Bitmap *bitmap, int32_t *dx, int32_t *dy) {
  int32_t ox = 0, oy = 0;
  // With any other rotation this stays the caller's own bitmap, so callers must compare the
  // pointers before destroying the result. The bitmap's own rotation tag is not consulted.
  Wasp_Bitmap *n = bitmap;
  int err = 0;
  switch (rotation) {
  case 1:
    err = Wasp_Bitmap_rotate90(bitmap, &n);
    // The turned copy is as wide as the source is high: 30 × 20 gives 20 × 30 with offsets (−20,
    // 0). For rotation 2 they are (−30, −20), for −1 (0, −30).
    ox = -bitmap->height;
    break;
  case 2:
    err = Wasp_Bitmap_rotate180(bitmap, &n);
    ox = -bitmap->width;
    oy = -bitmap->height;
    break;
  case -1:
    err = Wasp_Bitmap_rotate270(bitmap, &n);
    oy = -bitmap->width;
    break;
  default: break;
  }
  // The offsets are written even when the turn failed, so only the returned pointer tells success.
  if (dx != nullptr) *dx = ox;
  if (dy != nullptr) *dy = oy;
  if (err != 0) {
    Error_signalOomIfOom(err);
    return nullptr;
  }
  // Turned copies come back with rotation 0, so the tag is added here; the input's tag is never
  // changed.
  if (n != bitmap) Wasp_Bitmap_setRotation(n, rotation);
  return n;
}

// Only the rotation tag of the first bitmap is used; the pixels come from the second.
Wasp_Bitmap *Wasp_Rotate_getRotBm(const Wasp_Bitmap *bitmapWithRotation, Wasp_Bitmap *bitmap,
                                  int32_t *dx, int32_t *dy) {
  return getRotBm(Wasp_Bitmap_getRotation(bitmapWithRotation), bitmap, dx, dy);
}

Wasp_Bitmap *Wasp_Rotate_getRotBmFromScreen(const Wasp_Screen *screen, Wasp_Bitmap *bitmap,
                                            int32_t *dx, int32_t *dy) {
  return getRotBm(Wasp_Screen_getRotation(screen), bitmap, dx, dy);
}
