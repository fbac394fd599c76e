// Bitmap pictures. See image_renderer.h for the contract.
#include "libraries/render/image_renderer.h"

#include "libraries/pixelcores/scalers.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/bitmap_convert.h"
#include "libraries/rasteriser/figure.h"
#include "libraries/rasteriser/screen.h"
#include "libraries/rasteriser/transform.h"
#include "libraries/rasteriser/wasp.h"
#include "libraries/render/box_renderer.h"
#include "libraries/render/layout_objects.h"

namespace {

constexpr int32_t DefaultResolution = 96 << 16;

// Width, height (pixels, capped at 0x8000), resolution (16.16) and opacity
// of a picture object; 0 sizes when it has no pixels.
void pictureSize(const Edr_Layout_StaticObject *o, int32_t *w, int32_t *h, int32_t *res,
                 uint32_t *opacity) {
  *w = *h = *res = 0;
  *opacity = 255;
  if (o->kind == LayoutObject_Image) {
    const Layout_ImagePart *p = (const Layout_ImagePart *)Edr_Layout_StaticObject_part((Edr_Layout_StaticObject *)o);
    *opacity = p->tint.a;
    if (p->bitmap != nullptr) {
      *w = p->bitmap->width;
      *h = p->bitmap->height;
      *res = p->resolution != 0 ? p->resolution : p->bitmap->resolution * 65536;
    }
  } else {
    const Layout_ImageUrlPart *p = (const Layout_ImageUrlPart *)Edr_Layout_StaticObject_part((Edr_Layout_StaticObject *)o);
    *opacity = p->tint.a;
    *w = p->width;
    *h = p->height;
    *res = p->resolution > 0 && p->resolution < 0x8000 ? p->resolution * 65536 : 0;
  }
  if (*w > 0x8000) *w = 0x8000;
  if (*h > 0x8000) *h = 0x8000;
  if (*w < 0) *w = 0;
  if (*h < 0) *h = 0;
  if (*res <= 0) *res = DefaultResolution;
}

// The four pixel corners (0, 0), (0, h), (w, h), (w, 0) in document units.
void pixelCorners(int32_t w, int32_t h, int32_t res, Point *p) {
  int32_t dw = (int32_t)(((int64_t)w << 32) / res), dh = (int32_t)(((int64_t)h << 32) / res);
  p[0] = {0, 0};
  p[1] = {0, dh};
  p[2] = {dw, dh};
  p[3] = {dw, 0};
}

typedef int (*OrientFn)(Wasp_Bitmap *, Wasp_Bitmap **);

int flipX(Wasp_Bitmap *b, Wasp_Bitmap **o) { return Wasp_Bitmap_flipX(b, o); }
int flipY(Wasp_Bitmap *b, Wasp_Bitmap **o) { return Wasp_Bitmap_flipY(b, o); }
int rot90(Wasp_Bitmap *b, Wasp_Bitmap **o) { return Wasp_Bitmap_rotate90(b, o); }
int rot180(Wasp_Bitmap *b, Wasp_Bitmap **o) { return Wasp_Bitmap_rotate180(b, o); }
int rot270(Wasp_Bitmap *b, Wasp_Bitmap **o) { return Wasp_Bitmap_rotate270(b, o); }
int rot90FlipY(Wasp_Bitmap *b, Wasp_Bitmap **o) { return Wasp_Bitmap_rotate90flipY(b, o); }
int rot270FlipY(Wasp_Bitmap *b, Wasp_Bitmap **o) { return Wasp_Bitmap_rotate270flipY(b, o); }

// Which source corner lands on the rectangle's corners (x0, y0), (x0, y1),
// (x1, y1), (x1, y0), and the bitmap operation that matches.
struct Orientation {
  uint8_t corners[4];
  OrientFn op; // null: as it is
};
const Orientation orientations[8] = {
    {{0, 1, 2, 3}, nullptr},    {{3, 2, 1, 0}, flipX},      {{1, 2, 3, 0}, rot90},
    {{2, 3, 0, 1}, rot180},     {{3, 0, 1, 2}, rot270},     {{1, 0, 3, 2}, flipY},
    {{2, 1, 0, 3}, rot90FlipY}, {{0, 3, 2, 1}, rot270FlipY},
};

int32_t toPixel(int32_t v, int32_t screenRes, int32_t origin) {
  int64_t s = (int64_t)v * ((int64_t)screenRes * 256) / 65536 + (int64_t)origin * 256;
  return (int32_t)(s >> 8);
}

// Every temporary bitmap of one draw, freed together.
struct Scratch {
  Wasp_Bitmap *converted = nullptr, *convertedAlpha = nullptr;
  Wasp_Bitmap *turned = nullptr, *turnedAlpha = nullptr;
  Wasp_Bitmap *scaled = nullptr, *scaledAlpha = nullptr;
  ~Scratch() {
    Wasp_Bitmap *all[] = {converted, convertedAlpha, turned, turnedAlpha, scaled, scaledAlpha};
    for (Wasp_Bitmap *b : all) Wasp_Bitmap_destroy(b);
  }
};

} // namespace

int Image_display(Wasp_Bitmap *bitmap, Wasp_Bitmap *alpha, uint32_t opacity,
                  Renderer_Target *target, int32_t x, int32_t y, Edr_Layout_StaticObject *object,
                  void *) {
  Wasp_Screen *screen = target->screen;
  Wasp_Figure *figure = screen->figure;
  if (figure == nullptr) return Error_BadArgument;
  opacity &= 255;
  // The opacity tints the alpha plane, which is this draw's own copy.
  if (alpha != nullptr && opacity != 255) {
    for (int32_t r = 0; r < alpha->height; r++) {
      uint8_t *row = alpha->pixels + (ptrdiff_t)r * alpha->stride;
      for (int32_t c = 0; c < alpha->width; c++) row[c] = (uint8_t)((row[c] * opacity + 127) / 255);
    }
  }
  figure->shapeKind = Wasp_FigureShape_Screen;
  figure->colourKind = Wasp_FigureSource_Bitmap;
  figure->colour.bitmap.bitmap = bitmap;
  figure->colour.bitmap.x = x - target->originX;
  figure->colour.bitmap.y = y - target->originY;
  if (alpha != nullptr) {
    figure->alphaKind = Wasp_FigureSource_Bitmap;
    figure->alpha.bitmap.bitmap = alpha;
    figure->alpha.bitmap.x = figure->colour.bitmap.x;
    figure->alpha.bitmap.y = figure->colour.bitmap.y;
  } else {
    figure->alphaKind = Wasp_FigureSource_Constant;
    figure->alpha.constant.format = Pixel_Format_g8;
    figure->alpha.constant.value = opacity;
  }
  figure->plotter = nullptr;
  const Wasp_Effect *effects =
      object != nullptr
          ? Renderer_getFillEffects(screen->context, object->flags2 & Layout_Flag2_EffectMask)
          : nullptr;
  int err = Renderer_displayFigure(figure, effects, target);
  // The figure must not keep pointers to this draw's bitmaps.
  Renderer_setSolid(figure, 0, 0);
  return err;
}

int Image_draw(Kelda_Context *ctx, Edr_Layout_StaticObject *o, const BoundingBox *,
               const Wasp_Transform *view, Renderer_Target *target, const BoundingBox *,
               int, int, Renderer_Options *options, int, Image_DisplayFn display, void *data,
               Renderer_Info *) {
  // Image-URL objects draw nothing yet.
  if (o->kind != LayoutObject_Image) return 0;
  const Layout_ImagePart *part = (const Layout_ImagePart *)Edr_Layout_StaticObject_part((Edr_Layout_StaticObject *)o);
  if (part->bitmap == nullptr) return 0;
  Wasp_Screen *screen = target->screen;
  int32_t w, h, res;
  uint32_t opacity;
  pictureSize(o, &w, &h, &res, &opacity);
  if (w == 0 || h == 0) return 0;

  Scratch s;
  Wasp_Bitmap *bitmap = part->bitmap, *alpha = nullptr;
  int screenFormat = screen->colour.format;
  if (bitmap->format != Pixel_bestFormat(screenFormat)) {
    int err = Wasp_Bitmap_convertFormat(bitmap, Pixel_bestFormat(screenFormat), &s.converted,
                                        &s.convertedAlpha);
    if (err != 0) return err;
    bitmap = s.converted;
    alpha = s.convertedAlpha;
  }

  // Pixel corners to screen units: own transform, position, view.
  Point p[4];
  pixelCorners(w, h, res, p);
  Wasp_Transform t = {0x10000, 0, 0, 0x10000, 0, 0};
  if (o->transform != nullptr) t = *o->transform;
  t.tx += o->dx;
  t.ty += o->dy;
  if (view != nullptr) Wasp_Transform_update(&t, view);
  Wasp_Transform_transformPoints(p, 4, p, &t);
  BoundingBox r;
  BoundingBox_fromPoints(&r, p, 4, 1);
  if (r.x0 == r.x1 || r.y0 == r.y1) return 0;
  const Point rect[4] = {{r.x0, r.y0}, {r.x0, r.y1}, {r.x1, r.y1}, {r.x1, r.y0}};
  uint8_t at[4];
  for (int i = 0; i < 4; i++) {
    int found = -1;
    for (int k = 0; k < 4; k++)
      if (p[k].x == rect[i].x && p[k].y == rect[i].y) found = k;
    if (found < 0) return Error_Renderer_NotAxisAligned;
    at[i] = (uint8_t)found;
  }
  const Orientation *orient = nullptr;
  for (const Orientation &c : orientations)
    if (c.corners[0] == at[0] && c.corners[1] == at[1] && c.corners[2] == at[2] &&
        c.corners[3] == at[3])
      orient = &c;
  if (orient == nullptr) return Error_Renderer_NotAxisAligned;

  // Destination in target pixels, at least one pixel each way.
  int32_t sres = screen->colour.resolution > 0 ? screen->colour.resolution : 96;
  BoundingBox dst = {toPixel(r.x0, sres, target->originX), toPixel(r.y0, sres, target->originY),
                     toPixel(r.x1, sres, target->originX), toPixel(r.y1, sres, target->originY)};
  if (dst.x1 <= dst.x0) dst.x1 = dst.x0 + 1;
  if (dst.y1 <= dst.y0) dst.y1 = dst.y0 + 1;
  BoundingBox vis = dst;
  BoundingBox screenBox = {0, 0, screen->colour.width, screen->colour.height};
  BoundingBox_intersect(&vis, &screenBox);
  if (target->clip != nullptr) BoundingBox_intersect(&vis, target->clip);
  if (vis.x0 >= vis.x1 || vis.y0 >= vis.y1) return 0;
  const int32_t colOffset = vis.x0 - dst.x0, rowOffset = dst.y1 - vis.y1;

  int err = 0;
  if (orient->op != nullptr) {
    err = orient->op(bitmap, &s.turned);
    if (err == 0 && alpha != nullptr) err = orient->op(alpha, &s.turnedAlpha);
    if (err != 0) return err;
    bitmap = s.turned;
    if (alpha != nullptr) alpha = s.turnedAlpha;
  }

  const int32_t dw = dst.x1 - dst.x0, dh = dst.y1 - dst.y0;
  const int32_t vw = vis.x1 - vis.x0, vh = vis.y1 - vis.y0;
  auto quality = [&](int format) {
    if (options->flags & Renderer_Flag_Coarse) return 0;
    int q = Renderer_Image_getScaleQuality(bitmap->width, bitmap->height, dw, dh, format, 0);
    int cap = (int)(options->imageQuality * 2 / 15);
    return q < cap ? q : cap;
  };
  if (alpha != nullptr) {
    err = Wasp_Bitmap_create(&s.scaledAlpha, vw, vh, Pixel_Format_g8, sres);
    if (err == 0)
      err = Wasp_Bitmap_scale(ctx, alpha, dw, dh, s.scaledAlpha, colOffset, rowOffset,
                              quality(Pixel_Format_g8));
    if (err != 0) return err;
  }
  err = Wasp_Bitmap_create(&s.scaled, vw, vh, screenFormat, sres);
  if (err == 0)
    err = Wasp_Bitmap_scale(ctx, bitmap, dw, dh, s.scaled, colOffset, rowOffset,
                            quality(screenFormat));
  if (err != 0) return err;
  if (alpha == nullptr && opacity == 0) return 0;
  return display(s.scaled, s.scaledAlpha, opacity, target, vis.x0, vis.y0, o, data);
}

int Edr_Renderer_Image_draw(Kelda_Context *ctx, Edr_Layout_StaticObject *o, const BoundingBox *box,
                            const Wasp_Transform *transform, Renderer_Target *target,
                            Renderer_Options *options, Renderer_Info *info) {
  return Image_draw(ctx, o, box, transform, target, nullptr, 0, 0, options, 1, Image_display,
                    nullptr, info);
}

int Edr_Renderer_Image_cost(Kelda_Context *, Edr_Layout_StaticObject *, const BoundingBox *,
                            const Wasp_Transform *, Renderer_Target *, Renderer_Options *options,
                            uint32_t *cost) {
  *cost = options->costImage;
  return 0;
}

int Edr_Renderer_ImageUrl_cost(Kelda_Context *, Edr_Layout_StaticObject *, const BoundingBox *,
                               const Wasp_Transform *, Renderer_Target *, Renderer_Options *,
                               uint32_t *cost) {
  // Image-URL objects draw nothing yet, so they cost nothing.
  *cost = 0;
  return 0;
}

int Edr_Renderer_Image_getBBox(Kelda_Context *, Edr_Layout_StaticObject *o, BoundingBox *box) {
  int32_t w, h, res;
  uint32_t opacity;
  pictureSize(o, &w, &h, &res, &opacity);
  Point p[4];
  pixelCorners(w, h, res, p);
  if (o->transform != nullptr) Wasp_Transform_transformPoints(p, 4, p, o->transform);
  BoundingBox_fromPoints(box, p, 4, 1);
  return 0;
}
