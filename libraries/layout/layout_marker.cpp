// List markers: the bullet or number of a list item, built when the item's
// block starts and put on the item's first line with content, before the
// line's first object.
#include "libraries/edr/edr_text.h"
#include "libraries/fonts/font.h"
#include "libraries/layout/layout.h"
#include "libraries/layout/layout_flow.h"
#include "libraries/layout/layout_style.h"
#include "libraries/layout/text_attrs.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/render/layout_objects.h"
#include "libraries/styles/edr_style.h"
#include "libraries/styles/edr_style_context.h"
#include "libraries/styles/edr_style_ids.h"
#include "libraries/styles/edr_style_values.h"

namespace {

const int32_t MinMarkerWidth = 0x3000; // 3/16 inch

bool isCounterStyle(int32_t v) {
  switch (v) {
  case Edr_StyleV_Armenian: case Edr_StyleV_CircleNumber: case Edr_StyleV_CjkIdeographic:
  case Edr_StyleV_Decimal: case Edr_StyleV_DecimalLeadingZero: case Edr_StyleV_Georgian:
  case Edr_StyleV_Hebrew: case Edr_StyleV_Hiragana: case Edr_StyleV_HiraganaIroha:
  case Edr_StyleV_Katakana: case Edr_StyleV_KatakanaIroha: case Edr_StyleV_KoreanChosung:
  case Edr_StyleV_KoreanGanada: case Edr_StyleV_LowerAlpha: case Edr_StyleV_LowerGreek:
  case Edr_StyleV_LowerLatin: case Edr_StyleV_LowerRoman: case Edr_StyleV_UpperAlpha:
  case Edr_StyleV_UpperLatin: case Edr_StyleV_UpperRoman:
    return true;
  default:
    return false;
  }
}

void dropPending(Layout_StateShared *sh) {
  if (sh->marker != nullptr) Edr_Layout_StaticObject_destroy(sh->marker);
  sh->marker = nullptr;
}

} // namespace

int Layout_Marker_build(Layout_State *s, Edr_Style_Context *style, Edr_Obj block) {
  Layout_StateShared *sh = s->shared;
  dropPending(sh);
  s->block.markerTab = 0;
  uint16_t code = 0;
  Edr_Style_Word w[2] = {};
  Edr_Style_getProperty(style, Edr_StyleP_ListStyleType, &code, w);
  // List rules of word-processing documents are not drawn yet.
  if (code == Edr_StyleV__Rule) return 0;
  static const uint16_t bullet = 0x2022;
  uint16_t single = 0;
  const uint16_t *text = nullptr;
  uint16_t *owned = nullptr;
  int32_t length = 0;
  Layout_TextAttrs attrs = {};
  int err = 0;
  if (code == Edr_StyleV__String || isCounterStyle(code)) {
    if (code == Edr_StyleV__String) {
      text = (const uint16_t *)Layout_Style_getString(style, Edr_StyleP_ListStyleType);
      if (text == nullptr) text = &bullet;
    } else {
      owned = Layout_Counter_getText(s, code);
      if (owned == nullptr) return 1;
      text = owned;
    }
    if (text == &bullet) {
      length = 1;
    } else {
      while (text[length] != 0) length++;
    }
    err = Layout_getTextAttrs(s, style, &attrs);
  } else {
    single = code == Edr_StyleV_Circle ? 0x25E6
             : code == Edr_StyleV_Square ? 0x25AA
             : code == Edr_StyleV_None   ? 0x00A0
                                         : 0x2022;
    text = &single;
    length = 1;
    attrs.fontStyle = 3;
    attrs.decoration = 8;
    attrs.fontSize = 0xF0000;
    attrs.underlineCount = 1;
    attrs.underlineSpaces = 1;
    static const uint16_t courier[] = {'c', 'o', 'u', 'r', 'i', 'e', 'r', 0};
    Layout_Context *lc = s->layoutContext;
    err = lc == nullptr ? 16
                        : Layout_Font_get(s->ctx, &lc->fonts, courier, attrs.fontStyle,
                                          Edr_Internal_getFontLang(s->doc), &attrs.font);
  }
  if (err == 0 && length > 0 && text[length - 1] == 9) {
    length--;
    s->block.markerTab = 1;
  }
  int32_t box[4] = {};
  if (err == 0 && length > 0) {
    Font_Decoration deco;
    Layout_TextAttrs_decoration(&attrs, &deco);
    int fit = 0;
    err = Font_measureText(attrs.font, attrs.fontSize, attrs.decoration, &deco, Font_NoLimit, text,
                           length, attrs.letterSpacing, attrs.wordSpacing, &fit, box);
  }
  Edr_Layout_StaticObject *o = nullptr;
  if (err == 0 && length > 0) {
    o = Edr_Layout_StaticObject_create(LayoutObject_Text, 0);
    if (o == nullptr) err = 1;
  }
  if (o != nullptr) {
    Layout_TextPart *t = (Layout_TextPart *)Edr_Layout_StaticObject_part(o);
    o->source = block;
    t->text = (uint16_t *)Pal_Mem_malloc(sizeof(uint16_t) * (size_t)(length + 1));
    if (t->text == nullptr) {
      err = 1;
    } else {
      for (int32_t i = 0; i < length; i++) t->text[i] = text[i];
      t->text[length] = 0;
      t->length = length;
      o->flags1 |= Layout_Flag1_OwnsData;
      if (Layout_TextAttrs_getCached(&s->layoutContext->cache, &attrs, &t->attrs) != 0)
        err = 1;
      else
        o->flags2 |= Layout_Flag2_CachedAttrs;
    }
    if (Layout_Style_isHidden(style, 0, (s->flags & Layout_Flag_Hidden) != 0))
      o->flags1 |= Layout_Flag1_Hidden;
    Layout_Style_getColor(style, Edr_StyleP_Color, &t->colour, 1);
    o->box = BoundingBox{0, box[1], box[2] - box[0], box[3]};
    if (err != 0) {
      Edr_Layout_StaticObject_destroy(o);
      o = nullptr;
    }
  }
  Pal_Mem_free(owned);
  if (err != 0 || o == nullptr) return err;
  // Where it stands: inside the content or hanging before it.
  uint16_t pos = 0;
  Edr_Style_getProperty(style, Edr_StyleP_ListStylePosition, &pos, nullptr);
  int32_t kind = Edr_StyleV_Inside;
  if (pos != 0 || (s->flags & Layout_Flag_ListReset)) {
    int32_t v = 0;
    Layout_Style_getValue(style, Edr_StyleP_ListStylePosition, &v);
    kind = v == Edr_StyleV_Inside ? Edr_StyleV_Inside : Edr_StyleV_Outside;
  }
  int32_t width = o->box.x1 - o->box.x0;
  if (!(s->flags & Layout_Flag_WordDoc) && width < MinMarkerWidth) width = MinMarkerWidth;
  sh->marker = o;
  sh->markerWidth = width;
  sh->markerInside = kind == Edr_StyleV_Inside;
  return 0;
}

int32_t Layout_Marker_indent(const Layout_State *s) {
  const Layout_StateShared *sh = s->shared;
  return sh->marker != nullptr && sh->markerInside ? sh->markerWidth : 0;
}

void Layout_Marker_place(Layout_State *s, Edr_Layout_List *line, int32_t baseline, int rtl) {
  Layout_StateShared *sh = s->shared;
  Edr_Layout_StaticObject *m = sh->marker;
  if (m == nullptr) return;
  // The line's first object: its leftmost (rightmost for right to left).
  bool found = false;
  int32_t edge = 0;
  for (Edr_Layout_Level *l = line->first; l != nullptr; l = l->next)
    for (Edr_Layout_StaticObject *o = l->first; o != nullptr; o = o->next) {
      int32_t x = rtl ? o->box.x1 + o->dx : o->box.x0 + o->dx;
      if (!found || (rtl ? x > edge : x < edge)) edge = x;
      found = true;
    }
  if (!found) return;
  int32_t w = m->box.x1 - m->box.x0;
  int32_t x = rtl ? edge + sh->markerWidth - w : edge - sh->markerWidth;
  m->dx = x - m->box.x0;
  m->dy = baseline;
  Edr_Layout_List_addToEnd(line, m);
  sh->marker = nullptr;
}

void Layout_Marker_drop(Layout_State *s) { dropPending(s->shared); }
