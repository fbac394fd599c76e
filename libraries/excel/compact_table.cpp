// Sheet layout, drawing and text extraction. A sheet is laid out whole:
// one static object carries its background fills, border bands and rulers
// and draws them as one path per colour; each cell's text becomes ordinary
// text objects of the page, placed and cropped by the cell's alignment and
// the free room beside it.
#include "libraries/excel/compact_table.h"

#include <string.h>

#include "libraries/edr/edr.h"
#include "libraries/edr/edr_object.h"
#include "libraries/excel/border_lists.h"
#include "libraries/excel/cell_fills.h"
#include "libraries/fonts/font.h"
#include "libraries/layout/layout.h"
#include "libraries/layout/layout_flow.h"
#include "libraries/layout/layout_style.h"
#include "libraries/layout/text_attrs.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/rasteriser/fixed_point.h"
#include "libraries/rasteriser/figure.h"
#include "libraries/rasteriser/path.h"
#include "libraries/rasteriser/screen.h"
#include "libraries/rasteriser/transform.h"
#include "libraries/rasteriser/wasp.h"
#include "libraries/strings/text/ustring.h"
#include "libraries/render/box_renderer.h"
#include "libraries/render/layout_objects.h"
#include "libraries/render/renderer.h"
#include "libraries/styles/edr_style.h"
#include "libraries/styles/edr_style_context.h"
#include "libraries/styles/edr_style_ids.h"

namespace {

constexpr int32_t Inset = 1747;
constexpr int32_t Unbounded = (1 << 29) - 1;
constexpr int32_t LineWidth = 1638;

/* ---- geometry ---- */

int64_t rowTop(const CompactTable_TableSizes *s, int32_t row) {
  if (row <= 0) return 0;
  if (row > s->rowCount) row = s->rowCount;
  return s->rowBottoms[row - 1];
}

int64_t rowBottom(const CompactTable_TableSizes *s, int32_t row) {
  if (s->rowCount == 0) return 0;
  if (row >= s->rowCount) row = s->rowCount - 1;
  if (row < 0) return 0;
  return s->rowBottoms[row];
}

// Left edges of the columns, columnCount + 1 entries (the last the right edge).
int64_t *columnLefts(const CompactTable_TableSizes *s) {
  auto *x = (int64_t *)Pal_Mem_malloc(((size_t)s->columnCount + 1) * sizeof(int64_t));
  if (x == nullptr) return nullptr;
  x[0] = 0;
  for (int32_t c = 0; c < s->columnCount; c++) x[c + 1] = x[c] + s->columnWidths[c];
  return x;
}

int32_t clampColumn(const CompactTable_TableSizes *s, int32_t c) {
  return c < 0 ? 0 : c > s->columnCount ? s->columnCount : c;
}

// h / tan(a) for -89 <= a <= 89, a != 0; else 0.
int32_t slantOffset(int64_t h, int32_t a) {
  if (a == 0 || a < -89 || a > 89) return 0;
  int32_t t = tanDegrees(a < 0 ? -a : a);
  if (t == 0) return 0;
  int64_t e = h * 65536 / t;
  return (int32_t)(a < 0 ? -e : e);
}

void packColour(uint8_t out[4], uint32_t rgba) {
  out[0] = (uint8_t)rgba, out[1] = (uint8_t)(rgba >> 8), out[2] = (uint8_t)(rgba >> 16), out[3] = (uint8_t)(rgba >> 24);
}

void segmentColour(const CompactTable *table, const CompactTable_BorderSegment *g, uint8_t out[4]) {
  if (g->colourIndex == CompactTable_OwnColour) {
    memcpy(out, g->colour, 4);
    return;
  }
  int index = g->colourIndex < 56 ? g->colourIndex : 0;
  if (table->workbook != nullptr) {
    memcpy(out, table->workbook->palette[index], 3);
    out[3] = 255;
  } else {
    out[0] = out[1] = out[2] = 0, out[3] = 255;
  }
}

/* ---- background ---- */

struct FillWalk {
  const CompactTable *table;
  const int64_t *lefts;
  int32_t originX;
  int64_t mirror; // 0 left to right
  Layout_CompactTable_Background *background;
  int32_t counted;
  Kelda_Context *ctx;
};

int countFill(const CompactTable_Fill *, void *data, int *) {
  auto *w = (FillWalk *)data;
  if (++w->counted % 32 == 0) Pal_Thread_allowYield(w->ctx);
  return 0;
}

int addFill(const CompactTable_Fill *fill, void *data, int *stop) {
  auto *w = (FillWalk *)data;
  Layout_CompactTable_Background *b = w->background;
  if (b->count >= w->counted) {
    *stop = 1;
    return 0;
  }
  const CompactTable_TableSizes *s = w->table->sizes;
  int32_t lastRow = fill->last != nullptr ? fill->last->row : fill->firstRow;
  int32_t lastColumn = fill->last != nullptr ? fill->last->column : fill->firstColumn;
  int64_t left = w->originX + w->lefts[clampColumn(s, fill->firstColumn)];
  int64_t right = w->originX + w->lefts[clampColumn(s, lastColumn + 1)];
  int64_t top = rowTop(s, fill->firstRow), bottom = rowBottom(s, lastRow);
  Layout_CompactTable_Fill &f = b->fills[b->count++];
  f.corner[0] = {(int32_t)left, (int32_t)-bottom};
  f.corner[1] = {(int32_t)right, (int32_t)-bottom};
  f.corner[2] = {(int32_t)right, (int32_t)-top};
  f.corner[3] = {(int32_t)left, (int32_t)-top};
  CompactTable_CellAddress first = {fill->firstRow, fill->firstColumn};
  CompactTable_CellAddress after = {fill->firstRow, lastColumn + 1};
  int leftSlant = 0, rightSlant = 0;
  CompactTable_getFillRotation(w->table, &first, 1, &leftSlant);
  CompactTable_getFillRotation(w->table, &after, 2, &rightSlant);
  int64_t h = bottom - top;
  f.corner[2].x += slantOffset(h, rightSlant);
  f.corner[3].x += slantOffset(h, leftSlant);
  if (w->mirror != 0) {
    for (Point &p : f.corner) p.x = (int32_t)(w->mirror - p.x);
    Point t = f.corner[0];
    f.corner[0] = f.corner[1], f.corner[1] = t;
    t = f.corner[2];
    f.corner[2] = f.corner[3], f.corner[3] = t;
  }
  packColour(f.colour, CompactTable_Fill_getRgb(w->table, fill));
  if (b->count % 32 == 0) Pal_Thread_allowYield(w->ctx);
  return 0;
}

/* ---- borders ---- */

int buildBorders(const CompactTable *table, const int64_t *lefts, int32_t originX, int64_t mirror,
                 Kelda_Context *ctx, Layout_CompactTable_Borders *out) {
  const CompactTable_TableSizes *s = table->sizes;
  const CompactTable_BorderLists *lists = table->borders;
  int32_t h = 0, v = 0, sl = 0;
  for (int32_t r = 0; r <= s->rowCount; r++)
    for (int32_t i = 0; i < lists->horizontal[r].count; i++)
      if (lists->horizontal[r].segments[i].style != 0) h++;
  for (int32_t c = 0; c <= s->columnCount; c++)
    for (int32_t i = 0; i < lists->vertical[c].count; i++) {
      const CompactTable_BorderSegment &g = lists->vertical[c].segments[i];
      if (g.style == 0) continue;
      if (g.slant[0] != 0)
        sl++;
      else
        v++;
    }
  out->horizontal = (Layout_CompactTable_HorizontalSegment *)Pal_Mem_calloc(h > 0 ? h : 1, sizeof *out->horizontal);
  out->vertical = (Layout_CompactTable_VerticalSegment *)Pal_Mem_calloc(v > 0 ? v : 1, sizeof *out->vertical);
  out->sloped = (Layout_CompactTable_SlopedSegment *)Pal_Mem_calloc(sl > 0 ? sl : 1, sizeof *out->sloped);
  if (out->horizontal == nullptr || out->vertical == nullptr || out->sloped == nullptr) return 1;
  for (int32_t r = 0; r <= s->rowCount; r++) {
    const CompactTable_BorderLine &line = lists->horizontal[r];
    int64_t y = r < s->rowCount ? rowTop(s, r) : s->totalHeight;
    int64_t height = r < s->rowCount ? rowBottom(s, r) - rowTop(s, r) : 0;
    for (int32_t i = 0; i < line.count; i++) {
      const CompactTable_BorderSegment &g = line.segments[i];
      if (g.style == 0) continue;
      Layout_CompactTable_HorizontalSegment &o = out->horizontal[out->horizontalCount++];
      int64_t x0 = originX + lefts[clampColumn(s, g.first)] + slantOffset(height, g.slant[0]);
      int64_t x1 = originX + lefts[clampColumn(s, g.last + 1)] + slantOffset(height, g.slant[1]);
      if (mirror != 0) {
        int64_t t = mirror - x0;
        x0 = mirror - x1, x1 = t;
      }
      o.x0 = (int32_t)x0, o.x1 = (int32_t)x1, o.y = (int32_t)-y;
      segmentColour(table, &g, o.colour);
      o.width = g.style == CompactTable_Line_Double ? 2 * LineWidth : LineWidth;
      o.flags = (uint16_t)(g.style << 4 | 0xA);
    }
    if ((r + 1) % 128 == 0) Pal_Thread_allowYield(ctx);
  }
  for (int32_t c = 0; c <= s->columnCount; c++) {
    const CompactTable_BorderLine &line = lists->vertical[c];
    int64_t x = originX + lefts[c];
    for (int32_t i = 0; i < line.count; i++) {
      const CompactTable_BorderSegment &g = line.segments[i];
      if (g.style == 0) continue;
      int64_t top = rowTop(s, g.first), bottom = rowBottom(s, g.last);
      if (g.slant[0] == 0) {
        Layout_CompactTable_VerticalSegment &o = out->vertical[out->verticalCount++];
        o.x = (int32_t)(mirror != 0 ? mirror - x : x);
        o.yTop = (int32_t)-top, o.yBottom = (int32_t)-bottom;
        segmentColour(table, &g, o.colour);
        o.width = g.style == CompactTable_Line_Double ? 2 * LineWidth : LineWidth;
        o.flags = (uint16_t)(g.style << 4 | 0xA);
      } else {
        Layout_CompactTable_SlopedSegment &o = out->sloped[out->slopedCount++];
        int64_t xTop = x + slantOffset(bottom - top, g.slant[0]);
        o.x0 = (int32_t)(mirror != 0 ? mirror - x : x), o.y0 = (int32_t)-bottom;
        o.x1 = (int32_t)(mirror != 0 ? mirror - xTop : xTop), o.y1 = (int32_t)-top;
        segmentColour(table, &g, o.colour);
        o.width = g.style == CompactTable_Line_Double ? LineWidth : LineWidth / 2;
        o.style = g.style;
      }
    }
    if ((c + 1) % 256 == 0) Pal_Thread_allowYield(ctx);
  }
  return 0;
}

/* ---- cell text ---- */

// Text settings of one style rule, resolved once per layout.
struct RuleText {
  int ready;
  Layout_TextAttrs attrs;
  int32_t ascent, descent; // descent positive
  Layout_Colour colour;
  int32_t align;      // Left, Center, Right, Justify, Filled
  int32_t whiteSpace; // Wrap or Nowrap
  int32_t vertical;   // Top, Center, Bottom, Justify
  int32_t indent;
  int32_t rotation; // degrees, counter-clockwise
};

} // namespace

// The working record of one sheet layout.
struct Layout_CompactTable {
  Layout_State *state;
  Edr_Obj object;
  CompactTable *table;
  Edr_Style_Context *style; // private copy
  RuleText *cellRules;
  int32_t cellRuleCount;
  RuleText *fontRules;
  int32_t fontRuleCount;
  int64_t *lefts;
  int32_t originX;
  int64_t mirror;
  int32_t textRight;
  Layout_CompactTable_Background *background;
  Layout_CompactTable_Borders *borders;
  Layout_CompactTable_Rulers *rulers;
};

namespace {

using Work = Layout_CompactTable;

int resolve(Work *w, Edr_StyleRule *rule, RuleText *out) {
  Edr_Style_Context_useSingleRule(w->style, rule);
  int err = Layout_getTextAttrs(w->state, w->style, &out->attrs);
  if (err == 0) {
    out->attrs.decoration &= ~(uint32_t)Layout_Text_Collapse;
    int32_t a = 0, d = 0;
    if (out->attrs.font != nullptr) err = Font_getVerticalExtent(out->attrs.font, out->attrs.fontSize, &a, &d);
    out->ascent = a, out->descent = d < 0 ? -d : d;
  }
  if (err == 0) {
    Layout_Style_getColor(w->style, Edr_StyleP_Color, &out->colour, 1);
    int32_t align = Edr_StyleV_Left;
    Layout_Style_getValue(w->style, Edr_StyleP_TextAlign, &align);
    switch (align) {
    case Edr_StyleV_Center: case Edr_StyleV_Selection: align = Edr_StyleV_Center; break;
    case Edr_StyleV_Right: case Edr_StyleV_Justify: case Edr_StyleV_Filled: break;
    default: align = Edr_StyleV_Left; break;
    }
    out->align = align;
    int32_t ws = 0;
    Layout_Style_getValue(w->style, Edr_StyleP_WhiteSpace, &ws);
    out->whiteSpace = ws == Edr_StyleV_Wrap ? Edr_StyleV_Wrap : Edr_StyleV_Nowrap;
    int32_t v = Edr_StyleV_Bottom;
    Layout_Style_getValue(w->style, Edr_StyleP_KeldaTextBoxVerticalAlignment, &v);
    out->vertical = v == Edr_StyleV_Top || v == Edr_StyleV_Center || v == Edr_StyleV_Justify ? v : Edr_StyleV_Bottom;
    out->indent = 0;
    Layout_Style_getLength(w->style, Edr_StyleP_TextIndent, &out->indent);
    if (out->indent < 0) out->indent = 0;
    out->rotation = 0;
    Layout_Style_getNumber(w->style, Edr_StyleP_KeldaCellRotation, &out->rotation);
    if (out->rotation < -90 || out->rotation > 90) out->rotation = 0;
    out->ready = 1;
  }
  Edr_Style_Context_useSingleRule(w->style, nullptr);
  return err;
}

int cellRuleText(Work *w, const CompactTable_CellData *cell, RuleText **out) {
  *out = nullptr;
  const CompactTable_Workbook *wb = w->table->workbook;
  int32_t index = cell->ruleIndex;
  if (index >= w->cellRuleCount || wb->cellRules->rules[index] == nullptr) index = wb->defaultXf;
  if (index >= w->cellRuleCount || wb->cellRules->rules[index] == nullptr) return 0;
  RuleText *r = &w->cellRules[index];
  if (!r->ready) {
    int err = resolve(w, wb->cellRules->rules[index], r);
    if (err != 0) return err;
  }
  *out = r;
  return 0;
}

// The run's text settings: its font rule's face, size and colour with the
// cell rule's placement.
int runText(Work *w, const CompactTable_CellData *run, RuleText *cell, RuleText **out) {
  *out = cell;
  const CompactTable_Workbook *wb = w->table->workbook;
  if (run->fontIndex == 0 || run->fontIndex > w->fontRuleCount || wb->fontRules[run->fontIndex - 1] == nullptr)
    return 0;
  RuleText *r = &w->fontRules[run->fontIndex - 1];
  if (!r->ready) {
    int err = resolve(w, wb->fontRules[run->fontIndex - 1], r);
    if (err != 0) return err;
  }
  *out = r;
  return 0;
}

struct Placed {
  Edr_Layout_StaticObject *first, *last;
  int32_t width;
  int32_t ascent, descent;
};

int makeText(Work *w, RuleText *rt, const uint16_t *text, int32_t length, int32_t width,
             Edr_Layout_StaticObject **out) {
  *out = nullptr;
  Edr_Layout_StaticObject *o = Edr_Layout_StaticObject_create(LayoutObject_Text, 0);
  if (o == nullptr) return 1;
  auto *t = (Layout_TextPart *)Edr_Layout_StaticObject_part(o);
  o->source = w->object;
  t->length = length;
  t->text = (uint16_t *)text;
  t->colour = rt->colour;
  if (Layout_TextAttrs_getCached(&w->state->layoutContext->cache, &rt->attrs, &t->attrs) != 0) {
    Edr_Layout_StaticObject_destroy(o);
    return 1;
  }
  o->flags2 |= Layout_Flag2_CachedAttrs;
  o->box = BoundingBox{0, -rt->descent, width, rt->ascent};
  *out = o;
  return 0;
}

struct Line {
  Edr_Layout_StaticObject *first, *last;
  int32_t width, ascent, descent;
};

void appendToLine(Line *line, Edr_Layout_StaticObject *o, RuleText *rt, int32_t width) {
  o->dx = line->width;
  if (line->last != nullptr)
    line->last->next = o;
  else
    line->first = o;
  line->last = o;
  line->width += width;
  if (rt->ascent > line->ascent) line->ascent = rt->ascent;
  if (rt->descent > line->descent) line->descent = rt->descent;
}

void destroyChain(Edr_Layout_StaticObject *o) {
  while (o != nullptr) {
    Edr_Layout_StaticObject *next = o->next;
    Edr_Layout_StaticObject_destroy(o);
    o = next;
  }
}

// Lays one cell's runs into lines within room (no limit when not wrapping).
int layLines(Work *w, const CompactTable_CellData *cell, RuleText *cellText, int wrap, int32_t room,
             Line *lines, int32_t maxLines, int32_t *lineCount) {
  int32_t n = 0;
  lines[0] = Line{};
  int err = 0;
  for (const CompactTable_CellData *run = cell; run != nullptr && err == 0; run = run->nextRun) {
    if (run->text == nullptr) continue;
    RuleText *rt = nullptr;
    err = runText(w, run, cellText, &rt);
    if (err != 0) break;
    const uint16_t *p = run->text;
    while (*p != 0 && err == 0) {
      if (*p == 10 || *p == 13) {
        // A line break: a new line when wrapping, else nothing shown.
        int pair = p[0] == 13 && p[1] == 10;
        p += 1 + pair;
        if (wrap && n + 1 < maxLines) {
          if (lines[n].ascent == 0) lines[n].ascent = rt->ascent, lines[n].descent = rt->descent;
          lines[++n] = Line{};
        }
        continue;
      }
      // A piece: up to the next break (and, when wrapping, past the spaces
      // that follow the next word).
      const uint16_t *end = p;
      if (wrap) {
        while (*end == ' ') end++;
        while (*end != 0 && *end != ' ' && *end != 10 && *end != 13) end++;
      } else {
        while (*end != 0 && *end != 10 && *end != 13) end++;
      }
      int32_t width = 0;
      err = Layout_TextAttrs_measure(&rt->attrs, p, (int32_t)(end - p), &width);
      if (err != 0) break;
      if (wrap && lines[n].first != nullptr && lines[n].width + width > room && n + 1 < maxLines) {
        lines[++n] = Line{};
        while (*p == ' ') p++; // spaces at the break go
        if (p == end) continue;
        err = Layout_TextAttrs_measure(&rt->attrs, p, (int32_t)(end - p), &width);
        if (err != 0) break;
      }
      Edr_Layout_StaticObject *o = nullptr;
      err = makeText(w, rt, p, (int32_t)(end - p), width, &o);
      if (err != 0) break;
      appendToLine(&lines[n], o, rt, width);
      p = end;
    }
  }
  if (err != 0) {
    for (int32_t i = 0; i <= n; i++) destroyChain(lines[i].first);
    return err;
  }
  if (lines[n].ascent == 0) lines[n].ascent = cellText->ascent, lines[n].descent = cellText->descent;
  *lineCount = n + 1;
  return 0;
}

int hasText(const CompactTable_CellData *cell) {
  if (cell->type == CompactTable_CellType_Empty) return 0;
  for (const CompactTable_CellData *r = cell; r != nullptr; r = r->nextRun)
    if (r->text != nullptr && r->text[0] != 0) return 1;
  return 0;
}

// Rotated text: lines laid out along the rotated direction (as long as the
// cell's height allows at that angle), turned, and the turned block placed
// in the cell by its alignments: left, centre or right, and top, centre or
// bottom (the default). A right-to-left sheet turns the text the other way
// and places it in the mirrored cell with left and right exchanged.
int layRotated(Work *w, const CompactTable_CellData *cell, RuleText *rt, int64_t left, int64_t right, int64_t top,
               int64_t bottom) {
  int32_t a = w->mirror != 0 ? -rt->rotation : rt->rotation;
  int64_t sine = sinDegrees(a < 0 ? -a : a), cosine = sinDegrees(90 - (a < 0 ? -a : a));
  if (sine <= 0) return 0;
  int64_t along = (bottom - top) * 65536 / sine - 2 * Inset;
  int wrap = rt->whiteSpace == Edr_StyleV_Wrap;
  if (along < 1) return 0;
  enum { MaxLines = 16 };
  Line lines[MaxLines];
  int32_t count = 0;
  int err = layLines(w, cell, rt, wrap, (int32_t)(along > 0x7FFFFFFF ? 0x7FFFFFFF : along), lines, MaxLines, &count);
  if (err != 0) return err;
  int64_t s = a < 0 ? -sine : sine;
  Wasp_Transform turn = {(int32_t)cosine, (int32_t)s, (int32_t)-s, (int32_t)cosine, 0, 0};
  // The lines turned about the first baseline's start, and their extent.
  Edr_Layout_StaticObject *first = nullptr, *last = nullptr;
  BoundingBox extent = {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  int64_t lineTop = 0;
  for (int32_t i = 0; i < count; i++) {
    Line &l = lines[i];
    int64_t baseline = lineTop - (i == 0 ? 0 : l.ascent);
    Edr_Layout_StaticObject *o = l.first;
    l.first = nullptr;
    while (o != nullptr) {
      Edr_Layout_StaticObject *next = o->next;
      o->next = nullptr;
      int64_t ox = o->dx, oy = baseline;
      if (err == 0) err = Wasp_Transform_dup(&turn, &o->transform);
      if (err != 0) {
        Edr_Layout_StaticObject_destroy(o);
        o = next;
        continue;
      }
      o->dx = (int32_t)((ox * cosine - oy * s) / 65536);
      o->dy = (int32_t)((ox * s + oy * cosine) / 65536);
      Point corner[4] = {{o->box.x0, o->box.y0}, {o->box.x1, o->box.y0}, {o->box.x1, o->box.y1}, {o->box.x0, o->box.y1}};
      Point q[4];
      Wasp_Transform_transformPoints(corner, 4, q, &turn);
      BoundingBox b = {q[0].x, q[0].y, q[0].x, q[0].y};
      for (int k = 1; k < 4; k++) BoundingBox_update(&b, q[k]);
      o->box = b;
      BoundingBox placed = {o->dx + b.x0, o->dy + b.y0, o->dx + b.x1, o->dy + b.y1};
      BoundingBox_join(&extent, &placed);
      if (last != nullptr)
        last->next = o;
      else
        first = o;
      last = o;
      o = next;
    }
    lineTop = baseline - l.descent;
  }
  // The cell, inside its insets, in the sheet's coordinates.
  int64_t x0 = w->originX + left + Inset, x1 = w->originX + right - Inset;
  if (w->mirror != 0) {
    int64_t mirrored = w->mirror - x1;
    x1 = w->mirror - x0;
    x0 = mirrored;
  }
  int64_t yTop = -top - Inset, yBottom = -bottom + Inset;
  int32_t align = rt->align;
  if (w->mirror != 0) align = align == Edr_StyleV_Right ? Edr_StyleV_Left : align == Edr_StyleV_Center ? align : Edr_StyleV_Right;
  int64_t dx = align == Edr_StyleV_Center ? (x0 + x1 - extent.x0 - (int64_t)extent.x1) / 2
               : align == Edr_StyleV_Right ? x1 - extent.x1
                                           : x0 - extent.x0;
  int64_t dy = rt->vertical == Edr_StyleV_Top      ? yTop - extent.y1
               : rt->vertical == Edr_StyleV_Center ? (yTop + yBottom - extent.y0 - (int64_t)extent.y1) / 2
                                                   : yBottom - extent.y0;
  for (Edr_Layout_StaticObject *o = first; o != nullptr;) {
    Edr_Layout_StaticObject *next = o->next;
    o->next = nullptr;
    o->dx = (int32_t)(o->dx + dx);
    o->dy = (int32_t)(o->dy + dy);
    if (o->dx + o->box.x1 > w->textRight) w->textRight = o->dx + o->box.x1;
    Edr_Layout_List_addToEnd(w->state->lineList, o);
    o = next;
  }
  return err;
}

const CompactTable_MergeArea *mergeAt(const CompactTable *t, int32_t row, int32_t column) {
  for (uint16_t i = 0; i < t->store->mergeCount; i++) {
    const CompactTable_MergeArea &m = t->store->merges[i];
    if (row >= m.firstRow && row <= m.lastRow && column >= m.firstColumn && column <= m.lastColumn) return &m;
  }
  return nullptr;
}

int layCell(Work *w, int32_t index) {
  CompactTable *t = w->table;
  const CompactTable_TableSizes *s = t->sizes;
  const CompactTable_CellData *cell = &t->store->cells[index];
  if (!hasText(cell) || cell->row >= s->rowCount || cell->column >= s->columnCount) return 0;
  RuleText *rt = nullptr;
  int err = cellRuleText(w, cell, &rt);
  if (err != 0 || rt == nullptr) return err;

  const CompactTable_MergeArea *merge = mergeAt(t, cell->row, cell->column);
  int32_t lastColumn = cell->column, lastRow = cell->row;
  if (merge != nullptr) {
    lastColumn = merge->lastColumn, lastRow = merge->lastRow;
  } else {
    const CompactTable_CellData *end = CompactTable_lookupLastCenterAtSelection(t, index);
    if (end != nullptr && end->row == cell->row) lastColumn = end->column;
  }
  int64_t left = w->lefts[clampColumn(s, cell->column)];
  int64_t right = w->lefts[clampColumn(s, lastColumn + 1)];
  int64_t top = rowTop(s, cell->row), bottom = rowBottom(s, lastRow);
  int64_t width = right - left;
  int wrap = rt->whiteSpace == Edr_StyleV_Wrap || rt->align == Edr_StyleV_Justify;
  int32_t align = rt->align;

  // The room beside the cell into which unwrapped text may spill.
  int64_t leftSpace = 0, rightSpace = 0;
  if (!wrap && merge == nullptr) {
    int64_t limitLeft = 0, limitRight = -1;
    for (int32_t i = index - 1; i >= 0; i--) {
      const CompactTable_CellData &c = t->store->cells[i];
      if (c.row != cell->row) break;
      if (hasText(&c) || mergeAt(t, c.row, c.column) != nullptr) {
        limitLeft = w->lefts[clampColumn(s, c.column + 1)];
        break;
      }
    }
    for (int32_t i = index + 1; i < t->store->count; i++) {
      const CompactTable_CellData &c = t->store->cells[i];
      if (c.row != cell->row) break;
      if (c.column > lastColumn && (hasText(&c) || mergeAt(t, c.row, c.column) != nullptr)) {
        limitRight = w->lefts[clampColumn(s, c.column)];
        break;
      }
    }
    for (uint16_t m = 0; m < t->store->mergeCount; m++) {
      const CompactTable_MergeArea &a = t->store->merges[m];
      if (cell->row < a.firstRow || cell->row > a.lastRow) continue;
      int64_t aLeft = w->lefts[clampColumn(s, a.firstColumn)], aRight = w->lefts[clampColumn(s, a.lastColumn + 1)];
      if (a.firstColumn > lastColumn && (limitRight < 0 || aLeft < limitRight)) limitRight = aLeft;
      if (a.lastColumn < cell->column && aRight > limitLeft) limitLeft = aRight;
    }
    leftSpace = left - limitLeft;
    rightSpace = limitRight < 0 ? Unbounded : limitRight - right;
    if (leftSpace < 0) leftSpace = 0;
    if (rightSpace < 0) rightSpace = 0;
  }
  if (rt->rotation != 0) return layRotated(w, cell, rt, left, right, top, bottom);
  int64_t room = width - 2 * Inset - rt->indent;
  if (room < 1) return 0;

  enum { MaxLines = 64 };
  Line lines[MaxLines];
  int32_t count = 0;
  err = layLines(w, cell, rt, wrap, (int32_t)room, lines, MaxLines, &count);
  if (err != 0) return err;

  // Vertical placement: lines stacked from the top, then moved down by the
  // room left for bottom and centred text.
  int64_t height = 0;
  for (int32_t i = 0; i < count; i++) height += lines[i].ascent + lines[i].descent;
  int64_t cellHeight = bottom - top, shift = 0;
  if (cellHeight > height) {
    if (rt->vertical == Edr_StyleV_Bottom) shift = cellHeight - height;
    if (rt->vertical == Edr_StyleV_Center) shift = (cellHeight - height) / 2;
  }
  int64_t cursor = -(top + shift);
  int64_t cropLeft = left + Inset, cropRight = right - Inset;
  if (!wrap && merge == nullptr) {
    if (align == Edr_StyleV_Left) cropRight += rightSpace;
    if (align == Edr_StyleV_Center) cropLeft -= leftSpace, cropRight += rightSpace;
    if (align == Edr_StyleV_Right) cropLeft -= leftSpace;
  }
  if (cropRight > left + Unbounded) cropRight = left + Unbounded;
  Edr_Layout_List *cellList = Edr_Layout_List_create();
  if (cellList == nullptr) {
    for (int32_t i = 0; i < count; i++) destroyChain(lines[i].first);
    return 1;
  }
  for (int32_t i = 0; i < count; i++) {
    Line &l = lines[i];
    int64_t x;
    if (align == Edr_StyleV_Right)
      x = right - Inset - l.width;
    else if (align == Edr_StyleV_Center)
      x = left + (width - l.width) / 2;
    else
      x = left + Inset + rt->indent;
    int64_t baseline = cursor - l.ascent;
    for (Edr_Layout_StaticObject *o = l.first; o != nullptr;) {
      Edr_Layout_StaticObject *next = o->next;
      o->next = nullptr;
      int64_t ox = w->originX + x + o->dx;
      if (w->mirror != 0) ox = w->mirror - (ox + (o->box.x1 - o->box.x0));
      o->dx = (int32_t)ox;
      o->dy = (int32_t)baseline;
      Edr_Layout_List_addToEnd(cellList, o);
      o = next;
    }
    cursor -= l.ascent + l.descent;
  }
  int64_t cl = w->originX + cropLeft, cr = w->originX + cropRight;
  if (w->mirror != 0) {
    int64_t a = w->mirror - cr;
    cr = w->mirror - cl, cl = a;
  }
  // Text shows within the cell's rows (a line mostly outside them goes).
  BoundingBox crop = {(int32_t)cl, (int32_t)-bottom, (int32_t)cr, (int32_t)-top};
  err = Edr_Layout_List_cropToBox(cellList, &crop, 0);
  if (err == 0) {
    BoundingBox extent;
    Layout_Box_invalidate(&extent);
    Edr_Layout_List_getBoundingBox(cellList, &extent);
    if (Layout_Box_valid(&extent) && extent.x1 > w->textRight) w->textRight = extent.x1;
    err = Edr_Layout_List_concatenate(w->state->lineList, cellList);
  } else {
    Edr_Layout_List_destroyContent(cellList);
  }
  Edr_Layout_List_destroy(cellList);
  return err;
}

} // namespace

void Layout_CompactTable_destroy(Layout_CompactTable *record, int full) {
  if (record == nullptr) return;
  Pal_Mem_free(record->cellRules);
  Pal_Mem_free(record->fontRules);
  Pal_Mem_free(record->lefts);
  Edr_Style_Context_destroy(record->style);
  if (full) {
    Layout_CompactTable_Background_destroy(record->background);
    Layout_CompactTable_Borders_destroy(record->borders);
    Layout_CompactTable_Rulers_destroy(record->rulers);
  }
  Pal_Mem_free(record);
}

/* ---- records ---- */

void Layout_CompactTable_Background_destroy(void *background) {
  auto *b = (Layout_CompactTable_Background *)background;
  if (b == nullptr) return;
  Pal_Mem_free(b->fills);
  Pal_Mem_free(b);
}

void Layout_CompactTable_Borders_destroy(void *borders) {
  auto *b = (Layout_CompactTable_Borders *)borders;
  if (b == nullptr) return;
  Pal_Mem_free(b->horizontal);
  Pal_Mem_free(b->vertical);
  Pal_Mem_free(b->sloped);
  Pal_Mem_free(b);
}

void Layout_CompactTable_Rulers_destroy(void *rulers) { Pal_Mem_free(rulers); }

Layout_CompactTable_Rulers *Layout_CompactTable_Rulers_create(int32_t columns, int32_t rows) {
  if (columns < 0 || rows < 0 || columns > 0x100000 || rows > 0x1000000) return nullptr;
  size_t bytes = sizeof(Layout_CompactTable_Rulers) + ((size_t)columns + (size_t)rows) * sizeof(int32_t);
  auto *r = (Layout_CompactTable_Rulers *)Pal_Mem_calloc(1, bytes);
  if (r == nullptr) return nullptr;
  r->columns = columns;
  r->rows = rows;
  r->columnEnds = (int32_t *)(r + 1);
  r->rowEnds = r->columnEnds + columns;
  return r;
}

/* ---- layout ---- */

int Layout_processCompactTable(Layout_State *state, Layout_Item *item) {
  if (state == nullptr || item == nullptr || item->object == nullptr) return 16;
  CompactTable **slot = Edr_getCompactTableData(item->object);
  CompactTable *table = slot != nullptr ? *slot : nullptr;
  if (table == nullptr || table->sizes == nullptr || table->store == nullptr || table->borders == nullptr)
    return 0;
  const CompactTable_TableSizes *s = table->sizes;
  Work *w = (Work *)Pal_Mem_calloc(1, sizeof(Work));
  if (w == nullptr) return 1;
  w->state = state;
  w->object = item->object;
  w->table = table;
  w->originX = state->block.lineStartX;
  w->textRight = w->originX;
  int err = 0;
  w->style = item->style;
  if (w->style != nullptr) {
    Edr_Style_Context_newRef(w->style);
    err = Edr_Style_Context_copyAndRelease(&w->style);
    if (err != 0) {
      Layout_CompactTable_destroy(w, 1);
      return err;
    }
  }
  const CompactTable_Workbook *wb = table->workbook;
  w->cellRuleCount = wb != nullptr && wb->cellRules != nullptr ? wb->cellRules->count : 0;
  w->fontRuleCount = wb != nullptr ? wb->fontRuleCount : 0;
  w->cellRules = (RuleText *)Pal_Mem_calloc(w->cellRuleCount > 0 ? w->cellRuleCount : 1, sizeof(RuleText));
  w->fontRules = (RuleText *)Pal_Mem_calloc(w->fontRuleCount > 0 ? w->fontRuleCount : 1, sizeof(RuleText));
  w->lefts = columnLefts(s);
  auto *background = w->background =
      (Layout_CompactTable_Background *)Pal_Mem_calloc(1, sizeof(Layout_CompactTable_Background));
  auto *borders = w->borders = (Layout_CompactTable_Borders *)Pal_Mem_calloc(1, sizeof(Layout_CompactTable_Borders));
  Layout_CompactTable_Rulers *rulers = w->rulers = Layout_CompactTable_Rulers_create(s->columnCount, s->rowCount);
  if (w->cellRules == nullptr || w->fontRules == nullptr || w->lefts == nullptr || background == nullptr ||
      borders == nullptr || rulers == nullptr)
    err = 1;
  if (err == 0 && table->rightToLeft) w->mirror = s->totalWidth + 2 * (int64_t)w->originX;

  // Background fills.
  FillWalk walk = {table, w->lefts, w->originX, w->mirror, background, 0, state->ctx};
  if (err == 0) err = CompactTable_foreachFill(table, countFill, &walk);
  if (err == 0 && walk.counted > 0) {
    background->fills = (Layout_CompactTable_Fill *)Pal_Mem_calloc(walk.counted, sizeof(Layout_CompactTable_Fill));
    if (background->fills == nullptr) err = 1;
    if (err == 0) err = CompactTable_foreachFill(table, addFill, &walk);
  }
  // Cell texts, on a list of their own until the whole sheet is laid out.
  Edr_Layout_List *mainLine = state->lineList;
  Edr_Layout_List *texts = err == 0 ? Edr_Layout_List_create() : nullptr;
  if (err == 0 && texts == nullptr) err = 1;
  // Numbers shown for the first time get their texts (a cell's layout looks
  // at its neighbours' texts too).
  for (int32_t i = 0; i < table->store->count && err == 0; i++)
    err = CompactTable_showCellText(table, &table->store->cells[i]);
  if (err == 0) {
    state->lineList = texts;
    for (int32_t i = 0; i < table->store->count && err == 0; i++) {
      Pal_Thread_allowYield(state->ctx);
      err = layCell(w, i);
    }
    state->lineList = mainLine;
  }
  if (err == 0) err = buildBorders(table, w->lefts, w->originX, w->mirror, state->ctx, borders);
  if (err == 0) {
    rulers->x1 = w->originX;
    for (int32_t c = 0; c < s->columnCount; c++) rulers->columnEnds[c] = (int32_t)w->lefts[c + 1];
    for (int32_t r = 0; r < s->rowCount; r++) rulers->rowEnds[r] = (int32_t)s->rowBottoms[r];
    if (borders->verticalCount > 0) {
      int32_t half = CompactTable_getLineHalfWidth(borders->vertical[0].width, borders->vertical[0].flags >> 4);
      rulers->columnHalfWidth = rulers->rowHalfWidth = half;
    }
  }
  Edr_Layout_StaticObject *o = nullptr;
  if (err == 0) {
    o = Edr_Layout_StaticObject_create(LayoutObject_CompactTable, 0);
    if (o == nullptr) err = 1;
  }
  if (err != 0) {
    if (texts != nullptr) {
      Edr_Layout_List_destroyContent(texts);
      Edr_Layout_List_destroy(texts);
    }
    Layout_CompactTable_destroy(w, 1);
    return err;
  }
  auto *part = (Layout_CompactTablePart *)Edr_Layout_StaticObject_part(o);
  part->background = background;
  part->borders = borders;
  part->rulers = rulers;
  o->source = item->object;
  BoundingBox box = {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  CompactTable_getBBox(state->ctx, o, &box);
  BoundingBox sheet = {w->originX, (int32_t)-s->totalHeight, (int32_t)(w->originX + s->totalWidth), 0};
  if (box.x0 > box.x1) box = sheet;
  BoundingBox_join(&box, &sheet);
  o->box = box;
  Edr_Layout_List_setZorder(state->lineList, 0);
  Edr_Layout_List_addToBeginning(state->lineList, o);
  Edr_Layout_List_setZorder(state->lineList, Layout_ZOrder_Normal);
  err = Edr_Layout_List_concatenate(state->lineList, texts);
  Edr_Layout_List_destroy(texts);
  int32_t reached = box.x1 > w->textRight ? box.x1 : w->textRight;
  if (reached > state->block.lineStartX) state->block.lineStartX = reached;
  Layout_CompactTable_destroy(w, 0);
  return err;
}

/* ---- drawing ---- */

int32_t CompactTable_getLineHalfWidth(int32_t width, int32_t style) {
  switch (style) {
  case CompactTable_Line_None: return 0;
  case CompactTable_Line_Medium: case CompactTable_Line_MediumDashed: case CompactTable_Line_MediumDashDot:
  case CompactTable_Line_MediumDashDotDot: case CompactTable_Line_SlantedDashDot: return width / 2;
  case CompactTable_Line_Thick: return width;
  case CompactTable_Line_Hair: case CompactTable_Line_Grid: return width / 8;
  default: return width / 4;
  }
}

void DisplayList_CompactTable_calculateHorizontalBorderPoints(const Layout_CompactTable_HorizontalSegment *g,
                                                              Point p[4]) {
  int32_t h = CompactTable_getLineHalfWidth(g->width, g->flags >> 4);
  p[0] = {g->x0, g->y - h}, p[1] = {g->x1, g->y - h}, p[2] = {g->x1, g->y + h}, p[3] = {g->x0, g->y + h};
  switch (g->flags & 3) {
  case 0: p[0].x += h, p[3].x -= h; break;
  case 1: p[0].x -= h, p[3].x += h; break;
  default: break;
  }
  switch (g->flags & 12) {
  case 0: p[2].x -= h, p[1].x += h; break;
  case 4: p[2].x += h, p[1].x -= h; break;
  default: break;
  }
}

void DisplayList_CompactTable_calculateVerticalBorderPoints(const Layout_CompactTable_VerticalSegment *g,
                                                            Point p[4]) {
  int32_t h = CompactTable_getLineHalfWidth(g->width, g->flags >> 4);
  p[0] = {g->x - h, g->yTop}, p[1] = {g->x - h, g->yBottom}, p[2] = {g->x + h, g->yBottom},
  p[3] = {g->x + h, g->yTop};
  switch (g->flags & 3) {
  case 0: p[1].y += h, p[0].y -= h; break;
  case 1: p[1].y -= h, p[0].y += h; break;
  default: break;
  }
  switch (g->flags & 12) {
  case 0: p[3].y -= h, p[2].y += h; break;
  case 4: p[3].y += h, p[2].y -= h; break;
  default: break;
  }
}

void DisplayList_CompactTable_calculateSlopedBorderPoints(const Layout_CompactTable_SlopedSegment *g, Point p[4]) {
  int32_t h = CompactTable_getLineHalfWidth(g->width, g->style);
  // The segment turned a quarter turn about its start, cut to length h.
  int64_t dx = (int64_t)g->x1 - g->x0, dy = (int64_t)g->y1 - g->y0;
  int64_t nx = -dy, ny = dx;
  int64_t length = 0;
  {
    // Integer square root of the squared length.
    uint64_t v = (uint64_t)(nx * nx + ny * ny), r = 0, bit = (uint64_t)1 << 62;
    while (bit > v) bit >>= 2;
    while (bit != 0) {
      if (v >= r + bit) {
        v -= r + bit;
        r = (r >> 1) + bit;
      } else {
        r >>= 1;
      }
      bit >>= 2;
    }
    length = (int64_t)r;
  }
  int32_t ox = length > 0 ? (int32_t)(nx * h / length) : 0, oy = length > 0 ? (int32_t)(ny * h / length) : 0;
  p[0] = {g->x0 + ox, g->y0 + oy}, p[1] = {g->x1 + ox, g->y1 + oy};
  p[2] = {g->x1 - ox, g->y1 - oy}, p[3] = {g->x0 - ox, g->y0 - oy};
}

int SharedPath_addTetragon(SharedPath **list, const uint8_t colour[4], const Point p[4]) {
  SharedPath *e = *list;
  while (e != nullptr && memcmp(e->colour, colour, 4) != 0) e = e->next;
  if (e == nullptr) {
    e = (SharedPath *)Pal_Mem_calloc(1, sizeof(SharedPath));
    if (e == nullptr) return 1;
    int err = Wasp_Path_create(&e->path, 0x10000);
    if (err != 0) {
      Pal_Mem_free(e);
      return err;
    }
    memcpy(e->colour, colour, 4);
    e->next = *list;
    *list = e;
  }
  int err = Wasp_Path_moveTo(e->path, p[0].x, p[0].y);
  for (int i = 1; i < 4 && err == 0; i++) err = Wasp_Path_lineTo(e->path, p[i].x, p[i].y);
  if (err == 0) err = Wasp_Path_close(e->path);
  return err;
}

void SharedPath_destroyList(SharedPath *list) {
  while (list != nullptr) {
    SharedPath *next = list->next;
    Wasp_Path_destroy(list->path);
    Pal_Mem_free(list);
    list = next;
  }
}

int SharedPath_drawList(Kelda_Context *ctx, const Renderer_Options *options, SharedPath *list,
                        const Wasp_Transform *transform, const Wasp_Effect *effects, Renderer_Target *target) {
  Wasp_Figure *figure = target->screen->figure;
  if (figure == nullptr) return Error_BadArgument;
  int err = 0;
  for (SharedPath *e = list; e != nullptr && err == 0; e = e->next) {
    err = Renderer_testShutdown(ctx, options);
    if (err == Error_Renderer_Shutdown) break;
    Error_signalOomIfOom(err);
    err = 0;
    Wasp_Path_complete(e->path);
    figure->shapeKind = Wasp_FigureShape_Path;
    figure->shape.path = {};
    figure->shape.path.path = e->path;
    figure->shape.path.level = Renderer_flatness(options, options->pathQuality);
    figure->shape.path.transform = transform;
    figure->shape.path.fillRule = 0;
    uint32_t rgb = e->colour[0] | (uint32_t)e->colour[1] << 8 | (uint32_t)e->colour[2] << 16;
    Renderer_setSolid(figure, rgb, e->colour[3]);
    err = Renderer_displayFigure(figure, effects, target);
  }
  figure->shape.path.path = nullptr;
  figure->shape.path.transform = nullptr;
  return err;
}

namespace {

int outside(const Point p[4], const Wasp_Transform *t, const BoundingBox *clip) {
  if (clip == nullptr) return 0;
  Point q[4];
  Wasp_Transform_transformPoints(p, 4, q, t);
  BoundingBox b = {q[0].x, q[0].y, q[0].x, q[0].y};
  for (int i = 1; i < 4; i++) BoundingBox_update(&b, q[i]);
  BoundingBox_intersect(&b, clip);
  return b.x0 > b.x1 || b.y0 > b.y1;
}

// The middle third of a band, the other way round.
void middleThird(const Point p[4], Point q[4]) {
  q[0] = {p[3].x - (p[3].x - p[0].x) / 3, p[3].y - (p[3].y - p[0].y) / 3};
  q[1] = {p[2].x - (p[2].x - p[1].x) / 3, p[2].y - (p[2].y - p[1].y) / 3};
  q[2] = {p[1].x + (p[2].x - p[1].x) / 3, p[1].y + (p[2].y - p[1].y) / 3};
  q[3] = {p[0].x + (p[3].x - p[0].x) / 3, p[0].y + (p[3].y - p[0].y) / 3};
}

// A band thinner than a device pixel (grid and hair lines at screen
// resolutions) is widened to one pixel about its middle, so that it shows.
void widenToPixel(Point p[4], int horizontal, int32_t pixel) {
  if (pixel <= 0) return;
  if (horizontal) {
    int32_t low = p[0].y < p[3].y ? p[0].y : p[3].y, high = p[0].y < p[3].y ? p[3].y : p[0].y;
    if (high - low >= pixel) return;
    int32_t mid = low + (high - low) / 2;
    p[0].y = p[1].y = mid - pixel / 2;
    p[2].y = p[3].y = mid - pixel / 2 + pixel;
  } else {
    int32_t low = p[0].x < p[3].x ? p[0].x : p[3].x, high = p[0].x < p[3].x ? p[3].x : p[0].x;
    if (high - low >= pixel) return;
    int32_t mid = low + (high - low) / 2;
    p[0].x = p[1].x = mid - pixel / 2;
    p[2].x = p[3].x = mid - pixel / 2 + pixel;
  }
}

int addBand(SharedPath **list, const uint8_t colour[4], const Point p[4], int style, const Wasp_Transform *t,
            const BoundingBox *clip) {
  if (outside(p, t, clip)) return 0;
  int err = SharedPath_addTetragon(list, colour, p);
  if (err == 0 && style == CompactTable_Line_Double) {
    Point q[4];
    middleThird(p, q);
    err = SharedPath_addTetragon(list, colour, q);
  }
  return err;
}

} // namespace

int CompactTable_draw(Kelda_Context *ctx, Edr_Layout_StaticObject *o, const BoundingBox *visible,
                      const Wasp_Transform *view, Renderer_Target *target, Renderer_Options *options,
                      Renderer_Info *) {
  auto *part = (Layout_CompactTablePart *)Edr_Layout_StaticObject_part(o);
  auto *background = (Layout_CompactTable_Background *)part->background;
  auto *borders = (Layout_CompactTable_Borders *)part->borders;
  const Wasp_Effect *effects = Renderer_getFillEffects(ctx, o->flags2 & Layout_Flag2_EffectMask);
  Wasp_Transform own = o->transform != nullptr ? *o->transform : *Wasp_Transform_getId();
  own.tx += o->dx;
  own.ty += o->dy;
  Wasp_Transform full = own;
  if (view != nullptr) Wasp_Transform_update(&full, view);
  SharedPath *list = nullptr;
  int err = 0;
  for (int32_t i = 0; background != nullptr && i < background->count && err == 0; i++) {
    const Layout_CompactTable_Fill &f = background->fills[i];
    if (!outside(f.corner, &own, visible)) err = SharedPath_addTetragon(&list, f.colour, f.corner);
  }
  if (err == 0) err = SharedPath_drawList(ctx, options, list, &full, effects, target);
  SharedPath_destroyList(list);
  list = nullptr;
  if (err != 0 || borders == nullptr) return err;
  // One device pixel in the object's units.
  int32_t resolution = target->screen != nullptr && target->screen->colour.resolution > 0
                           ? target->screen->colour.resolution
                           : 96;
  int64_t scale = full.a < 0 ? -(int64_t)full.a : full.a;
  if (scale == 0) scale = full.b < 0 ? -(int64_t)full.b : full.b;
  int32_t pixel = scale > 0 ? (int32_t)(((int64_t)65536 * 65536 / resolution) / scale) : 0;
  Point p[4];
  for (int32_t i = 0; i < borders->horizontalCount && err == 0; i++) {
    DisplayList_CompactTable_calculateHorizontalBorderPoints(&borders->horizontal[i], p);
    widenToPixel(p, 1, pixel);
    err = addBand(&list, borders->horizontal[i].colour, p, borders->horizontal[i].flags >> 4, &own, visible);
  }
  for (int32_t i = 0; i < borders->verticalCount && err == 0; i++) {
    DisplayList_CompactTable_calculateVerticalBorderPoints(&borders->vertical[i], p);
    widenToPixel(p, 0, pixel);
    err = addBand(&list, borders->vertical[i].colour, p, borders->vertical[i].flags >> 4, &own, visible);
  }
  for (int32_t i = 0; i < borders->slopedCount && err == 0; i++) {
    DisplayList_CompactTable_calculateSlopedBorderPoints(&borders->sloped[i], p);
    err = addBand(&list, borders->sloped[i].colour, p, borders->sloped[i].style, &own, visible);
  }
  if (err == 0) err = SharedPath_drawList(ctx, options, list, &full, effects, target);
  SharedPath_destroyList(list);
  return err;
}

int CompactTable_cost(Kelda_Context *, Edr_Layout_StaticObject *, const BoundingBox *, const Wasp_Transform *,
                      Renderer_Target *, Renderer_Options *, uint32_t *cost) {
  *cost = 0xFFFFFFFF;
  return 0;
}

int CompactTable_getBBox(Kelda_Context *, Edr_Layout_StaticObject *o, BoundingBox *box) {
  *box = BoundingBox{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  auto *part = (Layout_CompactTablePart *)Edr_Layout_StaticObject_part(o);
  auto *background = (Layout_CompactTable_Background *)part->background;
  auto *borders = (Layout_CompactTable_Borders *)part->borders;
  auto add = [&](const Point p[4]) {
    for (int i = 0; i < 4; i++) {
      if (p[i].x < box->x0) box->x0 = p[i].x;
      if (p[i].y < box->y0) box->y0 = p[i].y;
      if (p[i].x > box->x1) box->x1 = p[i].x;
      if (p[i].y > box->y1) box->y1 = p[i].y;
    }
  };
  for (int32_t i = 0; background != nullptr && i < background->count; i++) add(background->fills[i].corner);
  Point p[4];
  for (int32_t i = 0; borders != nullptr && i < borders->horizontalCount; i++) {
    DisplayList_CompactTable_calculateHorizontalBorderPoints(&borders->horizontal[i], p);
    add(p);
  }
  for (int32_t i = 0; borders != nullptr && i < borders->verticalCount; i++) {
    DisplayList_CompactTable_calculateVerticalBorderPoints(&borders->vertical[i], p);
    add(p);
  }
  for (int32_t i = 0; borders != nullptr && i < borders->slopedCount; i++) {
    DisplayList_CompactTable_calculateSlopedBorderPoints(&borders->sloped[i], p);
    add(p);
  }
  return 0;
}

namespace {

const LayoutObject_Ops compactTableOps = {CompactTable_draw, CompactTable_cost, CompactTable_getBBox};

} // namespace

const LayoutObject_Ops *const LayoutObject_CompactTable = &compactTableOps;

/* ---- text extraction ---- */

Layout_CompactTable_Extract *Layout_CompactTable_startExtract(Edr_Layout_StaticObject *o) {
  if (o == nullptr || o->kind != LayoutObject_CompactTable || o->source == nullptr ||
      Edr_getObjectType(o->source) != Edr_ObjectType_CompactTable)
    return nullptr;
  CompactTable **slot = Edr_getCompactTableData(o->source);
  if (slot == nullptr || *slot == nullptr) return nullptr;
  auto *c = (Layout_CompactTable_Extract *)Pal_Mem_calloc(1, sizeof(Layout_CompactTable_Extract));
  if (c != nullptr) c->table = *slot;
  return c;
}

void Layout_CompactTable_gotoText(Layout_CompactTable_Extract *c, int32_t cell, int32_t run) {
  if (c == nullptr) return;
  c->cell = cell;
  c->run = run;
}

namespace {

const CompactTable_CellData *runAt(const CompactTable *t, int32_t cell, int32_t run) {
  if (t == nullptr || t->store == nullptr || cell < 0 || cell >= t->store->count || run < 0) return nullptr;
  const CompactTable_CellData *r = &t->store->cells[cell];
  for (int32_t i = 0; i < run && r != nullptr; i++) r = r->nextRun;
  return r;
}

} // namespace

int Layout_CompactTable_extractText(Layout_CompactTable_Extract *c, const uint16_t **text, int32_t *length,
                                      int32_t *cellOut, int32_t *runOut, const uint16_t *position) {
  if (c == nullptr) return 1;
  const CompactTable_CellData *r = runAt(c->table, c->cell, c->run);
  if (r == nullptr) return 1;
  if (position == nullptr && CompactTable_showCellText(c->table, &c->table->store->cells[c->cell]) != 0) return 1;
  if (position != nullptr) {
    int32_t cell = c->cell, run = c->run;
    for (;;) {
      if (r->text != nullptr && position >= r->text && position < r->text + ustrlen(r->text)) break;
      if (r->nextRun != nullptr) {
        r = r->nextRun;
        run++;
      } else {
        cell++;
        run = 0;
        r = runAt(c->table, cell, 0);
        if (r == nullptr) return 2;
      }
    }
    c->cell = cell, c->run = run;
  }
  if (text != nullptr) *text = r->text;
  if (length != nullptr) *length = r->text != nullptr ? ustrlen(r->text) : 0;
  if (cellOut != nullptr) *cellOut = c->cell;
  if (runOut != nullptr) *runOut = c->run;
  if (r->nextRun != nullptr) {
    c->run++;
  } else {
    c->cell++;
    c->run = 0;
  }
  return 0;
}

void Layout_CompactTable_finishExtract(Layout_CompactTable_Extract *c) { Pal_Mem_free(c); }
