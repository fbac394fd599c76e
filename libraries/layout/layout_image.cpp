// Images in the flow: an image object of the document becomes an image
// static object on the line being built, scaled by the Width and Height of
// its style (uniformly when only one is given), with its opacity, moved to
// the next line when the rest of the line is too narrow.
#include "libraries/edr/tree/edr_object.h"
#include "libraries/images/image.h"
#include "libraries/layout/layout_flow.h"
#include "libraries/layout/layout_status.h"
#include "libraries/layout/layout_style.h"
#include "libraries/layout/packer.h"
#include "libraries/layout/path_object.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/path.h"
#include "libraries/rasteriser/transform.h"
#include "libraries/render/layout_objects.h"
#include "libraries/styles/edr_style.h"
#include "libraries/edr/style/edr_style_context.h"
#include "libraries/styles/edr_style_ids.h"
#include "libraries/styles/edr_style_values.h"

namespace {

// A 16.16 fraction of a clip property; 0 when unset.
int32_t clipFraction(const Edr_Style_Context *style, int32_t property) {
  // The result of the lookup is not checked: code starts at 0, so a property that leaves it
  // untouched gives 0, as does a value of another kind than number or length.
  Edr_Style_Word w[2] = {};
  uint16_t code = 0;
  Edr_Style_getProperty(style, property, &code, w);
  return code == Edr_StyleV__Number || code == Edr_StyleV__Length ? w[0].i : 0;
}

} // namespace

// On 0 the caller owns *out and must store or destroy it; on any other result *out stays null.
// Callers take Layout_Status_NothingToShow as an image to skip, while 1 means the object could not
// be allocated.
int Layout_makeImageUrlObject(Layout_State *state, Edr_Layout_StaticObject **out,
                              const Layout_Item *item) {
  *out = nullptr;
  Edr_ImageData *data = Edr_getImageUrlData(item->object);
  if (data == nullptr || data->image == nullptr) return Layout_Status_NothingToShow;
  Edr_Layout_StaticObject *o = Edr_Layout_StaticObject_create(LayoutObject_ImageUrl, 0);
  if (o == nullptr) return 1;
  // A hidden image is only flagged. It is still built and measured below, so it goes on taking its
  // room on the line.
  int inherited = (state->flags & Layout_Flag_Hidden) != 0;
  int hidden = item->style != nullptr ? Layout_Style_isHidden(item->style, 1, inherited) : inherited;
  if (hidden) o->flags1 |= Layout_Flag1_Hidden;
  o->source = item->object;
  Layout_ImageUrlPart *p = (Layout_ImageUrlPart *)Edr_Layout_StaticObject_part(o);
  p->image = data->image;
  p->tint = Layout_Colour{0, 0, 0, 255};
  int32_t opacity = 0;
  if (item->style != nullptr && Layout_Style_getNumber(item->style, Edr_StyleP_KeldaOpacity, &opacity)) {
    // Opacity is 16.16 and is clamped to 0..1 first, so the alpha fits a byte: 0x8000 gives 127
    // and 0x10000 gives 255. The product needs 64 bits, since 0x10000 * 0xFF00 is past the int32_t
    // range.
    if (opacity < 0) opacity = 0;
    if (opacity > 0x10000) opacity = 0x10000;
    p->tint.a = (uint8_t)(((int64_t)opacity * 0xFF00) >> 24);
  }
  Image_Info info = {};
  int resolution = 0;
  int err = Image_getInfo(data->image, &info, nullptr, nullptr);
  if (err == 0) err = Image_getDispRes(data->image, &resolution);
  if (err == 0) {
    p->width = info.width;
    p->height = info.height;
    p->resolution = resolution;
    err = o->kind->getBBox(state->ctx, o, &o->box);
  }
  // An image that can't be measured, or whose box is less than one unit wide or high, is dropped
  // instead of failing the layout. Later code divides by these sizes.
  if (err != 0 || o->box.x1 - o->box.x0 < 1 || o->box.y1 - o->box.y0 < 1) {
    Edr_Layout_StaticObject_destroy(o);
    if (err == 1) Error_setIgnoreErrOom();
    return Layout_Status_NothingToShow;
  }
  *out = o;
  return 0;
}

// Scales o to w by h. A negative size means not given and follows the other's scale; with both
// negative, o is left as it is. A natural box of 200 by 100 with w 100 and h -1 gets a scale of
// 0x8000 both ways and becomes 100 by 50. On failure o still belongs to the caller, but its old
// transform may be gone.
int Layout_StaticObject_transform(Kelda_Context *ctx, Edr_Layout_StaticObject *o, int32_t w,
                                  int32_t h) {
  if (w < 0 && h < 0) return 0;
  // The old transform goes before measuring, so the scale is worked out from the natural box and
  // repeated calls don't compound.
  Pal_Mem_free(o->transform);
  o->transform = nullptr;
  BoundingBox natural;
  int err = o->kind->getBBox(ctx, o, &natural);
  if (err != 0) return err;
  int64_t nw = (int64_t)natural.x1 - natural.x0, nh = (int64_t)natural.y1 - natural.y0;
  if (nw < 1 || nh < 1) return Layout_Status_NothingToShow;
  int64_t sx = w >= 0 ? (int64_t)w * 65536 / nw : 0;
  int64_t sy = h >= 0 ? (int64_t)h * 65536 / nh : 0;
  if (w < 0) sx = sy;
  if (h < 0) sy = sx;
  // The transform holds 32-bit entries, so a larger scale is refused here, before the casts below
  // could cut it.
  if (sx > 0x7FFFFFFF || sy > 0x7FFFFFFF) return Layout_Status_NothingToShow;
  Wasp_Transform *t = (Wasp_Transform *)Pal_Mem_malloc(sizeof(Wasp_Transform));
  if (t == nullptr) return 1;
  *t = Wasp_Transform{(int32_t)sx, 0, 0, (int32_t)sy, 0, 0};
  o->transform = t;
  err = o->kind->getBBox(ctx, o, &o->box);
  if (err != 0) return err;
  // Rounding never makes the box larger than asked.
  if (w >= 0 && o->box.x1 - o->box.x0 > w) o->box.x1 = o->box.x0 + w;
  if (h >= 0 && o->box.y1 - o->box.y0 > h) o->box.y1 = o->box.y0 + h;
  if (o->box.x1 - o->box.x0 < 1 || o->box.y1 - o->box.y0 < 1) return Layout_Status_NothingToShow;
  return 0;
}

// Applies the style's Width and Height, then the cap. A maxWidth of 0 or less means no cap. With
// noArea set, or without a packer, there is no width to resolve relative lengths against.
int Layout_applyScalingToImage(Layout_State *state, const Edr_Style_Context *style,
                               Edr_Layout_StaticObject *o, int32_t maxWidth, int noArea) {
  int32_t w0 = o->box.x1 - o->box.x0, h0 = o->box.y1 - o->box.y0;
  if (w0 <= 0 || h0 <= 0) return Layout_Status_NothingToShow;
  // The lowest int32_t stands for no base width. A length that comes back with that same value is
  // treated below as not set.
  int32_t base = noArea || state->packer == nullptr ? (int32_t)0x80000000
                                                    : Packer_getLayoutArea(state->packer)->x1 -
                                                          Packer_getLayoutArea(state->packer)->x0;
  int32_t W = 0, H = 0;
  int hasW = style != nullptr && Layout_Style_getRelOrAbsLength(style, Edr_StyleP_Width, &W, base) &&
             W != (int32_t)0x80000000;
  int hasH = style != nullptr && Layout_Style_getRelOrAbsLength(style, Edr_StyleP_Height, &H, base) &&
             H != (int32_t)0x80000000;
  if (!hasW || W <= 0) W = w0;
  if (!hasH) H = 0;
  // The cap shrinks the height in the same proportion: a style of 400 by 100 with maxWidth 200
  // gives 200 by 50. Setting hasW makes the cap take effect even when the style has no width.
  if (maxWidth > 0 && maxWidth < W) {
    H = (int32_t)((int64_t)(H > 0 ? H : h0) * maxWidth / W);
    W = maxWidth;
    hasW = 1;
  }
  if (!hasW && !hasH) return 0;
  // A height that is missing or not positive is passed as -1, so it follows the width's scale.
  return Layout_StaticObject_transform(state->ctx, o, hasW ? W : -1, hasH && H > 0 ? H : -1);
}

// Gives in *scale the length the whole image must have for its visible part to fill size, and in
// *offset where its low edge then lies. For size 1000 with a quarter cut from each end, the
// visible part is 0x8000, *scale is 2000 and *offset is -500. Negative fractions add room: -0x4000
// at both ends of size 300 gives 200 and 50. Returns 0, with the outputs untouched, when there is
// no usable result.
int Layout_Image_cropScale(int32_t size, int32_t low, int32_t high, int32_t *scale,
                           int32_t *offset) {
  int64_t visible = 0x10000 - (int64_t)low - high;
  if (visible <= 0) return 0; // nothing of the image is left
  int64_t s = ((int64_t)size * 0x10000 + visible / 2) / visible;
  if (s > 0x7FFFFFFF) return 0;
  *scale = (int32_t)s;
  // Rounded to the nearest unit, halves away from zero.
  int64_t shift = s * low;
  *offset = (int32_t)(shift >= 0 ? -((shift + 0x8000) / 0x10000) : (-shift + 0x8000) / 0x10000);
  return 1;
}

namespace {

// A placed image in a link takes the focus mark; the first leaf of a group
// with an access key gets its hint. 0 or 1.
int markPlaced(Layout_State *state, Edr_Layout_StaticObject *o, const Edr_Style_Context *style) {
  // Both callers set dx and dy and store o before this, as the hint is placed from the object's
  // position.
  if (state->doc != nullptr) Layout_Utils_setFocusability(state->doc, o);
  return Layout_addAccessKeyHint(state, o->source, style, state->lineList, Point{o->dx, o->dy},
                                 &o->box);
}

// Shows the part of the image between the crop fractions in a W by H box at
// the line start: the image is scaled so that part fills the box, and a
// clip of the box cuts the rest away.
int placeCropped(Layout_State *state, Edr_Layout_StaticObject *o, const Edr_Style_Context *style,
                 int32_t W, int32_t H, int32_t left, int32_t right, int32_t bottom, int32_t top) {
  // Takes over o: each path either stores it in the line list or destroys it. Vertically the
  // bottom fraction is the low end and the top one the high end, so oy is measured from the bottom
  // of the box.
  int32_t sx = 0, ox = 0, sy = 0, oy = 0;
  if (!Layout_Image_cropScale(W, left, right, &sx, &ox) ||
      !Layout_Image_cropScale(H, bottom, top, &sy, &oy)) {
    Edr_Layout_StaticObject_destroy(o);
    return 0;
  }
  // sx and sy are the full image's target sizes in layout units, not 16.16 factors.
  int err = Layout_StaticObject_transform(state->ctx, o, sx, sy);
  if (err != 0) {
    Edr_Layout_StaticObject_destroy(o);
    return err == Layout_Status_NothingToShow ? 0 : err;
  }
  Layout_CurrentBlock *cb = &state->block;
  int rtl = Layout_Style_propHasValue(style, Edr_StyleP_Direction, Edr_StyleV_Rtl);
  int32_t x = rtl ? cb->lineEndX - W : cb->lineStartX;
  Wasp_Path *path = nullptr;
  // Each step runs only while err is 0, so one check after the path is destroyed covers them all.
  err = Wasp_Path_create(&path, 0x10000);
  if (err == 0) err = Wasp_Path_moveTo(path, 0, 0);
  if (err == 0) err = Wasp_Path_lineTo(path, W, 0);
  if (err == 0) err = Wasp_Path_lineTo(path, W, H);
  if (err == 0) err = Wasp_Path_lineTo(path, 0, H);
  if (err == 0) err = Wasp_Path_close(path);
  Edr_Layout_Clip clip = {};
  clip.winding = 0;
  clip.x = x;
  clip.y = 0;
  clip.path = path;
  clip.ownsPath = 1; // copied by the push
  // The clip must be pushed before the image is stored and popped right after, so that it cuts
  // this image and not what follows on the line.
  if (err == 0) err = Edr_Layout_List_push(state->lineList, &clip);
  Wasp_Path_destroy(path);
  if (err != 0) {
    Edr_Layout_StaticObject_destroy(o);
    return err;
  }
  // Puts the scaled image's low corner at the offset from the box. With W 1000 and a quarter cut
  // from each side, the image spans x - 500 to x + 1500 and the clip shows x to x + 1000.
  o->dx = x + ox - o->box.x0;
  o->dy = oy - o->box.y0;
  Edr_Layout_storeObject(state, state->lineList, o, 0);
  err = Edr_Layout_List_pop(state->lineList);
  if (err == 0) err = markPlaced(state, o, style);
  // The line gives up the width of the visible box W, not that of the larger scaled image.
  if (rtl)
    cb->lineEndX -= W;
  else
    cb->lineStartX += W;
  return err;
}

} // namespace

int Layout_processImage(Layout_State *state, Layout_Iter *iter, Layout_Item *item) {
  return Layout_processImageWithin(state, iter, item, 0x7FFFFFFF);
}

// A maxWidth of 0x7FFFFFFF means no limit. Layout_Status_NoRoom has two meanings for the line: the
// image was not placed, or, in mode 0, it was placed at its full size and the line ends after it.
int Layout_processImageWithin(Layout_State *state, Layout_Iter *iter, Layout_Item *item,
                              int32_t maxWidth) {
  const int limited = maxWidth != 0x7FFFFFFF;
  Edr_Layout_StaticObject *o = nullptr;
  int err = Layout_makeImageUrlObject(state, &o, item);
  if (err == Layout_Status_NothingToShow) return 0;
  if (err != 0) return err;
  const Edr_Style_Context *style = item->style;
  int32_t left = style ? clipFraction(style, Edr_StyleP_ClipLeft) : 0;
  int32_t right = style ? clipFraction(style, Edr_StyleP_ClipRight) : 0;
  int32_t top = style ? clipFraction(style, Edr_StyleP_ClipTop) : 0;
  int32_t bottom = style ? clipFraction(style, Edr_StyleP_ClipBottom) : 0;
  // In a turned text box the image becomes a path that shows the part the
  // fractions leave (and leaves empty what negative ones add).
  const int turned = state->block.hasTransform != 0;
  int cropped = !turned && (left != 0 || right != 0 || top != 0 || bottom != 0);
  // The sums are made in 64 bits because two large fractions could overflow 32. A left of 0xC000
  // with a right of 0x4000 already leaves nothing.
  if ((left != 0 || right != 0 || top != 0 || bottom != 0) &&
      ((int64_t)left + right >= 0x10000 || (int64_t)top + bottom >= 0x10000)) {
    // Nothing of the image is left to show.
    Edr_Layout_StaticObject_destroy(o);
    return 0;
  }
  int32_t W = 0, H = 0;
  if (cropped && style != nullptr && Layout_Style_getLength(style, Edr_StyleP_Width, &W) &&
      Layout_Style_getLength(style, Edr_StyleP_Height, &H) && W > 0 && H > 0)
    return placeCropped(state, o, style, W, H, left, right, bottom, top);
  err = Layout_applyScalingToImage(state, style, o, 0, 0);
  if (err != 0) {
    Edr_Layout_StaticObject_destroy(o);
    return err == Layout_Status_NothingToShow ? 0 : err;
  }
  Layout_CurrentBlock *cb = &state->block;
  int32_t width = o->box.x1 - o->box.x0;
  // Can be zero or negative when the line is already full.
  int64_t A = (int64_t)cb->lineEndX - cb->lineStartX;
  int status = 0;
  // Requeueing helps only if this line is narrower than the containing width, and the count stops
  // an image that fits nowhere from being requeued for ever. The object is destroyed because the
  // next pass builds a new one from the item.
  if (A < width) {
    // Try the next line (or the next free area) first.
    if (A < state->containingWidth && item->requeueCount < 50 && !limited) {
      Edr_Layout_StaticObject_destroy(o);
      item->requeueCount++;
      err = Layout_Iter_requeueFrom(iter, item);
      if (err == 1) Error_setIgnoreErrOom();
      return err != 0 ? err : Layout_Status_NoRoom;
    }
  }
  if (A < width) {
    if (state->mode != 0 && limited && maxWidth > A) {
      Edr_Layout_StaticObject_destroy(o);
      return Layout_Status_NoRoom; // wider than the line though within the limit
    }
    if (state->mode != 0) {
      // The width passed is at least 1, because 0 would mean no cap and leave the image too wide.
      err = Layout_Image_scaleToFit(state, o, style, limited ? maxWidth : (int32_t)(A > 0 ? A : 1));
      if (err != 0) {
        Edr_Layout_StaticObject_destroy(o);
        if (err == 1) Error_setIgnoreErrOom();
        return Layout_Status_NoRoom;
      }
      width = o->box.x1 - o->box.x0;
    } else {
      status = Layout_Status_NoRoom; // placed at its size; the line ends after it
    }
  }
  int rtl = style != nullptr && Layout_Style_propHasValue(style, Edr_StyleP_Direction, Edr_StyleV_Rtl);
  Layout_getVerticalAlignment(state, style, o);
  // Right-to-left images take their room from the end of the line, others from its start.
  // Subtracting box.x0 puts the box's left edge, not the object's origin, at that place.
  if (rtl) {
    cb->lineEndX -= width;
    o->dx = cb->lineEndX - o->box.x0;
  } else {
    o->dx = cb->lineStartX - o->box.x0;
    cb->lineStartX += width;
  }
  if (turned) {
    const int32_t crop[4] = {left, bottom, right, top};
    Edr_Layout_StaticObject *shape = nullptr;
    err = Layout_PathObject_createImageFill(state, item, o, crop, &shape);
    // The image object is done with whether or not the path was made; on success the path object
    // takes its place for the steps below.
    Edr_Layout_StaticObject_destroy(o);
    if (err != 0) return err;
    o = shape;
  }
  if (Edr_Layout_List_setZorder(state->lineList, Layout_ZOrder_Normal) == nullptr) {
    Edr_Layout_StaticObject_destroy(o);
    return 1;
  }
  Edr_Layout_storeObject(state, state->lineList, o, 0);
  // From here the list holds o, so an error no longer destroys it. An error from the marking
  // outranks the NoRoom status.
  int err2 = markPlaced(state, o, style);
  return err2 != 0 ? err2 : status;
}

int Layout_Image_scaleToFit(Layout_State *state, Edr_Layout_StaticObject *o,
                            const Edr_Style_Context *style, int32_t maxWidth) {
  // In mode 1 inside a text box the image keeps its size, and the caller places it even if it is
  // wider than the line.
  if (state->mode == 1 && state->inTextBox) return 0;
  // Back to the natural box first, so that the style's sizes and the cap are applied afresh and
  // not on top of the earlier scaling.
  Pal_Mem_free(o->transform);
  o->transform = nullptr;
  int err = o->kind->getBBox(state->ctx, o, &o->box);
  if (err != 0) return err;
  return Layout_applyScalingToImage(state, style, o, maxWidth, 0);
}

// Measures the image with its margins, borders and padding without placing it: 200 wide with
// margins of 10 and padding of 5 on each side gives 230. An image with nothing to show gives 0 and
// no error.
int Layout_Image_getWidth(Layout_State *state, const Layout_Item *item, int32_t *width) {
  *width = 0;
  Edr_Layout_StaticObject *o = nullptr;
  int err = Layout_makeImageUrlObject(state, &o, item);
  if (err == Layout_Status_NothingToShow) return 0;
  if (err != 0) return err;
  // Measured without the packer's area, so the result does not depend on the place where the line
  // now stands.
  err = Layout_applyScalingToImage(state, item->style, o, 0, 1);
  if (err == 0) {
    Layout_Edges m = {}, b = {}, p = {};
    if (item->style != nullptr)
      Layout_Style_getMargins(item->style, &m, &b, &p, state->containingWidth);
    // Summed in 64 bits and clamped to 0..0x7FFFFFFF, since negative margins can take the sum
    // below zero.
    int64_t w = (int64_t)o->box.x1 - o->box.x0 + m.left + m.right + b.left + b.right + p.left +
                p.right;
    *width = w > 0x7FFFFFFF ? 0x7FFFFFFF : (int32_t)(w < 0 ? 0 : w);
  }
  Edr_Layout_StaticObject_destroy(o);
  return err == Layout_Status_NothingToShow ? 0 : err;
}
