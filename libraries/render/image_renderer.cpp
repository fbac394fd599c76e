// Bitmap pictures. See image_renderer.h for the contract.
#include "libraries/render/image_renderer.h"

#include "libraries/edr/edr.h"
#include "libraries/edr/tree/edr_object.h"
#include "libraries/images/image.h"
#include "libraries/images/image_placeholder.h"
#include "libraries/pixelcores/scalers.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/bitmap_convert.h"
#include "libraries/rasteriser/figure.h"
#include "libraries/rasteriser/screen.h"
#include "libraries/rasteriser/transform.h"
#include "libraries/rasteriser/wasp.h"
#include "libraries/rasteriser/path.h"
#include "libraries/rasteriser/tile.h"
#include "libraries/render/box_renderer.h"
#include "libraries/render/display_list.h"
#include "libraries/render/text_path_renderer.h"
#include "libraries/render/layout_objects.h"

namespace {

constexpr int32_t DefaultResolution = 96 << 16;

// What one draw does (computed once per draw).
enum {
  Draw_Pixels = 0x1,     // put the pixels on the target
  Draw_Incomplete = 0x2, // the picture is not finished, or no bitmap was had
  Draw_Frame = 0x4,      // a frame may stand in: a large opaque layout object
  Draw_Animated = 0x8,
  Draw_MayRetry = 0x10,  // out of memory may retry at a coarser level
  Draw_OnOffMask = 0x20, // the alpha plane is a plain mask: scale with quality 0
  Draw_SingleScan = 0x40 // the decoder can decode a part of the picture
};
// Status bits of an image read beside image.h's.
enum { Image_Status_OnOffMask = 0x100000, Image_Status_SingleScan = 0x20000 };

// A frame stands in only for objects wider and higher than this; its parts
// are inset by these margins (document units).
constexpr int32_t FrameMinimum = 5801;
constexpr int32_t FrameMargin = 3276;
constexpr int32_t FrameStrokeWidth = 655;
constexpr double FrameStrokeInset = 327.68;
constexpr uint32_t HighestLevel = 31;

// Width, height (pixels, capped at 0x8000), resolution (16.16) and opacity
// of a picture object; 0 sizes when it has no pixels. imageResolution (whole
// dots per inch) stands in for an image-URL object's unset resolution.
void pictureSize(const Edr_Layout_StaticObject *o, int32_t imageResolution, int32_t *w,
                 int32_t *h, int32_t *res, uint32_t *opacity) {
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
    int32_t dpi = p->resolution != 0 ? p->resolution : imageResolution;
    *res = dpi > 0 && dpi < 0x8000 ? dpi * 65536 : 0;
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

// A coordinate in screen units to the nearest pixel edge. (Document units
// lose a fraction of a pixel when a picture's size is converted to them; the
// nearest edge keeps a picture shown at its own resolution at its size.)
// An edge halfway between two pixels goes right across the screen and down
// it, as a page's size rounds from its top-left corner; screens count y
// upwards, so on the y axis (yAxis non-zero) a tie goes to the lower edge. A
// picture that fills its page then covers the page's last row as it covers
// its last column, and a square picture stays square.
int32_t toPixel(int32_t v, int32_t screenRes, int32_t origin, int yAxis) {
  int64_t s = (int64_t)v * ((int64_t)screenRes * 256) / 65536 + (int64_t)origin * 256;
  return (int32_t)((s + (yAxis ? 127 : 128)) >> 8);
}

// The claim of the visible part of a destination dw × dh pixels in the
// source picture's own orientation: visible is relative to the
// destination's bottom-left corner (y up); the transform's sub-box counts
// rows from the top.
Image_Transform partialTransform(const Orientation &o, int32_t dw, int32_t dh,
                                 const BoundingBox &visible) {
  static const int8_t corner[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
  const int8_t *c0 = corner[o.corners[0]], *cx = corner[o.corners[3]], *cy = corner[o.corners[1]];
  const int32_t ex[2] = {cx[0] - c0[0], cx[1] - c0[1]}, ey[2] = {cy[0] - c0[0], cy[1] - c0[1]};
  const int swap = ex[0] == 0;
  const int32_t sw = swap ? dh : dw, sh = swap ? dw : dh;
  auto map = [&](int32_t x, int32_t y, int axis) {
    return (axis == 0 ? c0[0] * sw : c0[1] * sh) + x * ex[axis] + y * ey[axis];
  };
  int32_t ax = map(visible.x0, visible.y0, 0), ay = map(visible.x0, visible.y0, 1);
  int32_t bx = map(visible.x1, visible.y1, 0), by = map(visible.x1, visible.y1, 1);
  int32_t x0 = ax < bx ? ax : bx, x1 = ax < bx ? bx : ax;
  int32_t y0 = ay < by ? ay : by, y1 = ay < by ? by : ay;
  return Image_Transform{sw, sh, 0, x0, sh - y1, x1, sh - y0};
}

// Every temporary bitmap of one draw, freed together.
struct Scratch {
  Wasp_Bitmap *converted = nullptr, *convertedAlpha = nullptr;
  Wasp_Bitmap *turned = nullptr, *turnedAlpha = nullptr;
  Wasp_Bitmap *scaled = nullptr, *scaledAlpha = nullptr;
  Wasp_Bitmap *joined = nullptr, *joinedAlpha = nullptr;
  void freeDrawn() {
    Wasp_Bitmap *all[] = {turned, turnedAlpha, scaled, scaledAlpha, joined, joinedAlpha};
    for (Wasp_Bitmap *b : all) Wasp_Bitmap_destroy(b);
    turned = turnedAlpha = scaled = scaledAlpha = joined = joinedAlpha = nullptr;
  }
  ~Scratch() {
    freeDrawn();
    Wasp_Bitmap_destroy(converted);
    Wasp_Bitmap_destroy(convertedAlpha);
  }
};

// A temporary path object over box: filled (stroke null) or stroked.
int drawFramePath(Kelda_Context *ctx, const BoundingBox &b, Layout_Colour colour,
                  const Wasp_Stroke *stroke, const BoundingBox *visible,
                  const Wasp_Transform *view, Renderer_Target *target,
                  Renderer_Options *options) {
  Wasp_Path *path = nullptr;
  int err = Renderer_createPathFromBox(&path, &b, 0x10000, 0);
  if (err != 0) return err;
  struct {
    Edr_Layout_StaticObject header;
    Layout_PathPart part;
  } object = {};
  Renderer_PathStyle style = {};
  style.kind = stroke != nullptr ? Renderer_PathStyle_Stroke : Renderer_PathStyle_Fill;
  style.fillRule = 1;
  if (stroke != nullptr) style.stroke = *stroke;
  object.header.kind = LayoutObject_Path;
  object.header.box = b;
  object.part.path = path;
  object.part.attrs = &style;
  object.part.fillKind = Layout_Fill_Colour;
  object.part.fill.colour = colour;
  err = LayoutObject_Path->draw(ctx, &object.header, visible, view, target, options, nullptr);
  Wasp_Path_destroy(path);
  return err;
}

// The frame that stands in for a picture that is not there: grey, outlined,
// with the placeholder's icon and the alternative text.
int drawFrame(Kelda_Context *ctx, Edr_Layout_StaticObject *o, Wasp_Bitmap *icon,
              int32_t resolution, const BoundingBox *visible, const Wasp_Transform *view,
              Renderer_Target *target, Renderer_Options *options) {
  const BoundingBox frame = {o->box.x0 + o->dx, o->box.y0 + o->dy, o->box.x1 + o->dx,
                             o->box.y1 + o->dy};
  int err = drawFramePath(ctx, frame, Layout_Colour{160, 160, 160, 127}, nullptr, visible, view,
                          target, options);
  if (err != 0) return err;
  const BoundingBox inset = {(int32_t)(frame.x0 + FrameStrokeInset),
                             (int32_t)(frame.y0 + FrameStrokeInset),
                             (int32_t)(frame.x1 - FrameStrokeInset),
                             (int32_t)(frame.y1 - FrameStrokeInset)};
  const Wasp_Stroke stroke = {0, FrameStrokeWidth, 0x10000, 0, 0, nullptr};
  err = drawFramePath(ctx, inset, Layout_Colour{0, 0, 0, 255}, &stroke, visible, view, target,
                      options);
  if (err != 0) return err;
  int32_t textX0 = frame.x0 + FrameMargin;
  if (icon != nullptr) {
    struct {
      Edr_Layout_StaticObject header;
      Layout_ImagePart part;
    } picture = {};
    picture.header.kind = LayoutObject_Image;
    picture.part.bitmap = icon;
    picture.part.resolution = resolution;
    picture.part.tint = Layout_Colour{0, 0, 0, 127};
    BoundingBox ib;
    err = Edr_Renderer_Image_getBBox(ctx, &picture.header, &ib);
    if (err != 0) return err;
    const int64_t iw = (int64_t)ib.x1 - ib.x0, ih = (int64_t)ib.y1 - ib.y0;
    if ((int64_t)frame.x1 - frame.x0 >= iw + 2 * FrameMargin &&
        (int64_t)frame.y1 - frame.y0 >= ih + 2 * FrameMargin) {
      picture.header.box = ib;
      picture.header.dx = frame.x0 + FrameMargin - ib.x0;
      picture.header.dy = frame.y1 - FrameMargin - ib.y1;
      err = Image_draw(ctx, &picture.header, visible, view, target, nullptr, 0, 0, options, 0,
                       Image_display, nullptr, nullptr);
      if (err != 0) return err;
      textX0 = (int32_t)(frame.x0 + FrameMargin + iw + FrameMargin);
    }
  }
  const uint16_t *text = DisplayList_getAltText(o);
  if (text != nullptr) {
    const BoundingBox textBox = {textX0, frame.y0, frame.x1 - FrameMargin,
                                 frame.y1 - FrameMargin};
    DisplayList_drawAltText(ctx, text, visible, target, view, &textBox);
  }
  return 0;
}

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
  int err = Renderer_displayBitmap(figure, bitmap, alpha, opacity, target, x, y, object);
  // The figure must not keep pointers to this draw's bitmaps.
  Renderer_setSolid(figure, 0, 0);
  return err;
}

// The rectangle, in screen units, a picture of w × h pixels at res covers
// through its own transform, its position and the view, and the turn that
// maps its pixels onto it (*orient). The result must be an axis-aligned
// rectangle: Error_Renderer_NotAxisAligned otherwise; 0 with *orient null
// when the picture is squeezed to a line and nothing shows.
static int placePicture(const Edr_Layout_StaticObject *o, int32_t w, int32_t h, int32_t res,
                        const Wasp_Transform *view, BoundingBox *r, const Orientation **orient) {
  Point p[4];
  pixelCorners(w, h, res, p);
  Wasp_Transform t = {0x10000, 0, 0, 0x10000, 0, 0};
  if (o->transform != nullptr) t = *o->transform;
  t.tx += o->dx;
  t.ty += o->dy;
  if (view != nullptr) Wasp_Transform_update(&t, view);
  Wasp_Transform_transformPoints(p, 4, p, &t);
  BoundingBox_fromPoints(r, p, 4, 1);
  const Point rect[4] = {{r->x0, r->y0}, {r->x0, r->y1}, {r->x1, r->y1}, {r->x1, r->y0}};
  uint8_t at[4];
  for (int i = 0; i < 4; i++) {
    int found = -1;
    for (int k = 0; k < 4; k++)
      if (p[k].x == rect[i].x && p[k].y == rect[i].y && found < 0) found = k;
    if (found < 0) return Error_Renderer_NotAxisAligned;
    at[i] = (uint8_t)found;
  }
  *orient = nullptr;
  for (const Orientation &c : orientations)
    if (c.corners[0] == at[0] && c.corners[1] == at[1] && c.corners[2] == at[2] &&
        c.corners[3] == at[3])
      *orient = &c;
  if (*orient != nullptr) return 0;
  // A picture squeezed to a line has coinciding corners.
  if (r->x0 == r->x1 || r->y0 == r->y1) return 0;
  return Error_Renderer_NotAxisAligned;
}

int Image_draw(Kelda_Context *ctx, Edr_Layout_StaticObject *o, const BoundingBox *visibleDoc,
               const Wasp_Transform *view, Renderer_Target *target, const BoundingBox *area,
               int repeatX, int repeatY, Renderer_Options *options, int layoutCall,
               Image_DisplayFn display, void *data, Renderer_Info *info) {
  const bool isUrl = o->kind == LayoutObject_ImageUrl;
  if (!isUrl && o->kind != LayoutObject_Image) return 0;
  Wasp_Screen *screen = target->screen;
  const int screenFormat = screen->colour.format;
  const int drawFormat = Pixel_bestFormat(screenFormat);
  Scratch s;

  // What this draw does, and the pixels of a bitmap object.
  uint32_t flags = Draw_Pixels;
  Image_Handle *image = nullptr;
  Image_Info imageInfo = {};
  Wasp_Bitmap *objectBitmap = nullptr, *objectAlpha = nullptr;
  if (isUrl) {
    const Layout_ImageUrlPart *part = (const Layout_ImageUrlPart *)Edr_Layout_StaticObject_part(o);
    image = part->image;
    if (image == nullptr) return 0;
    // A picture being drawn is decoded before those still waiting.
    Image_prioritise(image);
    uint32_t status = 0;
    int err = Image_getInfo(image, &imageInfo, nullptr, &status);
    if (err != 0) return err;
    flags = Draw_MayRetry;
    if (!(status & Image_Info_Complete) || (status & Image_Status_StillCopy))
      flags |= Draw_Incomplete;
    if (status & Image_Info_Animated) flags |= Draw_Animated;
    if (status & Image_Status_OnOffMask) flags |= Draw_OnOffMask;
    if (status & Image_Status_SingleScan) flags |= Draw_SingleScan;
    if (layoutCall && (int64_t)o->box.x1 - o->box.x0 > FrameMinimum &&
        (int64_t)o->box.y1 - o->box.y0 > FrameMinimum && !(status & Image_Status_Transparent))
      flags |= Draw_Frame;
    if (!(options->flags & Renderer_Flag_FinishedImagesOnly) ||
        (status & (Image_Info_Complete | Image_Info_Animated)))
      flags |= Draw_Pixels;
  } else {
    const Layout_ImagePart *part = (const Layout_ImagePart *)Edr_Layout_StaticObject_part(o);
    objectBitmap = part->bitmap;
    if (objectBitmap == nullptr) return 0;
    if (objectBitmap->format != drawFormat) {
      int err = Wasp_Bitmap_convertFormat(objectBitmap, drawFormat, &s.converted,
                                          &s.convertedAlpha);
      if (err != 0) return err;
      objectBitmap = s.converted;
      objectAlpha = s.convertedAlpha;
    }
  }
  int32_t w, h, res;
  uint32_t opacity;
  pictureSize(o, imageInfo.resolution, &w, &h, &res, &opacity);

  // Pixel corners to screen units: own transform, position, view.
  const Orientation *orient = &orientations[0];
  BoundingBox r = {0, 0, 0, 0};
  if (w > 0 && h > 0) {
    int err = placePicture(o, w, h, res, view, &r, &orient);
    if (err != 0 || orient == nullptr) return err; // squeezed to a line: nothing shows
  } else {
    flags &= ~(uint32_t)Draw_Pixels;
  }

  // Destination in target pixels, at least one pixel each way.
  const int32_t sres = screen->colour.resolution > 0 ? screen->colour.resolution : 96;
  BoundingBox dst = {toPixel(r.x0, sres, target->originX, 0), toPixel(r.y0, sres, target->originY, 1),
                     toPixel(r.x1, sres, target->originX, 0), toPixel(r.y1, sres, target->originY, 1)};
  if (dst.x1 <= dst.x0) dst.x1 = dst.x0 + 1;
  if (dst.y1 <= dst.y0) dst.y1 = dst.y0 + 1;
  const BoundingBox screenBox = {0, 0, screen->colour.width, screen->colour.height};

  // Repeats of a fill. A quarter-turned view moves a single repeat to the
  // other axis.
  if ((repeatX != 0) != (repeatY != 0) && view != nullptr) {
    Wasp_Transform linear = *view;
    linear.tx = linear.ty = 0;
    Point v;
    Wasp_Transform_transformPoint(&v, Point{repeatX ? 256 : 0, repeatY ? 256 : 0}, &linear);
    repeatX = v.x != 0;
    repeatY = v.y != 0;
  }
  int32_t columns = 1, rows = 1, firstX = dst.x0, firstY = dst.y0;
  if (area != nullptr && (repeatX || repeatY)) {
    BoundingBox a = *area;
    BoundingBox_intersect(&a, &screenBox);
    if (target->clip != nullptr) BoundingBox_intersect(&a, target->clip);
    if (a.x0 >= a.x1 || a.y0 >= a.y1) return 0;
    int32_t c = 0, n = 0, fx = 0, fy = 0;
    Renderer_getTileInfo(&a, &dst, &c, &n, &fx, &fy);
    if (c == 0 || n == 0) flags &= ~(uint32_t)Draw_Pixels;
    if (repeatX && c > 0) {
      columns = c;
      dst.x1 = fx + (dst.x1 - dst.x0);
      dst.x0 = firstX = fx;
    }
    if (repeatY && n > 0) {
      rows = n;
      dst.y1 = fy + (dst.y1 - dst.y0);
      dst.y0 = firstY = fy;
    }
  }
  const bool partial = columns == 1 && rows == 1 &&
                       (options->flags & (Renderer_Flag_PartialDecode1 | Renderer_Flag_PartialDecode2));

  // The visible part, on each axis that has a single tile.
  BoundingBox vis = dst;
  if (columns == 1) {
    BoundingBox_intersectOnlyX(&vis, &screenBox);
    if (target->clip != nullptr) BoundingBox_intersectOnlyX(&vis, target->clip);
    firstX = vis.x0;
  }
  if (rows == 1) {
    BoundingBox_intersectOnlyY(&vis, &screenBox);
    if (target->clip != nullptr) BoundingBox_intersectOnlyY(&vis, target->clip);
    firstY = vis.y0;
  }
  if (vis.x0 >= vis.x1 || vis.y0 >= vis.y1) flags &= ~(uint32_t)Draw_Pixels;
  const int32_t colOffset = vis.x0 - dst.x0, rowOffset = dst.y1 - vis.y1;
  const int32_t dw = dst.x1 - dst.x0, dh = dst.y1 - dst.y0;
  const int32_t vw = vis.x1 - vis.x0, vh = vis.y1 - vis.y0;

  Image_ClaimRange range = {0, HighestLevel, 0};
  const int rightEye = (options->flags & Renderer_Flag_RightEye) ? Image_Claim_RightEye : 0;
  for (;;) {
    Wasp_Bitmap *bitmap = objectBitmap, *alpha = objectAlpha;
    Image_Claim *claim = nullptr;
    Wasp_Bitmap *icon = nullptr;
    int claimed = 0;
    uint32_t drawFlags = flags;
    int err = 0;

    // Pixels of an image-URL object: a claim of the visible part in
    // partial mode, else of the whole picture; a preview that may not
    // decode falls back to a small shared scaled copy.
    bool partialClaim = false;
    if (isUrl) {
      partialClaim = (drawFlags & Draw_Pixels) && partial &&
                     (!(options->flags & Renderer_Flag_PartialDecode2) ||
                      (drawFlags & Draw_SingleScan));
      Image_Transform transform;
      int claimFlags = rightEye;
      if (partialClaim) {
        const BoundingBox part = {colOffset, vis.y0 - dst.y0, colOffset + vw, vis.y1 - dst.y0};
        transform = partialTransform(*orient, dw, dh, part);
      } else if (options->previewResolution > 0) {
        claimFlags |= Image_Claim_NeverDecode;
      }
      int status = 0;
      err = Image_claim(image, drawFormat, Pixel_Format_g8, &range, nullptr, claimFlags,
                        partialClaim ? &transform : nullptr, &bitmap, &alpha, &status, &claim);
      if (err == Image_Error_WouldDecode && imageInfo.width > 0 && imageInfo.height > 0) {
        const int32_t iw = imageInfo.width, ih = imageInfo.height;
        const int32_t dpi = res >> 16;
        int64_t pw = (int64_t)options->previewResolution * iw / dpi + 1;
        int64_t ph = (int64_t)options->previewResolution * ih / dpi + 1;
        if (pw > iw || ph > ih) {
          pw = iw;
          ph = ih;
        }
        transform = {(int32_t)pw, (int32_t)ph, 0, 0, 0, (int32_t)pw, (int32_t)ph};
        partialClaim = false;
        err = Image_claim(image, drawFormat, Pixel_Format_g8, &range, nullptr,
                          Image_Claim_SharedScaled, &transform, &bitmap, &alpha, &status, &claim);
      }
      if (err != 0) return err;
      claimed = 1;
      if (status >= 0 && status < ImagePlaceholder_Count)
        icon = ImagePlaceholder_retrieve(ctx, status);
      if (bitmap == nullptr) drawFlags |= Draw_Incomplete;
    }

    // A frame stands in for a large picture that is not there yet.
    if ((drawFlags & Draw_Incomplete) && (drawFlags & Draw_Frame)) {
      int frameErr = drawFrame(ctx, o, icon, res, visibleDoc, view, target, options);
      if (frameErr == Error_OutOfMemory) Error_setIgnoreErrOom();
    }

    if (bitmap != nullptr && (drawFlags & Draw_Pixels)) {
      if (orient->op != nullptr) {
        err = orient->op(bitmap, &s.turned);
        if (err == 0 && alpha != nullptr) err = orient->op(alpha, &s.turnedAlpha);
        if (err == 0) {
          bitmap = s.turned;
          if (alpha != nullptr) alpha = s.turnedAlpha;
        }
      }
      // Scaled into a bitmap of the visible size; a partial claim already
      // has that size and is copied as it is.
      const bool asIs = partialClaim && bitmap->width == vw && bitmap->height == vh;
      const bool whole = !partialClaim;
      auto quality = [&](int format) {
        if (asIs || (options->flags & Renderer_Flag_Coarse) || (drawFlags & Draw_OnOffMask))
          return 0;
        int q = Renderer_Image_getScaleQuality(bitmap->width, bitmap->height, dw, dh, format,
                                               (drawFlags & Draw_Animated) != 0);
        int cap = (int)(options->imageQuality * 2 / 15);
        return q < cap ? q : cap;
      };
      // The window (w × h at the given offsets, rows from the y1 edge) of
      // the picture scaled to fullW × fullH, with the opacity in its own
      // alpha plane; *shown is the opacity left for the display function.
      uint32_t shown = opacity;
      auto scaleWindow = [&](int32_t w, int32_t h, int32_t fullW, int32_t fullH, int32_t colOff,
                             int32_t rowOff) {
        Wasp_Bitmap_destroy(s.scaled);
        Wasp_Bitmap_destroy(s.scaledAlpha);
        s.scaled = s.scaledAlpha = nullptr;
        int e = 0;
        if (alpha != nullptr) {
          e = Wasp_Bitmap_create(&s.scaledAlpha, w, h, Pixel_Format_g8, sres);
          if (e == 0)
            e = Wasp_Bitmap_scale(ctx, alpha, fullW, fullH, s.scaledAlpha, colOff, rowOff,
                                  quality(Pixel_Format_g8));
        }
        if (e == 0) e = Wasp_Bitmap_create(&s.scaled, w, h, screenFormat, sres);
        if (e == 0)
          e = Wasp_Bitmap_scale(ctx, bitmap, fullW, fullH, s.scaled, colOff, rowOff,
                                quality(screenFormat));
        shown = opacity;
        if (e == 0 && s.scaledAlpha != nullptr && opacity != 255) {
          Wasp_Bitmap *a = s.scaledAlpha;
          for (int32_t y = 0; y < a->height; y++) {
            uint8_t *row = a->pixels + (ptrdiff_t)y * a->stride;
            for (int32_t x = 0; x < a->width; x++)
              row[x] = (uint8_t)((row[x] * opacity + 127) / 255);
          }
          shown = 255;
        }
        return e;
      };
      const bool tiled = columns > 1 || rows > 1;
      // Tiles larger than the screen are each scaled only where they show.
      const bool bigTiles =
          tiled && (int64_t)dw * dh > (int64_t)screen->colour.width * screen->colour.height;
      if (err == 0 && bigTiles) {
        for (int32_t row = 0; row < rows && err == 0; row++)
          for (int32_t col = 0; col < columns && err == 0; col++) {
            const BoundingBox tileBox = {firstX + col * dw, firstY + row * dh,
                                         firstX + (col + 1) * dw, firstY + (row + 1) * dh};
            BoundingBox part = tileBox;
            BoundingBox_intersect(&part, &screenBox);
            if (target->clip != nullptr) BoundingBox_intersect(&part, target->clip);
            if (part.x0 >= part.x1 || part.y0 >= part.y1) continue;
            err = scaleWindow(part.x1 - part.x0, part.y1 - part.y0, dw, dh,
                              part.x0 - tileBox.x0, tileBox.y1 - part.y1);
            if (err == 0 && (s.scaledAlpha != nullptr || shown != 0))
              err = display(s.scaled, s.scaledAlpha, shown, target, part.x0, part.y0, o, data);
          }
      } else if (err == 0) {
        err = whole ? scaleWindow(vw, vh, dw, dh, colOffset, rowOffset)
                    : scaleWindow(vw, vh, vw, vh, 0, 0);
        Wasp_Bitmap *tile = s.scaled, *tileAlpha = s.scaledAlpha;
        int32_t stepX = vw, stepY = vh, across = columns, down = rows;
        if (err == 0 && tiled) {
          int joinErr = Wasp_Bitmap_compositeTile(tile, tileAlpha, &s.joined, &s.joinedAlpha,
                                                  &across, &down, &stepX, &stepY, 0x8000);
          if (joinErr == 0) {
            tile = s.joined;
            if (tileAlpha != nullptr) tileAlpha = s.joinedAlpha;
          } else if (joinErr != 275) {
            err = joinErr;
          }
        }
        if (err == 0 && (tileAlpha != nullptr || shown != 0))
          for (int32_t row = 0; row < down && err == 0; row++)
            for (int32_t col = 0; col < across && err == 0; col++)
              err = display(tile, tileAlpha, shown, target, firstX + col * stepX,
                            firstY + row * stepY, o, data);
      }
    }
    if (isUrl && err == 0 && bitmap != nullptr && range.level > 0 && info != nullptr)
      info->subsampled = 1;
    const uint32_t level = range.level;
    s.freeDrawn();
    if (claimed) Image_release(image, claim);
    // Out of memory: a coarser level may fit.
    if (err == Error_OutOfMemory && (flags & Draw_MayRetry) && claimed && level >= range.lowest &&
        level < HighestLevel) {
      Error_setIgnoreErrOom();
      range.lowest = level + 1;
      continue;
    }
    return err;
  }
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

int Edr_Renderer_ImageUrl_cost(Kelda_Context *, Edr_Layout_StaticObject *o, const BoundingBox *,
                               const Wasp_Transform *, Renderer_Target *,
                               Renderer_Options *options, uint32_t *cost) {
  const Layout_ImageUrlPart *part = (const Layout_ImageUrlPart *)Edr_Layout_StaticObject_part(o);
  uint32_t status = 0;
  int err = part->image != nullptr ? Image_getInfo(part->image, nullptr, nullptr, &status) : 0;
  if (err != 0) {
    *cost = (uint32_t)-1;
    return err;
  }
  *cost = (status & Image_Info_Drawable) ? options->costImage : options->costImageUncached;
  return 0;
}

int Edr_Renderer_Image_getBBox(Kelda_Context *ctx, Edr_Layout_StaticObject *o, BoundingBox *box) {
  Image_Info imageInfo = {};
  int infoErr = 0;
  const Layout_ImageUrlPart *url = nullptr;
  if (o->kind == LayoutObject_ImageUrl) {
    url = (const Layout_ImageUrlPart *)Edr_Layout_StaticObject_part(o);
    if (url->image != nullptr && (url->resolution == 0 || url->altText != nullptr))
      infoErr = Image_getInfo(url->image, &imageInfo, nullptr, nullptr);
  }
  int32_t w, h, res;
  uint32_t opacity;
  pictureSize(o, imageInfo.resolution, &w, &h, &res, &opacity);
  Point p[4];
  pixelCorners(w, h, res, p);
  if (o->transform != nullptr) Wasp_Transform_transformPoints(p, 4, p, o->transform);
  BoundingBox_fromPoints(box, p, 4, 1);
  // An image whose size is not known yet from its data, in a document
  // object without a size of its own, makes room for its alternative text.
  if (url == nullptr || url->altText == nullptr || ctx == nullptr) return 0;
  if (infoErr != 0) {
    if (infoErr == Error_OutOfMemory) Error_setIgnoreErrOom();
    return 0;
  }
  if (imageInfo.dimensionsFromData) return 0;
  if (o->source != nullptr && Edr_getObjectType(o->source) == Edr_ObjectType_Image) {
    const Edr_ImageData *d = Edr_getImageUrlData(o->source);
    if (d != nullptr && (d->requestedWidth != 0 || d->requestedHeight != 0)) return 0;
  }
  BoundingBox text;
  DisplayList_measureAltText(ctx, url->altText, &text);
  if (text.x0 >= text.x1 || text.y0 >= text.y1) return 0;
  const int32_t tw = text.x1 - text.x0 + FrameMargin, th = text.y1 - text.y0 + FrameMargin;
  const BoundingBox moved = {box->x0 + 21480, box->y0 + FrameMargin, box->x0 + 21480 + tw,
                             box->y0 + FrameMargin + th};
  BoundingBox_join(box, &moved);
  return 0;
}
