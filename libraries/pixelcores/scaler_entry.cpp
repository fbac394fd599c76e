// Scaling entry points.
#include "libraries/pixelcores/scalers.h"
#include "libraries/rasteriser/geom_standin.h"

namespace {
// [lo, hi) of a source of length n needed for [a, b) of a scaled length s.
void inputRange(int64_t n, int64_t s, int64_t a, int64_t b, int32_t *lo, int32_t *hi) {
  if (s < 1) {
    *lo = 0, *hi = (int32_t)n;
    return;
  }
  int64_t l = n * (a - 2) / s, h = (n * (b + 2) + s - 1) / s;
  l -= 2, h += 2;
  *lo = (int32_t)(l < 0 ? 0 : l > n ? n : l);
  *hi = (int32_t)(h > n ? n : h < 0 ? 0 : h);
}
} // namespace

void Wasp_Bitmap_calcScaleInputSubarea(int32_t width, int32_t height, int32_t scaledWidth,
                                       int32_t scaledHeight, const BoundingBox *scaledBox,
                                       const void *, BoundingBox *sourceBox) {
  inputRange(width, scaledWidth, scaledBox->x0, scaledBox->x1, &sourceBox->x0, &sourceBox->x1);
  inputRange(height, scaledHeight, scaledBox->y0, scaledBox->y1, &sourceBox->y0, &sourceBox->y1);
}
