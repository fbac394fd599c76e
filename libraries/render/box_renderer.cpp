// Boxes, their borders and fills. See box_renderer.h for the contract.
#include "libraries/render/box_renderer.h"

#include <string.h>

#include "libraries/images/image.h"
#include "libraries/images/complex_fill.h"
#include "libraries/pixelcores/gradient.h"
#include "libraries/images/linearfill.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/figure.h"
#include "libraries/rasteriser/fixed_point.h"
#include "libraries/rasteriser/path.h"
#include "libraries/rasteriser/scanconv.h"
#include "libraries/rasteriser/screen.h"
#include "libraries/rasteriser/transform.h"
#include "libraries/rasteriser/wasp.h"
#include "libraries/render/image_renderer.h"
#include "libraries/render/layout_objects.h"
#include "libraries/styles/edr_style_ids.h"

namespace {

// Draws box objects: the fill first, then the borders, either as one frame or side by side.
// Edr_Renderer_Box_draw sets up a transform from content-box coordinates to the target, loads a
// shape into the screen's shared figure and passes it to Edr_Renderer_drawFill, which chooses
// between plain colour, gradient and picture. Each path ends in Renderer_displayFigure, which
// plots the figure's shape with its current colour and alpha sources. The figure outlives these
// calls, so pointers to local data are taken out of it again after drawing.
int32_t sideWidth(const Layout_BorderSide *s) { return s->stroke == 0 ? 0 : s->width; }

// A path in document units (one unit per 1/65536 inch).
constexpr int32_t PathResolution = 0x10000;

// Clears the whole path shape first, so no stroke or dash setting of an earlier drawing remains;
// callers that stroke set those fields afterwards. The figure only borrows path and t, which must
// live until it has been displayed.
int loadPath(Wasp_Figure *figure, Wasp_Path *path, int32_t level, const Wasp_Transform *t,
             int stroked, int32_t fillRule) {
  figure->shapeKind = Wasp_FigureShape_Path;
  figure->shape.path = {};
  figure->shape.path.path = path;
  figure->shape.path.level = level;
  figure->shape.path.transform = t;
  figure->shape.path.stroked = stroked;
  figure->shape.path.fillRule = fillRule;
  return 0;
}

// Draws one border piece: a quadrilateral filled, or a two-point segment
// stroked with width and dash pattern.
int displayBorderShape(const int32_t *xs, const int32_t *ys, int n, uint32_t colour,
                       Wasp_Path *path, Wasp_Figure *figure, const Wasp_Transform *t,
                       const Wasp_Effect *effects, const Renderer_Target *target,
                       int32_t strokeWidth, const int32_t *dash, int contrast) {
  // One path object serves all pieces in turn, so the previous piece is removed first.
  Wasp_Path_clear(path);
  int err = Wasp_Path_moveTo(path, xs[0], ys[0]);
  if (err == 0) err = Wasp_Path_lineTo(path, xs[1], ys[1]);
  // Four points make a closed outline to fill; two points stay open and are stroked.
  if (err == 0 && n == 4) {
    err = Wasp_Path_lineTo(path, xs[2], ys[2]);
    if (err == 0) err = Wasp_Path_lineTo(path, xs[3], ys[3]);
    if (err == 0) err = Wasp_Path_close(path);
  }
  if (err != 0) return err;
  loadPath(figure, path, 3, t, n != 4, 1);
  if (n != 4) {
    figure->shape.path.stroke.flags = WASP_STROKE_FLAGS(Wasp_Stroke_Join_Bevel, 0, 0);
    figure->shape.path.stroke.width = strokeWidth;
    figure->shape.path.stroke.dashPattern = dash;
  }
  // The opacity comes from the top byte of the colour word, which getR8G8B8X8 drops.
  Renderer_setSolid(figure, getR8G8B8X8(colour, contrast), colour >> 24);
  return Renderer_displayFigure(figure, effects, target);
}

// Both descriptors point at the transform beside them, so the structure must stay in place while
// they are in use.
struct Gradient {
  ComplexFill_LinearDesc colour;
  ComplexFill_LinearDesc alpha;
  Wasp_Transform transform;
};

int drawGradient(Kelda_Context *ctx, const Gradient_Fill *g, Wasp_Figure *figure,
                 const Wasp_Transform *fillTransform, const Wasp_Effect *effects,
                 const Renderer_Target *target) {
  Gradient d = {};
  d.transform = g->transform;
  // The gradient's own transform applies first, then the fill's.
  if (fillTransform != nullptr) Wasp_Transform_update(&d.transform, fillTransform);
  int32_t mode = g->kind == Gradient_Fill_Circular ? Gradient_Shape_CircularFill
                 : g->kind == Gradient_Fill_Square ? Gradient_Shape_SquareFill
                                                   : Gradient_Shape_LinearFill;
  // The alpha descriptor starts as a copy of this one, so both read the same ramp through the same
  // transform.
  d.colour = {nullptr, g->ramp, &d.transform, ctx, 0x10000, 1, mode};
  d.alpha = d.colour;
  // Colour and alpha are decided separately: a gradient of one colour with varying opacity needs a
  // provider for its alpha only, and the other way round.
  if (g->uniformColour) {
    uint32_t c = g->colour; // red in the high byte
    figure->colourKind = Wasp_FigureSource_Constant;
    figure->colour.constant.format = Pixel_Format_r8g8b8x8;
    // Swaps the outer two channels: 0x112233 becomes 0x332211.
    figure->colour.constant.value = ((c >> 16) & 255) | (c & 0xFF00) | (c & 255) << 16;
  } else {
    figure->colourKind = Wasp_FigureSource_Provider;
    figure->colour.provider = {ComplexFill_LinearBitmap_create, ComplexFill_LinearBitmap_destroy,
                               &d.colour};
  }
  if (g->uniformAlpha) {
    figure->alphaKind = Wasp_FigureSource_Constant;
    figure->alpha.constant.format = Pixel_Format_g8;
    figure->alpha.constant.value = g->alpha & 255;
  } else {
    figure->alphaKind = Wasp_FigureSource_Provider;
    figure->alpha.provider = {ComplexFill_LinearAlpha_create, ComplexFill_LinearAlpha_destroy,
                              &d.alpha};
  }
  figure->plotter = nullptr;
  int err = Renderer_displayFigure(figure, effects, target);
  // The handles are released whether the drawing worked or not, before the descriptors go out of
  // scope; err keeps the result of the drawing.
  ComplexFill_CacheHandle_invalidate(d.colour.handle);
  ComplexFill_CacheHandle_invalidate(d.alpha.handle);
  // The figure must not keep pointers into this frame.
  Renderer_setSolid(figure, 0, 0);
  return err;
}

// A picture under a transform that is no quarter turn or mirror (Image_draw
// places axis-aligned pictures only): each target pixel of the figure's box
// takes the picture pixel under its centre through the inverse of place
// (the picture's w x h pixels at dpi, in units of 1/65536 inch, to the
// target's units), and pixels outside the picture are transparent; the
// figure's shape clips the result. A picture that is not decoded yet draws
// nothing.
int drawTurnedPicture(Kelda_Context *ctx, Edr_Layout_StaticObject *object, Image_Handle *image, int32_t w, int32_t h,
                      int32_t dpi, uint8_t opacity, const Wasp_Transform *place, Wasp_Figure *figure,
                      Renderer_Target *target) {
  Wasp_Screen *screen = target->screen;
  // An empty picture, or a transform that flattens it to a line or point, covers no pixels and has
  // no inverse. That counts as success with nothing drawn.
  if (w <= 0 || h <= 0 || dpi <= 0 || Wasp_Transform_determinant(place) == 0) return 0;
  BoundingBox r;
  int err = Wasp_Path_getRenderBox(ctx, figure, screen->colour.resolution, &r);
  if (err == Error_Renderer_Nothing) return 0;
  if (err != 0) return err;
  // The render box is in 1/256 pixels. Shifting rounds down and the added 1 makes the far edge
  // exclusive: with an origin of 10, edges 300 and 1000 give 10 + 1 = 11 and 10 + 3 + 1 = 14, so
  // pixels 11 to 13.
  BoundingBox box = {target->originX + (r.x0 >> 8), target->originY + (r.y0 >> 8),
                     target->originX + (r.x1 >> 8) + 1, target->originY + (r.y1 >> 8) + 1};
  const BoundingBox screenBox = {0, 0, screen->colour.width, screen->colour.height};
  // Limiting the box to the screen and the clip also limits the size of the two bitmaps allocated
  // below.
  BoundingBox_intersect(&box, &screenBox);
  if (target->clip != nullptr) BoundingBox_intersect(&box, target->clip);
  if (box.x0 >= box.x1 || box.y0 >= box.y1) return 0;
  const int format = Pixel_bestFormat(screen->colour.format);
  Image_ClaimRange range = {0, 0, 0};
  Wasp_Bitmap *source = nullptr, *sourceAlpha = nullptr, *out = nullptr, *outAlpha = nullptr;
  Image_Claim *claim = nullptr;
  int status = 0;
  err = Image_claim(image, format, Pixel_Format_g8, &range, nullptr, 0, nullptr, &source, &sourceAlpha, &status,
                    &claim);
  // The copy loop moves whole pixels of the requested format and uses the same row and column in
  // both planes, so another format or an alpha plane of a different size cannot be used.
  if (err != 0 || source == nullptr || source->format != format || source->width <= 0 || source->height <= 0 ||
      (sourceAlpha != nullptr && (sourceAlpha->width != source->width || sourceAlpha->height != source->height))) {
    if (claim != nullptr) Image_release(image, claim);
    // When the claim succeeded but its bitmap does not fit, err is 0 and the picture is left out
    // without an error.
    return err == Image_Error_WouldDecode ? 0 : err;
  }
  // The resolution becomes a divisor below, so a screen without one is taken as 96 dots per inch.
  const int32_t sres = screen->colour.resolution > 0 ? screen->colour.resolution : 96;
  const int32_t bw = box.x1 - box.x0, bh = box.y1 - box.y0;
  err = Wasp_Bitmap_create(&out, bw, bh, format, sres);
  if (err == 0) err = Wasp_Bitmap_create(&outAlpha, bw, bh, Pixel_Format_g8, sres);
  if (err == 0) {
    // The inverse of place, in doubles: target units to picture units.
    const double a = place->a / 65536.0, b = place->b / 65536.0, c = place->c / 65536.0, d = place->d / 65536.0;
    // For x' = a·x + c·y and y' = b·x + d·y, the inverse is x = (d·x' - c·y') / det and y = (a·y'
    // - b·x') / det.
    const double det = a * d - b * c;
    const int size = Pixel_getSize(format);
    // Picture units to the claimed bitmap's pixels (which may be a reduced
    // copy); the picture's bottom row is the bitmap's last memory row.
    const double toX = dpi / 65536.0 * source->width / w, toY = dpi / 65536.0 * source->height / h;
    for (int32_t y = 0; y < bh; y++) {
      // y counts upwards in the target while memory rows run downwards, so y = 0 is written to the
      // last row of the bitmap.
      uint8_t *row = out->pixels + (ptrdiff_t)(bh - 1 - y) * out->stride;
      uint8_t *alphaRow = outAlpha->pixels + (ptrdiff_t)(bh - 1 - y) * outAlpha->stride;
      // Measures from the drawing origin to the pixel's centre and converts to 1/65536 inch: at 96
      // dots per inch, 48 pixels are 32768 units. The translation is taken off here, so the
      // inverse only has to deal with the linear part.
      const double ty = (box.y0 + y - target->originY + 0.5) * 65536.0 / sres - place->ty;
      for (int32_t x = 0; x < bw; x++) {
        const double tx = (box.x0 + x - target->originX + 0.5) * 65536.0 / sres - place->tx;
        // toX and toY also allow for a reduced copy. For a picture 200 pixels wide at 100 dpi that
        // was claimed at 100 pixels, one inch is 50 bitmap pixels.
        const double u = (d * tx - c * ty) / det * toX, v = (a * ty - b * tx) / det * toY;
        uint8_t *pixel = row + (ptrdiff_t)x * size;
        // The test is written as a negation because every comparison with NaN is false. Without
        // that, a NaN would get past it and be converted to an integer, which is undefined.
        if (!(u >= 0 && v >= 0 && u < source->width && v < source->height)) { // NaN too
          memset(pixel, 0, (size_t)size);
          alphaRow[x] = 0;
          continue;
        }
        // Both values are at least 0 here, so the cast rounds down. In a bitmap of 50 rows, v =
        // 3.7 reads row 49 - 3 = 46.
        const int32_t sx = (int32_t)u, sy = source->height - 1 - (int32_t)v;
        memcpy(pixel, source->pixels + (ptrdiff_t)sy * source->stride + (ptrdiff_t)sx * size, (size_t)size);
        uint32_t alpha = sourceAlpha != nullptr ? sourceAlpha->pixels[(ptrdiff_t)sy * sourceAlpha->stride + sx] : 255;
        // Scales by the opacity and rounds to the nearest step: 255 at opacity 200 stays 200, and
        // 128 at 128 gives 64.
        alphaRow[x] = (uint8_t)((alpha * opacity + 127) / 255);
      }
    }
    // The opacity is already part of the alpha bitmap, so 255 is passed and it is not applied
    // twice.
    err = Renderer_displayBitmap(figure, out, outAlpha, 255, target, box.x0, box.y0, object);
    // Takes the two bitmaps out of the figure before they are destroyed.
    Renderer_setSolid(figure, 0, 0);
  }
  Wasp_Bitmap_destroy(out);
  Wasp_Bitmap_destroy(outAlpha);
  // The source planes belong to the claim, so it is held until the last pixel has been read.
  Image_release(image, claim);
  return err;
}

// A picture fill: the image drawn as an image-URL object placed on the
// target box (a stretched fill: the part of the image the record's crop
// leaves, over the shape's own box; a box's image fill: the record's image
// box), clipped by the shape already loaded into the figure,
// and repeated over the shape's pixel box when the kind repeats.
// box, when given, is the figure's path as a box shape (the same rectangle
// under the same transform): the pieces of the picture are drawn through it.
int drawImageFill(Kelda_Context *ctx, Edr_Layout_StaticObject *object, int32_t kind,
                  const Layout_ImageFill *fill, Wasp_Figure *figure, const BoundingBox *visible,
                  const Wasp_Transform *fillTransform, Renderer_Target *target,
                  Renderer_Options *options, const Wasp_Figure *box) {
  if (fill->image == nullptr) return 0;
  // The picture's body as layout measured it (size, resolution, tint); a
  // record without one is drawn at the image's own size, opaque.
  const int hasBody = fill->width > 0 && fill->height > 0;
  Image_Info info = {};
  int resolution = 0;
  int err = 0;
  if (hasBody) {
    info.width = fill->width;
    info.height = fill->height;
    resolution = fill->resolution;
  } else {
    err = Image_getInfo(fill->image, &info, nullptr, nullptr);
  }
  // A measured body may still lack a resolution; the image is asked then too.
  if (err == 0 && resolution <= 0) err = Image_getDispRes(fill->image, &resolution);
  if (err != 0) return err;
  // The image functions receive only the address of the header, so the part has to follow it
  // directly in the same structure.
  struct {
    Edr_Layout_StaticObject header;
    Layout_ImageUrlPart part;
  } picture = {};
  // Starting from the real object's header keeps its flags, which select the effects. The kind,
  // links and position are replaced below.
  if (object != nullptr) picture.header = *object;
  picture.header.kind = LayoutObject_ImageUrl;
  picture.header.next = nullptr;
  picture.header.transform = nullptr;
  picture.header.dx = picture.header.dy = 0;
  picture.part.image = fill->image;
  // The tint's alpha is the picture's opacity.
  picture.part.tint = hasBody ? fill->tint : Layout_Colour{0, 0, 0, 255};
  picture.part.width = info.width;
  picture.part.height = info.height;
  picture.part.resolution = resolution;
  BoundingBox natural;
  err = Edr_Renderer_Image_getBBox(ctx, &picture.header, &natural);
  if (err != 0) return err;
  // Unless the fill is stretched, the whole image is scaled to the record's image box.
  BoundingBox place = fill->imageBox;
  BoundingBox shown = natural; // the part of the image that covers place
  if (kind == Layout_Fill_Stretched) {
    // Taken without a transform, because the fill's transform is applied later to the placed
    // picture.
    err = Wasp_Path_getBoundingBox(ctx, figure->shape.path.path, nullptr, &place);
    if (err != 0) return err;
    const int64_t w = (int64_t)natural.x1 - natural.x0, h = (int64_t)natural.y1 - natural.y0;
    int64_t cut[4];
    // Crops are fractions in 1/65536 of the image, in the order x0, y0, x1, y1. Negative ones
    // count as no crop.
    for (int i = 0; i < 4; i++) cut[i] = fill->crop[i] > 0 ? fill->crop[i] : 0;
    if (cut[0] + cut[2] >= 0x10000 || cut[1] + cut[3] >= 0x10000) return 0; // nothing left
    // With a width of 1000 and crops of 0x4000 and 0x8000, 250 units go on one side and 500 on the
    // other. The products need 64 bits, as a wide image times a fraction overflows 32.
    shown.x0 = (int32_t)(natural.x0 + ((w * cut[0]) >> 16));
    shown.x1 = (int32_t)(natural.x1 - ((w * cut[2]) >> 16));
    shown.y0 = (int32_t)(natural.y0 + ((h * cut[1]) >> 16));
    shown.y1 = (int32_t)(natural.y1 - ((h * cut[3]) >> 16));
  }
  const int64_t nw = (int64_t)shown.x1 - shown.x0, nh = (int64_t)shown.y1 - shown.y0;
  const int64_t pw = (int64_t)place.x1 - place.x0, ph = (int64_t)place.y1 - place.y0;
  if (nw <= 0 || nh <= 0 || pw <= 0 || ph <= 0) return 0;
  // Scales in 16.16 fixed point: 200 units shown over 300 give 0x18000, which is 1.5.
  const int64_t sx = (pw << 16) / nw, sy = (ph << 16) / nh;
  // A scale that rounds to zero or does not fit the transform's 32 bits draws nothing.
  if (sx <= 0 || sy <= 0 || sx > INT32_MAX || sy > INT32_MAX) return 0;
  // The translation brings the corner of the shown part onto the corner of the place. With a scale
  // of 1.5, shown.x0 = 40 and place.x0 = 100 it is 100 - 60 = 40, and 40 × 1.5 + 40 is 100 again.
  Wasp_Transform place16 = {(int32_t)sx, 0, 0, (int32_t)sy,
                            (int32_t)(place.x0 - ((shown.x0 * sx) >> 16)),
                            (int32_t)(place.y0 - ((shown.y0 * sy) >> 16))};
  picture.header.transform = &place16;
  // The box is that of the whole image even when it is cropped. The cropped parts fall outside the
  // shape and are clipped away by it.
  picture.header.box = natural;

  // The shape's pixel box is the area a repeat covers.
  Wasp_Screen *screen = target->screen;
  BoundingBox areaPixels;
  // A placed picture repeats as its record says; a tiled one both ways.
  const int repeatX = kind == Layout_Fill_ImageTiled ||
                      (kind == Layout_Fill_Image && (fill->repeat == Edr_StyleV_Repeat ||
                                                     fill->repeat == Edr_StyleV_RepeatX));
  const int repeatY = kind == Layout_Fill_ImageTiled ||
                      (kind == Layout_Fill_Image && (fill->repeat == Edr_StyleV_Repeat ||
                                                     fill->repeat == Edr_StyleV_RepeatY));
  const int repeat = repeatX || repeatY;
  if (repeat) {
    BoundingBox r;
    // Here the path must still be the figure's shape; the box takes its place only further down.
    err = Wasp_Path_getRenderBox(ctx, figure, screen->colour.resolution, &r);
    if (err == Error_Renderer_Nothing) return 0;
    if (err != 0) return err;
    areaPixels = {target->originX + (r.x0 >> 8), target->originY + (r.y0 >> 8),
                  target->originX + (r.x1 >> 8) + 1, target->originY + (r.y1 >> 8) + 1};
  }
  // Every piece of a repeat clips the whole shape again: a box shape covers
  // its pixels as the path does, without scan-converting the path each time.
  const auto savedPath = figure->shape.path;
  if (box != nullptr) {
    figure->shapeKind = Wasp_FigureShape_Box;
    figure->shape.box = box->shape.box;
  }
  // Image_draw gets Box_display as its callback and the figure as the callback's data, so the
  // pieces are plotted through the shape loaded in the figure.
  err = Image_draw(ctx, &picture.header, visible, fillTransform, target,
                   repeat ? &areaPixels : nullptr, repeatX, repeatY, options, 0, Box_display,
                   figure, nullptr);
  // Restored before the result is looked at, since the turned drawing below measures the figure's
  // path.
  if (box != nullptr) {
    figure->shapeKind = Wasp_FigureShape_Path;
    figure->shape.path = savedPath;
  }
  // Only a single picture has this way out; a repeated one returns the error to the caller.
  if (err == Error_Renderer_NotAxisAligned && !repeat) {
    // Turned with its shape: the picture's pixels (at its resolution) to
    // the target through its placing and the fill's transform.
    Wasp_Transform full = place16;
    // The picture is placed on its box first and then turned with the shape. Reversing the two
    // would turn it about the wrong point.
    if (fillTransform != nullptr) Wasp_Transform_update(&full, fillTransform);
    err = drawTurnedPicture(ctx, object, fill->image, info.width, info.height, resolution, picture.part.tint.a,
                            &full, figure, target);
  }
  Renderer_setSolid(figure, 0, 0);
  return err;
}

} // namespace

int Box_display(Wasp_Bitmap *bitmap, Wasp_Bitmap *alpha, uint32_t opacity,
                Renderer_Target *target, int32_t x, int32_t y, Edr_Layout_StaticObject *object,
                void *data) {
  // data is the figure that drawImageFill handed to Image_draw, with the clipping shape already in
  // it.
  Wasp_Figure *figure = (Wasp_Figure *)data;
  if (figure == nullptr) return Error_BadArgument;
  return Renderer_displayBitmap(figure, bitmap, alpha, opacity, target, x, y, object);
}

/* ---- shared drawing -------------------------------------------------------------------- */

int Renderer_displayFigure(Wasp_Figure *figure, const Wasp_Effect *effects,
                           const Renderer_Target *target) {
  // Starts from zero, so every field not set here is empty. The clip is handed on as it is and may
  // be null.
  Unidisp_WaspContext dc = {};
  dc.screen = target->screen;
  dc.clip = target->clip;
  dc.originX = target->originX;
  dc.originY = target->originY;
  return Wasp_Figure_display(figure, effects, nullptr, &dc);
}

int Renderer_displayBitmap(Wasp_Figure *figure, Wasp_Bitmap *bitmap, Wasp_Bitmap *alpha,
                           uint32_t opacity, Renderer_Target *target, int32_t x, int32_t y,
                           const Edr_Layout_StaticObject *object) {
  figure->colourKind = Wasp_FigureSource_Bitmap;
  figure->colour.bitmap.bitmap = bitmap;
  // Sources are placed relative to the drawing origin, as the shape is: target column 30 with an
  // origin of 10 becomes 20.
  figure->colour.bitmap.x = x - target->originX;
  figure->colour.bitmap.y = y - target->originY;
  // The opacity argument counts only without an alpha bitmap. Callers that pass a bitmap must have
  // worked the opacity into it.
  if (alpha != nullptr) {
    figure->alphaKind = Wasp_FigureSource_Bitmap;
    figure->alpha.bitmap.bitmap = alpha;
    figure->alpha.bitmap.x = figure->colour.bitmap.x;
    figure->alpha.bitmap.y = figure->colour.bitmap.y;
  } else {
    figure->alphaKind = Wasp_FigureSource_Constant;
    figure->alpha.constant.format = Pixel_Format_g8;
    figure->alpha.constant.value = opacity & 255;
  }
  // Cleared whenever the sources change, as in Renderer_setSolid, so that no plotter set for the
  // previous sources is used with the new ones.
  figure->plotter = nullptr;
  const Wasp_Effect *effects =
      object != nullptr ? Renderer_getFillEffects(target->screen->context,
                                                  object->flags2 & Layout_Flag2_EffectMask)
                        : nullptr;
  return Renderer_displayFigure(figure, effects, target);
}

// Also used to neutralise the figure after a drawing, as it replaces the pointers to bitmaps or
// providers with constants. The top byte of rgb is ignored, so a full colour word may be passed.
void Renderer_setSolid(Wasp_Figure *figure, uint32_t rgb, uint32_t opacity) {
  figure->colourKind = Wasp_FigureSource_Constant;
  figure->colour.constant.format = Pixel_Format_r8g8b8x8;
  figure->colour.constant.value = rgb & 0xFFFFFF;
  figure->alphaKind = Wasp_FigureSource_Constant;
  figure->alpha.constant.format = Pixel_Format_g8;
  figure->alpha.constant.value = opacity & 255;
  figure->plotter = nullptr;
}

uint32_t getR8G8B8X8(uint32_t colour, int contrast) {
  uint32_t c = colour & 0xFFFFFF;
  if (!contrast) return c;
  // Black has no channel to shift, so it gets a fixed mid grey.
  if (c == 0) return 0x808080;
  // Each channel that is not zero adds 0x80 to h. Dark colours are raised by it and light ones
  // lowered: 0x202020 becomes 0xA0A0A0 and 0xC0C0C0 becomes 0x404040. A pure 0xFF0000 becomes
  // 0x7F0000, with the empty channels left at zero.
  uint32_t m = (c & 0xFF ? 0xFF : 0) | (c & 0xFF00 ? 0xFF00 : 0) | (c & 0xFF0000 ? 0xFF0000 : 0);
  uint32_t h = m & 0x808080;
  return c < h ? c + h : c - h;
}

/* ---- fills -------------------------------------------------------------------------------- */

int Edr_Renderer_drawFill(Kelda_Context *ctx, Edr_Layout_StaticObject *object,
                          const Renderer_FillDesc *fill, Wasp_Figure *figure,
                          const BoundingBox *visible, const Wasp_Transform *fillTransform,
                          const Wasp_Effect *effects, Renderer_Target *target,
                          Renderer_Options *options) {
  if (fill->kind == Layout_Fill_Colour) {
    // A fully transparent colour would change nothing, so the shape is not scan-converted at all.
    if ((fill->colour >> 24) == 0) return 0;
    Renderer_setSolid(figure, fill->colour, fill->colour >> 24);
    return Renderer_displayFigure(figure, effects, target);
  }
  if (fill->kind == Layout_Fill_Gradient && fill->record != nullptr)
    return drawGradient(ctx, (const Gradient_Fill *)fill->record, figure, fillTransform, effects,
                        target);
  // Picture fills read the figure's path and may swap it for a box for a while, so they need a
  // path shape on entry.
  if ((fill->kind == Layout_Fill_Stretched || fill->kind == Layout_Fill_Image ||
       fill->kind == Layout_Fill_ImageTiled) &&
      fill->record != nullptr && figure->shapeKind == Wasp_FigureShape_Path)
    return drawImageFill(ctx, object, fill->kind, (const Layout_ImageFill *)fill->record, figure,
                         visible, fillTransform, target, options, fill->box);
  // An unknown kind, a missing record or a picture fill without a path draws nothing and counts as
  // success.
  return 0;
}

/* ---- borders ------------------------------------------------------------------------------- */

int Edr_Renderer_Box_drawBorder(int side, int32_t a, int32_t b, int32_t c, int32_t d, int32_t e1,
                                int32_t e2, const Layout_BorderSide *border, Wasp_Path *path,
                                Wasp_Figure *figure, const Wasp_Transform *t,
                                const Wasp_Effect *effects, Renderer_Target *target) {
  // (a, b) and (c, d) are the ends of the side's centre line, and e1 and e2 are the widths of the
  // borders it meets at those ends.
  int32_t w = border->width;
  int style = border->stroke;
  uint32_t colour = Renderer_colourWord(border->colour);
  if (style == Renderer_Border_Dotted || style == Renderer_Border_Dashed) {
    int32_t *dash = (int32_t *)Pal_Mem_malloc(3 * sizeof(int32_t));
    if (dash == nullptr) return Error_OutOfMemory;
    // Dashes and gaps are equally long: for a width of 4 they are 4 when dotted and 12 when
    // dashed. No count is passed along, so -1 marks the end of the pattern.
    int32_t l = style == Renderer_Border_Dotted ? w : 3 * w;
    dash[0] = l;
    dash[1] = l;
    dash[2] = -1;
    const int32_t xs[2] = {a, c}, ys[2] = {b, d};
    int err = displayBorderShape(xs, ys, 2, colour, path, figure, t, effects, target, w, dash, 0);
    // The figure must let go of the pattern before it is freed.
    figure->shape.path.stroke.dashPattern = nullptr;
    Pal_Mem_free(dash);
    return err;
  }
  if (style < Renderer_Border_Solid || style > Renderer_Border_Outset) return 0;
  // f is the distance from the centre line to the long edges of the piece. k is the stroke width
  // of the styles made of two lines, and 0 for a solid piece.
  int32_t f = w / 2, k = 0;
  if (style == Renderer_Border_Groove || style == Renderer_Border_Ridge) {
    // Two lines of half the width, centred a quarter either side, fill the border without a gap:
    // for a width of 8 they cover -4 to 0 and 0 to 4.
    f = w / 4;
    k = w / 2;
  } else if (style == Renderer_Border_Double) {
    // A double border too thin to show two lines is drawn as one solid band.
    // The test measures the third of the width on screen (without the
    // translation, which would make it depend on where the box lies).
    Wasp_Transform linear = *t;
    linear.tx = linear.ty = 0;
    Point p;
    Wasp_Transform_transformPoint(&p, Point{w / 3, 0}, &linear);
    if (Wasp_VecLength(p.x, p.y) < 100) {
      // f and k still hold the solid values, half the width and 0, so only the style has to
      // change.
      style = Renderer_Border_Solid;
    } else {
      // Three equal bands: for a width of 9, lines of 3 are centred at -3 and 3 and leave a gap of
      // 3 between them.
      k = f = w / 3;
    }
  }
  // How far the inner edge is drawn back at each end, which gives the slanted joint with the
  // neighbouring side. Styles with two lines draw back less by one line width.
  int32_t u = e1 - k, v = e2 - k;
  int32_t xs[4], ys[4];
  switch (side) {
  case 0:
    // The outer edge keeps its full length and the inner one is shortened. With a width of 10, a
    // centre line from (0, 5) to (100, 5), e1 = 4 and e2 = 6, the corners are (0, 10), (100, 10),
    // (94, 0) and (4, 0).
    xs[0] = a, ys[0] = b + f, xs[1] = c, ys[1] = d + f, xs[2] = c - v, ys[2] = d - f,
    xs[3] = a + u, ys[3] = b - f;
    break;
  case 1:
    // Here the first two points are the inner edge, since this side lies below the content. The
    // same holds for side 3, to the right of it.
    xs[0] = a - u, ys[0] = b + f, xs[1] = c + v, ys[1] = d + f, xs[2] = c, ys[2] = d - f,
    xs[3] = a, ys[3] = b - f;
    break;
  case 2:
    xs[0] = a - f, ys[0] = b, xs[1] = c - f, ys[1] = d, xs[2] = c + f, ys[2] = d - v,
    xs[3] = a + f, ys[3] = b + u;
    break;
  case 3:
    xs[0] = a - f, ys[0] = b - u, xs[1] = c - f, ys[1] = d + v, xs[2] = c + f, ys[2] = d,
    xs[3] = a + f, ys[3] = b;
    break;
  default:
    // Sides 4 and 5, the diagonals, meet no neighbour and keep square ends.
    xs[0] = a, ys[0] = b + f, xs[1] = c, ys[1] = d + f, xs[2] = c, ys[2] = d - f, xs[3] = a,
    ys[3] = b - f;
    break;
  }
  if (style == Renderer_Border_Solid || style == Renderer_Border_Inset ||
      style == Renderer_Border_Outset) {
    // The changed colour goes to the top and left sides when outset and to the bottom and right
    // ones when inset, which makes the box look raised or sunken.
    int contrast = (style == Renderer_Border_Outset && (side == 0 || side == 2)) ||
                   (style == Renderer_Border_Inset && (side == 1 || side == 3));
    return displayBorderShape(xs, ys, 4, colour, path, figure, t, effects, target, 0, nullptr,
                              contrast);
  }
  // The first line is the outer one at the top and left but the inner one at the bottom and right.
  // One flag per style therefore shades opposite sides in opposite ways, as a ridge or groove
  // needs. A double border changes neither line.
  int firstContrast = style == Renderer_Border_Ridge;
  int secondContrast = style == Renderer_Border_Groove;
  // The two long edges of the outline become the centre lines of two strokes of width k.
  const int32_t x1[2] = {xs[0], xs[1]}, y1[2] = {ys[0], ys[1]};
  int err = displayBorderShape(x1, y1, 2, colour, path, figure, t, effects, target, k, nullptr,
                               firstContrast);
  if (err != 0) return err;
  const int32_t x2[2] = {xs[2], xs[3]}, y2[2] = {ys[2], ys[3]};
  return displayBorderShape(x2, y2, 2, colour, path, figure, t, effects, target, k, nullptr,
                            secondContrast);
}

/* ---- the box kind --------------------------------------------------------------------------- */

int Edr_Renderer_Box_getBBox(Kelda_Context *, Edr_Layout_StaticObject *o, BoundingBox *box) {
  const Layout_BoxPart *b = (const Layout_BoxPart *)Edr_Layout_StaticObject_part(o);
  BoundingBox r = o->box;
  r.x0 -= sideWidth(Layout_BoxPart_side(b, Layout_Side_Left));
  r.y1 += sideWidth(Layout_BoxPart_side(b, Layout_Side_Top));
  r.y0 -= sideWidth(Layout_BoxPart_side(b, Layout_Side_Bottom));
  r.x1 += sideWidth(Layout_BoxPart_side(b, Layout_Side_Right));
  Point p[4];
  BoundingBox_toPoints(&r, p);
  if (o->transform != nullptr) Wasp_Transform_transformPoints(p, 4, p, o->transform);
  // After a turn the corners are no longer in order, so the result is rebuilt from all four.
  BoundingBox_fromPoints(box, p, 4, 1);
  return 0;
}

// The estimate is one flat value from the options, whatever the size, fill or borders of the box.
int Edr_Renderer_Box_cost(Kelda_Context *, Edr_Layout_StaticObject *, const BoundingBox *,
                          const Wasp_Transform *, Renderer_Target *, Renderer_Options *options,
                          uint32_t *cost) {
  *cost = options->costPath;
  return 0;
}

int Edr_Renderer_Box_draw(Kelda_Context *ctx, Edr_Layout_StaticObject *o,
                          const BoundingBox *visible, const Wasp_Transform *view,
                          Renderer_Target *target, Renderer_Options *options, Renderer_Info *) {
  const Layout_BoxPart *b = (const Layout_BoxPart *)Edr_Layout_StaticObject_part(o);
  // The six sides, those the box does not hold as none.
  Layout_BorderSide s[6];
  // Indices 0 to 3 are left, top, bottom and right; 4 and 5 are the diagonals.
  for (int i = 0; i < 6; i++) s[i] = *Layout_BoxPart_side(b, i);
  const int32_t w0 = sideWidth(&s[0]), w1 = sideWidth(&s[1]), w2 = sideWidth(&s[2]),
                w3 = sideWidth(&s[3]);
  uint32_t fillColour = Renderer_colourWord(b->fill.colour);
  // Leaves before the path is allocated when there is neither a visible colour nor a side with a
  // width.
  if (b->fillKind == Layout_Fill_Colour && (fillColour >> 24) == 0 && w0 == 0 && w1 == 0 &&
      w2 == 0 && w3 == 0)
    return 0;
  Wasp_Screen *screen = target->screen;
  Wasp_Figure *figure = screen->figure;
  if (figure == nullptr) return Error_BadArgument;
  const Wasp_Effect *effects = Renderer_getFillEffects(ctx, o->flags2 & Layout_Flag2_EffectMask);
  int32_t ringLevel = Renderer_flatness(options, options->boxQuality);

  BoundingBox box = o->box;
  // Takes the box back through the object's transform, because the widths are subtracted in the
  // object's own axes and t applies that transform again.
  if (o->transform != nullptr) BoundingBox_transformInverse(&box, o->transform);
  // With x edges 0 and 100, a left width of 10 and a right width of 5, the content runs from 10 to
  // 95 and W is 85.
  BoundingBox content = {box.x0 + w0, box.y0 + w2, box.x1 - w3, box.y1 - w1};
  const int32_t W = content.x1 - content.x0, H = content.y1 - content.y0;
  // Content-box coordinates: the corner, the object's own transform, its
  // position, then the view.
  Wasp_Transform t = {0x10000, 0, 0, 0x10000, content.x0, content.y0};
  if (o->transform != nullptr) Wasp_Transform_update(&t, o->transform);
  // Added directly to the translation, the offset acts after the object's own turn and scale but
  // before the view's.
  t.tx += o->dx;
  t.ty += o->dy;
  if (view != nullptr) Wasp_Transform_update(&t, view);

  Wasp_Path *path = nullptr;
  int err = Wasp_Path_create(&path, PathResolution);
  if (err != 0) return err;
  BoundingBox inner = {0, 0, W, H};
  // Sides that use up the whole box leave W or H at zero or below, and then no fill is drawn.
  if (W > 0 && H > 0 && b->fillKind == Layout_Fill_Colour && t.b == 0 && t.c == 0) {
    // A plain colour under a transform that keeps the axes: the box filler
    // covers it as the path filler would, without its edges.
    figure->shapeKind = Wasp_FigureShape_Box;
    figure->shape.box = {};
    figure->shape.box.x1 = W, figure->shape.box.y1 = H;
    figure->shape.box.resolution = PathResolution;
    figure->shape.box.level = 3;
    figure->shape.box.transform = &t;
    Renderer_FillDesc fill = {b->fillKind, fillColour, b->fill.gradient, nullptr};
    err = Edr_Renderer_drawFill(ctx, o, &fill, figure, visible, view, effects, target, options);
    // The borders and the clean-up at the end work on a path shape, so the figure is switched
    // back.
    figure->shapeKind = Wasp_FigureShape_Path;
    figure->shape.path = {};
  } else if (W > 0 && H > 0 && b->fillKind != 0) {
    err = Wasp_Path_box(path, &inner);
    if (err == 0) {
      loadPath(figure, path, 3, &t, 0, 1);
      // The record pointer is passed on whatever the kind is; Edr_Renderer_drawFill casts it to
      // the type that belongs to the kind.
      Renderer_FillDesc fill = {b->fillKind, fillColour, b->fill.gradient, nullptr};
      // A picture placed or repeated under a transform that keeps the axes
      // draws its pieces through the same rectangle as a box.
      Wasp_Figure boxShape = {};
      if (t.b == 0 && t.c == 0 &&
          (b->fillKind == Layout_Fill_Image || b->fillKind == Layout_Fill_ImageTiled)) {
        boxShape.shapeKind = Wasp_FigureShape_Box;
        boxShape.shape.box.x1 = W, boxShape.shape.box.y1 = H;
        boxShape.shape.box.resolution = PathResolution;
        boxShape.shape.box.level = 3;
        boxShape.shape.box.transform = &t;
        // boxShape and t are locals of this call, which is enough because the fill is finished
        // when drawFill returns.
        fill.box = &boxShape;
      }
      err = Edr_Renderer_drawFill(ctx, o, &fill, figure, visible, view, effects, target, options);
    }
  }
  uint32_t c0 = Renderer_colourWord(s[0].colour);
  // Four solid sides of one colour and no diagonals can be painted as a single frame. A missing
  // side rules this out, because its stroke is not solid.
  int ring = s[4].stroke == 0 && s[5].stroke == 0;
  for (int i = 0; i < 4 && ring; i++)
    ring = s[i].stroke == Renderer_Border_Solid && Renderer_colourWord(s[i].colour) == c0;
  if (err == 0 && ring) {
    Wasp_Path_clear(path);
    // The content starts at (0, 0), so the outer edges lie outside it: left width 10, the other
    // widths 2 and a content of 100 × 50 give (-10, -2) to (102, 52). Filling the band between
    // both rectangles at once leaves no joints at the corners.
    BoundingBox outer = {-w0, -w2, W + w3, H + w1};
    err = Wasp_Path_box(path, &outer);
    if (err == 0) err = Wasp_Path_box(path, &inner);
    if (err == 0) {
      loadPath(figure, path, ringLevel, &t, 0, 1);
      Renderer_setSolid(figure, c0, c0 >> 24);
      err = Renderer_displayFigure(figure, effects, target);
    }
  } else if (err == 0) {
    struct Edge {
      // side is the number Edr_Renderer_Box_drawBorder uses (0 top, 1 bottom, 2 left, 3 right),
      // border the index into s. The two orders differ, so they must not be mixed up.
      int side, border;
      int32_t a, b, c, d, e1, e2;
    };
    // Each side runs along the middle of its border, outside the content: a bottom width of 6 puts
    // the line at y = -3, covering -6 to 0. The ends reach the outer corners, and the last two
    // values are the widths met at the start and the end. The diagonals join opposite corners of
    // the content.
    const Edge edges[6] = {
        {1, 2, W + w3, -w2 / 2, -w0, -w2 / 2, w3, w0},
        {3, 3, W + w3 / 2, H + w1, W + w3 / 2, -w2, w1, w2},
        {0, 1, -w0, H + w1 / 2, W + w3, H + w1 / 2, w0, w3},
        {2, 0, -w0 / 2, -w2, -w0 / 2, H + w1, w2, w1},
        {5, 5, 0, H, W, 0, 0, 0},
        {4, 4, W, H, 0, 0, 0, 0},
    };
    // Stops at the first side that fails and returns its error.
    for (int i = 0; i < 6 && err == 0; i++) {
      const Edge &e = edges[i];
      if (s[e.border].stroke == 0) continue;
      err = Edr_Renderer_Box_drawBorder(e.side, e.a, e.b, e.c, e.d, e.e1, e.e2, &s[e.border],
                                        path, figure, &t, effects, target);
    }
  }
  // The figure belongs to the screen, while the path is destroyed next and t ends with this call,
  // so neither may remain in it.
  figure->shape.path.path = nullptr;
  figure->shape.path.transform = nullptr;
  Wasp_Path_destroy(path);
  return err;
}
