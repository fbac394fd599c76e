// Text on the line being built: text attributes from a style, placing the
// text of one object (as much as fits), line breaks, white space and tabs.
#include "libraries/edr/edr_slot.h"
#include "libraries/edr/loading/cde.h"
#include "libraries/edr/tree/edr_object.h"
#include "libraries/edr/tree/edr_text.h"
#include "libraries/fonts/font.h"
#include "libraries/layout/layout.h"
#include "libraries/layout/layout_flow.h"
#include "libraries/layout/layout_status.h"
#include "libraries/layout/layout_style.h"
#include "libraries/layout/number.h"
#include "libraries/layout/path_object.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/path.h"
#include "libraries/render/layout_objects.h"
#include "libraries/strings/text/ustring_text.h"
#include "libraries/styles/edr_style.h"
#include "libraries/edr/style/edr_style_context.h"
#include "libraries/styles/edr_style_ids.h"
#include "libraries/styles/edr_style_values.h"

namespace {

enum { MaxRun = 500 };

int32_t valueOf(const Edr_Style_Context *style, int32_t property) {
  int32_t v = 0;
  Layout_Style_getValue(style, property, &v);
  return v;
}

// log2(x) for a 16.16 value x >= 1.0, in 16.16.
int32_t logTwo(int64_t x) {
  int32_t r = 0;
  while (x >= 0x20000) {
    x >>= 1;
    r += 0x10000;
  }
  // Fractional bits by repeated squaring.
  for (int32_t bit = 0x8000; bit != 0; bit >>= 1) {
    x = (x * x) >> 16;
    if (x >= 0x20000) {
      x >>= 1;
      r += bit;
    }
  }
  return r;
}

// The item's own text (16-bit or narrow) when it shows it and holds
// characters from its offset, with *length those left; else null.
const Edr_Text *ownText(const Layout_Item *item, int32_t *length) {
  *length = 0;
  if (Edr_getObjectType(item->object) != Edr_ObjectType_Text) return nullptr;
  int32_t insert = 0;
  Layout_Style_getValue(item->style, Edr_StyleP_KeldaInsertPageNumber, &insert);
  if (insert != 0 && insert != Edr_StyleV_None) return nullptr;
  if (Layout_Style_propHasValue(item->style, Edr_StyleP_Display, Edr_StyleV_DrawingPlaceholder) ||
      valueOf(item->style, Edr_StyleP_ClickHerePlaceholder) != 0)
    return nullptr;
  const Edr_Text *t = Edr_getTextData(item->object);
  if (t == nullptr || item->offset < 0 || item->offset >= t->length) return nullptr;
  *length = t->length - item->offset;
  return t;
}

// The 16-bit text of the item at its offset; null when there is none or
// it is narrow.
const uint16_t *getText(const Layout_Item *item, int32_t *length) {
  const Edr_Text *t = ownText(item, length);
  if (t == nullptr || Edr_Text_isNarrow(t)) {
    *length = 0;
    return nullptr;
  }
  return t->chars + item->offset;
}

// The item's text when it is narrow and holds characters from its offset
// (getText gives none for it), else null.
const Edr_Text *narrowTextOf(const Layout_Item *item) {
  if (Edr_getObjectType(item->object) != Edr_ObjectType_Text) return nullptr;
  const Edr_Text *t = Edr_getTextData(item->object);
  return t != nullptr && Edr_Text_isNarrow(t) && item->offset >= 0 && item->offset < t->length ? t : nullptr;
}

} // namespace

int Layout_isSpace(uint16_t c) { return c == 32 || (c >= 9 && c <= 13); }

int Layout_getTextAttrs(Layout_State *state, const Edr_Style_Context *style,
                        Layout_TextAttrs *attrs) {
  *attrs = Layout_TextAttrs{};
  uint32_t weight = 0;
  switch (valueOf(style, Edr_StyleP_FontWeight)) {
  case Edr_StyleV_W100: weight = 0; break;
  case Edr_StyleV_W200: weight = 1; break;
  case Edr_StyleV_W300: weight = 2; break;
  case Edr_StyleV_W400: case Edr_StyleV_Normal: weight = 3; break;
  case Edr_StyleV_W500: weight = 4; break;
  case Edr_StyleV_W600: weight = 5; break;
  case Edr_StyleV_W700: case Edr_StyleV_Bold: weight = 6; break;
  case Edr_StyleV_W800: weight = 7; break;
  case Edr_StyleV_W900: weight = 8; break;
  default: weight = 0; break;
  }
  attrs->fontStyle = weight;
  int32_t fs = valueOf(style, Edr_StyleP_FontStyle);
  if (fs == Edr_StyleV_Italic) attrs->fontStyle |= 0x100;
  if (fs == Edr_StyleV_Oblique) attrs->fontStyle |= 0x200;
  int32_t variant = valueOf(style, Edr_StyleP_FontVariant);
  if (variant == Edr_StyleV_SmallCaps) attrs->fontStyle |= 0x30;
  if (variant == Edr_StyleV_Expert) attrs->fontStyle |= 0x20;
  if (valueOf(style, Edr_StyleP_KeldaFontMetrics) == Edr_StyleV_Adobe) attrs->fontStyle |= 0x1000;

  // Text never breaks at a soft hyphen, so it never shows one.
  attrs->decoration = Layout_Text_Kern | Layout_Text_Collapse | Layout_Text_HideSoftHyphens;
  attrs->underlineCount = 1;
  attrs->underlineSpaces = 1;
  switch (valueOf(style, Edr_StyleP_TextDecoration)) {
  case Edr_StyleV_Underline: attrs->decoration |= Layout_Text_Underline; break;
  case Edr_StyleV_Overline: attrs->decoration |= Layout_Text_Overline; break;
  case Edr_StyleV_LineThrough: attrs->decoration |= Layout_Text_LineThrough; break;
  case Edr_StyleV_DoubleLineThrough: attrs->decoration |= Layout_Text_DoubleLineThrough; break;
  case Edr_StyleV_Outset: attrs->decoration |= Layout_Text_Outset; break;
  case Edr_StyleV_Inset: attrs->decoration |= Layout_Text_Inset; break;
  case Edr_StyleV_Outline: attrs->decoration |= Layout_Text_Outline; break;
  case Edr_StyleV_Shadow: attrs->decoration |= Layout_Text_Shadow; break;
  default: break;
  }
  if (valueOf(style, Edr_StyleP_KeldaUnknownCharacters) == Edr_StyleV_Hidden)
    attrs->decoration |= Layout_Text_HideMissing;
  if (valueOf(style, Edr_StyleP_Direction) == Edr_StyleV_Rtl) attrs->decoration |= Layout_Text_Rtl;

  int32_t size = 0;
  if (Layout_Style_getLength(style, Edr_StyleP_FontSize, &size))
    size = size <= 0 ? 0x80000 : (int32_t)((int64_t)size * 72);
  else
    size = 0x100000;
  switch (valueOf(style, Edr_StyleP_KeldaUnderlineType)) {
  case Edr_StyleV_None: break;
  case Edr_StyleV_Double: case Edr_StyleV_WaveDouble: case Edr_StyleV_DoubleAccounting:
    attrs->decoration |= Layout_Text_Underline;
    attrs->underlineCount = 2;
    break;
  case Edr_StyleV_Thick: case Edr_StyleV_DottedThick: case Edr_StyleV_DashedThick:
  case Edr_StyleV_DashedLongThick: case Edr_StyleV_DotDashThick:
  case Edr_StyleV_DotDotDashThick: case Edr_StyleV_WaveThick:
    attrs->decoration |= Layout_Text_Underline;
    attrs->underlineThickness = size / 704;
    break;
  case Edr_StyleV_ByWord:
    attrs->decoration |= Layout_Text_Underline;
    attrs->underlineSpaces = 0;
    break;
  default:
    attrs->decoration |= Layout_Text_Underline;
    break;
  }
  Kelda_Context *ctx = state->ctx != nullptr ? state->ctx : Edr_getContext(state->doc);
  if (state->mode != 0 && ctx != nullptr && Edr_slot(ctx)->cde != nullptr) {
    int32_t ref = Edr_slot(ctx)->cde->flowFontSize;
    if (size > ref) size = ref + logTwo((int64_t)size - ref + 0x10000);
  }
  int32_t va = valueOf(style, Edr_StyleP_VerticalAlign);
  if (va == Edr_StyleV_Sub) size = kelda_QEV_Font_getSize(ctx, 0, size);
  if (va == Edr_StyleV_Super) size = kelda_QEV_Font_getSize(ctx, 2, size);
  attrs->fontSize = size;
  int32_t spacing = 0;
  if (Layout_Style_getLength(style, Edr_StyleP_LetterSpacing, &spacing)) attrs->letterSpacing = spacing;
  if (Layout_Style_getLength(style, Edr_StyleP_WordSpacing, &spacing)) attrs->wordSpacing = spacing;
  const uint16_t *family = (const uint16_t *)Layout_Style_getString(style, Edr_StyleP_FontFamily);
  Layout_Context *lc = state->layoutContext;
  if (lc == nullptr) return 16;
  return Layout_Font_get(ctx, &lc->fonts, family, attrs->fontStyle,
                         Edr_Internal_getFontLang(state->doc), &attrs->font);
}

int Layout_getFontHeight(Layout_State *state, const Edr_Style_Context *style, int32_t *ascent,
                         int32_t *descent) {
  *ascent = *descent = 0;
  Layout_TextAttrs attrs;
  int err = Layout_getTextAttrs(state, style, &attrs);
  if (err != 0) return err;
  int32_t a = 0, d = 0;
  err = Font_getVerticalExtent(attrs.font, attrs.fontSize, &a, &d);
  if (err != 0) return err;
  *ascent = a;
  *descent = -d;
  return 0;
}

int Layout_Text_consumeLineBreak(Layout_Item *item) {
  int32_t n = 0;
  const Edr_Text *t = ownText(item, &n);
  if (t == nullptr) return 0;
  const uint16_t first = Edr_Text_at(t, item->offset);
  if (first != 13 && first != 10) return 0;
  const uint16_t second = n > 1 ? Edr_Text_at(t, item->offset + 1) : 0;
  item->offset++;
  if ((second == 13 || second == 10) && second != first) item->offset++;
  return 1;
}

int Layout_skipSpaces(Layout_State *, Layout_Iter *iter, Layout_Item *item) {
  for (;;) {
    if (item->object == nullptr || Edr_getObjectType(item->object) != Edr_ObjectType_Text) return 0;
    int32_t n = 0;
    const Edr_Text *t = ownText(item, &n);
    int32_t i = 0;
    for (; i < n; i++) {
      const uint16_t c = Edr_Text_at(t, item->offset + i);
      if (!Layout_isSpace(c) || c == 9 || c == 10 || c == 13) break;
    }
    item->offset += i;
    if (i < n || iter == nullptr) return 0;
    int err = Layout_Iter_getNextObj(iter, item);
    if (err != 0) return err;
  }
}

Layout_Tabs *Layout_applyTabbing(const Edr_Style_Context *style, Layout_Tabs *record,
                                 int32_t lineWidth, int reflow) {
  int32_t interval = 0;
  if (!Layout_Style_getLength(style, Edr_StyleP_KeldaTabstopWidth, &interval)) return nullptr;
  record->interval = interval;
  if (reflow && interval > lineWidth / 4) record->interval = lineWidth / 4;
  record->origin = 0;
  if (!reflow) Layout_Style_getLength(style, Edr_StyleP_KeldaTabstopOffset, &record->origin);
  record->stops = nullptr;
  uint16_t code = 0;
  Edr_Style_Word w[2] = {};
  Edr_Style_getProperty(style, Edr_StyleP_KeldaTabstopArray, &code, w);
  if (code == Edr_StyleV__Tabstops && w[0].p != nullptr &&
      ((const Edr_Style_Tabstops *)w[0].p)->count > 0)
    record->stops = (const Edr_Style_Tabstops *)w[0].p;
  record->spread = 0;
  if (reflow && record->stops != nullptr &&
      lineWidth < record->stops->stops[record->stops->count - 1].position)
    // A line narrower than the stops spreads them evenly over its width.
    record->spread = lineWidth / record->stops->count;
  return record;
}

namespace {

const int32_t BarStop = 4;      // a stop's kind that draws a vertical line
const int32_t BarWidth = 0x1C7; // a bar stop's line: half a point

// The first stop whose origin-relative position lies beyond p: its index,
// with its position in *pos; -1 when there is none.
int32_t stopBeyond(const Layout_Tabs *r, int64_t p, int64_t *pos) {
  if (r->stops == nullptr) return -1;
  for (int32_t i = 0; i < r->stops->count; i++) {
    // A bar stop is no stop: it only draws its line.
    if ((r->stops->stops[i].flags & Edr_Style_Tab_AlignMask) == BarStop) continue;
    int64_t at = (int64_t)r->origin +
                 (r->spread > 0 ? (int64_t)r->spread * (i + 1) : r->stops->stops[i].position);
    if (at > p) {
      *pos = at;
      return i;
    }
  }
  return -1;
}

} // namespace

namespace {

// Where a TAB at x stands against the record: the position p it moves
// from, the line's floor (its content edge), and whether p lies before the
// floor (in a first line's hanging indent, which then counts as a stop).
struct TabFrom {
  int64_t p, floor;
  int forced;
};

TabFrom tabFrom(const Layout_Tabs *r, int32_t x, int32_t lineEnd, int32_t lineWidth) {
  TabFrom f;
  int rtl = r->direction == Edr_StyleV_Rtl;
  f.p = rtl ? (int64_t)r->lineStart + r->extent - lineEnd + lineWidth : x;
  f.floor = rtl ? r->extent : r->lineStart;
  f.forced = f.p < f.floor;
  return f;
}

// The stop a TAB at x reaches (its index, its position in *pos), or -1 when
// there is none beyond x or the hanging indent comes first.
int32_t reachedStop(const Layout_Tabs *r, int32_t x, int32_t lineEnd, int32_t lineWidth,
                    int64_t *pos) {
  TabFrom f = tabFrom(r, x, lineEnd, lineWidth);
  int32_t i = stopBeyond(r, f.p, pos);
  if (i < 0) return -1;
  int32_t kind = r->stops->stops[i].flags & Edr_Style_Tab_AlignMask;
  return kind != 5 && f.forced && f.floor < *pos ? -1 : i;
}

// The move of Layout_getMoveToNextTabstop; *reached is the index of the
// stop it goes to, -1 for the hanging indent or a default position.
int32_t moveToNextTab(const Layout_Tabs *r, int32_t x, int32_t lineEnd, int useDefault,
                      int32_t lineWidth, int32_t *reached) {
  *reached = -1;
  TabFrom f = tabFrom(r, x, lineEnd, lineWidth);
  int64_t p = f.p;
  int64_t target = p > f.floor ? p : f.floor;
  int found = 0;
  int64_t pos = 0;
  int32_t i = stopBeyond(r, p, &pos);
  if (i >= 0) {
    int32_t kind = r->stops->stops[i].flags & Edr_Style_Tab_AlignMask;
    if (kind != 5 && f.forced && f.floor < pos) {
      // The hanging indent comes first, whatever the stop's kind.
      target = f.floor;
    } else {
      int32_t last = r->stops->count - 1; // the last stop that is one
      while (last > i && (r->stops->stops[last].flags & Edr_Style_Tab_AlignMask) == BarStop) last--;
      if (i == last && kind != 0 && kind != 5) return 4096;
      target = pos;
      *reached = i;
    }
    found = 1;
  }
  if (!found) {
    if (!useDefault) return 0;
    if (f.forced) {
      // The hanging indent comes before any default stop.
      target = f.floor;
    } else if (r->interval > 0) {
      if (p < r->origin)
        target = r->origin;
      else
        target = r->origin + ((p - r->origin) / r->interval + 1) * (int64_t)r->interval;
    } else if (r->interval < 0) {
      return 0;
    }
  }
  int64_t d = target - p;
  return d < 1 ? 1 : (int32_t)d;
}

// Draws the leader of a TAB's stop (1 dots, 2 hyphens, 3 a line, 4 a heavy
// line) across the gap the TAB object spans, in its font and colour. Dots and
// hyphens keep to a grid of their character's advance, so that leaders of
// neighbouring lines line up, and stay inside the gap. The leader is one
// filled path object stored in line (dx, dy its offset), hidden when asked;
// a decoration without a source of its own, so that a point on it finds the
// TAB under it. 0, or 1 when memory runs out. addLeader draws it across a
// TAB object's gap, after the TAB, hidden and raised like it.
int drawLeader(Layout_State *state, Edr_Layout_List *line, const Layout_TextPart *t, int64_t x0,
               int64_t x1, int32_t dx, int32_t dy, int hidden, int32_t leader) {
  if (leader < 1 || leader > 4 || t == nullptr || line == nullptr) return 0;
  const Layout_TextAttrs *a = t->attrs;
  if (a == nullptr || a->font == nullptr || a->fontSize <= 0) return 0;
  int64_t em = a->fontSize / 72; // the font size as a length
  if (x1 - x0 < 1 || em < 1) return 0;
  Wasp_Path *path = nullptr;
  int err = Wasp_Path_create(&path, 0x10000);
  if (err != 0) return err;
  int marks = 0;
  auto mark = [&](int64_t l, int64_t b, int64_t r, int64_t top) {
    BoundingBox box = {Layout_sat(l - dx), Layout_sat(b), Layout_sat(r - dx), Layout_sat(top)};
    if (box.x1 <= box.x0 || box.y1 <= box.y0) return 0;
    marks++;
    return Wasp_Path_box(path, &box);
  };
  if (leader <= 2) {
    // Marks the size of the font's full stop or hyphen, one per advance.
    uint16_t c = leader == 1 ? '.' : '-';
    int32_t pitch = 0;
    err = Layout_TextAttrs_measure(a, &c, 1, &pitch);
    if (err != 1) err = 0; // a font that cannot measure it: a quarter em
    if (pitch < em / 5) pitch = (int32_t)(em / 4);
    if (pitch < 1) pitch = 1; // a vanishingly small font
    int64_t w = leader == 1 ? em / 10 : pitch * 3 / 4;
    int64_t b = leader == 1 ? 0 : em * 23 / 100, h = leader == 1 ? em / 10 : em * 8 / 100;
    if (w < 1) w = 1;
    if (h < 1) h = 1;
    int64_t k = x0 >= 0 ? (x0 + pitch - 1) / pitch : -(-x0 / pitch);
    for (int n = 0; err == 0 && (k + 1) * pitch <= x1 && n < 1024; k++, n++) {
      int64_t l = k * pitch + (pitch - w) / 2;
      err = mark(l, b, l + w, b + h);
    }
  } else {
    // A rule under the baseline, as an underline lies.
    int64_t h = leader == 3 ? em * 7 / 100 : em * 15 / 100;
    if (h < 1) h = 1;
    int64_t top = -em * 8 / 100;
    err = mark(x0, top - h, x1, top);
  }
  LayoutPathAttrs *attrs = nullptr;
  if (err == 0 && marks > 0) err = LayoutPathAttrs_create(nullptr, 0, &attrs);
  if (err != 0 || marks == 0) {
    Wasp_Path_destroy(path);
    return err == 1 ? 1 : 0;
  }
  Edr_Layout_StaticObject *o = nullptr;
  err = Layout_PathObject_create(state, &o, path, nullptr, nullptr, attrs, nullptr, &t->colour);
  if (err != 0) {
    LayoutPathAttrs_destroy(attrs);
    Wasp_Path_destroy(path);
    return err == 1 ? 1 : 0; // only running out of memory stops the line
  }
  o->flags1 |= Layout_Flag1_OwnsData | (hidden ? Layout_Flag1_Hidden : 0);
  o->dx = dx;
  o->dy = dy;
  Edr_Layout_storeObject(state, line, o, 0);
  return 0;
}

int addLeader(Layout_State *state, const Edr_Layout_StaticObject *tab, int32_t leader) {
  if (leader < 1 || leader > 4 || tab == nullptr) return 0;
  const Layout_TextPart *t =
      (const Layout_TextPart *)Edr_Layout_StaticObject_part((Edr_Layout_StaticObject *)tab);
  return drawLeader(state, state->lineList, t, (int64_t)tab->dx + tab->box.x0, (int64_t)tab->dx + tab->box.x1,
                    tab->dx, tab->dy, tab->flags1 & Layout_Flag1_Hidden, leader);
}

int32_t leaderOf(const Layout_Tabs *r, int32_t i) {
  if (i < 0 || r->stops == nullptr || i >= r->stops->count) return 0;
  return (r->stops->stops[i].flags & Edr_Style_Tab_LeaderMask) >> Edr_Style_Tab_LeaderShift;
}

} // namespace

int Layout_addBarTabs(Layout_State *state, const Edr_Style_Context *style, int32_t lineWidth,
                      int32_t bottom, int32_t top, int32_t baseline) {
  if (style == nullptr || bottom >= top || state->lineList == nullptr) return 0;
  Layout_Tabs record;
  const Layout_Tabs *r = Layout_applyTabbing(style, &record, lineWidth, state->mode == 2);
  if (r == nullptr || r->stops == nullptr || r->spread > 0) return 0;
  Layout_Colour colour = {};
  Layout_Style_getColor(style, Edr_StyleP_Color, &colour, 1);
  for (int32_t i = 0; i < r->stops->count; i++) {
    if ((r->stops->stops[i].flags & Edr_Style_Tab_AlignMask) != BarStop) continue;
    int64_t x = (int64_t)r->origin + r->stops->stops[i].position;
    Wasp_Path *path = nullptr;
    int err = Wasp_Path_create(&path, 0x10000);
    BoundingBox box = {-BarWidth / 2, Layout_sat((int64_t)bottom - baseline), BarWidth - BarWidth / 2,
                       Layout_sat((int64_t)top - baseline)};
    if (err == 0) err = Wasp_Path_box(path, &box);
    LayoutPathAttrs *attrs = nullptr;
    if (err == 0) err = LayoutPathAttrs_create(nullptr, 0, &attrs);
    Edr_Layout_StaticObject *o = nullptr;
    if (err == 0) err = Layout_PathObject_create(state, &o, path, nullptr, nullptr, attrs, nullptr, &colour);
    if (err != 0) {
      LayoutPathAttrs_destroy(attrs);
      Wasp_Path_destroy(path);
      return err == 1 ? 1 : 0; // only running out of memory stops the line
    }
    o->flags1 |= Layout_Flag1_OwnsData;
    if (state->flags & Layout_Flag_Hidden) o->flags1 |= Layout_Flag1_Hidden;
    o->dx = Layout_sat(x);
    o->dy = baseline;
    Edr_Layout_storeObject(state, state->lineList, o, 0);
  }
  return 0;
}

int32_t Layout_getMoveToNextTabstop(const Layout_Tabs *r, int32_t x, int32_t lineEnd,
                                    int useDefault, int32_t lineWidth, int32_t *leader) {
  int32_t reached = -1;
  int32_t move = moveToNextTab(r, x, lineEnd, useDefault, lineWidth, &reached);
  if (leader != nullptr) *leader = leaderOf(r, reached);
  return move;
}

int Layout_addLeader(Layout_State *state, Edr_Layout_List *line, const Edr_Layout_StaticObject *text,
                     int32_t x0, int32_t x1, int32_t leader) {
  if (text == nullptr || text->kind != LayoutObject_Text) return 0;
  const Layout_TextPart *t =
      (const Layout_TextPart *)Edr_Layout_StaticObject_part((Edr_Layout_StaticObject *)text);
  return drawLeader(state, line, t, x0, x1, text->dx, text->dy, text->flags1 & Layout_Flag1_Hidden, leader);
}

int Layout_settleAlignedTab(Layout_State *state) {
  Layout_CurrentBlock *cb = &state->block;
  Edr_Layout_StaticObject *tab = cb->alignedTab;
  if (tab == nullptr) return 0;
  cb->alignedTab = nullptr;
  int64_t start = cb->alignedStart;
  int64_t lead = (int64_t)cb->lineStartX - start; // right: the whole text
  if (cb->alignedKind == 1)
    lead /= 2;
  else if (cb->alignedKind == 3 && cb->alignedDecimal != INT32_MIN)
    lead = (int64_t)cb->alignedDecimal - start;
  int64_t width = (int64_t)cb->alignedStop - start - lead;
  int64_t room = (int64_t)cb->lineEndX - cb->lineStartX;
  if (width > room) width = room;
  if (width <= 0) return 0;
  int32_t d = (int32_t)width;
  // What follows the TAB: in its own level the objects after it; in the
  // others (borders, runs placed apart) those that start at or after it.
  for (Edr_Layout_Level *l = state->lineList->first; l != nullptr; l = l->next) {
    int holds = 0;
    for (Edr_Layout_StaticObject *o = l->first; o != nullptr && !holds; o = o->next)
      holds = o == tab;
    int after = 0;
    for (Edr_Layout_StaticObject *o = l->first; o != nullptr; o = o->next) {
      if (o == tab) {
        after = 1;
        continue;
      }
      if (holds ? after : o->dx >= start) Edr_Layout_StaticObject_moveByOffset(o, d, 0);
    }
  }
  tab->box.x1 += d;
  cb->lineStartX += d;
  return addLeader(state, tab, cb->alignedLeader);
}

int Layout_createTextObject(Layout_State *state, const Layout_TextAttrs *attrs, const Layout_Item *item,
                            int copy, int32_t length, const uint16_t *text, int32_t width,
                            int32_t advance, const int32_t box[4], int mark,
                            Edr_Layout_StaticObject **made, int32_t sourceOffset) {
  if (made != nullptr) *made = nullptr;
  Edr_Layout_StaticObject *o = Edr_Layout_StaticObject_create(LayoutObject_Text, 0);
  if (o == nullptr) return 1;
  Layout_TextPart *t = (Layout_TextPart *)Edr_Layout_StaticObject_part(o);
  o->source = item->object;
  if (Layout_Style_isBlink(item->style)) {
    o->flags2 |= Layout_Flag2_Blink;
    if (state->pageSequence != nullptr) state->pageSequence->blink = 1;
  }
  int hidden = 0;
  if (mark) {
    // The shown form of a formatting character: only when marks are shown.
    o->flags3 |= Layout_Flag3_FormattingMark;
    if (mark == 12 || mark == 14) o->flags3 |= Layout_Flag3_PageMark;
    hidden = valueOf(item->style, Edr_StyleP_Visibility) != Edr_StyleV_Visible;
  } else if (length == 1 && text[0] == 9)
    hidden = (state->flags & Layout_Flag_Hidden) != 0;
  else
    hidden = Layout_Style_isHidden(item->style, 0, (state->flags & Layout_Flag_Hidden) != 0);
  if (hidden) o->flags1 |= Layout_Flag1_Hidden;
  if (valueOf(item->style, Edr_StyleP_ClickHerePlaceholder) != 0 &&
      !Layout_Style_propHasValue(item->style, Edr_StyleP_Display, Edr_StyleV_DrawingPlaceholder))
    o->flags3 |= Layout_Flag3_Prompt;
  t->length = length;
  if (copy && sourceOffset >= 0) {
    t->text = Layout_TextPart_newSourceCopy(text, length, sourceOffset);
    if (t->text == nullptr) {
      Edr_Layout_StaticObject_destroy(o);
      return 1;
    }
    o->flags1 |= Layout_Flag1_OwnsData;
    o->flags3 |= Layout_Flag3_SourceCopy;
  } else if (copy) {
    t->text = (uint16_t *)Pal_Mem_malloc(sizeof(uint16_t) * (size_t)(length + 1));
    if (t->text == nullptr) {
      Edr_Layout_StaticObject_destroy(o);
      return 1;
    }
    for (int32_t i = 0; i < length; i++) t->text[i] = text[i];
    t->text[length] = 0;
    o->flags1 |= Layout_Flag1_OwnsData;
  } else {
    t->text = (uint16_t *)text;
  }
  if (Layout_TextAttrs_getCached(&state->layoutContext->cache, attrs, &t->attrs) != 0) {
    Edr_Layout_StaticObject_destroy(o);
    return 1;
  }
  o->flags2 |= Layout_Flag2_CachedAttrs;
  Layout_Style_getColor(item->style, Edr_StyleP_Color, &t->colour, 1);
  o->box = BoundingBox{0, box[1], width, box[3]};
  Layout_getVerticalAlignment(state, item->style, o);
  int32_t dy = o->dy;
  int32_t lineX = state->block.lineStartX, lineEnd = state->block.lineEndX;
  Layout_Utils_placeInlineObject(o, item->style, &state->block.lineStartX, &state->block.lineEndX,
                                 0, 0);
  o->dy = dy;
  if (mark) {
    // A mark takes no room on the line.
    state->block.lineStartX = lineX;
    state->block.lineEndX = lineEnd;
  }
  int32_t fontSize = 0;
  if (Layout_Style_getLength(item->style, Edr_StyleP_FontSize, &fontSize)) {
    if (!hidden || state->lineFontSize == 0)
      if (fontSize > state->lineFontSize) state->lineFontSize = fontSize;
  }
  int32_t lineHeight = 0;
  if (valueOf(item->style, Edr_StyleP_Display) == Edr_StyleV_Inline &&
      Layout_Style_getLength(item->style, Edr_StyleP_LineHeight, &lineHeight) && lineHeight > 0) {
    if (lineHeight > state->lineHeight) state->lineHeight = lineHeight;
    int32_t grow = (lineHeight - (o->box.y1 - o->box.y0)) / 2;
    if (grow > 0) {
      o->box.y1 += grow;
      o->box.y0 -= grow;
    }
  }
  if (!hidden && !mark && valueOf(item->style, Edr_StyleP_Display) == Edr_StyleV_Inline &&
      Layout_Style_getPosition(item->style) == Edr_StyleV_Static &&
      (valueOf(item->style, Edr_StyleP_Float) == 0 ||
       valueOf(item->style, Edr_StyleP_Float) == Edr_StyleV_None)) {
    // The inline element's background and borders around this piece.
    Layout_Edges m, b, p;
    Layout_Style_getMargins(item->style, &m, &b, &p, state->containingWidth);
    BoundingBox around = {o->box.x0 - p.left - b.left, o->box.y0 - p.bottom - b.bottom,
                          o->box.x1 + p.right + b.right, o->box.y1 + p.top + b.top};
    Edr_Obj element = Edr_getParentObject(item->object);
    Edr_Layout_StaticObject *border = nullptr;
    int err = Layout_Utils_makeBorderObject(state, nullptr, item->style,
                                            element != nullptr ? element : item->object, &around,
                                            &b, 0, 0, 0, &border);
    if (err != 0) {
      Edr_Layout_StaticObject_destroy(o);
      return err;
    }
    if (border != nullptr) {
      border->dx = o->dx;
      border->dy = o->dy;
      Edr_Layout_storeObject(state, state->lineList, border, 0);
    }
  }
  Edr_Layout_storeObject(state, state->lineList, o, 0);
  if (made != nullptr) *made = o;
  (void)advance;
  return 0;
}

namespace {

// What a run lays out: its own characters, the page number it stands
// for, or a placeholder's prompt. owned is a copy the caller frees (a page
// number's text, or a narrow text widened); narrowFrom is where a widened
// narrow text starts in the run's text, else -1.
struct RunText {
  const uint16_t *text = nullptr;
  int32_t total = 0;
  uint16_t *owned = nullptr;
  int placeholder = 0;
  int32_t narrowFrom = -1;
};

int runTextOf(Layout_State *state, const Layout_Item *item, RunText *run) {
  int32_t insert = valueOf(item->style, Edr_StyleP_KeldaInsertPageNumber);
  if (insert != 0 && insert != Edr_StyleV_None &&
      Edr_getObjectType(item->object) == Edr_ObjectType_Text) {
    const Layout_PageSequence *rec = state->pageSequence;
    int32_t value = rec != nullptr ? rec->page + rec->docPageBase + 1 : 1;
    int32_t length = Number_num2string(value, insert, nullptr);
    if (item->offset >= length) return 0;
    run->owned = (uint16_t *)Pal_Mem_malloc(sizeof(uint16_t) * (size_t)(length + 1));
    if (run->owned == nullptr) return 1;
    Number_num2string(value, insert, run->owned);
    run->owned[length] = 0;
    run->text = run->owned + item->offset;
    run->total = length - item->offset;
  } else if (Layout_Style_propHasValue(item->style, Edr_StyleP_Display,
                                       Edr_StyleV_DrawingPlaceholder) ||
             valueOf(item->style, Edr_StyleP_ClickHerePlaceholder) != 0) {
    // A placeholder shows its prompt instead of its own text.
    int drawing = Layout_Style_propHasValue(item->style, Edr_StyleP_Display,
                                            Edr_StyleV_DrawingPlaceholder);
    const uint16_t *prompt = (const uint16_t *)Layout_Style_getString(
        item->style, drawing ? Edr_StyleP_KeldaFooterOdd : Edr_StyleP_ClickHerePlaceholder);
    int32_t length = 0;
    while (prompt != nullptr && prompt[length] != 0) length++;
    if (item->offset >= length) return 0;
    run->text = prompt + item->offset;
    run->total = length - item->offset;
    run->placeholder = 1;
  } else {
    run->text = getText(item, &run->total);
  }
  // A narrow text is laid out from a 16-bit copy of the run (with the
  // character before it, which the transform looks at); the objects made
  // copy their characters and keep where they came from.
  const Edr_Text *narrow = run->text == nullptr && run->owned == nullptr && !run->placeholder ? narrowTextOf(item) : nullptr;
  if (narrow != nullptr) {
    run->total = narrow->length - item->offset;
    int32_t before = item->offset > 0 ? 1 : 0;
    int32_t wanted = run->total > MaxRun ? MaxRun : run->total;
    run->owned = Edr_Text_dupChars(narrow, item->offset - before, wanted + before);
    if (run->owned == nullptr) return 1;
    run->text = run->owned + before;
    run->narrowFrom = item->offset;
  }
  return 0;
}

// A run of text being laid out into lines, and what its pieces share.
struct TextPass {
  Layout_State *state;
  Layout_TextAttrs *attrs;
  const Layout_Tabs *tabs;
  Layout_Item *item;
  const uint16_t *text;
  int mustCopy;
  int32_t narrowFrom; // where the run's text starts in its narrow text, or -1
  int32_t lineWidth;
  int32_t whiteSpace;
  int alignedTabs; // centred, right and decimal stops align the text after them
  int *pendingSpace;
  Font_Decoration deco;
};

// Where the character at of the run stands in its narrow text, or -1.
int32_t narrowAt(const TextPass *p, int32_t at) { return p->narrowFrom >= 0 ? p->narrowFrom + at : -1; }

// The TAB at pos, with free room left on the line: to an aligned stop
// (taking no room until the text after it is placed) or to the next stop;
// *stop when the line is full before it.
int placeTab(TextPass *p, int32_t pos, int32_t free, int *stop) {
  Layout_State *state = p->state;
  Layout_TextAttrs *attrs = p->attrs;
  const Layout_Tabs *tabs = p->tabs;
  const uint16_t *text = p->text;
  *stop = 0;
  int err = 0;
  if (p->alignedTabs) {
    // The text after a pending aligned TAB ends here. A TAB of a run of
    // the other direction (placed in a list of its own) leaves it to the
    // line's end.
    err = Layout_settleAlignedTab(state);
    if (err != 0) return err;
    Layout_CurrentBlock *cb = &state->block;
    int64_t at = 0;
    int32_t i = reachedStop(tabs, cb->lineStartX, cb->lineEndX, p->lineWidth, &at);
    int32_t kind = i >= 0 ? tabs->stops->stops[i].flags & Edr_Style_Tab_AlignMask : 0;
    if (kind >= 1 && kind <= 3) {
      // Takes no room until the text after it has been placed.
      int32_t box[4] = {};
      int fit = 0;
      Edr_Layout_StaticObject *tab = nullptr;
      err = Font_measureText(attrs->font, attrs->fontSize, attrs->decoration, &p->deco, Font_NoLimit, text + pos, 1,
                             0, 0, &fit, box);
      if (err == 0)
        err = Layout_createTextObject(state, attrs, p->item, p->mustCopy, 1, text + pos, 0, 0, box, 0, &tab,
                                      narrowAt(p, pos));
      if (err != 0) return err;
      cb->alignedTab = tab;
      cb->alignedStop = at < cb->lineEndX ? (int32_t)at : cb->lineEndX;
      cb->alignedKind = kind;
      cb->alignedStart = cb->lineStartX;
      cb->alignedDecimal = INT32_MIN;
      cb->alignedLeader = leaderOf(tabs, i);
      *p->pendingSpace = 1;
      return 0;
    }
  }
  int32_t reached = -1;
  int32_t adv = moveToNextTab(tabs, state->block.lineStartX, state->block.lineEndX, 1, p->lineWidth, &reached);
  if (adv <= free) {
    int32_t box[4] = {};
    int fit = 0;
    Edr_Layout_StaticObject *tab = nullptr;
    err = Font_measureText(attrs->font, attrs->fontSize, attrs->decoration, &p->deco, Font_NoLimit, text + pos, 1, 0,
                           0, &fit, box);
    if (err == 0)
      err = Layout_createTextObject(state, attrs, p->item, p->mustCopy, 1, text + pos, adv, adv, box, 0, &tab,
                                    narrowAt(p, pos));
    // Leaders are drawn on lines laid left to right.
    if (err == 0 && p->alignedTabs) err = addLeader(state, tab, leaderOf(tabs, reached));
    if (err != 0) return err;
    *p->pendingSpace = 1;
    return 0;
  }
  state->block.lineStartX = state->block.lineEndX - 72;
  if (Edr_Layout_List_hasContent(state->lineList)) *stop = 1;
  return 0;
}

// Where a run from pos to end of which only fit characters fit (free room
// left) breaks: *piece the characters placed on this line, *consumed those
// it takes (the piece and the spaces after it).
void breakRun(const TextPass *p, int32_t pos, int32_t end, int32_t fit, int32_t free, int32_t *piece,
              int32_t *consumed) {
  const uint16_t *text = p->text;
  Layout_State *state = p->state;
  if (p->whiteSpace == Edr_StyleV_Nowrap || p->whiteSpace == Edr_StyleV_Pre) {
    *piece = *consumed = 0;
    return;
  }
  // Back to a word boundary before the first character that does not fit:
  // a break opportunity within the run.
  int32_t k = pos + fit;
  while (k > pos && !Layout_isSpace(text[k - 1]) && text[k - 1] != '-') k--;
  if (k > pos) {
    *consumed = k - pos;
    *piece = *consumed;
    while (*piece > 0 && Layout_isSpace(text[pos + *piece - 1])) (*piece)--;
  } else if (Edr_Layout_List_hasContent(state->lineList) || state->block.lineStartX > state->block.lineEndX - free) {
    *piece = *consumed = 0;
  } else if (state->flags & Layout_Flag_Compat) {
    *piece = *consumed = fit > 0 ? fit : 1;
  } else {
    // A word wider than the line goes whole on its own line.
    int32_t w = pos;
    while (w < end && !Layout_isSpace(text[w])) w++;
    *piece = w - pos > 0 ? w - pos : 1;
    *consumed = *piece;
    while (pos + *consumed < end && Layout_isSpace(text[pos + *consumed])) (*consumed)++;
  }
}

// Places piece characters of the run from pos, fit of count of which were
// measured within limit (box their box); trailing spaces hang past the
// line's end unless the text is laid without a limit.
int placePiece(TextPass *p, int32_t pos, int32_t piece, int fit, int32_t count, int32_t limit, int noLimit,
               int32_t box[4]) {
  Layout_State *state = p->state;
  Layout_TextAttrs *attrs = p->attrs;
  const uint16_t *text = p->text;
  const Font_Decoration &deco = p->deco;
  int err = 0;
  // All of the run fitting under the limit measured it as without one.
  if (piece != fit || (limit != Font_NoLimit && fit < count)) {
    err = Font_measureText(attrs->font, attrs->fontSize, attrs->decoration, &deco,
                           Font_NoLimit, text + pos, piece, attrs->letterSpacing,
                           attrs->wordSpacing, &fit, box);
    if (err != 0) return err;
  }
  if (state->block.alignedTab != nullptr && state->block.alignedKind == 3 &&
      state->block.alignedDecimal == INT32_MIN) {
    // A decimal stop aligns the first point after it.
    int32_t k = 0;
    while (k < piece && text[pos + k] != '.') k++;
    if (k < piece) {
      int32_t pb[4] = {};
      int pf = 0;
      if (k > 0)
        err = Font_measureText(attrs->font, attrs->fontSize, attrs->decoration, &deco,
                               Font_NoLimit, text + pos, k, attrs->letterSpacing,
                               attrs->wordSpacing, &pf, pb);
      if (err != 0) return err;
      state->block.alignedDecimal = state->block.lineStartX + (pb[2] - pb[0]);
    }
  }
  // Trailing spaces of the piece hang past the line end: measure without them.
  int32_t visible = piece;
  while (visible > 0 && Layout_isSpace(text[pos + visible - 1])) visible--;
  int32_t width = box[2] - box[0];
  if (visible < piece && !noLimit) {
    int32_t vb[4] = {};
    int vf = 0;
    if (visible > 0) {
      err = Font_measureText(attrs->font, attrs->fontSize, attrs->decoration, &deco,
                             Font_NoLimit, text + pos, visible, attrs->letterSpacing,
                             attrs->wordSpacing, &vf, vb);
      if (err != 0) return err;
    }
    int32_t advance = width;
    width = vb[2] - vb[0];
    err = Layout_createTextObject(state, attrs, p->item, p->mustCopy, piece, text + pos, width,
                           advance, box, 0, nullptr, narrowAt(p, pos));
    if (err == 0) {
      // The spaces hang past the run's end: right of it left to right,
      // left of it right to left.
      if (attrs->decoration & Layout_Text_Rtl)
        state->block.lineEndX -= advance - width;
      else
        state->block.lineStartX += advance - width;
    }
  } else {
    err = Layout_createTextObject(state, attrs, p->item, p->mustCopy, piece, text + pos, width,
                           width, box, 0, nullptr, narrowAt(p, pos));
  }
  return err;
}

} // namespace

int Layout_processText(Layout_State *state, Layout_TextAttrs *attrs, const Layout_Tabs *tabs,
                       Layout_Item *item, int32_t lineWidth, int *pendingSpace, int *tabPending,
                       int32_t whiteSpace, int *textLeft) {
  *textLeft = 0;
  RunText run;
  if (runTextOf(state, item, &run) != 0) return 1;
  const uint16_t *text = run.text;
  int32_t total = run.total;
  uint16_t *number = run.owned; // freed at the end
  int placeholder = run.placeholder;
  int32_t narrowFrom = run.narrowFrom;
  if (text == nullptr || total == 0) {
    Pal_Mem_free(number);
    return 0;
  }
  int32_t n = total > MaxRun ? MaxRun : total;
  uint16_t *copy = nullptr;
  int32_t transform = valueOf(item->style, Edr_StyleP_TextTransform);
  if (Layout_conditionalCopyAndTransform(text, n, item->offset == 0 || Layout_isSpace(text[-1]),
                                         &copy, transform) != 0) {
    Pal_Mem_free(number);
    return 1;
  }
  if (copy != nullptr) text = copy;
  int mustCopy = copy != nullptr || number != nullptr || placeholder;
  Edr_Layout_List_setZorder(state->lineList, Layout_ZOrder_Normal);
  int collapse = whiteSpace == Edr_StyleV_Normal || whiteSpace == Edr_StyleV_Nowrap;
  int32_t pos = 0;
  if (collapse && *pendingSpace) {
    while (pos < n && Layout_isSpace(text[pos]) && text[pos] != 11 &&
           !(tabs != nullptr && !*tabPending && text[pos] == 9))
      pos++;
  }
  *pendingSpace = 0;
  *tabPending = 0;
  int full = 0, err = 0, runs = 0, afterBreak = 0;
  // Centred, right and decimal stops align the text after them on lines
  // laid left to right outside the reflow modes.
  int alignedTabs = tabs != nullptr && state->mode != 2 && tabs->direction != Edr_StyleV_Rtl &&
                    !(attrs->decoration & Layout_Text_Rtl);
  TextPass pass = {state, attrs, tabs, item, text, mustCopy, narrowFrom, lineWidth, whiteSpace, alignedTabs,
                   pendingSpace, {}};
  Layout_TextAttrs_decoration(attrs, &pass.deco);
  const Font_Decoration &deco = pass.deco;
  while (pos < n && !full) {
    int32_t free = state->block.lineEndX - state->block.lineStartX;
    if (text[pos] == 9 && tabs != nullptr) {
      int stop = 0;
      err = placeTab(&pass, pos, free, &stop);
      if (err != 0) break;
      if (stop) {
        full = 1;
        break;
      }
      pos++;
      continue;
    }
    // The run: up to the next TAB with tabs, CR/LF outside Normal and Nowrap.
    int32_t end = pos;
    if (text[pos] == 11) {
      // A vertical tab ends the line: it starts the next call and is the
      // last thing on its line.
      if (runs > 0) break;
      end = pos + 1;
      afterBreak = 1;
    } else {
      while (end < n) {
        uint16_t c = text[end];
        if (c > 13) { // no TAB, CR, LF or vertical tab
          end++;
          continue;
        }
        if (tabs != nullptr && c == 9) break;
        if (!collapse && (c == 10 || c == 13)) break;
        if (c == 11) break;
        end++;
      }
    }
    if (end == pos) break;
    runs++;
    const uint16_t *shown = end - pos == 1 ? Ustring_replacementFormattingCharacter(text[pos]) : nullptr;
    if (shown != nullptr) {
      // A formatting character alone: its replacement text, measured without
      // a limit, stands in for it and takes no room.
      int32_t length = 0;
      while (shown[length] != 0) length++;
      int32_t box[4] = {};
      int fit = 0;
      err = Font_measureText(attrs->font, attrs->fontSize, attrs->decoration, &deco, Font_NoLimit,
                             shown, length, 0, 0, &fit, box);
      // The replacement text is constant: the object points at it.
      if (err == 0)
        err = Layout_createTextObject(state, attrs, item, 0, length, shown, box[2] - box[0], 0, box,
                                      text[pos]);
      if (err != 0) break;
      pos = end;
      if (afterBreak) break;
      continue;
    }
    int32_t limit = Font_NoLimit;
    int noLimit = (whiteSpace == Edr_StyleV_Nowrap && !Edr_Layout_List_hasContent(state->lineList)) ||
                  whiteSpace == Edr_StyleV_Pre || !(state->flags & Layout_Flag_Wrap);
    if (!noLimit) limit = free < 0 ? 0 : free;
    int32_t box[4] = {};
    int fit = 0;
    int32_t count = end - pos;
    err = Font_measureText(attrs->font, attrs->fontSize, attrs->decoration, &deco, limit,
                           text + pos, count, attrs->letterSpacing, attrs->wordSpacing, &fit, box);
    if (err != 0) break;
    if (fit < count && Layout_isSpace(text[pos + fit])) {
      while (fit < count && Layout_isSpace(text[pos + fit])) fit++;
    }
    if (fit > 0 && (box[2] - box[0] < 1 || box[3] - box[1] < 1)) {
      Pal_Mem_free(copy);
      Pal_Mem_free(number);
      return Layout_Status_NothingToShow;
    }
    int32_t piece = fit;
    int32_t consumed = fit;
    if (fit < count) {
      full = 1;
      breakRun(&pass, pos, end, fit, free, &piece, &consumed);
    }
    if (piece > 0) {
      err = placePiece(&pass, pos, piece, fit, count, limit, noLimit, box);
      if (err != 0) break;
    }
    pos += consumed;
    if (afterBreak) break;
  }
  int endsInSpace = n > 0 && Layout_isSpace(text[n - 1]);
  Pal_Mem_free(copy);
  Pal_Mem_free(number);
  if (err != 0) return err;
  if (pos < total) {
    item->offset += pos;
    *textLeft = 1;
    return full ? Layout_Status_NoRoom : 0;
  }
  *pendingSpace = endsInSpace;
  item->offset += pos;
  return full ? Layout_Status_NoRoom : 0;
}

int Layout_conditionalCopyAndTransform(const uint16_t *text, int32_t length, int startsWord,
                                       uint16_t **copy, int32_t transform) {
  if (transform != Edr_StyleV_Uppercase && transform != Edr_StyleV_Lowercase &&
      transform != Edr_StyleV_Capitalize)
    return 0;
  if (*copy == nullptr) {
    *copy = (uint16_t *)Pal_Mem_malloc(sizeof(uint16_t) * (size_t)(length > 0 ? length : 1));
    if (*copy == nullptr) return 1;
    for (int32_t i = 0; i < length; i++) (*copy)[i] = text[i];
  }
  uint16_t *t = *copy;
  for (int32_t i = 0; i < length; i++) {
    uint16_t c = t[i];
    int start = i == 0 ? startsWord : Layout_isSpace(t[i - 1]);
    if (transform == Edr_StyleV_Uppercase || (transform == Edr_StyleV_Capitalize && start)) {
      if (c >= 'a' && c <= 'z') c = (uint16_t)(c - 32);
    } else if (transform == Edr_StyleV_Lowercase) {
      if (c >= 'A' && c <= 'Z') c = (uint16_t)(c + 32);
    }
    t[i] = c;
  }
  return 0;
}

int Layout_setBBoxOnObject(Edr_Layout_StaticObject *object) {
  Layout_TextPart *t = (Layout_TextPart *)Edr_Layout_StaticObject_part(object);
  if (t->attrs == nullptr || t->text == nullptr) return 0;
  Font_Decoration deco;
  Layout_TextAttrs_decoration(t->attrs, &deco);
  int32_t box[4] = {};
  int fit = 0;
  int err = Font_measureText(t->attrs->font, t->attrs->fontSize, t->attrs->decoration, &deco,
                             Font_NoLimit, t->text, t->length, t->attrs->letterSpacing,
                             t->attrs->wordSpacing, &fit, box);
  if (err != 0) return err;
  object->box = BoundingBox{0, box[1], fit < t->length ? 0x7FFFFFFF : box[2], box[3]};
  return 0;
}
