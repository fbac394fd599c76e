// The table's rows: its cells laid out, the rows' heights settled, and
// rows and runs of rows split where a page ends.
#include "libraries/layout/layout_table.h"
#include <string.h>

#include "libraries/edr/tree/edr_document.h"
#include "libraries/edr/events/edr_event.h"
#include "libraries/edr/tree/edr_focus.h"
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

/* ---- placing ----------------------------------------------------------------------------- */

int32_t sumRange(const int32_t *a, int32_t from, int32_t to) {
  int64_t s = 0;
  for (int32_t i = from; i < to; i++) s += a[i];
  return Layout_sat(s);
}

// Lays a block out in a bottomless area from x0 to x1 with its top at 0,
// into *list; *used gets the box of what it placed (invalid when nothing).
int layOutBox(Layout_State **state, Edr_Obj object, Edr_Style_Context *style, int32_t x0,
              int32_t x1, Edr_Layout_List **list, BoundingBox *used, int32_t *leftover) {
  Layout_State *s = *state;
  *list = nullptr;
  Layout_Box_invalidate(used);
  if (x1 <= x0) {
    if (x0 == INT32_MAX) x0--; // an edge at the end of the range keeps a column's width
    x1 = x0 + 1;
  }
  BoundingBox box = {x0, Unbounded, x1, 0};
  Packer *packer = nullptr;
  if (Packer_create(&box, &packer) != 0) return 1;
  Packer_setOverrun(packer, 0);
  Edr_Layout_List *l = Edr_Layout_List_create();
  if (l == nullptr) {
    Packer_destroy(packer);
    return 1;
  }
  Layout_FlowTarget saved;
  int32_t savedSuppress = s->marginSuppress;
  Layout_State_redirectFlow(s, l, packer, &box, &saved);
  Margin m;
  Margin_init(&m);
  Layout_Item item = {};
  item.style = style;
  item.object = object;
  int err = Layout_processBlockObject(state, &item, 0, 0, &m, 15);
  s = *state;
  *used = s->blockBox;
  // Floats lie outside the blocks that hold them but inside the box: what
  // the packer holds reaches down to the lowest of them (not when a break
  // took the whole bottomless area).
  BoundingBox *placed = nullptr;
  Packer_usedArea(packer, &placed);
  if (placed != nullptr && placed->x0 < placed->x1 && placed->y0 < placed->y1 &&
      placed->y0 != Unbounded) {
    if (!Layout_Box_valid(used))
      *used = *placed;
    else if (placed->y0 < used->y0)
      used->y0 = placed->y0;
  }
  if (leftover != nullptr) *leftover = Margin_value(&m);
  Layout_State_restoreFlow(s, &saved);
  s->marginSuppress = savedSuppress;
  Packer_destroy(packer);
  if (err != 0) {
    Edr_Layout_List_destroyContent(l);
    Edr_Layout_List_destroy(l);
    return err;
  }
  *list = l;
  return 0;
}

// Cell content box edges as laid out, relative to the table's left edge X.
void cellColumns(const Table *t, const Cell *c, int32_t X, int32_t *x0, int32_t *x1) {
  int32_t hx2 = t->spacingX;
  int32_t first = t->stripEnd != 0 ? t->stripFirst : 0;
  int32_t end = c->col + c->colSpan;
  if (t->stripEnd != 0 && end > t->stripEnd) end = t->stripEnd;
  int32_t before = sumRange(t->colWidth, first, c->col);
  int32_t cols = sumRange(t->colWidth, c->col, end);
  if (t->wordLayout && c->width > 0) {
    // Word tables place each cell after the cells before it in its row,
    // as wide as it says, wherever the grid's columns lie.
    before = c->wordLeft;
    cols = c->width;
  }
  *x0 = Layout_sat((int64_t)X + t->border.left + hx2 + before);
  *x1 = Layout_sat((int64_t)X + t->border.left + before + cols);
}

// Copies count values into *list (made when missing), one entry each. 0 or 1.
int toList(Layout_LengthList **list, const int32_t *values, int32_t count) {
  if (*list == nullptr && (*list = Layout_LengthList_create()) == nullptr) return 1;
  if (count > 0 && Layout_LengthList_ensureSafeIndex(*list, count - 1) != 0) return 1;
  for (int32_t k = 0; k < count; k++) (*list)->entries[k].value = values[k];
  (*list)->count = count;
  return 0;
}

// The table data's lists from the engine's arrays: the column widths (the
// strip's), and once they are settled the row heights.
int syncTableData(Table *t) {
  int err = toList(&t->data.columnWidths, t->colWidth, t->columns);
  if (err == 0 && t->rowHeight != nullptr) err = toList(&t->data.rows, t->rowHeight, t->rows);
  if (err == 0 && t->rowExplicit != nullptr)
    err = toList(&t->data.explicitRows, t->rowExplicit, t->rows);
  return err;
}

// Lays out the strip's cells whose first row is in [r0, r1).
int layOutCellsOfRows(Layout_State **state, Table *t, int32_t X, int32_t r0, int32_t r1) {
  int err0 = syncTableData(t);
  if (err0 != 0) return err0;
  for (int32_t i = t->firstLive; i < t->cellCount; i++) {
    Cell *c = cellAt(t, i);
    if (!inStrip(t, c) || c->row < r0 || c->row >= r1) continue;
    int err = Pal_Thread_testShutdown((*state)->ctx);
    if (err != 0) return err;
    int32_t bx0, bx1;
    cellColumns(t, c, X, &bx0, &bx1);
    int32_t x0 = Layout_sat((int64_t)bx0 + c->border.left + c->padding.left);
    int32_t x1 = Layout_sat((int64_t)bx1 - c->border.right - c->padding.right);
    c->layoutX = bx0;
    Layout_State *s = *state;
    uint32_t flags = s->flags;
    // The cell's own data while its content is laid out.
    Layout_CellData cell = {c->object, 0, c->wordLeft};
    Layout_CellData *savedCell = s->cellData;
    Layout_TableData *savedTable = Layout_getTableData(s);
    s->cellData = &cell;
    Layout_setTableData(s, &t->data);
    Edr_Style_Context *style = nullptr;
    err = cellStyle(t, c, &style);
    if (err == 0) err = layOutBox(state, c->object, style, x0, x1, &c->list, &c->used, nullptr);
    Edr_Style_Context_destroy(style);
    (*state)->flags = flags;
    (*state)->cellData = savedCell;
    Layout_setTableData(*state, savedTable);
    if (err != 0) return err;
  }
  return 0;
}

int layOutCells(Layout_State **state, Table *t, int32_t X) {
  return layOutCellsOfRows(state, t, X, 0, t->rows);
}

int32_t cellExtraHeight(const Table *t, const Cell *c) {
  return Layout_sat((int64_t)c->border.top + c->border.bottom + c->padding.top + c->padding.bottom +
             t->spacingY);
}

int32_t contentHeight(const Cell *c) {
  return Layout_Box_valid(&c->used) && c->used.y0 < 0 ? -c->used.y0 : 0;
}

int rowHeights(Table *t) {
  int32_t n = t->rows;
  t->rowHeight = (int32_t *)Pal_Mem_calloc((size_t)n, sizeof(int32_t));
  t->rowExplicit = (int32_t *)Pal_Mem_calloc((size_t)n, sizeof(int32_t));
  if (t->rowHeight == nullptr || t->rowExplicit == nullptr) return 1;
  int32_t maxSpan = 1;
  for (int32_t i = t->firstLive; i < t->cellCount; i++) {
    Cell *c = cellAt(t, i);
    if (!inStrip(t, c)) continue;
    if (c->rowSpan > maxSpan) maxSpan = c->rowSpan;
    if (c->rowSpan != 1) continue;
    int32_t extra = cellExtraHeight(t, c);
    int32_t need = Layout_sat((int64_t)max32(contentHeight(c), c->height) + extra);
    t->rowHeight[c->row] = max32(t->rowHeight[c->row], need);
    t->rowExplicit[c->row] = max32(t->rowExplicit[c->row], c->height);
  }
  // Row spans, narrowest first: what the rows lack is spread over them in
  // proportion to their heights (evenly when they have none).
  for (int32_t span = 2; span <= maxSpan; span++) {
    for (int32_t i = t->firstLive; i < t->cellCount; i++) {
      Cell *c = cellAt(t, i);
      if (c->rowSpan != span || !inStrip(t, c)) continue;
      int32_t end = c->row + span > n ? n : c->row + span;
      int32_t count = end - c->row;
      if (count <= 0) continue;
      int64_t need = (int64_t)max32(contentHeight(c), c->height) + cellExtraHeight(t, c);
      int64_t S = sumRange(t->rowHeight, c->row, end);
      int64_t D = need - S;
      if (D <= 0) continue;
      if (S < 1) {
        for (int32_t r = c->row; r < end; r++)
          t->rowHeight[r] = Layout_sat(t->rowHeight[r] + D / count + (r - c->row < D % count ? 1 : 0));
      } else {
        int64_t given = 0;
        for (int32_t r = c->row; r < end; r++) {
          int64_t g = D * t->rowHeight[r] / S;
          t->rowHeight[r] = Layout_sat(t->rowHeight[r] + g);
          given += g;
        }
        t->rowHeight[c->row] = Layout_sat(t->rowHeight[c->row] + (D - given));
      }
    }
  }
  // The table's own height goes to the rows without an explicit height.
  int64_t H = (int64_t)t->border.top + t->border.bottom + t->spacingY + sumRange(t->rowHeight, 0, n);
  if (t->height > H) {
    int64_t remaining = t->height - H;
    int32_t serve = 0;
    for (int32_t r = 0; r < n; r++)
      if (t->rowExplicit[r] <= 0) serve++;
    for (int32_t r = 0; r < n && serve > 0; r++) {
      if (t->rowExplicit[r] > 0) continue;
      int64_t g = remaining / serve--;
      t->rowHeight[r] = Layout_sat(t->rowHeight[r] + g);
      remaining -= g;
    }
  }
  return 0;
}

// Moves the objects of list whose bottom lies below cut (laid-out
// coordinates) into *rest, raised so that the highest of them starts at 0.
// 0, or 1 with everything put back.
int splitList(Edr_Layout_List *list, int32_t cut, Edr_Layout_List **rest, int *kept) {
  *rest = nullptr;
  *kept = 0;
  if (list == nullptr || list->clipping) {
    *kept = list != nullptr && Edr_Layout_List_hasContent(list);
    return 0;
  }
  Edr_Layout_List *r = nullptr;
  int32_t top = (int32_t)0x80000000;
  for (Edr_Layout_Level *l = list->first; l != nullptr; l = l->next) {
    Edr_Layout_StaticObject **link = &l->first;
    while (*link != nullptr) {
      Edr_Layout_StaticObject *o = *link;
      if (o->box.y0 + o->dy >= cut) {
        *kept = 1;
        link = &o->next;
        continue;
      }
      if (r == nullptr) {
        r = Edr_Layout_List_create();
        if (r == nullptr) return 1; // nothing moved yet
      }
      if (Edr_Layout_List_setZorder(r, l->zorder) == nullptr) {
        // Put back what moved: the rest goes to the end of this level.
        Edr_Layout_List_concatenate(list, r);
        Edr_Layout_List_destroy(r);
        return 1;
      }
      *link = o->next;
      if (l->lastLink == &o->next) l->lastLink = link;
      o->next = nullptr;
      Edr_Layout_List_addToEnd(r, o);
      if (o->box.y1 + o->dy > top) top = o->box.y1 + o->dy;
    }
  }
  if (r != nullptr) Edr_Layout_List_moveByOffset(r, 0, -top);
  *rest = r;
  return 0;
}

// Undoes a split that gained nothing: every cell's rest is joined back
// below what it kept (or dropped when *err is already set).
void putBackRests(Table *t, int *err) {
  for (int32_t i = t->firstLive; i < t->cellCount; i++) {
    Cell *c = cellAt(t, i);
    if (c->rest == nullptr) continue;
    if (*err == 0) {
      BoundingBox b;
      Edr_Layout_List_getBoundingBox(c->list, &b);
      Edr_Layout_List_moveByOffset(c->rest, 0, Layout_Box_valid(&b) ? b.y0 : 0);
      if (Edr_Layout_List_concatenate(c->list, c->rest) != 0) *err = 1;
    } else {
      Edr_Layout_List_destroyContent(c->rest);
    }
    Edr_Layout_List_destroy(c->rest);
    c->rest = nullptr;
  }
}

// Splits the cells of row r (a row no span crosses) so that the row fits in
// room: what lies below goes on with the cells on the next page. 1 when the
// row was split.
int splitRow(Table *t, int32_t r, int32_t room, int *err) {
  *err = 0;
  int anyKept = 0, anyMoved = 0;
  for (int32_t i = t->firstLive; i < t->cellCount; i++) {
    Cell *c = cellAt(t, i);
    if (c->row != r || !inStrip(t, c)) continue;
    int32_t cellRoom = Layout_sat((int64_t)room - cellExtraHeight(t, c));
    int kept = 0;
    *err = splitList(c->list, -cellRoom, &c->rest, &kept);
    if (*err != 0) break;
    anyKept |= kept;
    anyMoved |= c->rest != nullptr;
  }
  if (*err == 0 && anyMoved && anyKept) {
    for (int32_t i = t->firstLive; i < t->cellCount; i++) {
      Cell *c = cellAt(t, i);
      if (c->row != r || !inStrip(t, c)) continue;
      if (c->list != nullptr) Edr_Layout_List_getBoundingBox(c->list, &c->used);
    }
    t->rowHeight[r] = room;
    return 1;
  }
  // Nothing to gain: put everything back.
  putBackRests(t, err);
  return 0;
}

// A split cell goes on with what was left of it: the part already placed
// is dropped.
void takeRest(Cell *c) {
  if (c->list != nullptr) {
    Edr_Layout_List_destroyContent(c->list);
    Edr_Layout_List_destroy(c->list);
  }
  c->list = c->rest;
  c->rest = nullptr;
  Layout_Box_invalidate(&c->used);
  if (c->list != nullptr) Edr_Layout_List_getBoundingBox(c->list, &c->used);
}

// After a split row's first part: its cells go on with what was left.
void continueRow(Table *t, int32_t r) {
  int32_t h = 0;
  for (int32_t i = t->firstLive; i < t->cellCount; i++) {
    Cell *c = cellAt(t, i);
    if (c->row != r || !inStrip(t, c)) continue;
    takeRest(c);
    h = max32(h, Layout_sat((int64_t)contentHeight(c) + cellExtraHeight(t, c)));
  }
  t->rowHeight[r] = h;
}

// Splits the run of rows r0..r1 (held together by row spans) that is
// taller than room: every cell keeps what lies above the cut and goes on
// with the rest on the next page; the rows' heights are cut to room, and
// what is left of them is kept for the next page. 1 when split.
int splitBand(Table *t, int32_t r0, int32_t r1, int32_t room, int *err) {
  *err = 0;
  if (t->rowNext == nullptr) {
    t->rowNext = (int32_t *)Pal_Mem_calloc((size_t)t->rows, sizeof(int32_t));
    if (t->rowNext == nullptr) {
      *err = 1;
      return 0;
    }
  }
  int anyKept = 0, anyMoved = 0;
  for (int32_t i = t->firstLive; i < t->cellCount; i++) {
    Cell *c = cellAt(t, i);
    if (c->row < r0 || c->row >= r1 || !inStrip(t, c)) continue;
    int64_t above = sumRange(t->rowHeight, r0, c->row);
    int32_t cellRoom = Layout_sat((int64_t)room - above - cellExtraHeight(t, c));
    int kept = 0;
    *err = splitList(c->list, cellRoom > 0 ? -cellRoom : 0, &c->rest, &kept);
    if (*err != 0) break;
    anyKept |= kept;
    anyMoved |= c->rest != nullptr;
  }
  if (*err == 0 && anyMoved && anyKept) {
    int64_t start = 0;
    for (int32_t r = r0; r < r1; r++) {
      int64_t end = start + t->rowHeight[r];
      int64_t below = (end > room ? end - room : 0) - (start > room ? start - room : 0);
      int64_t here = (end < room ? end : room) - (start < room ? start : room);
      t->rowNext[r] = Layout_sat(below);
      t->rowHeight[r] = Layout_sat(here);
      start = end;
    }
    for (int32_t i = t->firstLive; i < t->cellCount; i++) {
      Cell *c = cellAt(t, i);
      if (c->row < r0 || c->row >= r1 || c->rest == nullptr || !inStrip(t, c)) continue;
      Layout_Box_invalidate(&c->used);
      if (c->list != nullptr) Edr_Layout_List_getBoundingBox(c->list, &c->used);
    }
    t->bandSplit = 1;
    return 1;
  }
  putBackRests(t, err);
  return 0;
}

// After a split run's first part: the rows keep what was left of them,
// grown where a cell's remaining content needs more.
void continueBand(Table *t, int32_t r0, int32_t r1) {
  t->bandSplit = 0;
  for (int32_t r = r0; r < r1; r++) t->rowHeight[r] = t->rowNext[r];
  for (int32_t i = t->firstLive; i < t->cellCount; i++) {
    Cell *c = cellAt(t, i);
    if (c->row < r0 || c->row >= r1 || !inStrip(t, c)) continue;
    takeRest(c);
    if (c->list == nullptr) continue;
    int32_t end = c->row + c->rowSpan > r1 ? r1 : c->row + c->rowSpan;
    int64_t need = (int64_t)contentHeight(c) + cellExtraHeight(t, c);
    int64_t have = sumRange(t->rowHeight, c->row, end);
    if (have < need) t->rowHeight[end - 1] = Layout_sat(t->rowHeight[end - 1] + (need - have));
  }
}

// The end of the run of rows starting at r0 that no cell spans across.
int32_t bandEnd(const Table *t, const int32_t *reach, int32_t r0) {
  int32_t end = r0 + 1;
  for (int32_t r = r0; r < end && r < t->rows; r++)
    if (reach[r] > end) end = reach[r];
  return end > t->rows ? t->rows : end;
}

} // namespace layout_table
