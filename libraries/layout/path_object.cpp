/*
 * Turns path items into static layout objects and puts them on the current line.
 * Layout_processPath has Layout_makePathObjects choose a stroke, a fill or both from the item's
 * path style, places one of them with Layout_PathObject_layout, and stores the results in the line
 * list. Each object carries a path, drawing attributes and a fill, which Layout_PathObject_destroy
 * releases according to the fill kind and the ownership flags. Paths taken from an item are
 * borrowed, while the rectangle built by Layout_PathObject_createImageFill belongs to its object.
 * A function that fails leaves no half-built object with its caller.
 */
#include "libraries/layout/path_object.h"

#include "libraries/edr/tree/edr_object.h"
#include "libraries/layout/layout_fill.h"
#include "libraries/layout/layout_flow.h"
#include "libraries/layout/layout_status.h"
#include "libraries/layout/layout_style.h"
#include "libraries/render/layout_objects.h"
#include "libraries/render/text_path_renderer.h"
#include "libraries/styles/edr_style_ids.h"
#include "libraries/styles/edr_style.h"
#include "libraries/edr/style/edr_style_context.h"
#include "libraries/styles/edr_style_values.h"

#include "libraries/images/image.h"
#include "libraries/pixelcores/gradient.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/path.h"

void Layout_PathObject_destroy(Edr_Layout_StaticObject *o) {
  if (o == nullptr) return;
  Layout_PathPart *p = (Layout_PathPart *)Edr_Layout_StaticObject_part(o);
  // Without either flag the path is borrowed, as it is for objects made by
  // Layout_PathObject_create, and must outlive the object.
  if (o->flags1 & (Layout_Flag1_OwnsData | Layout_Flag1_OwnsResource)) Wasp_Path_destroy(p->path);
  Pal_Mem_free(p->attrs);
  if (p->fillKind == 2) Gradient_Fill_destroy(p->fill.gradient);
  if ((p->fillKind == Layout_Fill_Stretched || p->fillKind == Layout_Fill_Image ||
       p->fillKind == Layout_Fill_ImageTiled) &&
      p->fill.imageFill != nullptr) {
    Layout_ImageFill *f = (Layout_ImageFill *)p->fill.imageFill;
    // The fill record is freed in either case, but the image only when the record owns it.
    // Layout_PathObject_createImageFill leaves ownsImage at 0, so the picture's image survives.
    if (f->ownsImage) Image_destroy(f->image);
    Pal_Mem_free(f);
  }
  Pal_Mem_free(o->transform);
  Pal_Mem_free(o);
}

// Stroke attributes come from the style's stroke values, or stay zero without a style. Fill
// attributes take just the winding rule: NonZero gives fillRule 0 and any other value gives 1. On
// failure *out is null.
int LayoutPathAttrs_create(const Edr_Style_Context *style, int stroke, LayoutPathAttrs **out) {
  LayoutPathAttrs *attrs = (LayoutPathAttrs *)Pal_Mem_calloc(1, sizeof(LayoutPathAttrs));
  *out = attrs;
  if (attrs == nullptr) return 1;
  if (stroke) {
    Layout_StrokeAttrs s = {};
    if (style != nullptr) Layout_getStrokeAttrs(style, &s);
    attrs->kind = Renderer_PathStyle_Stroke;
    attrs->stroke.flags = s.flags;
    attrs->stroke.width = s.width;
    attrs->stroke.mitreLimit = 182000;
    attrs->stroke.triangleHalfBase = s.capWidth;
    attrs->stroke.triangleLength = s.capLength;
  } else {
    attrs->kind = Renderer_PathStyle_Fill;
    int32_t winding = 0;
    if (style != nullptr) Layout_Style_getValue(style, Edr_StyleP_KeldaWindingRule, &winding);
    attrs->fillRule = winding == Edr_StyleV_NonZero ? 0 : 1;
  }
  return 0;
}

void LayoutPathAttrs_destroy(LayoutPathAttrs *attrs) { Pal_Mem_free(attrs); }

// On success the object owns attrs and, if it was used, imageFill; on failure both are still the
// caller's. The fill starts as a plain colour. A gradient replaces it when the box isn't empty,
// and imageFill is considered only when the gradient branch isn't taken.
int Layout_PathObject_create(Layout_State *state, Edr_Layout_StaticObject **out, Wasp_Path *path,
                             const Layout_Item *item, Layout_ImageFill *imageFill,
                             LayoutPathAttrs *attrs, const Edr_Style_Gradient *gradient,
                             const Layout_Colour *colour) {
  *out = nullptr;
  Edr_Layout_StaticObject *o = Edr_Layout_StaticObject_create(LayoutObject_Path, 0);
  if (o == nullptr) return 1;
  Layout_PathPart *p = (Layout_PathPart *)Edr_Layout_StaticObject_part(o);
  p->path = path; // not owned
  p->attrs = attrs;
  p->fillKind = Layout_Fill_Colour;
  if (colour != nullptr) p->fill.colour = *colour;
  if (item != nullptr) {
    int32_t visibility = 0;
    if (item->style != nullptr) Layout_Style_getValue(item->style, Edr_StyleP_Visibility, &visibility);
    // A hidden object is still built and measured, and Layout_PathObject_layout doesn't look at
    // the flag, so it takes up its width on the line.
    if (visibility == Edr_StyleV_Hidden || visibility == Edr_StyleV_Collapse ||
        (state->flags & Layout_Flag_Hidden))
      o->flags1 |= Layout_Flag1_Hidden;
    o->source = item->object;
  }
  // The callback receives just the context and the object, so the path and attributes have to be
  // in the part before this call. The gradient below then needs the finished box.
  int err = o->kind->getBBox(state->ctx, o, &o->box);
  int empty = o->box.x0 >= o->box.x1 || o->box.y0 >= o->box.y1;
  if (err == 0 && !empty && gradient != nullptr &&
      (attrs == nullptr || attrs->reserved < 2 || attrs->reserved > 5)) {
    // The gradient over the path's box, with the style's palette.
    const Edr_Style_Palette *palette = nullptr;
    if (item != nullptr && item->style != nullptr) {
      Edr_Style_Word pw[2] = {};
      uint16_t code = 0;
      Edr_Style_getProperty(item->style, Edr_StyleP_KeldaPalette, &code, pw);
      if (code == Edr_StyleV__Palette) palette = (const Edr_Style_Palette *)pw[0].p;
    }
    Layout_FillOut fill = {};
    err = Layout_addGradientFill(&fill, gradient, &o->box, palette);
    if (err == 0) {
      p->fillKind = fill.kind;
      // Layout_addGradientFill may settle on a kind other than a gradient. The kind it returns
      // decides which member is copied, and later what the destroy function frees.
      if (fill.kind == Layout_Fill_Gradient)
        p->fill.gradient = fill.gradient;
      else
        p->fill.colour = fill.colour;
    }
  } else if (err == 0 && imageFill != nullptr) {
    o->transform = (Wasp_Transform *)Pal_Mem_malloc(sizeof(Wasp_Transform));
    if (o->transform == nullptr) {
      err = 1;
    } else {
      Wasp_Transform_setId(o->transform);
      // The kind is set only after the transform has been allocated. If that allocation fails, the
      // kind is still a colour and the destroy call below leaves the caller's imageFill alone.
      p->fillKind = Layout_Fill_Stretched;
      p->fill.imageFill = imageFill;
    }
  }
  if (err != 0) {
    p->attrs = nullptr; // the caller's still
    Layout_PathObject_destroy(o);
    return err;
  }
  *out = o;
  return 0;
}

namespace {

// One path object over the item's path: a stroke in KeldaStrokeColor or a
// fill in Color (or its KeldaGradient), hidden with the item's style. *out
// null when it would be empty.
int makePathObject(Layout_State *state, const Layout_Item *item, int stroke, int gradient,
                   Edr_Layout_StaticObject **out) {
  *out = nullptr;
  Wasp_Path *path = (Wasp_Path *)Edr_getPathData(item->object);
  // An item with no path data is not an error: the result is 0 with *out null, as it is for a
  // missing gradient or an empty box.
  if (path == nullptr) return 0;
  const Edr_Style_Context *style = item->style;
  const Edr_Style_Gradient *g = nullptr;
  if (gradient) {
    Edr_Style_Word w[2] = {};
    uint16_t code = 0;
    Edr_Style_getProperty(style, Edr_StyleP_KeldaGradient, &code, w);
    g = code == Edr_StyleV__Gradient ? (const Edr_Style_Gradient *)w[0].p : nullptr;
    if (g == nullptr) return 0; // nothing to fill with
  }
  Layout_Colour colour = {};
  Layout_Style_getColor(style, stroke ? Edr_StyleP_KeldaStrokeColor : Edr_StyleP_Color, &colour, 1);
  LayoutPathAttrs *attrs = nullptr;
  if (LayoutPathAttrs_create(style, stroke, &attrs) != 0) return 1;
  Edr_Layout_StaticObject *o = nullptr;
  int err = Layout_PathObject_create(state, &o, path, item, nullptr, attrs, g, &colour);
  if (err != 0) {
    // A failed create leaves attrs with this function. After a successful one the object owns
    // them, so the empty-box case below destroys the object and must not free attrs again.
    LayoutPathAttrs_destroy(attrs);
    return err;
  }
  if (o->box.x0 >= o->box.x1 || o->box.y0 >= o->box.y1) {
    Layout_PathObject_destroy(o);
    return 0;
  }
  *out = o;
  return 0;
}

} // namespace

int Layout_PathObject_createImageFill(Layout_State *state, const Layout_Item *item,
                                      const Edr_Layout_StaticObject *image, const int32_t crop[4],
                                      Edr_Layout_StaticObject **out) {
  *out = nullptr;
  const Layout_ImageUrlPart *picture =
      (const Layout_ImageUrlPart *)Edr_Layout_StaticObject_part((Edr_Layout_StaticObject *)image);
  // The picture spans the box less its visible fraction's share on each
  // side with a negative crop.
  BoundingBox b = image->box;
  // Crops are 16.16 fractions of the picture, and a negative one leaves a margin inside the box.
  // For a box 1000 wide with crop[0] = -0x4000 and crop[2] = 0, visibleX is 0x14000 and left is
  // 16384 * 1000 / 81920 = 200, so the picture covers the right-hand 800.
  int64_t visibleX = 0x10000 - (int64_t)crop[0] - crop[2], visibleY = 0x10000 - (int64_t)crop[1] - crop[3];
  if (visibleX > 0 && visibleY > 0) {
    const int64_t w = (int64_t)b.x1 - b.x0, h = (int64_t)b.y1 - b.y0;
    int64_t left = crop[0] < 0 ? -crop[0] * w / visibleX : 0, right = crop[2] < 0 ? -crop[2] * w / visibleX : 0;
    int64_t bottom = crop[1] < 0 ? -crop[1] * h / visibleY : 0, top = crop[3] < 0 ? -crop[3] * h / visibleY : 0;
    // Margins that would use up the whole box are dropped and the box is kept. With crop[0] =
    // -0x10000 and crop[2] = 0x18000, visibleX is 0x8000 and left comes to twice the width.
    if (left + right < w && bottom + top < h)
      b = {(int32_t)(b.x0 + left), (int32_t)(b.y0 + bottom), (int32_t)(b.x1 - right), (int32_t)(b.y1 - top)};
  }
  Wasp_Path *path = nullptr;
  int err = Wasp_Path_create(&path, 0x10000);
  if (err == 0) err = Wasp_Path_moveTo(path, b.x0, b.y0);
  if (err == 0) err = Wasp_Path_lineTo(path, b.x1, b.y0);
  if (err == 0) err = Wasp_Path_lineTo(path, b.x1, b.y1);
  if (err == 0) err = Wasp_Path_lineTo(path, b.x0, b.y1);
  if (err == 0) err = Wasp_Path_close(path);
  Edr_Layout_StaticObject *o = nullptr;
  Renderer_PathStyle *attrs = nullptr;
  Layout_ImageFill *fill = nullptr;
  if (err == 0) {
    o = Edr_Layout_StaticObject_create(LayoutObject_Path, 0);
    attrs = (Renderer_PathStyle *)Pal_Mem_calloc(1, sizeof(Renderer_PathStyle));
    fill = (Layout_ImageFill *)Pal_Mem_calloc(1, sizeof(Layout_ImageFill));
    if (o == nullptr || attrs == nullptr || fill == nullptr) err = 1;
  }
  // Nothing is attached to o yet, so each piece is freed by itself. Once the part is filled in,
  // Layout_PathObject_destroy releases them all together.
  if (err != 0) {
    Wasp_Path_destroy(path);
    Pal_Mem_free(o);
    Pal_Mem_free(attrs);
    Pal_Mem_free(fill);
    return err;
  }
  const Edr_Style_Context *style = item->style;
  int32_t winding = 0;
  if (style != nullptr) Layout_Style_getValue(style, Edr_StyleP_KeldaWindingRule, &winding);
  attrs->kind = Renderer_PathStyle_Fill;
  attrs->fillRule = winding == Edr_StyleV_NonZero ? 0 : 1;
  fill->image = picture->image; // the document's
  fill->imageBox = b;
  // Negative crops become 0 here because the smaller imageBox already accounts for them; only real
  // trimming is passed on.
  for (int i = 0; i < 4; i++) fill->crop[i] = crop[i] > 0 ? crop[i] : 0;
  Layout_PathPart *p = (Layout_PathPart *)Edr_Layout_StaticObject_part(o);
  p->path = path;
  p->attrs = attrs;
  p->fillKind = Layout_Fill_Stretched;
  p->fill.imageFill = fill;
  // OwnsData makes the destroy function free the rectangle path built above. The focus bits are
  // replaced by the image's own, and its hidden bit is carried over.
  o->flags1 = (uint8_t)((o->flags1 & ~Layout_Flag1_FocusMask) | Layout_Flag1_OwnsData |
                        (image->flags1 & (Layout_Flag1_Hidden | Layout_Flag1_FocusMask)));
  o->source = image->source;
  err = o->kind->getBBox(state->ctx, o, &o->box);
  if (err != 0) {
    Layout_PathObject_destroy(o);
    return err;
  }
  // The rectangle was built in the image's own box coordinates, so the same offset puts it exactly
  // where the image was placed.
  o->dx = image->dx;
  o->dy = image->dy;
  *out = o;
  return 0;
}

int Layout_makePathObjects(Layout_State *state, const Layout_Item *item,
                           Edr_Layout_StaticObject **stroke, Edr_Layout_StaticObject **fill) {
  *stroke = *fill = nullptr;
  if (item->style == nullptr) return 0;
  int32_t kind = 0;
  Layout_Style_getValue(item->style, Edr_StyleP_KeldaPathStyle, &kind);
  int err = 0;
  if (kind == Edr_StyleV_Stroked || kind == Edr_StyleV_FilledAndStroked ||
      kind == Edr_StyleV_GradientFilledAndStroked)
    err = makePathObject(state, item, 1, 0, stroke);
  if (err == 0 && (kind == Edr_StyleV_Filled || kind == Edr_StyleV_FilledAndStroked))
    err = makePathObject(state, item, 0, 0, fill);
  if (err == 0 && (kind == Edr_StyleV_GradientFilled || kind == Edr_StyleV_GradientFilledAndStroked))
    err = makePathObject(state, item, 0, 1, fill);
  // A failing makePathObject leaves its own output null, so only a stroke made earlier can need
  // releasing. Callers get two null pointers and have nothing to clean up.
  if (err != 0) {
    Layout_PathObject_destroy(*stroke);
    *stroke = nullptr;
  }
  return err;
}

// Puts the box's left edge at the line start and moves the start past it. With a box from -10 to
// 90 and lineStartX 200, dx becomes 210 and lineStartX 300. The box itself is not changed.
int Layout_PathObject_layout(Layout_State *state, Layout_Iter *iter, Edr_Layout_StaticObject *object,
                             Layout_Item *item) {
  Layout_CurrentBlock *cb = &state->block;
  int64_t width = (int64_t)object->box.x1 - object->box.x0;
  int64_t room = (int64_t)cb->lineEndX - cb->lineStartX;
  if (room < width) {
    // Trying again can help only when the line is narrower than the containing width; an object
    // too wide for a full line isn't requeued. The count ends the retries after 50, so an item
    // that never fits can't loop forever.
    if (room < state->containingWidth && item->requeueCount < 50) {
      item->requeueCount++;
      if (Layout_Iter_requeueFrom(iter, item) == 1) Error_setIgnoreErrOom();
    }
    return Layout_Status_NoRoom;
  }
  object->dx = cb->lineStartX - object->box.x0;
  object->dy = 0;
  cb->lineStartX = (int32_t)(cb->lineStartX + width);
  return 0;
}

int Layout_makeImageObject(void) { return 0; }

int Layout_processPath(Layout_State *state, Layout_Iter *iter, Layout_Item *item) {
  Edr_Layout_StaticObject *stroke = nullptr, *fill = nullptr;
  int err = Layout_makePathObjects(state, item, &stroke, &fill);
  if (err != 0) return err;
  // Only one object is laid out, so the line advances once even when there are two. The fill then
  // copies the stroke's offsets, which keeps both aligned because they share one path and its
  // coordinates.
  Edr_Layout_StaticObject *lead = stroke != nullptr ? stroke : fill;
  if (lead == nullptr) return 0;
  err = Layout_PathObject_layout(state, iter, lead, item);
  // This includes the no-room status. The objects are discarded, and a requeued item builds new
  // ones when it is processed again.
  if (err != 0) {
    Layout_PathObject_destroy(stroke);
    Layout_PathObject_destroy(fill);
    return err;
  }
  if (stroke != nullptr && fill != nullptr) {
    fill->dx = stroke->dx;
    fill->dy = stroke->dy;
  }
  // Done before either object is stored, so that on failure both still belong to this function and
  // can be destroyed.
  if (Edr_Layout_List_setZorder(state->lineList, Layout_ZOrder_Normal) == nullptr) {
    Layout_PathObject_destroy(stroke);
    Layout_PathObject_destroy(fill);
    return 1;
  }
  // The fill first, so that the stroke is drawn over it.
  if (fill != nullptr) Edr_Layout_storeObject(state, state->lineList, fill, 0);
  if (stroke != nullptr) Edr_Layout_storeObject(state, state->lineList, stroke, 0);
  return 0;
}
