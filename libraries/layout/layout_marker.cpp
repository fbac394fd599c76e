// List markers: the bullet or number of a list item, built when the item's
// block starts and put on the item's first line with content, before the
// line's first object.
#include "libraries/edr/tree/edr_focus.h"
#include "libraries/edr/tree/edr_object.h"
#include "libraries/edr/tree/edr_text.h"
#include "libraries/fonts/font.h"
#include "libraries/layout/block_background.h"
#include "libraries/layout/layout.h"
#include "libraries/layout/layout_flow.h"
#include "libraries/layout/layout_style.h"
#include "libraries/layout/text_attrs.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/render/layout_objects.h"
#include "libraries/styles/edr_style.h"
#include "libraries/edr/style/edr_style_context.h"
#include "libraries/styles/edr_style_ids.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/styles/edr_style_values.h"
#include "libraries/strings/codepages/uconv.h"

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

int applyRuleProperty(Edr_Style_Property *property, int, void *data, int *) {
  return Edr_Style_applyProperty((Edr_Style_Context *)data, property);
}

// 1 when the first name of a family list is name (ASCII, any case).
bool familyIs(const uint16_t *family, const char *name) {
  if (family == nullptr) return false;
  while (*family == ' ' || *family == '\'' || *family == '"') family++;
  for (; *name != 0; name++, family++) {
    uint16_t c = *family;
    if (c >= 'A' && c <= 'Z') c = (uint16_t)(c + 32);
    if (c != (uint16_t)*name) return false;
  }
  return *family == 0 || *family == ',' || *family == ' ' || *family == '\'' || *family == '"';
}

// A character of a symbol font as Unicode (U+2022 when it has none).
uint16_t mapSymbol(Kelda_Context *ctx, uint16_t c, bool wingdings) {
  uint8_t in = (uint8_t)c;
  uint16_t out = 0;
  size_t consumed = 0, produced = 0;
  Uconv_FilterState st = {};
  int err = wingdings ? Uconv_filterWingdingsToUnicode(&in, 1, &out, sizeof(out), &consumed,
                                                       &produced, &st, ctx)
                      : Uconv_filterSymbolToUnicode(&in, 1, &out, sizeof(out), &consumed,
                                                    &produced, &st, ctx);
  if (err != 0 || produced < sizeof(out) || out == 0xFFFD) return 0x2022;
  return out;
}

// The marker style of a list rule (one reference, or null for no marker):
// the item's style, or in other than Word documents a style below the
// block's first item, with the rule's properties applied. *hidden is set
// for the first item of an empty paragraph.
int ruleStyle(Layout_State *s, Edr_Style_Context *style, Edr_StyleRule *rule,
              Edr_Style_Context **out, int *hidden) {
  *out = nullptr;
  *hidden = 0;
  Edr_Style_Context *ms = nullptr;
  int32_t type = Edr_Internal_docType(s->doc);
  if (type == 301 || type == 309 || s->block.iter == nullptr) {
    Edr_Style_Context_newRef(style);
    ms = style;
  } else {
    Layout_Item first = {};
    int err = Layout_Iter_peekNextObj(s->block.iter, &first);
    if (err != 0 || first.object == nullptr) return err;
    if (Edr_getObjectType(first.object) == Edr_ObjectType_Text) {
      Edr_Text *t = Edr_getTextData(first.object);
      if (t != nullptr && t->length == 1 && Edr_Text_at(t, 0) == 0x2029) *hidden = 1;
    }
    err = Edr_Style_Context_create(s->doc, &ms, first.style != nullptr ? first.style : style,
                                   nullptr);
    if (err != 0) return err;
  }
  int err = Edr_Style_Context_copyAndRelease(&ms);
  if (err == 0) err = Edr_StyleRule_foreachProperty(rule, applyRuleProperty, ms);
  if (err != 0) {
    Edr_Style_Context_destroy(ms);
    return err;
  }
  int32_t display = 0;
  Layout_Style_getValue(ms, Edr_StyleP_Display, &display);
  if (display == Edr_StyleV_None) {
    Edr_Style_Context_destroy(ms);
    return 0;
  }
  *out = ms;
  return 0;
}

void dropPending(Layout_StateShared *sh) {
  if (sh->marker != nullptr) Edr_Layout_StaticObject_destroy(sh->marker);
  if (sh->markerBorder != nullptr) Edr_Layout_StaticObject_destroy(sh->markerBorder);
  sh->marker = nullptr;
  sh->markerBorder = nullptr;
  sh->markerGap = 0;
  sh->markerWord = 0;
  sh->markerShift = 0;
  sh->markerLeader = 0;
}

// Stores the pending marker in line at offset (dx, dy), with its border
// under it, moved with it; nothing is pending after.
void storePending(Layout_State *s, Edr_Layout_List *line, int32_t dx, int32_t dy) {
  Layout_StateShared *sh = s->shared;
  Edr_Layout_StaticObject *m = sh->marker;
  m->dx = dx;
  m->dy = dy;
  if (sh->markerBorder != nullptr) {
    sh->markerBorder->dx = dx;
    sh->markerBorder->dy = dy;
    Edr_Layout_storeObject(s, line, sh->markerBorder, 0);
    sh->markerBorder = nullptr;
  }
  Edr_Layout_storeObject(s, line, m, 0);
  sh->marker = nullptr;
}

} // namespace

namespace {
int pend(Layout_State *s, const Edr_Style_Context *style, Edr_Style_Context *markerStyle,
         Edr_Layout_StaticObject *o, int wordNumber);

// The marker's text object: length characters of text in the attributes,
// the colour and the visibility of style. 0, or 1 with no object.
int markerText(Layout_State *s, const Edr_Style_Context *style, Edr_Obj block, const uint16_t *text, int32_t length,
               const Layout_TextAttrs *attrs, int hidden, Edr_Layout_StaticObject **out) {
  *out = nullptr;
  Edr_Layout_StaticObject *o = Edr_Layout_StaticObject_create(LayoutObject_Text, 0);
  if (o == nullptr) return 1;
  int err = 0;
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
    if (Layout_TextAttrs_getCached(&s->layoutContext->cache, attrs, &t->attrs) != 0)
      err = 1;
    else
      o->flags2 |= Layout_Flag2_CachedAttrs;
  }
  if (hidden || Layout_Style_isHidden(style, 0, (s->flags & Layout_Flag_Hidden) != 0))
    o->flags1 |= Layout_Flag1_Hidden;
  Layout_Style_getColor(style, Edr_StyleP_Color, &t->colour, 1);
  if (err == 0) err = Layout_setBBoxOnObject(o);
  if (err != 0) {
    Edr_Layout_StaticObject_destroy(o);
    return err;
  }
  *out = o;
  return 0;
}

// The item's border and background around a Word rule's marker o, its
// padding and border widths outside the marker's box (*border null when
// there is none to draw).
int markerBorder(Layout_State *s, const Edr_Style_Context *style, Edr_Obj block, const Edr_Layout_StaticObject *o,
                 Edr_Layout_StaticObject **border) {
  Layout_Edges m, b, p;
  Layout_Style_getMargins(style, &m, &b, &p, s->containingWidth);
  BoundingBox around = {Layout_sat((int64_t)o->box.x0 - p.left - b.left),
                        Layout_sat((int64_t)o->box.y0 - p.bottom - b.bottom),
                        Layout_sat((int64_t)o->box.x1 + p.right + b.right),
                        Layout_sat((int64_t)o->box.y1 + p.top + b.top)};
  int err = Layout_Utils_makeBorderObject(s, nullptr, style, block, &around, &b, 0, 0, 0, border);
  if (err == 0 && *border != nullptr && (o->flags1 & Layout_Flag1_Hidden)) (*border)->flags1 |= Layout_Flag1_Hidden;
  return err;
}
} // namespace

int Layout_Marker_build(Layout_State *s, Edr_Style_Context *style, Edr_Obj block) {
  Layout_StateShared *sh = s->shared;
  dropPending(sh);
  s->block.markerTab = 0;
  // A picture as the marker.
  int32_t imageId = 0;
  if (Layout_Style_getNumber(style, Edr_StyleP_KeldaListImageId, &imageId) && imageId != 0 &&
      Layout_Style_getString(style, Edr_StyleP_ListStyleImage) != nullptr) {
    Edr_Layout_StaticObject *image = nullptr;
    int err = Layout_Fill_getImage(s, imageId, block, &image);
    if (err != 0) return err == 1 ? 1 : 0; // other failures: no marker
    if (image != nullptr) {
      if (Layout_Style_isHidden(style, 0, (s->flags & Layout_Flag_Hidden) != 0))
        image->flags1 |= Layout_Flag1_Hidden;
      return pend(s, style, nullptr, image, 0);
    }
  }
  uint16_t code = 0;
  Edr_Style_Word w[2] = {};
  Edr_Style_getProperty(style, Edr_StyleP_ListStyleType, &code, w);
  static const uint16_t bullet = 0x2022;
  uint16_t single = 0;
  const uint16_t *text = nullptr;
  uint16_t *owned = nullptr;
  int32_t length = 0;
  Layout_TextAttrs attrs = {};
  int err = 0;
  int hidden = 0;
  Edr_Style_Context *markerStyle = nullptr;
  int wordRule = 0; // a Word rule marker: it takes the item's border and background
  int32_t numberAlign = 0; // a Word number's alignment on its position (the rule's TextAlign)
  if (code == Edr_StyleV__Rule) {
    // A list rule of a word-processing document: its properties style the
    // marker; its text is Content, the counter of its list type, or a
    // bullet.
    if (w[0].p == nullptr) return 0;
    err = ruleStyle(s, style, (Edr_StyleRule *)w[0].p, &markerStyle, &hidden);
    if (err != 0 || markerStyle == nullptr) return err;
    style = markerStyle;
    int32_t docType = Edr_Internal_docType(s->doc);
    wordRule = docType == 301 || docType == 309;
    const Edr_Style_Property *align =
        wordRule ? Edr_StyleRule_getProperty((Edr_StyleRule *)w[0].p, Edr_StyleP_TextAlign) : nullptr;
    if (align != nullptr) numberAlign = Edr_Style_getPropertyValue(align);
    int32_t listType = 0;
    Layout_Style_getValue(style, Edr_StyleP_ListStyleType, &listType);
    const uint16_t *content = (const uint16_t *)Layout_Style_getString(style, Edr_StyleP_Content);
    bool counter = false;
    if (content != nullptr) {
      text = content;
    } else if (listType != Edr_StyleV__Rule && listType != 0 && listType != Edr_StyleV__String) {
      owned = Layout_Counter_getText(s, listType);
      if (owned == nullptr) err = 1;
      text = owned;
      counter = true;
    } else {
      text = &bullet;
    }
    if (text == &bullet) {
      length = 1;
    } else if (text != nullptr) {
      while (text[length] != 0) length++;
    }
    const uint16_t *family = (const uint16_t *)Layout_Style_getString(style, Edr_StyleP_FontFamily);
    if (err == 0 && !counter && length > 0 && text[0] != 0 && text[0] < 256 &&
        (familyIs(family, "symbol") || familyIs(family, "wingdings"))) {
      uint16_t *mapped = (uint16_t *)Pal_Mem_malloc(sizeof(uint16_t) * (size_t)(length + 1));
      if (mapped == nullptr) {
        err = 1;
      } else {
        for (int32_t i = 0; i <= length; i++) mapped[i] = text[i];
        mapped[0] = mapSymbol(s->ctx, text[0], familyIs(family, "wingdings"));
        Pal_Mem_free(owned);
        owned = mapped;
        text = mapped;
      }
    }
    if (err == 0) err = Layout_getTextAttrs(s, style, &attrs);
    int32_t type = Edr_Internal_docType(s->doc);
    if (type == 305 || type == 311) attrs.decoration &= ~(uint32_t)Layout_Text_Underline;
  } else if (code == Edr_StyleV__String || isCounterStyle(code)) {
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
  Edr_Layout_StaticObject *o = nullptr;
  if (err == 0 && length > 0) err = markerText(s, style, block, text, length, &attrs, hidden, &o);
  Pal_Mem_free(owned);
  if (err != 0 || o == nullptr) {
    Edr_Style_Context_destroy(markerStyle);
    return err;
  }
  Edr_Layout_StaticObject *border = nullptr;
  if (wordRule) {
    err = markerBorder(s, style, block, o, &border);
    if (err != 0) {
      Edr_Layout_StaticObject_destroy(o);
      Edr_Style_Context_destroy(markerStyle);
      return err;
    }
  }
  // A centred or right-aligned Word number stands on the first line's
  // start by its middle or its end (left to right only); its TAB goes on
  // from its end.
  int32_t shift = 0, direction = 0;
  Layout_Style_getValue(style, Edr_StyleP_Direction, &direction);
  if (wordRule && direction != Edr_StyleV_Rtl) {
    int32_t w = o->box.x1 - o->box.x0;
    if (numberAlign == Edr_StyleV_Right) shift = w;
    else if (numberAlign == Edr_StyleV_Center) shift = w / 2;
  }
  err = pend(s, style, markerStyle, o, wordRule);
  s->shared->markerBorder = border;
  if (s->shared->markerKind == Edr_StyleV_Inside) s->shared->markerShift = shift;
  return err;
}

namespace {

// Makes o the pending marker of the item whose style is style. A Word
// document's list number (wordNumber) starts the first line where the
// paragraph's first line starts, the text after it, as Word shows it.
int pend(Layout_State *s, const Edr_Style_Context *style, Edr_Style_Context *markerStyle,
         Edr_Layout_StaticObject *o, int wordNumber) {
  Layout_StateShared *sh = s->shared;
  // Where it stands: inside the content or hanging before it.
  uint16_t pos = 0;
  Edr_Style_Word pw[2] = {};
  Edr_Style_getProperty(style, Edr_StyleP_ListStylePosition, &pos, pw);
  int32_t kind = Edr_StyleV_Inside, offset = 0;
  if (pos == Edr_StyleV__Length) {
    kind = Edr_StyleV__Length;
    offset = pw[0].i;
  } else if (pos != 0 || (s->flags & Layout_Flag_ListReset)) {
    int32_t v = 0;
    Layout_Style_getValue(style, Edr_StyleP_ListStylePosition, &v);
    kind = v == Edr_StyleV_Inside || v == Edr_StyleV_RunIn ? v : Edr_StyleV_Outside;
  }
  if (wordNumber && kind == Edr_StyleV_Outside) kind = Edr_StyleV_Inside;
  int32_t width = o->box.x1 - o->box.x0;
  if (!(s->flags & Layout_Flag_WordDoc) && !wordNumber && kind != Edr_StyleV_RunIn &&
      width < MinMarkerWidth)
    width = MinMarkerWidth;
  sh->marker = o;
  sh->markerWidth = width;
  sh->markerInside = kind == Edr_StyleV_Inside;
  sh->markerKind = kind;
  sh->markerOffset = offset;
  sh->markerGap = 0;
  sh->markerWord = wordNumber;
  Edr_Style_Context_destroy(markerStyle);
  return 0;
}

} // namespace

int32_t Layout_Marker_firstLineIndent(Layout_State *s, int32_t indent, int32_t contentLeft) {
  Layout_StateShared *sh = s->shared;
  if (sh->marker == nullptr) return indent;
  int32_t W = sh->markerWidth;
  switch (sh->markerKind) {
  case Edr_StyleV_Inside:
    return Layout_sat((int64_t)indent + W - sh->markerShift);
  case Edr_StyleV__Length: {
    // The marker starts the length from the layout area's edge; the text
    // follows it, or stays where it is with the marker's slot widened.
    int64_t S = (int64_t)sh->markerOffset + W - contentLeft;
    if (S >= 1) return Layout_sat(indent + S);
    sh->markerWidth = Layout_sat((int64_t)contentLeft - sh->markerOffset);
    return indent;
  }
  case Edr_StyleV_RunIn: {
    // In the first line's hanging indent, or the text right after it.
    int64_t I = indent;
    if (W < (I < 0 ? -I : I)) {
      sh->markerWidth = Layout_sat(I < 0 ? -I : I);
      return I < 0 ? 0 : indent;
    }
    return Layout_sat(I < 0 ? I + W : W);
  }
  default:
    return indent;
  }
}

int32_t Layout_Marker_indent(const Layout_State *s) {
  const Layout_StateShared *sh = s->shared;
  return sh->marker != nullptr && sh->markerInside ? sh->markerWidth : 0;
}

int Layout_Marker_place(Layout_State *s, Edr_Layout_List *line, int32_t baseline, int rtl) {
  Layout_StateShared *sh = s->shared;
  Edr_Layout_StaticObject *m = sh->marker;
  if (m == nullptr) return 0;
  // The line's first object: its leftmost (rightmost for right to left).
  bool found = false;
  int32_t edge = 0;
  for (Edr_Layout_Level *l = line->first; l != nullptr; l = l->next)
    for (Edr_Layout_StaticObject *o = l->first; o != nullptr; o = o->next) {
      int32_t x = rtl ? o->box.x1 + o->dx : o->box.x0 + o->dx;
      if (!found || (rtl ? x > edge : x < edge)) edge = x;
      found = true;
    }
  if (!found) return 0;
  int32_t w = m->box.x1 - m->box.x0;
  int64_t slot = (int64_t)sh->markerWidth + sh->markerGap;
  int64_t x = rtl ? edge + slot - w : edge - slot;
  int32_t leader = sh->markerLeader, gap = sh->markerGap;
  storePending(s, line, Layout_sat(x - m->box.x0), baseline);
  // The leader of the stop the TAB reached fills its gap (left to right).
  if (rtl || leader == 0 || gap <= 0) return 0;
  return Layout_addLeader(s, line, m, Layout_sat((int64_t)edge - gap), edge, leader);
}

int32_t Layout_Marker_placeOnEmptyLine(Layout_State *s, Edr_Layout_List *line, int32_t lineTop,
                                        int32_t edge, int rtl) {
  Layout_StateShared *sh = s->shared;
  Edr_Layout_StaticObject *m = sh->marker;
  if (m == nullptr) return 0;
  int32_t w = m->box.x1 - m->box.x0;
  int64_t slot = (int64_t)sh->markerWidth + sh->markerGap;
  int64_t x = rtl ? (int64_t)edge + slot - w : (int64_t)edge - slot;
  storePending(s, line, Layout_sat(x - m->box.x0), Layout_sat((int64_t)lineTop - m->box.y1));
  return Layout_sat((int64_t)m->box.y1 - m->box.y0);
}

void Layout_Marker_drop(Layout_State *s) { dropPending(s->shared); }

void Layout_Marker_tab(Layout_State *s, const Edr_Style_Context *style, int32_t maxWidth,
                       int32_t contentLeft, int32_t extent, int32_t direction) {
  Layout_StateShared *sh = s->shared;
  if (sh->marker == nullptr || !sh->markerInside || style == nullptr ||
      Edr_Style_Context_isReflow(style))
    return;
  Layout_Tabs record;
  Layout_Tabs *tabs = Layout_applyTabbing(style, &record, maxWidth, s->mode == 2);
  if (tabs == nullptr) return;
  tabs->lineStart = contentLeft;
  tabs->extent = extent;
  tabs->direction = direction;
  Layout_CurrentBlock *cb = &s->block;
  int64_t free = (int64_t)cb->lineEndX - cb->lineStartX;
  // Other lists take only the paragraph's own stops; a Word list number's
  // TAB also stops at the hanging indent and at the default stops, so that a
  // number wider than its hanging indent pushes the text on to the next one.
  int32_t leader = 0;
  int32_t advance = Layout_getMoveToNextTabstop(tabs, cb->lineStartX, cb->lineEndX,
                                                sh->markerWord, maxWidth, &leader);
  if (advance <= 0 || advance > free) advance = 4096, leader = 0;
  sh->markerLeader = leader;
  if (direction == Edr_StyleV_Rtl)
    cb->lineEndX -= advance;
  else
    cb->lineStartX += advance;
  // The marker goes before the first object by its width and the gap (set,
  // not added: a first line tried again in another area comes here again).
  sh->markerGap = advance;
}
