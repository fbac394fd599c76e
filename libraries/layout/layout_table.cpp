// Placing a table: the area and widths it takes, the mode its cells are
// laid out in, its caption, its strips of columns and its parts page by
// page; and the layout's entries for tables.
#include "libraries/layout/layout_table.h"
#include <string.h>

#include "libraries/edr/tree/edr_document.h"
#include "libraries/edr/events/edr_event.h"
#include "libraries/edr/tree/edr_focus.h"
#include "libraries/edr/tree/edr_iterator.h"
#include "libraries/edr/tree/edr_object.h"
#include "libraries/fonts/font.h"
#include "libraries/layout/block_background.h"
#include "libraries/layout/layout.h"
#include "libraries/layout/layout_flow.h"
#include "libraries/layout/layout_status.h"
#include "libraries/layout/layout_style.h"
#include "libraries/layout/packer.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/runtime/kelda_seams.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/render/layout_objects.h"
#include "libraries/styles/edr_style.h"
#include "libraries/edr/style/edr_style_context.h"
#include "libraries/styles/edr_style_ids.h"
#include "libraries/styles/edr_style_values.h"

#include "libraries/layout/layout_table_internal.h"

namespace layout_table {

// Finds an area at least as wide as the table's minimum (or the containing
// width), moving to the next page once. *area null when there is none.
int findArea(Layout_State **state, const Table *t, BoundingBox *out) {
  Layout_State *s = *state;
  BoundingBox *a = nullptr;
  Packer_firstFreeArea(s->packer, &a, Packer_LeftToRight);
  if (a == nullptr) {
    int err = nextPageFirstArea(state, &a, Packer_LeftToRight, nullptr);
    if (err != 0) return err;
    if (a == nullptr) return Layout_Status_NoRoom;
  }
  s = *state;
  int broke = 0;
  for (;;) {
    if (s->pageSequence == nullptr || !s->pageSequence->paginated) break;
    int64_t w = (int64_t)a->x1 - a->x0;
    if (s->mode != 0) {
      if (w < t->minimum) return Layout_Status_NoRoom;
      break;
    }
    if (w >= s->containingWidth || w >= t->minimum) break;
    BoundingBox *last = a;
    Packer_nextFreeArea(s->packer, &a);
    if (a != nullptr) continue;
    if (broke) {
      a = last;
      break;
    }
    Layout_State *before = *state;
    int err = nextPageFirstArea(state, &a, Packer_LeftToRight, nullptr);
    if (err != 0) return err;
    if (*state == before || a == nullptr) {
      a = last;
      break;
    }
    s = *state;
    broke = 1;
  }
  *out = *a;
  return 0;
}

// The strip of columns from t->stripFirst: columns taken while they fit in
// areaWidth (at least one), the width left over spread over them in
// proportion to their room up to their maximum widths. Sets t->stripEnd and
// the strip's column widths (from the fitted ones); returns its table width.
int32_t nextStrip(Table *t, int32_t areaWidth, const int32_t *fitted) {
  int32_t n = t->columns;
  int64_t R = (int64_t)t->border.left + t->border.right + t->spacingX;
  int64_t avail = (int64_t)areaWidth - R;
  int32_t c0 = t->stripFirst, e = c0;
  int64_t used = 0;
  while (e < n && (e == c0 || used + fitted[e] <= avail)) used += fitted[e++];
  t->stripEnd = e;
  for (int32_t k = 0; k < n; k++) t->colWidth[k] = fitted[k];
  int64_t left = avail - used;
  if (!(c0 == 0 && e == n) && left > 0) {
    int64_t total = 0;
    for (int32_t k = c0; k < e; k++) total += max32(0, t->colMax[k] - t->colWidth[k]);
    for (int32_t k = c0; k < e && total > 0; k++) {
      int64_t room = max32(0, t->colMax[k] - t->colWidth[k]);
      int64_t share = left * room / total;
      t->colWidth[k] = Layout_sat(t->colWidth[k] + share);
      left -= share;
      total -= room;
    }
  }
  return Layout_sat(R + sumRange(t->colWidth, c0, e));
}

// The area, the column widths and the table's left edge; cut into strips of
// columns in the flow mode when wider than the view.
int startPlacement(TablePlace *p, const BoundingBox *given, BoundingBox *result) {
  Table *t = p->t;
  int err = 0;
  if (given != nullptr)
    p->area = *given;
  else
    err = findArea(p->state, t, &p->area);
  if (err != 0) return err;
  Layout_State *s = *p->state;
  int32_t n = t->columns;
  int32_t *room = (int32_t *)Pal_Mem_calloc((size_t)n, sizeof(int32_t));
  if (room == nullptr) return 1;
  int32_t marginLeft = t->margins.left > 0 ? t->margins.left : 0;
  p->areaWidth = Layout_sat((int64_t)p->area.x1 - p->area.x0 - marginLeft -
                            (t->margins.right > 0 ? t->margins.right : 0));
  p->pl.result = result;
  p->pl.width = fitWidths(t, p->areaWidth, room);
  Pal_Mem_free(room);
  p->strips = s->mode == 1 && p->pl.width > p->areaWidth && n > 1;
  t->stripFirst = 0;
  t->stripEnd = n;
  if (p->strips) {
    p->fitted = (int32_t *)Pal_Mem_malloc(sizeof(int32_t) * (size_t)n);
    if (p->fitted == nullptr) return 1;
    for (int32_t k = 0; k < n; k++) p->fitted[k] = t->colWidth[k];
    p->pl.width = nextStrip(t, p->areaWidth, p->fitted);
  }
  p->pl.paginated = s->pageSequence != nullptr && s->pageSequence->paginated;
  int32_t fl = valueOf(p->style, Edr_StyleP_Float);
  p->pl.floats = fl == Edr_StyleV_Left || fl == Edr_StyleV_Right;
  p->pl.docType = Edr_Internal_docType(s->doc);
  // Horizontal position: the left margin, then the alignment.
  int64_t shift = marginLeft;
  if (!p->pl.floats && p->pl.docType != 302) {
    int32_t align = Layout_Style_getTextAlign(p->style);
    int64_t spare = (int64_t)p->areaWidth - p->pl.width;
    if (spare > 0 && align == Edr_StyleV_Center) shift += spare / 2;
    if (spare > 0 && align == Edr_StyleV_Right) shift += spare;
  }
  p->offsetX = Layout_sat(shift);
  p->pl.X = Layout_sat((int64_t)p->area.x0 + p->offsetX);
  return 0;
}

// The rows each run of rows reaches through its row spans.
int rowReach(TablePlace *p) {
  Table *t = p->t;
  p->reach = (int32_t *)Pal_Mem_calloc((size_t)t->rows, sizeof(int32_t));
  if (p->reach == nullptr) return 1;
  for (int32_t r = 0; r < t->rows; r++) p->reach[r] = r + 1;
  for (int32_t i = t->firstLive; i < t->cellCount; i++) {
    Cell *c = cellAt(t, i);
    int32_t e = c->row + c->rowSpan > t->rows ? t->rows : c->row + c->rowSpan;
    if (e > p->reach[c->row]) p->reach[c->row] = e;
  }
  return 0;
}

// A table that starts below other content on a page may move to the next.
bool mayMove(const TablePlace *p) {
  return p->pl.paginated && p->area.y0 != Unbounded &&
         p->area.y1 < Packer_getLayoutArea((*p->state)->packer)->y1;
}

// A long table on pages whose rows settle their heights from their own
// cells (no caption, no height of the table's own to share out, one strip,
// the cells in row order) is streamed; a shorter one that may move to the
// next page takes the early choice; any other is laid out in one pass.
TableMode chooseMode(const TablePlace *p) {
  const Table *t = p->t;
  int rowOrder = 1;
  for (int32_t i = 1; rowOrder && i < t->cellCount; i++) rowOrder = cellAt(t, i - 1)->row <= cellAt(t, i)->row;
  bool ownRows = !p->strips && t->caption == nullptr && t->height <= 0 && rowOrder;
  if (ownRows && p->pl.paginated && p->area.y0 != Unbounded && t->cellCount > streamedCells((*p->state)->ctx))
    return TableMode_Stream;
  if (ownRows && mayMove(p) && p->firstEnd < t->rows) return TableMode_Early;
  return TableMode_OnePass;
}

// The table moves to the next page when the height need does not fit above
// the area's bottom.
int moveUnlessFirstRowsFit(TablePlace *p, int64_t need) {
  if (p->top - need >= p->area.y0) return 0;
  BoundingBox *na = nullptr;
  Layout_State *before = *p->state;
  int e = nextPageFirstArea(p->state, &na, Packer_LeftToRight, nullptr);
  if (e == 0 && *p->state != before && na != nullptr) {
    p->area = *na;
    p->top = p->area.y1;
  }
  return e;
}

// What the first run of rows needs of the page.
int64_t firstRowsHeight(const TablePlace *p) {
  return (int64_t)p->fixedRows + sumRange(p->t->rowHeight, 0, p->firstEnd);
}

// One pass: every cell laid out and the rows' heights settled; the page is
// chosen once the caption is known (chooseOnePassPage).
int layOutOnePass(TablePlace *p) {
  int err = layOutCellsOfRows(p->state, p->t, p->pl.X, 0, p->t->rows);
  if (err == 0) err = rowHeights(p->t);
  if (err == 0) err = syncTableData(p->t);
  return err;
}

int chooseOnePassPage(TablePlace *p) {
  if (p->mode != TableMode_OnePass || !mayMove(p)) return 0;
  return moveUnlessFirstRowsFit(p, firstRowsHeight(p) + (p->captionBelow ? 0 : p->captionHeight));
}

// The early choice: the first run of rows laid out and the page chosen by
// it; the page the table leaves is finished (the display may draw it)
// before the rest of the cells are laid out, and the heights are settled
// again from every cell.
int layOutEarlyChoice(TablePlace *p) {
  Table *t = p->t;
  int err = layOutCellsOfRows(p->state, t, p->pl.X, 0, p->firstEnd);
  Layout_State *beforeMove = *p->state;
  if (err == 0) err = rowHeights(t);
  if (err == 0) err = moveUnlessFirstRowsFit(p, firstRowsHeight(p));
  Pal_Mem_free(t->rowHeight);
  Pal_Mem_free(t->rowExplicit);
  t->rowHeight = t->rowExplicit = nullptr;
  if (err == 0 && *p->state != beforeMove) Pal_Thread_yield((*p->state)->ctx);
  if (err == 0) err = layOutCellsOfRows(p->state, t, p->pl.X, p->firstEnd, t->rows);
  if (err == 0) err = rowHeights(t);
  if (err == 0) err = syncTableData(t);
  return err;
}

// The caption laid out above the cells (or below, as its style says), into
// a list of its own placed with the first or the last part.
int layOutCaption(TablePlace *p) {
  if (p->t->caption == nullptr) return 0;
  Layout_State *s = *p->state;
  Edr_Style_Context *cs = nullptr;
  int err = Edr_Style_Context_create(s->doc, &cs, p->style, p->t->caption);
  if (err != 0) return err;
  p->captionBelow = valueOf(cs, Edr_StyleP_VerticalAlign) == Edr_StyleV_Bottom;
  int32_t leftover = 0;
  uint32_t flags = s->flags;
  BoundingBox used;
  Layout_Box_invalidate(&used);
  err = layOutBox(p->state, p->t->caption, cs, p->pl.X, Layout_sat((int64_t)p->pl.X + p->pl.width), &p->captionList,
                  &used, &leftover);
  (*p->state)->flags = flags;
  if (Layout_Box_valid(&used) && used.y0 < 0) p->captionHeight = Layout_sat((int64_t)-used.y0 + leftover);
  Edr_Style_Context_destroy(cs);
  return err;
}

// The caption placed at the current top and taken from the page.
int placeCaption(TablePlace *p, int32_t bottomMargin) {
  Layout_State *s = *p->state;
  Edr_Layout_List_moveByOffset(p->captionList, p->x - p->pl.X, p->top);
  int err = Edr_Layout_List_concatenate(s->list, p->captionList);
  Edr_Layout_List_destroy(p->captionList);
  p->captionList = nullptr;
  BoundingBox cb = {p->x, Layout_sat((int64_t)p->top - p->captionHeight), Layout_sat((int64_t)p->x + p->pl.width),
                    p->top};
  if (err == 0 && p->captionHeight > 0) err = placeBand(s, &p->pl, cb, bottomMargin);
  p->top = cb.y0;
  return err;
}

// Runs of rows from r0 taken while they fit (the first always): *end the
// end of the last, *used their height with the rows' fixed part.
int takeRows(TablePlace *p, int32_t r0, int32_t *end, int64_t *used) {
  Table *t = p->t;
  int32_t r1 = bandEnd(t, p->reach, r0);
  int err = streamThrough(p, r1);
  *used = (int64_t)p->fixedRows + sumRange(t->rowHeight, r0, r1);
  while (err == 0 && r1 < t->rows) {
    int32_t next = bandEnd(t, p->reach, r1);
    err = streamThrough(p, next);
    if (err != 0) break;
    int64_t more = sumRange(t->rowHeight, r1, next);
    if (p->pl.paginated && p->area.y0 != Unbounded && p->top - *used - more < p->area.y0) break;
    *used += more;
    r1 = next;
  }
  *end = r1;
  return err;
}

// The table goes on on the next page with row (-1: a split row's rest).
// The page stays open until the table ends (a page lock held for it), but
// for a streamed table, whose page is finished here; without a further
// page the rest continues below.
int continueOnNextPage(TablePlace *p, int32_t row) {
  bool stream = p->mode == TableMode_Stream;
  BoundingBox *na = nullptr;
  Layout_State *before = *p->state;
  if (!stream) Layout_claimPageLock(before);
  int err = nextPageFirstArea(p->state, &na, Packer_LeftToRight, nullptr);
  if (!stream && *p->state != before) p->held++;
  else if (!stream) Layout_dropPageLock(before, 1);
  if (err != 0) return err;
  noteRowStart(p, before, row);
  followStreamedPage(p, before);
  if (*p->state == before || na == nullptr) return 0;
  p->area = *na;
  p->x = Layout_sat((int64_t)p->area.x0 + p->offsetX);
  p->top = p->area.y1;
  return 0;
}

// The current strip of columns placed part by part, each part the runs of
// rows that fit on its page; a row, or a run of rows held together by row
// spans, taller than the room left on the page is split there.
int placeStrip(TablePlace *p, int lastStrip, int64_t *stripHeight) {
  Table *t = p->t;
  int err = 0;
  for (int32_t r0 = p->firstRow; err == 0 && r0 < t->rows;) {
    int32_t r1 = r0;
    int64_t used = 0;
    err = takeRows(p, r0, &r1, &used);
    if (err != 0) break;
    int split = 0, band = r1 > r0 + 1;
    if (p->pl.paginated && p->area.y0 != Unbounded && r1 == bandEnd(t, p->reach, r0) && p->top - used < p->area.y0) {
      int64_t room = (int64_t)p->top - p->area.y0 - p->fixedRows;
      if (room > 0x10000 / 4)
        split = band ? splitBand(t, r0, r1, (int32_t)room, &err) : splitRow(t, r0, (int32_t)room, &err);
      if (err != 0) break;
    }
    int last = r1 >= t->rows && !split;
    int32_t h = 0;
    err = emitPart(*p->state, t, &p->pl, r0, r1, p->x, p->top,
                   last && lastStrip && !p->captionBelow ? p->bottomMargin : 0, &h);
    if (err != 0) break;
    p->top = Layout_sat((int64_t)p->top - h);
    *stripHeight += h;
    if (split && band)
      continueBand(t, r0, r1);
    else if (split)
      continueRow(t, r0);
    else
      r0 = r1;
    if (p->mode == TableMode_Stream && !split) releasePlacedCells(t, r0);
    if (last) break;
    err = continueOnNextPage(p, split ? -1 : r0);
  }
  return err;
}

// The next strip of columns goes below this one, 1/64 of its height further
// down, its cells laid out and its rows' heights settled anew.
int nextStripBelow(TablePlace *p, int64_t stripHeight) {
  Table *t = p->t;
  p->top = Layout_sat((int64_t)p->top - stripHeight / 64);
  t->stripFirst = t->stripEnd;
  p->pl.width = nextStrip(t, p->areaWidth, p->fitted);
  int32_t **rows[] = {&t->rowHeight, &t->rowExplicit, &t->rowNext};
  for (int32_t **a : rows) {
    Pal_Mem_free(*a);
    *a = nullptr;
  }
  int err = layOutCells(p->state, t, p->pl.X);
  if (err == 0) err = rowHeights(t);
  if (err == 0) err = syncTableData(t);
  return err;
}

// Every strip of columns (all of them unless the table is cut into strips).
int placeStrips(TablePlace *p) {
  for (;;) {
    int lastStrip = !p->strips || p->t->stripEnd >= p->t->columns;
    int64_t stripHeight = 0;
    int err = placeStrip(p, lastStrip, &stripHeight);
    if (err != 0 || lastStrip) return err;
    err = nextStripBelow(p, stripHeight);
    if (err != 0) return err;
  }
}

// A caption below the last rows, on the next page when it does not fit
// under them.
int placeCaptionBelow(TablePlace *p) {
  if (p->captionList == nullptr) return 0;
  int err = 0;
  if (p->pl.paginated && p->area.y0 != Unbounded && (int64_t)p->top - p->captionHeight < p->area.y0) {
    BoundingBox *na = nullptr;
    Layout_State *before = *p->state;
    err = nextPageFirstArea(p->state, &na, Packer_LeftToRight, nullptr);
    if (err == 0 && *p->state != before && na != nullptr) {
      p->area = *na;
      p->x = Layout_sat((int64_t)p->area.x0 + p->offsetX);
      p->top = p->area.y1;
    }
  }
  return err == 0 ? placeCaption(p, p->bottomMargin) : err;
}

// What placing held is let go; the pages the table held are finished now
// (after a failure the walk finishes them).
int endPlacement(TablePlace *p, int err) {
  if (p->captionList != nullptr) {
    Edr_Layout_List_destroyContent(p->captionList);
    Edr_Layout_List_destroy(p->captionList);
  }
  Pal_Mem_free(p->fitted);
  Pal_Mem_free(p->reach);
  if (p->held > 0) {
    if (err == 0)
      err = Layout_releasePageLock(*p->state, p->held);
    else
      Layout_dropPageLock(*p->state, p->held);
  }
  return err;
}

// Places the table in the state's first free area wide enough (or in
// *given); *result (when given) joins the boxes it placed.
int placeTable(Layout_State **state, Table *t, Edr_Style_Context *style, Margin *margin,
               const BoundingBox *given, BoundingBox *result, Edr_Obj restartCell) {
  TablePlace p = {};
  p.state = state;
  p.t = t;
  p.style = style;
  int err = startPlacement(&p, given, result);
  if (err != 0) return endPlacement(&p, err);
  err = rowReach(&p);
  p.bottomMargin = t->margins.bottom > 0 ? t->margins.bottom : 0;
  p.fixedRows = Layout_sat((int64_t)t->border.top + t->border.bottom + t->spacingY);
  if (err == 0) {
    p.firstEnd = bandEnd(t, p.reach, 0);
    p.mode = chooseMode(&p);
    p.firstRow = restartRow(&p, restartCell);
    if (p.firstRow > 0) p.firstEnd = bandEnd(t, p.reach, p.firstRow);
  }
  // A page that starts inside the table has its rows from its top, as
  // when the table went on to it.
  if (p.firstRow == 0) Margin_collapse(margin, t->margins.top);
  p.top = p.firstRow == 0 ? Layout_sat((int64_t)p.area.y1 - Margin_value(margin)) : p.area.y1;
  if (err == 0) {
    err = p.mode == TableMode_Stream ? layOutStreamStart(&p)
          : p.mode == TableMode_Early ? layOutEarlyChoice(&p)
                                       : layOutOnePass(&p);
  }
  if (err == 0) err = layOutCaption(&p);
  if (err == 0) err = chooseOnePassPage(&p);
  p.x = Layout_sat((int64_t)p.area.x0 + p.offsetX);
  if (err == 0 && p.captionList != nullptr && !p.captionBelow) err = placeCaption(&p, 0);
  if (err == 0) err = placeStrips(&p);
  if (err == 0) err = placeCaptionBelow(&p);
  return endPlacement(&p, err);
}

} // namespace layout_table

int Layout_ObjData_getMinMaxWidths(Layout_State *state, Edr_Obj block, Edr_Style_Context *style,
                                   int32_t *minimum, int32_t *maximum) {
  WidthsState w;
  WidthsState_initialise(&w, state, style);
  int atLineStart = 1;
  int err = layout_table::widthsForBlock(&w, block, style, 0, &atLineStart);
  *minimum = w.minimum;
  *maximum = w.maximum;
  return err;
}

int Layout_Table_measure(Layout_State *state, Edr_Obj table, Edr_Style_Context *style,
                         int32_t areaWidth, int32_t *rows, int32_t *columns, int32_t *minimum,
                         int32_t *maximum, int32_t *widths, int32_t max) {
  layout_table::Table t;
  int err = layout_table::prepareTable(&t, state, table, style);
  *rows = t.rows;
  *columns = t.columns;
  *minimum = t.minimum;
  *maximum = t.maximum;
  if (err == 0 && t.rows > 0 && t.columns > 0) {
    int32_t *room = (int32_t *)Pal_Mem_calloc((size_t)t.columns, sizeof(int32_t));
    if (room == nullptr) {
      err = 1;
    } else {
      layout_table::fitWidths(&t, areaWidth, room);
      Pal_Mem_free(room);
      for (int32_t k = 0; k < t.columns && k < max; k++) widths[k] = t.colWidth[k];
    }
  }
  layout_table::Table_free(&t);
  return err;
}

namespace {

// A layout begun on a page that starts inside table: the cell the page
// starts with, where the restart's lineage ends (the lineage is done with
// here). Null for any other layout.
Edr_Obj takeRestartCell(Layout_State *s, Edr_Obj table) {
  Edr_Lineage *lineage = s->shared->lineage;
  if (lineage == nullptr || lineage->count < 1 || lineage->objects[lineage->count - 1] == table ||
      !Edr_Obj_objectInLineage(lineage, table))
    return nullptr;
  Edr_Obj cell = lineage->objects[lineage->count - 1];
  Pal_Mem_free(lineage);
  s->shared->lineage = nullptr;
  return cell;
}

} // namespace

int Layout_processTable(Layout_State **state, Edr_Style_Context *style, Edr_Obj table,
                        Margin *margin) {
  Layout_State *s = *state;
  Edr_Obj restartCell = takeRestartCell(s, table);
  int32_t *inside = s->insideTable;
  int32_t savedInside = inside != nullptr ? *inside : 0;
  if (inside != nullptr) *inside = 1;
  layout_table::Table t;
  int err = layout_table::prepareTable(&t, s, table, style);
  if (err == 0 && t.rows > 0 && t.columns > 0)
    err = layout_table::placeTable(state, &t, style, margin, nullptr, nullptr, restartCell);
  layout_table::Table_free(&t);
  if (inside != nullptr) *inside = savedInside;
  return err;
}

void Edr_Layout_Table_dropCache(Edr *doc, Edr_Obj section) {
  if (doc != nullptr && section != nullptr) Edr_traverse(doc, layout_table::dropData, nullptr, nullptr, 1, section);
}

/* ---- the stages under their own names ----------------------------------------------------- */

namespace {

// A list of count entries (count set), or null when out of memory.
int sizeList(Layout_LengthList *list, int32_t count) {
  if (count > 0 && Layout_LengthList_ensureSafeIndex(list, count - 1) != 0) return 1;
  for (int32_t k = 0; k < count; k++) list->entries[k] = Layout_LengthEntry{};
  list->count = count;
  return 0;
}

} // namespace

int Edr_Layout_Table_preprocessTable(Layout_State *state, Edr_Obj table, Edr_Style_Context *style) {
  const Layout_ObjData *d = (const Layout_ObjData *)Edr_getObjectLayoutData(state->doc, table);
  if (d != nullptr && d->widths != nullptr && d->minimum != nullptr && d->maximum != nullptr)
    return 0;
  return Elt_calculateTableWidths(state, table, style);
}

int Elt_buildBasicTable(Layout_State *state, Edr_Obj table, Edr_Style_Context *style) {
  layout_table::Table t = {};
  t.state = state;
  t.doc = state->doc;
  t.object = table;
  t.style = style;
  layout_table::tableInfo(&t, state);
  int err = layout_table::buildGrid(&t);
  if (err == 0) err = layout_table::storeTable(&t, 0);
  if (err != 0) Layout_ObjData_ensureMissing(state->doc, table);
  layout_table::Table_free(&t);
  return err;
}

void Elt_dropCache(Layout_State *state, Edr_Obj table) {
  if (state != nullptr && table != nullptr)
    Edr_traverse(state->doc, layout_table::dropData, nullptr, nullptr, 1, table);
}

int Elt_calculateTableWidths(Layout_State *state, Edr_Obj table, Edr_Style_Context *style) {
  layout_table::Table t;
  int err = layout_table::prepareTable(&t, state, table, style);
  if (err == 0) err = layout_table::storeTable(&t, 1);
  layout_table::Table_free(&t);
  return err;
}

int Elt_fitTableWidths(Layout_State *state, Edr_Obj table, Edr_Style_Context *style,
                       const BoundingBox *area, Layout_LengthList *columnWidths,
                       int32_t *tableWidth) {
  *tableWidth = 0;
  layout_table::Table t;
  int err = layout_table::prepareTable(&t, state, table, style);
  int32_t n = t.columns;
  int32_t *room = err == 0 && n > 0 ? (int32_t *)Pal_Mem_calloc((size_t)n, sizeof(int32_t)) : nullptr;
  if (err == 0 && n > 0 && room == nullptr) err = 1;
  if (err == 0) err = sizeList(columnWidths, n);
  if (err == 0 && n > 0) {
    *tableWidth = layout_table::fitWidths(&t, Layout_sat((int64_t)area->x1 - area->x0), room);
    for (int32_t k = 0; k < n; k++) columnWidths->entries[k].value = t.colWidth[k];
  } else if (err == 0) {
    *tableWidth = Layout_sat((int64_t)t.border.left + t.border.right + t.spacingX);
  }
  Pal_Mem_free(room);
  layout_table::Table_free(&t);
  return err;
}

int Elt_calculateTableHeights(Layout_State **state, Edr_Obj table, Edr_Style_Context *style,
                              Layout_LengthList *columnWidths, Layout_LengthList *explicitRows,
                              Layout_LengthList *rows, int32_t *tableHeight, int32_t *rowCount) {
  *tableHeight = 0;
  *rowCount = 0;
  layout_table::Table t;
  int err = layout_table::prepareTable(&t, *state, table, style);
  if (err == 0 && (t.rows == 0 || t.columns == 0)) {
    layout_table::Table_free(&t);
    return sizeList(rows, 0) != 0 || sizeList(explicitRows, 0) != 0 ? 1 : 0;
  }
  // The cells take the widths they are given.
  for (int32_t k = 0; err == 0 && k < t.columns; k++)
    t.colWidth[k] = k < columnWidths->count ? columnWidths->entries[k].value : 0;
  if (err == 0) err = layout_table::layOutCells(state, &t, 0);
  if (err == 0) err = layout_table::rowHeights(&t);
  if (err == 0) err = sizeList(rows, t.rows);
  if (err == 0) err = sizeList(explicitRows, t.rows);
  if (err == 0) {
    for (int32_t r = 0; r < t.rows; r++) {
      rows->entries[r].value = t.rowHeight[r];
      explicitRows->entries[r].value = t.rowExplicit[r];
    }
    *rowCount = t.rows;
    int64_t h = (int64_t)t.border.top + t.border.bottom + t.spacingY + layout_table::sumRange(t.rowHeight, 0, t.rows);
    *tableHeight = t.height > h ? t.height : Layout_sat(h);
  }
  layout_table::Table_free(&t);
  return err;
}

int Edr_Layout_Table_layoutTable(Layout_State **state, Edr_Obj table, Edr_Style_Context *style,
                                 const BoundingBox *area, BoundingBox *result) {
  Layout_Box_invalidate(result);
  layout_table::Table t;
  int err = layout_table::prepareTable(&t, *state, table, style);
  if (err == 0 && t.rows > 0 && t.columns > 0) {
    Margin m;
    Margin_init(&m);
    err = layout_table::placeTable(state, &t, style, &m, area, result, nullptr);
  }
  if (err != 0 || !Layout_Box_valid(result)) *result = BoundingBox{area->x0, area->y1, area->x0, area->y1};
  layout_table::Table_free(&t);
  return err;
}

int Layout_ObjData_setMinMaxWidths(Layout_State *state, Edr_Obj block, Edr_Style_Context *style) {
  int32_t minimum = 0, maximum = 0;
  int err = Layout_ObjData_getMinMaxWidths(state, block, style, &minimum, &maximum);
  if (err == 0) err = Layout_ObjData_ensurePresent(state->doc, block);
  if (err != 0) return err;
  Layout_ObjData *d = (Layout_ObjData *)Edr_getObjectLayoutData(state->doc, block);
  d->minimumWidth = minimum;
  d->maximumWidth = maximum;
  return 0;
}

int Layout_Table_addBackground(Layout_State *state, Layout_ObjData *data,
                               Edr_Layout_StaticObject *box, Edr_Obj obj) {
  if (data == nullptr || data->fill == nullptr || box == nullptr) return 0;
  const Layout_BoxPart *b = (const Layout_BoxPart *)Edr_Layout_StaticObject_part(box);
  Layout_Fill_Params params = *data->fill;
  params.box = BoundingBox{Layout_sat((int64_t)box->box.x0 + Layout_BoxPart_side(b, Layout_Side_Left)->width),
                           Layout_sat((int64_t)box->box.y0 + Layout_BoxPart_side(b, Layout_Side_Bottom)->width),
                           Layout_sat((int64_t)box->box.x1 - Layout_BoxPart_side(b, Layout_Side_Right)->width),
                           Layout_sat((int64_t)box->box.y1 - Layout_BoxPart_side(b, Layout_Side_Top)->width)};
  return Layout_Fill_addBackground(state, state->list, &params, obj);
}
