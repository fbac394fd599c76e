// Chart text: text attributes from a chart's text properties, one line of
// text placed in a box with alignment and rotation, and the sizes that fit
// a text to a box or a width.
#include "libraries/drawing/chart/chart_layout.h"

#include "libraries/drawing/drawing_layout_internal.h"
#include "libraries/edr/tree/edr_text.h"
#include "libraries/layout/layout.h"
#include "libraries/layout/layout_flow.h"
#include "libraries/layout/layout_state.h"
#include "libraries/layout/static_object.h"
#include "libraries/layout/text_attrs.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/fixed_point.h"
#include "libraries/rasteriser/transform.h"
#include "libraries/render/layout_objects.h"
#include "libraries/strings/text/ustring.h"
#include "libraries/styles/edr_style_ids.h"

namespace {

// v times the sine, which sinDegrees gives in 16.16 fixed point: 6000 at 30 degrees is 6000 *
// 32768 / 65536 = 3000. The 64-bit v keeps the product from overflowing. Cosines are written as
// the sine of an angle shifted by 90.
int32_t chartSin(int64_t v, int32_t degrees) { return (int32_t)((v * sinDegrees(degrees)) / 65536); }

// The pair (lo, hi) replaced by an extent aligned in it; 8 for an
// alignment that is none of Left, Center, Right, Top and Bottom.
int alignText(int32_t *lo, int32_t *hi, int32_t extent, int32_t alignment) {
  switch (alignment) {
  case Edr_StyleV_Right:
  case Edr_StyleV_Bottom:
    *lo = *hi - extent;
    return 0;
  // An extent larger than the pair sticks out equally on both sides: 140 centred in 0 to 100 gives
  // -20 to 120.
  case Edr_StyleV_Center:
    *lo = *lo + (*hi - *lo - extent) / 2;
    *hi = *lo + extent;
    return 0;
  case Edr_StyleV_Left:
  case Edr_StyleV_Top:
    *hi = *lo + extent;
    return 0;
  default:
    return Error_BadArgument;
  }
}

// The width of text at the attributes' size, in chart units.
int chartMeasure(const Layout_TextAttrs *attrs, const uint16_t *text, int32_t *width) {
  // text must not be null; both callers have dealt with that before they get here.
  return Layout_TextAttrs_measure(attrs, text, ustrlen(text), width);
}

} // namespace

// The caller frees the record with Pal_Mem_free. Null covers missing arguments and a font that
// can't be had as well as lack of memory, and the callers in these files that report it return
// Error_OutOfMemory for all of these.
Layout_TextAttrs *Layout_Chart_TextProperties_createTextAttrs(const Edr_Chart_TextProperties *properties,
                                                              Layout_State *state) {
  if (properties == nullptr || state == nullptr || state->layoutContext == nullptr) return nullptr;
  Layout_TextAttrs *a = (Layout_TextAttrs *)Pal_Mem_calloc(1, sizeof(Layout_TextAttrs));
  if (a == nullptr) return nullptr;
  a->fontStyle = 3;
  a->decoration = properties->rightToLeft ? 56 : 24;
  // Multiplied as a double, since a large size times 72 would not fit 32 bits.
  a->fontSize = Drawing_toInt((double)properties->fontSize * 72);
  a->underlineCount = 1;
  a->underlineThickness = 0;
  a->underlineSpaces = 1;
  int err = Layout_Font_get(state->ctx, &state->layoutContext->fonts, properties->fontFamily, 3,
                            Edr_Internal_getFontLang(state->doc), &a->font);
  if (err != 0) {
    if (err == Error_OutOfMemory) Error_setIgnoreErrOom();
    Pal_Mem_free(a);
    return nullptr;
  }
  return a;
}

// On a return of 0 with ownsText set, the text has been freed or belongs to the new layout object.
// On an error it is still the caller's to free. With ownsText 0 the object merely points to the
// text, which must outlive it.
int Layout_Chart_displayTextRelative(Layout_State *state, const Edr_Chart_TextProperties *properties,
                                     const Edr_Chart_Box *box, const Edr_Chart_Box *origin, uint16_t *text,
                                     int ownsText) {
  if (box == nullptr || origin == nullptr) return Error_MissingArgument;
  if (state == nullptr || properties == nullptr) return Error_MissingArgument;
  if (text == nullptr || properties->fontSize <= 0) {
    if (ownsText) Pal_Mem_free(text);
    return 0;
  }
  Edr_Chart_Box b = {Drawing_toInt((double)box->x0 + origin->x0), Drawing_toInt((double)box->y0 + origin->y0),
                     Drawing_toInt((double)box->x1 + origin->x0), Drawing_toInt((double)box->y1 + origin->y0)};
  // The alignment below expects ordered edges, so a reversed box is turned round first.
  if (b.x1 < b.x0) {
    int32_t t = b.x0;
    b.x0 = b.x1;
    b.x1 = t;
  }
  if (b.y1 < b.y0) {
    int32_t t = b.y0;
    b.y0 = b.y1;
    b.y1 = t;
  }
  Layout_TextAttrs *attrs = Layout_Chart_TextProperties_createTextAttrs(properties, state);
  if (attrs == nullptr) return Error_OutOfMemory;
  int32_t w = 0;
  int err = chartMeasure(attrs, text, &w);
  int32_t size = properties->fontSize, r = properties->rotation, h = r < 0 ? -r : r;
  int32_t dx = 0, dy = 0, ew = w, eh = size;
  // The upright box around the turned text, and the shift of the text's start within it. With w =
  // 10000, size = 4000 and r = 90, the text runs upwards: ew = 4000, eh = 10000 and dx = 4000, as
  // the letters extend to the left of their baseline. The sums hold for turns of up to 90 degrees
  // either way.
  if (r > 0) {
    dx = chartSin(size, 180 - r);
    ew = chartSin(size, 180 - r) + chartSin(w, r + 90);
    eh = chartSin(w, r) + chartSin(size, 90 - r);
  } else if (r < 0) {
    dy = -chartSin(w, 180 - h);
    ew = chartSin(size, 180 - h) + chartSin(w, 90 - h);
    eh = chartSin(w, 180 - h) + chartSin(size, 90 - h);
  }
  if (err == 0) err = alignText(&b.x0, &b.x1, ew, properties->align);
  if (err == 0) err = alignText(&b.y0, &b.y1, eh, properties->verticalAlign);
  Edr_Layout_StaticObject *o = nullptr;
  if (err == 0 && (o = Edr_Layout_StaticObject_create(LayoutObject_Text, 0)) == nullptr) err = Error_OutOfMemory;
  if (err == 0) {
    Layout_TextPart *t = (Layout_TextPart *)Edr_Layout_StaticObject_part(o);
    t->colour = Layout_Colour{properties->colour[0], properties->colour[1], properties->colour[2],
                              properties->colour[3]};
    // attrs stays this function's own and is freed on both ways out below, whatever the cache
    // returns.
    if (Layout_TextAttrs_getCached(&state->layoutContext->cache, attrs, &t->attrs) != 0) {
      err = Error_OutOfMemory;
    } else {
      o->flags2 |= Layout_Flag2_CachedAttrs;
      t->text = text;
      t->length = ustrlen(text);
      if (r != 0) {
        o->transform = (Wasp_Transform *)Pal_Mem_malloc(sizeof(Wasp_Transform));
        if (o->transform == nullptr)
          err = Error_OutOfMemory;
        else
          *o->transform = Wasp_Transform{sinDegrees(r + 90), sinDegrees(r), -sinDegrees(r), sinDegrees(r + 90), 0, 0};
      }
      if (err == 0) err = Layout_setBBoxOnObject(o);
      // With a transform set, the box is worked out again through the object's kind.
      if (err == 0 && o->transform != nullptr) err = o->kind->getBBox(state->ctx, o, &o->box);
      // Chart y runs downward and the layout's runs upward, hence the sign. Unturned text gets its
      // baseline on the bottom edge of the aligned box.
      o->dx = Drawing_toInt((double)b.x0 + dx);
      o->dy = Drawing_toInt(-((double)b.y1 + dy));
    }
  }
  if (err == 0 && !Drawing_placedBoxFits(o)) {
    // Placed outside 32-bit coordinates: nothing to show.
    ((Layout_TextPart *)Edr_Layout_StaticObject_part(o))->text = nullptr;
    Edr_Layout_StaticObject_destroy(o);
    Pal_Mem_free(attrs);
    if (ownsText) Pal_Mem_free(text);
    return 0;
  }
  if (err == 0 && (state->list == nullptr || Edr_Layout_List_setZorder(state->list, Layout_ZOrder_Normal) == nullptr))
    err = state->list == nullptr ? Error_MissingArgument : Error_OutOfMemory;
  Pal_Mem_free(attrs);
  if (err != 0) {
    if (o != nullptr) {
      // The text stays the caller's.
      ((Layout_TextPart *)Edr_Layout_StaticObject_part(o))->text = nullptr;
      Edr_Layout_StaticObject_destroy(o);
    }
    return err;
  }
  // Set once nothing further can fail, so that the error paths above leave the text with the
  // caller.
  if (ownsText) o->flags1 |= Layout_Flag1_OwnsData;
  Edr_Layout_storeObject(state, state->list, o, 0);
  Layout_Box_joinObject(&state->blockBox, o);
  return 0;
}

// Finds the size at which the text fills the width, from one measurement. The first guess gives
// each character an equal share: width 12000 and 6 characters give 2000. If the text then measures
// 8000, the answer is 2000 * 12000 / 8000 = 3000. Height plays no part and the result has no lower
// or upper bound of its own.
int Layout_Chart_fitTextToWidth(Layout_State *state, const Edr_Chart_TextProperties *properties, int32_t width,
                                const uint16_t *text, int32_t *size) {
  if (state == nullptr || properties == nullptr || size == nullptr) return Error_MissingArgument;
  int32_t length = text != nullptr ? ustrlen(text) : 0;
  uint32_t s0 = length > 0 ? (uint32_t)width / (uint32_t)length : 0;
  // The upper limit matches the multiplication by 72 when the attributes are made. Empty text, or
  // a width with less than one unit per character, gives size 0 without an error.
  if (length == 0 || s0 == 0 || s0 > INT32_MAX / 72) {
    *size = 0;
    return 0;
  }
  Edr_Chart_TextProperties at = *properties;
  at.fontFamily = properties->fontFamily;
  at.fontSize = (int32_t)s0;
  Layout_TextAttrs *attrs = Layout_Chart_TextProperties_createTextAttrs(&at, state);
  if (attrs == nullptr) {
    *size = 0;
    return Error_OutOfMemory;
  }
  int32_t m = 0;
  int err = chartMeasure(attrs, text, &m);
  Pal_Mem_free(attrs);
  *size = err != 0 || m <= 0 ? 0 : (int32_t)((int64_t)s0 * width / m);
  return err;
}
