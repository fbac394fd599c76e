// Column blocks: a block whose style carries column settings is laid out in
// side-by-side columns. The columns become the layout areas of the packer
// of a column state (a child of the page state), so block placement flows
// down the first column, goes on in the next one when a column is full, and
// breaks to a new page only when the last column is full; the new page gets
// the same columns over its first free area. The column state's content
// joins its page's list when the page is finished.
#include "libraries/layout/layout_flow.h"
#include "libraries/layout/layout_status.h"
#include "libraries/layout/layout_style.h"
#include "libraries/layout/layout_table.h"
#include "libraries/layout/packer.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/edr/style/edr_style_context.h"
#include "libraries/styles/edr_style_ids.h"
#include "libraries/styles/edr_style_values.h"

enum { Layout_MaxColumns = 100 };

typedef struct Layout_ColumnTable {
  int32_t count;
  int32_t widths[Layout_MaxColumns];
  int32_t gaps[Layout_MaxColumns];
} Layout_ColumnTable;

struct Layout_ColData {
  int32_t current;
  int32_t count;
  Layout_ColumnTable *table;
  BoundingBox area; // the area the columns fill on the latest page
};

namespace {

int nextColBlock(Layout_State **state, int reason, int *broke, const Margin *margin);
int finishColBlock(Layout_State **state, int status);

// Makes the columns the layout areas of the packer.
int setColumnsInPacker(Layout_State *s, const Layout_ColData *data) {
  if (data->count <= 0) return 0;
  int rtl = (s->flags & Layout_Flag_Rtl) != 0;
  int64_t before = 0;
  for (int32_t i = 0; i < data->count; i++) {
    int32_t w = data->table->widths[i];
    BoundingBox box = data->area;
    if (rtl) {
      box.x1 = Layout_sat(data->area.x1 - before);
      box.x0 = Layout_sat((int64_t)box.x1 - w);
    } else {
      box.x0 = Layout_sat(data->area.x0 + before);
      box.x1 = Layout_sat((int64_t)box.x0 + w);
    }
    if (i == 0) {
      Packer_setLayoutArea(s->packer, &box);
    } else {
      int err = Packer_addLayoutArea(s->packer, &box);
      if (err != 0) return err;
    }
    before += (int64_t)w + data->table->gaps[i];
  }
  return 0;
}

// A column state under parent over area, with the parent's current block.
int createColBlockChild(Layout_State *parent, Layout_State **child, const BoundingBox *area,
                        Layout_ColData *data) {
  *child = nullptr;
  int err = Pal_Thread_testShutdown(parent->ctx);
  if (err != 0) return err;
  Packer *packer = nullptr;
  if (Packer_create(area, &packer) != 0) return 1;
  Edr_Layout_List *list = Edr_Layout_List_create();
  Layout_State *c = nullptr;
  if (list == nullptr || Layout_State_newChild(parent, &c, parent) != 0) {
    Edr_Layout_List_destroy(list);
    Packer_destroy(packer);
    return 1;
  }
  c->packer = packer;
  c->list = list;
  c->joinList = nullptr;
  c->children = nullptr;
  c->finishFn = finishColBlock;
  int paginated = parent->pageSequence != nullptr && parent->pageSequence->paginated;
  c->breakFn = paginated ? nextColBlock : Layout_Page_neverBreak;
  c->containingWidth = area->x1 - area->x0;
  c->colData = data;
  data->area = *area;
  err = setColumnsInPacker(c, data);
  if (err == 0) Packer_setOverrun(packer, 1);
  *child = c;
  return err;
}

int nextColBlock(Layout_State **state, int, int *broke, const Margin *margin) {
  *broke = 0;
  Layout_State *q = *state;
  Layout_State *p = q->parent;
  if (p == nullptr || p->breakFn == nullptr) return 0;
  int32_t l = 0, r = 0, t = 0, b = 0;
  Packer_getMargins(q->packer, &l, &r, &t, &b);
  Layout_ColData *data = q->colData;
  int pageBroke = 0;
  Layout_State *n = p;
  // The page continues the block being placed in the columns.
  n->block = q->block;
  int err = p->breakFn(&n, 212, &pageBroke, margin);
  if (err != 0 || !pageBroke) return err;
  BoundingBox *first = nullptr;
  Packer_firstFreeArea(n->packer, &first, Packer_LeftToRight);
  BoundingBox area = first != nullptr ? *first : *Packer_getLayoutArea(n->packer);
  Layout_State *c = nullptr;
  err = createColBlockChild(n, &c, &area, data);
  if (err != 0) return err;
  Packer_setMargins(c->packer, l, r, 0, b);
  // The new column state carries on where the old one stopped.
  Layout_State keep = *c;
  *c = *q;
  c->packer = keep.packer;
  c->list = keep.list;
  c->joinList = keep.joinList;
  c->children = keep.children;
  c->parent = keep.parent;
  c->nextSibling = keep.nextSibling;
  c->prevSibling = keep.prevSibling;
  c->finishFn = keep.finishFn;
  c->breakFn = keep.breakFn;
  c->pageSequence = keep.pageSequence;
  c->container = keep.container;
  c->containingWidth = keep.containingWidth;
  c->colData = data;
  q->colData = nullptr;
  *state = c;
  *broke = 1;
  return 0;
}

int finishColBlock(Layout_State **state, int) {
  Layout_State *q = *state;
  q->finishFn = nullptr;
  if (q->children != nullptr) Layout_StateList_finish(q->children);
  Packer_destroy(q->packer);
  q->packer = nullptr;
  int err = 0;
  Edr_Layout_List *lists[2] = {q->list, q->joinList};
  for (Edr_Layout_List *l : lists) {
    if (l == nullptr) continue;
    if (err == 0 && q->parent != nullptr && q->parent->list != nullptr)
      err = Edr_Layout_List_concatenate(q->parent->list, l);
    else
      Edr_Layout_List_destroyContent(l);
    Edr_Layout_List_destroy(l);
  }
  q->list = q->joinList = nullptr;
  return err;
}

// Removes a column state that has not moved on from its parent s, with
// everything laid out in it.
void dropColBlock(Layout_State *s, Layout_State *q) {
  if (q->children != nullptr) {
    Layout_StateList_finish(q->children);
    Layout_StateList_recDestroy(q->children);
    q->children = nullptr;
  }
  Edr_Layout_List *lists[2] = {q->list, q->joinList};
  for (Edr_Layout_List *l : lists) {
    if (l == nullptr) continue;
    Edr_Layout_List_destroyContent(l);
    Edr_Layout_List_destroy(l);
  }
  Packer_destroy(q->packer);
  if (s->children != nullptr) Layout_StateList_remove(s->children, q);
  Layout_State_destroy(q);
}

// The columns of area: as many of the style's as fit (at most 100), or one
// column of the whole width.
void buildColumnTable(const Layout_State *s, const Edr_Style_Context *style, int32_t W,
                      Layout_ColumnTable *t) {
  t->count = 0;
  const Edr_Style_Columns *cols =
      (const Edr_Style_Columns *)Layout_Style_getColumns(style, Edr_StyleP_KeldaColumns);
  if (cols != nullptr) {
    int32_t count = 0, flags = 0, width = 0;
    Edr_Style_Columns_getParams(cols, &count, &flags, &width);
    if (count > Layout_MaxColumns) count = Layout_MaxColumns;
    int64_t remaining = W;
    for (int32_t i = 0; i < count; i++) {
      Edr_Style_Column c = {};
      Edr_Style_Columns_getColumn(cols, i, &c);
      int32_t w = c.width;
      if (s->mode != 0 && W > 1 && w > W) w = W;
      if (w > remaining) break;
      t->widths[t->count] = w <= 0 ? 1 : w;
      t->gaps[t->count] = c.spacing > 0 ? c.spacing : 0;
      t->count++;
      remaining -= (int64_t)w + c.spacing;
    }
  }
  if (t->count == 0) {
    t->count = 1;
    t->widths[0] = W;
    t->gaps[0] = 0;
  }
}

} // namespace

int Layout_processColumns(Layout_State **state, Edr_Style_Context *style, Edr_Obj block,
                          Margin *margin) {
  Layout_State *s = *state;
  Layout_Edges m, b, p;
  Layout_Style_getMargins(style, &m, &b, &p, s->containingWidth);
  int32_t ml = 0, mr = 0, mt = 0, mb = 0;
  Packer_getMargins(s->packer, &ml, &mr, &mt, &mb);
  Packer_setMargins(s->packer, m.left, m.right, m.top, m.bottom);
  BoundingBox *a = nullptr;
  Packer_firstFreeArea(s->packer, &a, Packer_LeftToRight);
  int err = 0;
  if (a == nullptr) {
    err = nextPageFirstArea(state, &a, Packer_LeftToRight, margin);
    s = *state;
    if (err == 0 && a == nullptr) err = Layout_Status_NoRoom;
  }
  if (err != 0) {
    Packer_setMargins(s->packer, ml, mr, mt, mb);
    return err;
  }
  BoundingBox area = *a;
  Layout_ColData *data = nullptr;
  if (Layout_ColData_create(&data) != 0) {
    Packer_setMargins(s->packer, ml, mr, mt, mb);
    return 1;
  }
  Layout_ColumnTable *table = data->table;
  Layout_State *q = nullptr;
  BoundingBox box = area;
  for (;;) {
    *data = Layout_ColData{};
    data->table = table;
    err = createColBlockChild(s, &q, &area, data);
    if (err == 0) err = Edr_Layout_buildCols(&q, block, style, &area, &box);
    if (err != 0 || q == nullptr) break;
    // Columns that went on to another page stay; columns wider than their
    // area are tried again in the next free area, when there is one.
    if (q->parent != s || box.x1 <= area.x1) break;
    BoundingBox *next = nullptr;
    Packer_nextFreeArea(s->packer, &next);
    if (next == nullptr) break;
    area = *next;
    dropColBlock(s, q);
    q = nullptr;
  }
  if (q != nullptr) {
    // The caller goes on in the page the columns ended in; the block takes
    // the rest of that page's area over the full width.
    Layout_State *page = q->parent;
    *state = page;
    if (err == 0) {
      Layout_Box_join(&page->blockBox, &box);
      BoundingBox band = {(int32_t)0x80000000, box.y0, 0x7FFFFFFF, box.y1};
      if (band.y0 < band.y1) err = Packer_place(page->packer, &band);
    }
    if (q->colData == data) q->colData = nullptr;
  }
  s = *state;
  // After a failure past a page break the page left behind is finished
  // and has no packer any more.
  if (s->packer != nullptr) Packer_setMargins(s->packer, ml, mr, mt, mb);
  Layout_ColData_destroy(data);
  return err;
}

int Layout_ColData_create(Layout_ColData **data) {
  *data = (Layout_ColData *)Pal_Mem_calloc(1, sizeof(Layout_ColData));
  Layout_ColumnTable *table = (Layout_ColumnTable *)Pal_Mem_calloc(1, sizeof(Layout_ColumnTable));
  if (*data == nullptr || table == nullptr) {
    Pal_Mem_free(*data);
    Pal_Mem_free(table);
    *data = nullptr;
    return 1;
  }
  (*data)->table = table;
  return 0;
}

void Layout_ColData_destroy(Layout_ColData *data) {
  if (data == nullptr) return;
  Pal_Mem_free(data->table);
  Pal_Mem_free(data);
}

Layout_ColData *Layout_getColData(Layout_State *state) { return state->colData; }
void Layout_setColData(Layout_State *state, Layout_ColData *data) { state->colData = data; }

int Edr_Layout_buildCols(Layout_State **columnState, Edr_Obj block, Edr_Style_Context *style,
                         const BoundingBox *area, BoundingBox *box) {
  Layout_State *q = *columnState;
  Layout_ColData *data = Layout_getColData(q);
  Layout_ColumnTable *table = data->table;
  int valid = area->x0 < area->x1 && area->y0 < area->y1;
  buildColumnTable(q, style, valid ? area->x1 - area->x0 : 1, table);
  data->count = table->count;
  data->area = *area;
  int err = setColumnsInPacker(q, data);
  if (err != 0) return err;
  Packer_setOverrun(q->packer, 1);
  Layout_Box_invalidate(&q->blockBox);
  q->marginSuppress = 15;
  Margin cm;
  Margin_init(&cm);
  err = Layout_State_pushBlock(q);
  if (err == 0) {
    Layout_State_CurrentBlock_init(q, style, 0, 0);
    err = q->processBlock(&q, style, block, &cm);
    Layout_State_popBlock(q);
  }
  *columnState = q;
  if (err != 0 || q == nullptr) return err;
  // The box the columns take: as wide as the columns and their gaps, down
  // to the area's bottom (in a bottomless area, down to the content).
  int64_t span = 0;
  for (int32_t i = 0; i < table->count; i++) span += (int64_t)table->widths[i] + table->gaps[i];
  *box = BoundingBox{data->area.x0, data->area.y0, Layout_sat(data->area.x0 + span), data->area.y1};
  if (box->y0 == (int32_t)0x80000000)
    box->y0 = Layout_Box_valid(&q->blockBox) ? q->blockBox.y0 : box->y1;
  return 0;
}
