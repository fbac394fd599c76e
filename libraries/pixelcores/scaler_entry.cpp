// Scaling entry points.
#include "libraries/pixelcores/scalers.h"
#include "libraries/rasteriser/box.h"

namespace {
// [lo, hi) of a source of length n needed for [a, b) of a scaled length s.
void inputRange(int64_t n, int64_t s, int64_t a, int64_t b, int32_t *lo, int32_t *hi) {
  // A scaled length below 1 cannot be a divisor, so the whole source is asked for.
  if (s < 1) {
    *lo = 0, *hi = (int32_t)n;
    return;
  }
  // The sums are 64-bit because a product of two 32-bit lengths can overflow. The window grows by
  // two outputs on each side and its upper end rounds up: n = 100, s = 200 and [50, 100) give l =
  // 4800 / 200 = 24 and h = 10399 / 200 = 51.
  int64_t l = n * (a - 2) / s, h = (n * (b + 2) + s - 1) / s;
  // Two more source pixels on each side leave room for filters that read neighbours, so the
  // example becomes [22, 53); the clamps then hold both ends within 0 … n.
  l -= 2, h += 2;
  *lo = (int32_t)(l < 0 ? 0 : l > n ? n : l);
  *hi = (int32_t)(h > n ? n : h < 0 ? 0 : h);
}
} // namespace

// Wasp_Bitmap_scaleSubarea checks its source with this same function, so a caller that decodes
// exactly the box returned here, for the same sizes, passes that check.
void Wasp_Bitmap_calcScaleInputSubarea(int32_t width, int32_t height, int32_t scaledWidth,
                                       int32_t scaledHeight, const BoundingBox *scaledBox,
                                       const void *, BoundingBox *sourceBox) {
  inputRange(width, scaledWidth, scaledBox->x0, scaledBox->x1, &sourceBox->x0, &sourceBox->x1);
  inputRange(height, scaledHeight, scaledBox->y0, scaledBox->y1, &sourceBox->y0, &sourceBox->y1);
}

#include <string.h>

#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/screen.h"

// Replaces the bitmap by one of the box's size that keeps the overlapping pixels and has colour
// elsewhere. The caller's pointer changes only on success; on an error return the old bitmap is
// still there and still the caller's.
int Wasp_Bitmap_resize(Kelda_Context *context, Wasp_Bitmap **bitmapInOut, const BoundingBox *box,
                       uint32_t colour) {
  if (bitmapInOut == nullptr || *bitmapInOut == nullptr || box == nullptr) return 8;
  Wasp_Bitmap *B = *bitmapInOut, *N = nullptr;
  int64_t w = (int64_t)box->x1 - box->x0, h = (int64_t)box->y1 - box->y0;
  if (w > Wasp_Bitmap_MaxSide || h > Wasp_Bitmap_MaxSide || w < 0 || h < 0) return 8;
  int err = Wasp_Bitmap_create(&N, (int32_t)w, (int32_t)h, B->format, B->resolution);
  if (err) return err;
  Wasp_Screen *screen = nullptr;
  err = Wasp_Screen_createBitmap(context, &screen, N);
  if (err) {
    Wasp_Bitmap_destroy(N);
    return err;
  }
  // The colour goes over the whole new bitmap first, as the copy below overwrites only what the
  // old one covers.
  Error_signalOomIfOom(Wasp_Screen_clearRgb(screen, colour));
  Wasp_Screen_destroy(screen);
  BoundingBox I = {0, 0, B->width, B->height};
  BoundingBox_intersect(&I, box);
  // Never past the new bitmap (a zero side is created as 1).
  if (I.x1 > box->x0 + N->width) I.x1 = box->x0 + N->width;
  if (I.y1 > box->y1) I.y1 = box->y1;
  // An empty overlap must be skipped: a negative width would turn into a huge size_t.
  if (I.x1 > I.x0 && I.y1 > I.y0) {
    size_t size = (size_t)Pixel_getSize(B->format), n = (size_t)(I.x1 - I.x0) * size;
    // Box rows count upwards while memory rows count downwards, hence both flips. With an old
    // height of 10 and box rows 2 … 5, row 2 goes from memory row 7 to memory row 3, the new
    // bitmap's last.
    for (int32_t y = I.y0; y < I.y1; y++)
      memcpy(Wasp_Bitmap_pixelAt(N, I.x0 - box->x0, box->y1 - 1 - y),
             Wasp_Bitmap_pixelAt(B, I.x0, B->height - 1 - y), n);
  }
  Wasp_Bitmap_destroy(B);
  *bitmapInOut = N;
  return 0;
}

namespace {
// The choice and fallback over a source of fullWidth × fullHeight of which
// the region is held at pixels.
int scaleRegion(const uint8_t *pixels, const Scaler_Region &region, int32_t fullWidth,
                int32_t fullHeight, ptrdiff_t stride, int format, int32_t scaledWidth,
                int32_t scaledHeight, Wasp_Bitmap *destination, int32_t xOffset, int32_t yOffset,
                int quality) {
  if (!Scaler_contribValid(1, scaledWidth, xOffset, destination->width) ||
      !Scaler_contribValid(1, scaledHeight, yOffset, destination->height))
    return 8;
  // Equal sizes need no filtering and go straight to the simple scaler, whatever the quality.
  if (scaledWidth != fullWidth || scaledHeight != fullHeight) {
    if (quality > 1) {
      // This scaler and the simple one take yOffset before xOffset, the interpolating one xOffset
      // first.
      int err = fast_mitchell_scale_region(pixels, &region, fullWidth, fullHeight, stride, format,
                                           scaledWidth, scaledHeight, destination, yOffset,
                                           xOffset);
      // Success and bad arguments (8) are final. Other errors, such as unsuited sizes or formats
      // or a failed allocation, fall through to the next simpler scaler.
      if (err == 0 || err == 8) return err;
      Error_signalOomIfOom(err);
    }
    if (quality >= 1) {
      int err = interp_scale_region(pixels, &region, fullWidth, fullHeight, stride,
                                    destination->pixels, scaledWidth, scaledHeight,
                                    destination->stride, destination->width, destination->height,
                                    xOffset, yOffset, format, destination->format);
      if (err == 0 || err == 8) return err;
      Error_signalOomIfOom(err);
    }
  }
  return vsimple_scale_region(pixels, &region, fullWidth, fullHeight, stride, format,
                              scaledWidth, scaledHeight, destination, yOffset, xOffset);
}
} // namespace

int Wasp_Bitmap_scale(Kelda_Context *, const Wasp_Bitmap *source, int32_t scaledWidth,
                      int32_t scaledHeight, Wasp_Bitmap *destination, int32_t xOffset,
                      int32_t yOffset, int quality) {
  if (source == nullptr || destination == nullptr) return 8;
  Scaler_Region whole = {0, 0, source->width, source->height};
  return scaleRegion(source->pixels, whole, source->width, source->height, source->stride,
                     source->format, scaledWidth, scaledHeight, destination, xOffset, yOffset,
                     quality);
}

int Wasp_Bitmap_scaleSubarea(Kelda_Context *, int32_t fullWidth, int32_t fullHeight,
                             const BoundingBox *sourceBox, const Wasp_Bitmap *source,
                             int32_t scaledWidth, int32_t scaledHeight,
                             const BoundingBox *destinationBox, Wasp_Bitmap *destination,
                             int quality) {
  if (source == nullptr || destination == nullptr || destinationBox == nullptr ||
      fullWidth < 1 || fullHeight < 1)
    return 8;
  BoundingBox box = sourceBox ? *sourceBox : BoundingBox{0, 0, fullWidth, fullHeight};
  // The source may be larger than the box it holds, but not smaller.
  if (box.x0 < 0 || box.y0 < 0 || box.x1 > fullWidth || box.y1 > fullHeight ||
      box.x1 <= box.x0 || box.y1 <= box.y0 || source->width < box.x1 - box.x0 ||
      source->height < box.y1 - box.y0)
    return 8;
  // The decoded part must cover what the destination box needs.
  BoundingBox need;
  Wasp_Bitmap_calcScaleInputSubarea(fullWidth, fullHeight, scaledWidth, scaledHeight,
                                    destinationBox, nullptr, &need);
  if (need.x0 < box.x0 || need.y0 < box.y0 || need.x1 > box.x1 || need.y1 > box.y1) return 8;
  // Row-up box rows y0 … y1 − 1 are the whole image's memory rows
  // fullHeight − y1 … fullHeight − 1 − y0.
  Scaler_Region region = {box.x0, fullHeight - box.y1, box.x1 - box.x0, box.y1 - box.y0};
  // The vertical offset is flipped as the region was: with a scaled height of 200, a box ending at
  // y1 = 200 starts at row 0. The extent drawn is the destination bitmap's own size, not the
  // box's.
  return scaleRegion(source->pixels, region, fullWidth, fullHeight, source->stride,
                     source->format, scaledWidth, scaledHeight, destination, destinationBox->x0,
                     scaledHeight - destinationBox->y1, quality);
}
