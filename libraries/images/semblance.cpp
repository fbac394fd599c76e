/*
 * Draws a loaded picture on screens of any rotation from turned copies and one reusable figure.
 * Semblance_paint refreshes the copies when the rotation has changed, converts the position and
 * clip box from the reader's y-up view to the screen's own axes, fills in the figure and displays
 * it. Semblance_tile calls Semblance_paint once for each grid cell. Painting rewrites the copies
 * and the figure, so two threads must not paint the same object at once.
 */
#include "libraries/images/semblance.h"

#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/box.h"
#include "libraries/rasteriser/figure.h"
#include "libraries/rasteriser/screen.h"
#include "libraries/rasteriser/wasp.h"
#include "libraries/rasteriser/wasp_rotate.h"

struct Semblance {
  Kelda_Context *ctx;
  Wasp_Bitmap *bitmap, *alpha;
  // Null until the first paint. Each may be the very pointer held in bitmap or alpha, so compare
  // the two before destroying either.
  Wasp_Bitmap *rotated, *rotatedAlpha;
  Wasp_Figure *figure;
};

int Semblance_createFromFile(Kelda_Context *ctx, const uint16_t *path, Semblance_Loader loader, Semblance **out) {
  if (out == nullptr) return Error_MissingArgument;
  *out = nullptr;
  if (loader == nullptr) return Error_MissingArgument;
  Semblance *s = (Semblance *)Pal_Mem_calloc(1, sizeof *s);
  if (s == nullptr) return Error_OutOfMemory;
  s->ctx = ctx;
  int err = loader(ctx, path, &s->bitmap, &s->alpha);
  // A loader that succeeds without a bitmap counts as a failure, because the size getters and
  // paint read s->bitmap without a check.
  if (err == 0 && s->bitmap == nullptr) err = Error_MissingArgument;
  if (err == 0) err = Wasp_Figure_create(&s->figure);
  if (err == 0) s->figure->shapeKind = Wasp_FigureShape_Screen;
  if (err != 0) {
    // The calloc left the unset fields null, so Semblance_destroy can take a partly built object.
    Semblance_destroy(s);
    return err;
  }
  *out = s;
  return 0;
}

void Semblance_destroy(Semblance *s) {
  if (s == nullptr) return;
  Wasp_Figure_destroy(s->figure);
  if (s->rotated != s->bitmap) Wasp_Bitmap_destroy(s->rotated);
  if (s->rotatedAlpha != s->alpha) Wasp_Bitmap_destroy(s->rotatedAlpha);
  Wasp_Bitmap_destroy(s->bitmap);
  Wasp_Bitmap_destroy(s->alpha);
  Pal_Mem_free(s);
}

int32_t Semblance_getWidth(const Semblance *s) { return s == nullptr ? 0 : s->bitmap->width; }
int32_t Semblance_getHeight(const Semblance *s) { return s == nullptr ? 0 : s->bitmap->height; }
int Semblance_hasAlpha(const Semblance *s) { return s != nullptr && s->alpha != nullptr; }

namespace {

// Keeps *copy turned to the screen's rotation; false when that fails.
bool turned(const Wasp_Screen *screen, Wasp_Bitmap *original, Wasp_Bitmap **copy) {
  int32_t rotation = Wasp_Screen_getRotation(screen);
  if (*copy != nullptr && Wasp_Bitmap_getRotation(*copy) == rotation) return true;
  // The old copy goes first, unless it is the original itself, and the pointer is cleared so that
  // a failed turn leaves nothing dangling and the next paint tries again.
  if (*copy != original) Wasp_Bitmap_destroy(*copy);
  *copy = nullptr;
  *copy = Wasp_Rotate_getRotBmFromScreen(screen, original, nullptr, nullptr);
  return *copy != nullptr;
}

} // namespace

int Semblance_paint(Semblance *s, Wasp_Screen *screen, Semblance_Point position, const BoundingBox *clip) {
  if (s == nullptr || screen == nullptr || clip == nullptr) return Error_MissingArgument;
  if (!turned(screen, s->bitmap, &s->rotated)) return Error_OutOfMemory;
  if (s->alpha != nullptr && !turned(screen, s->alpha, &s->rotatedAlpha)) return Error_OutOfMemory;
  // In the reader's view (y down from the top of the rotated screen): the
  // picture's box and the clip box, turned back onto the screen the way the
  // turned copies were made (a screen of rotation 1 shows the reader's
  // right along its own upward edge).
  int32_t height = Wasp_Screen_getRotHeight(screen);
  // Flips y: with a rotated height of 100, a picture 20 high at position.y 10 gets topY 70 and
  // ends at 90, which is 10 above the bottom.
  int32_t topX = position.x, topY = height - s->bitmap->height - position.y;
  BoundingBox picture = {topX, topY, topX + s->bitmap->width, topY + s->bitmap->height};
  BoundingBox box = {clip->x0, height - clip->y1, clip->x1, height - clip->y0};
  BoundingBox screenPicture, screenBox;
  Wasp_Rotate_unrotateBoxInScreen(&picture, &screenPicture, screen, 1);
  Wasp_Rotate_unrotateBoxInScreen(&box, &screenBox, screen, 1);
  // The figure measures from the screen's bottom-left corner.
  int32_t screenHeight = screen->colour.height;
  Unidisp_WaspContext target = {};
  target.screen = screen;
  target.clipBox = {screenBox.x0, screenHeight - screenBox.y1, screenBox.x1, screenHeight - screenBox.y0};
  target.clip = &target.clipBox;
  Wasp_Figure *f = s->figure;
  f->shapeKind = Wasp_FigureShape_Screen;
  f->colourKind = Wasp_FigureSource_Bitmap;
  f->colour.bitmap.bitmap = s->rotated;
  f->colour.bitmap.x = screenPicture.x0;
  f->colour.bitmap.y = screenHeight - screenPicture.y1;
  if (s->rotatedAlpha != nullptr) {
    f->alphaKind = Wasp_FigureSource_Bitmap;
    f->alpha.bitmap.bitmap = s->rotatedAlpha;
    f->alpha.bitmap.x = f->colour.bitmap.x;
    f->alpha.bitmap.y = f->colour.bitmap.y;
  } else {
    // Without an alpha bitmap the figure is drawn fully opaque.
    f->alphaKind = Wasp_FigureSource_Constant;
    f->alpha.constant.format = Pixel_Format_g8;
    f->alpha.constant.value = 255;
  }
  f->plotter = nullptr; // the sources changed
  return Wasp_Figure_display(f, nullptr, nullptr, &target);
}

namespace {

// Rounds towards minus infinity for b > 0, where plain division rounds towards zero: floorDiv(-5,
// 10) is -1, and floorDiv(-10, 10) is also -1.
int64_t floorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

} // namespace

int Semblance_tile(Semblance *s, Wasp_Screen *screen, Semblance_Point origin, const BoundingBox *area) {
  if (s == nullptr || screen == nullptr || area == nullptr) return Error_MissingArgument;
  int64_t w = s->bitmap->width, h = s->bitmap->height;
  if (w <= 0 || h <= 0) return 0;
  // The last grid line at or before the area's edge: origin 5, width 10 and x0 0 give 5 + 10 * -1
  // = -5. The 64-bit sums keep the steps past x1 from overflowing.
  int64_t firstX = origin.x + w * floorDiv((int64_t)area->x0 - origin.x, w);
  int64_t y = origin.y + h * floorDiv((int64_t)area->y0 - origin.y, h);
  for (; y < area->y1; y += h)
    for (int64_t x = firstX; x < area->x1; x += w) {
      int err = Semblance_paint(s, screen, {(int32_t)x, (int32_t)y}, area);
      if (err != 0) return err;
    }
  return 0;
}
