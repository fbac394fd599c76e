// Text boxes of shapes and placeholder text: a shape's text body laid out
// as a text box inside the shape (insets, rotation, anchoring, wrapping),
// and which placeholders are drawn and what stands in for empty ones and
// for master fields.
#include <stdio.h>

#include "libraries/drawing/drawing_layout_internal.h"
#include "libraries/drawing/edr_drawing.h"
#include "libraries/edr/edr.h"
#include "libraries/edr/tree/edr_groupattrs.h"
#include "libraries/edr/tree/edr_object.h"
#include "libraries/layout/layout_flow.h"
#include "libraries/layout/layout_iter.h"
#include "libraries/layout/layout_state.h"
#include "libraries/layout/page_list.h"
#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/platform/runtime/pal_maths.h"
#include "libraries/platform/time/pal_calendar.h"
#include "libraries/platform/time/pal_clock.h"
#include "libraries/platform/time/time_text.h"
#include "libraries/rasteriser/transform.h"
#include "libraries/styles/edr_style.h"
#include "libraries/edr/style/edr_style_context.h"
#include "libraries/styles/edr_style_ids.h"

namespace {

// Placeholder text travels through the style context dc->style: storePlaceholderText writes a
// prompt or a field's text there as properties, and drawTextBox builds the body's own context from
// dc->style, so a value can reach the text box only when it is stored first. drawTextBox gathers
// the text properties in sc->values, turns them into a size, a position and style properties, and
// has the layout fill a new container under the shape. The small apply helpers wrap one property
// each and pass back the error of applying it.
int applyKeyword(Edr_Style_Context *ctx, int32_t type, uint16_t value) {
  Edr_Style_Property p;
  Edr_Style_clearProperty(&p);
  Edr_Style_setPropertyType(&p, type, value);
  return Edr_Style_applyProperty(ctx, &p);
}

int applyLength(Edr_Style_Context *ctx, int32_t type, int32_t value) {
  Edr_Style_Property p;
  Edr_Style_clearProperty(&p);
  Edr_Style_setPropertyLength(&p, type, value);
  return Edr_Style_applyProperty(ctx, &p);
}

// Widens a byte string to 16-bit units for a string property. The heap copy is handed to the
// property, and destroying the property after the apply is the only release made here. Returns 1
// when the copy cannot be allocated.
int applyString(Edr_Style_Context *ctx, int32_t type, const char *text) {
  size_t n = 0;
  while (text[n] != 0) n++;
  uint16_t *copy = (uint16_t *)Pal_Mem_malloc((n + 1) * sizeof(uint16_t));
  if (copy == nullptr) return 1;
  // The bound i <= n copies the terminator too, while the length given below leaves it out. The
  // cast keeps bytes above 127 positive: 0xE9 becomes 0x00E9, where a signed char would give
  // 0xFFE9.
  for (size_t i = 0; i <= n; i++) copy[i] = (unsigned char)text[i];
  Edr_Style_Property p;
  Edr_Style_clearProperty(&p);
  Edr_Style_setPropertyString(&p, type, copy, (int32_t)n);
  int err = Edr_Style_applyProperty(ctx, &p);
  Edr_Style_destroyProperty(&p);
  return err;
}

// The caller keeps its text, since the property is given a copy; storePlaceholderText relies on
// that when it frees its date and its configured prompt afterwards.
int applyString16(Edr_Style_Context *ctx, int32_t type, const uint16_t *text) {
  size_t n = 0;
  while (text[n] != 0) n++;
  uint16_t *copy = (uint16_t *)Pal_Mem_malloc((n + 1) * sizeof(uint16_t));
  if (copy == nullptr) return 1;
  for (size_t i = 0; i <= n; i++) copy[i] = text[i];
  Edr_Style_Property p;
  Edr_Style_clearProperty(&p);
  Edr_Style_setPropertyString(&p, type, copy, (int32_t)n);
  int err = Edr_Style_applyProperty(ctx, &p);
  Edr_Style_destroyProperty(&p);
  return err;
}

// A text shorter than the prefix fails on its own terminator, so the loop does not run past the
// end of the text: "Ma" against "Master" stops at the third unit.
int startsWith(const uint16_t *text, const char *prefix) {
  for (; *prefix != 0; prefix++, text++)
    if (*text != (unsigned char)*prefix) return 0;
  return 1;
}

// The unit after the word is read only once startsWith has matched everything before it, so the
// index is at most that of the text's terminator.
int equals(const uint16_t *text, const char *word) {
  return startsWith(text, word) && text[__builtin_strlen(word)] == 0;
}

} // namespace

// Returns 0 with nothing drawn when the shape's first child is missing or is not a group. Once the
// style context exists, failures are carried in err instead of being returned, so that control
// still reaches the destroy at the end.
int drawTextBox(ShapeContext *sc) {
  Layout_DrawingContext *dc = sc->dc;
  Edr_Object *body = Edr_getFirstObjectInGroup(sc->shape);
  if (body == nullptr || Edr_getObjectType(body) != Edr_ObjectType_Group) return 0;
  Layout_State *state = dc->state;
  Edr_Style_Context *ctx = nullptr;
  int err = Edr_Style_Context_create(dc->doc, &ctx, dc->style, body);
  if (err != 0) return err;
  err = Edr_Style_Context_copyAndRelease(&ctx);
  // Text properties of the body, then of the placeholders it inherits from.
  Edr_Style_Property **v = sc->values;
  Edr_Object *current = sc->shape;
  // Walks from the shape to its parent placeholder for as long as hspMaster reads Inherit,
  // applying the rules of each one's first child to the same value array. The limit of 16 steps
  // ends the walk when placeholders refer to each other in a circle.
  for (int step = 0; step < 16 && err == 0 && current != nullptr; step++) {
    Edr_Object *first = Edr_getFirstObjectInGroup(current);
    if (first != nullptr) err = applyRules(v, dc, first, 1);
    if (err != 0) break;
    if (Drawing_keyword(v, Edr_StyleP_Drawing_hspMaster) != Edr_StyleV_Inherit) break;
    Edr_Object *parent = nullptr;
    err = Edr_Drawing_Internal_parentPlaceholder(dc->doc, current, &parent);
    if (parent == current) break;
    current = parent;
  }
  // q counts quarter turns of the text and stays in 0 to 3. A vertical flip adds a half turn when
  // q is even, a horizontal one when q is odd, and the text flow then adds three quarters or one.
  // With cdirFont 1, a left flip and flow 2, q goes from 1 to 3 and then to 0.
  int32_t q = Drawing_number(v, Edr_StyleP_Drawing_cdirFont, 0) & 3;
  uint16_t flip = Drawing_keyword(v, Edr_StyleP_Drawing_flip);
  int hflip = flip == Edr_StyleV_Both || flip == Edr_StyleV_Left;
  int vflip = flip == Edr_StyleV_Both || flip == Edr_StyleV_Top;
  if ((q & 1) ? hflip : vflip) q = (q + 2) & 3;
  int32_t flow = Drawing_number(v, Edr_StyleP_Drawing_txflTextFlow, 0);
  if (flow == 1 || flow == 3 || flow == 5) q = (q + 3) & 3;
  if (flow == 2) q = (q + 1) & 3;
  // Angles are degrees in 16.16 fixed point, so a quarter turn is 90 << 16, or 5898240. An
  // unrotated shape with q = 1 gives t = -5898240, and the transform below turns by -t.
  int32_t t = Pal_saturate32Symmetric((int64_t)sc->rotation - (int64_t)q * (90 << 16));
  BoundingBox box = sc->box;
  // Ordered corners make width and height non-negative, which the exchange of sides and the inset
  // tests below count on.
  if (box.x0 > box.x1) {
    int32_t x = box.x0;
    box.x0 = box.x1;
    box.x1 = x;
  }
  if (box.y0 > box.y1) {
    int32_t y = box.y0;
    box.y0 = box.y1;
    box.y1 = y;
  }
  int32_t width = Pal_saturate32Symmetric((int64_t)box.x1 - box.x0),
          height = Pal_saturate32Symmetric((int64_t)box.y1 - box.y0);
  // An odd quarter turn needs a box with its sides exchanged about the same centre. For 300 by
  // 100, d is 100: x shrinks by 100 at both ends, y grows by 100 at both ends, and the box becomes
  // 100 by 300.
  if (q & 1) {
    int32_t d = (width - height) / 2;
    box.x0 += d;
    box.x1 -= d;
    box.y0 -= d;
    box.y1 += d;
    int32_t w = width;
    width = height;
    height = w;
  }
  int32_t insets[4] = {number2length(v[Edr_StyleP_Drawing_dxTextLeft], 6553),
                       number2length(v[Edr_StyleP_Drawing_dyTextTop], 3276),
                       number2length(v[Edr_StyleP_Drawing_dxTextRight], 6553),
                       number2length(v[Edr_StyleP_Drawing_dyTextBottom], 3276)};
  // The insets are listed left, top, right, bottom, and the turned box takes them shifted by q.
  // With q = 1 its left edge gets the top inset, its top the right one, its right the bottom one
  // and its bottom the left one.
  int32_t atX0 = insets[q], atY0 = insets[(q + 1) & 3], atX1 = insets[(q + 2) & 3], atBottom = insets[(q + 3) & 3];
  // Both insets of an axis are dropped together when they would use up its whole extent, so they
  // cannot bring width or height down to zero. The sum is taken in 64 bits because two large
  // insets can overflow 32.
  if ((int64_t)atX0 + atX1 < width) {
    width -= atX0 + atX1;
    box.x0 += atX0;
    box.x1 -= atX1;
  }
  if ((int64_t)atY0 + atBottom < height) {
    height -= atY0 + atBottom;
    box.y0 += atY0;
  }
  // Without an anchor property the alignment already in the context stays. Values 1 to 9 index the
  // table at a - 1, so 1 is Middle and 5 is Bottom; other values, 0 included, give Top.
  if (err == 0 && v[Edr_StyleP_Drawing_anchorText] != nullptr) {
    static const uint16_t anchors[9] = {Edr_StyleV_Middle, Edr_StyleV_Bottom, Edr_StyleV_Top,
                                        Edr_StyleV_Middle, Edr_StyleV_Bottom, Edr_StyleV_Top,
                                        Edr_StyleV_Bottom, Edr_StyleV_Top,    Edr_StyleV_Bottom};
    int32_t a = Drawing_number(v, Edr_StyleP_Drawing_anchorText, 0);
    err = applyKeyword(ctx, Edr_StyleP_KeldaTextBoxVerticalAlignment, a >= 1 && a <= 9 ? anchors[a - 1] : (uint16_t)Edr_StyleV_Top);
  }
  if (err == 0) err = applyLength(ctx, Edr_StyleP_Width, width);
  if (err == 0) err = applyLength(ctx, Edr_StyleP_Height, height);
  if (err == 0)
    err = applyKeyword(ctx, Edr_StyleP_WhiteSpace,
                       Drawing_number(v, Edr_StyleP_Drawing_WrapText, 0) != 0 ? Edr_StyleV_Pre : Edr_StyleV_Wrap);
  if (err == 0 && t != 0) {
    Wasp_Transform r;
    Wasp_Transform_setId(&r);
    Wasp_Transform_rotate(&r, -t);
    int32_t *words = (int32_t *)Pal_Mem_malloc(6 * sizeof(int32_t));
    if (words == nullptr) {
      err = 1;
    } else {
      words[0] = r.a, words[1] = r.b, words[2] = r.c, words[3] = r.d, words[4] = r.tx, words[5] = r.ty;
      Edr_Style_Property p;
      Edr_Style_clearProperty(&p);
      Edr_Style_setPropertyTransform(&p, Edr_StyleP_KeldaTransform, words);
      err = Edr_Style_applyProperty(ctx, &p);
      Edr_Style_destroyProperty(&p);
    }
  }
  Layout_Container *c = nullptr;
  if (err == 0) err = Drawing_newContainer(dc, &c);
  if (err == 0) {
    c->kind = Layout_Container_Objects;
    // A container that could not be inserted has to be destroyed here. An inserted one stays in
    // the tree and is popped below whatever the text layout returns.
    err = insertContainerAsLastChild(sc, c);
    if (err != 0) Edr_Layout_destroyContainerList(c);
  }
  if (err == 0) {
    Layout_Item item = {};
    item.style = ctx;
    item.object = body;
    Layout_State *s = state;
    // Drawing coordinates run downwards and layout space upwards, so the top edge is negated, in
    // 64 bits because -INT32_MIN does not fit in 32. The call gets the address of a local pointer,
    // which leaves dc->state itself unchanged.
    err = Layout_processTextBox(&s, &item, box.x0, Pal_saturate32Symmetric(-(int64_t)box.y0));
    // These two results count as success, and a list they leave behind is placed in the container
    // as usual.
    if (err == 4099 || err == 4104) err = 0;
    if (s->list != nullptr) {
      if (s->list->clipping)
        err = err != 0 ? err : Edr_Layout_List_associateWithContainers(dc->ctx, s->list, c);
      else
        Edr_Layout_List_aggregateZordered(s->list, c);
    }
    popContainer(sc);
  }
  Edr_Style_Context_destroy(ctx);
  return err;
}

// Sets *skip to 1 for a placeholder that is not to be drawn and still returns 0, because that is
// no error. Callers have to look at both.
int storePlaceholderText(Layout_DrawingContext *dc, Edr_Object *object, int *skip) {
  *skip = 0;
  if (object == nullptr || Edr_getObjectType(object) != Edr_ObjectType_Group || dc->style == nullptr) return 0;
  // Clears a prompt already in the style, so that only an empty placeholder found below sets one.
  int err = applyKeyword(dc->style, Edr_StyleP_ClickHerePlaceholder, Edr_StyleV_None);
  if (err != 0) return err;
  const uint16_t *id = Edr_Drawing_getPlaceholderId(object);
  const uint16_t *type = Edr_Drawing_getPlaceholderType(object);
  if (id == nullptr && type == nullptr) return 0;
  if (dc->masterPlaceholder) {
    *skip = 1;
    return 0;
  }
  if (id != nullptr && startsWith(id, "Master")) {
    const uint16_t *name = id + 6;
    // The rest of the id names a property of the drawing: MasterDate looks up Date. A missing
    // property hides the field. For SlideNumber only its presence counts, as the text comes from
    // the page number.
    const uint16_t *value = Edr_Internal_getW3CProperty(dc->drawing, name);
    if (value == nullptr) {
      *skip = 1;
      return 0;
    }
    if (equals(name, "SlideNumber")) {
      char number[16];
      snprintf(number, sizeof number, "%d", (int)dc->pageNumber);
      return applyString(dc->style, Edr_StyleP_KeldaFooterOdd, number);
    }
    if (equals(name, "Date")) {
      // A leading # marks fixed text: #May is stored as May.
      if (value[0] == '#') return applyString16(dc->style, Edr_StyleP_KeldaFooterOdd, value + 1);
      // A date format number: today's date in that format, or the
      // attribute itself when the time or the formatting fails.
      uint16_t *date = nullptr;
      uint32_t now = 0;
      Pal_tm tm = {};
      if (Pal_time(&now) != 0 && Pal_localtime(&tm, &now) != nullptr) {
        unsigned format = 0;
        // Stops at the first non-digit or once the number has reached 1000, which rules out
        // overflow: 12345 gives 1234. Text without a leading digit gives 0.
        for (const uint16_t *d = value; *d >= '0' && *d <= '9' && format < 1000; d++) format = format * 10 + (*d - '0');
        date = Time_formatMsDate(&tm, format);
        if (date == nullptr) Error_setIgnoreErrOom();
      }
      err = applyString16(dc->style, Edr_StyleP_KeldaFooterOdd, date != nullptr ? date : value);
      Pal_Mem_free(date);
      return err;
    }
    return applyString16(dc->style, Edr_StyleP_KeldaFooterOdd, value);
  }
  // An empty placeholder (one empty paragraph) shows the prompt.
  Edr_Object *o = object;
  // Goes down through groups that hold a single child. A group with two children ends the descent
  // there, and since it is not text it gets no prompt.
  for (int step = 0; step < 64 && o != nullptr && Edr_getObjectType(o) == Edr_ObjectType_Group &&
                     Edr_getFirstObjectInGroup(o) != nullptr &&
                     Edr_getNextObjectInGroup(Edr_getFirstObjectInGroup(o)) == nullptr;
       step++)
    o = Edr_getFirstObjectInGroup(o);
  if (o != nullptr && Edr_getObjectType(o) == Edr_ObjectType_Text) {
    const Edr_Text *text = Edr_getTextData(o);
    // 0x2029 is Unicode's paragraph separator; in first place it means the paragraph ends before
    // any character.
    if (text != nullptr && text->length > 0 && Edr_Text_at(text, 0) == 0x2029) {
      static const uint16_t prompt[] = {'S', 'e', 'l', 'e', 'c', 't', ' ', 't', 'h', 'i', 's', ' ', 'p', 'a', 'r',
                                        'a', 'g', 'r', 'a', 'p', 'h', ' ', 't', 'o', ' ', 'e', 'd', 'i', 't', 0};
      uint16_t *configured = dc->ctx != nullptr && dc->ctx->properties != nullptr
                                 ? Pal_Properties_getString(dc->ctx, dc->ctx->properties,
                                                            "Quarel_PowerpointEmptyPlaceholderText", prompt)
                                 : nullptr;
      err = applyString16(dc->style, Edr_StyleP_ClickHerePlaceholder, configured != nullptr ? configured : prompt);
      Pal_Mem_free(configured);
      return err;
    }
  }
  return 0;
}
