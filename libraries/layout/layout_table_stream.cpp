// Streaming a long table: its cells laid out a few runs of rows at a time
// just before they are placed, and let go once placed.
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

// The table layout's test seam on one engine: the cell count above which a
// table is streamed.
const char TableSeamsKey = 0;
struct TableSeams {
  Kelda_Seams header;
  int set;
  int32_t streamedCells;
};

int32_t streamedCells(Kelda_Context *ctx) {
  const auto *seams = (const TableSeams *)Kelda_Seams_find(ctx, &TableSeamsKey);
  return seams != nullptr && seams->set ? seams->streamedCells : HeldStyleCells;
}

// Frees the cells before end (from the first still held), a whole block
// at a time, and what they hold; a block with a cell from end on stays.
void releaseCells(Table *t, int32_t end) {
  if (end > t->cellCount) end = t->cellCount;
  int32_t stop = end == t->cellCount ? end : end / CellBlock * CellBlock;
  for (int32_t i = t->firstLive; i < stop; i++) {
    Cell *c = cellAt(t, i);
    Edr_Style_Context_destroy(c->style);
    Edr_Layout_List *lists[2] = {c->list, c->rest};
    for (Edr_Layout_List *l : lists) {
      if (l == nullptr) continue;
      Edr_Layout_List_destroyContent(l);
      Edr_Layout_List_destroy(l);
    }
  }
  for (int32_t b = t->firstLive / CellBlock; b < t->blockCount && b * CellBlock + CellBlock <= stop; b++) {
    Pal_Mem_free(t->cellBlocks[b]);
    t->cellBlocks[b] = nullptr;
  }
  if (stop == t->cellCount) {
    for (int32_t b = t->firstLive / CellBlock; b < t->blockCount; b++) {
      Pal_Mem_free(t->cellBlocks[b]);
      t->cellBlocks[b] = nullptr;
    }
  }
  if (stop > t->firstLive) t->firstLive = stop;
}

// A streamed table's cells of the rows before r0, placed for good (row
// spans end within a run of rows, and a run once placed is not
// visited again), are released a block at a time.
void releasePlacedCells(Table *t, int32_t r0) {
  int32_t end = t->firstLive;
  while (end < t->cellCount && cellAt(t, end)->row < r0) end++;
  if (end < t->cellCount) releaseCells(t, end);
}

// A streamed table: lays out the cells of the rows from *laid on, through
// row want at least (a whole number of runs of rows, StreamRows or more),
// and settles those rows' heights. The heights of rows laid out before
// stay as they were (a split row's continuation changes its own): a row's
// height comes from its own run of rows only, since a streamed table has
// no height of its own to share out.
int layOutThrough(Layout_State **state, Table *t, int32_t X, const int32_t *reach, int32_t *laid,
                  int32_t want) {
  if (want <= *laid || *laid >= t->rows) return 0;
  int32_t goal = want > *laid + StreamRows ? want : *laid + StreamRows;
  int32_t end = *laid;
  while (end < goal && end < t->rows) end = bandEnd(t, reach, end);
  int err = layOutCellsOfRows(state, t, X, *laid, end);
  if (err != 0) return err;
  int32_t *height = t->rowHeight, *explicitHeight = t->rowExplicit;
  t->rowHeight = t->rowExplicit = nullptr;
  err = rowHeights(t);
  if (err == 0 && height != nullptr && explicitHeight != nullptr)
    for (int32_t r = 0; r < *laid; r++) {
      t->rowHeight[r] = height[r];
      t->rowExplicit[r] = explicitHeight[r];
    }
  Pal_Mem_free(height);
  Pal_Mem_free(explicitHeight);
  if (err == 0) err = syncTableData(t);
  if (err == 0) *laid = end;
  return err;
}

// A streamed table's rows laid out through row want (nothing for the other
// modes, whose cells are all laid out).
int streamThrough(TablePlace *p, int32_t want) {
  if (p->mode != TableMode_Stream) return 0;
  return layOutThrough(p->state, p->t, p->pl.X, p->reach, &p->laid, want);
}

// The table's boxes are made on the page it is on: a streamed table that
// moved to a new page makes them there, once the page it left is finished.
void followStreamedPage(TablePlace *p, Layout_State *before) {
  if (p->mode != TableMode_Stream || *p->state == before) return;
  p->t->state = *p->state;
  Pal_Thread_yield((*p->state)->ctx);
}

// Streaming: the first rows laid out and the page chosen by them (a
// layout begun inside the table goes on where its page starts).
int layOutStreamStart(TablePlace *p) {
  int err = streamThrough(p, p->firstEnd);
  Layout_State *before = *p->state;
  if (err == 0 && p->firstRow == 0 && mayMove(p)) err = moveUnlessFirstRowsFit(p, firstRowsHeight(p));
  if (err == 0) followStreamedPage(p, before);
  return err;
}

// A layout begun on a page that starts inside a streamed table: the row
// holding cell, or the start of the run of rows it lies in once row spans
// have changed; the cells of the rows before it are let go unlaid. 0 (the
// table's start) for a cell not found, or a table not streamed.
int32_t restartRow(TablePlace *p, Edr_Obj cell) {
  Table *t = p->t;
  if (cell == nullptr || p->mode != TableMode_Stream) return 0;
  int32_t row = -1;
  for (int32_t i = t->firstLive; i < t->cellCount && row < 0; i++)
    if (cellAt(t, i)->object == cell) row = cellAt(t, i)->row;
  if (row <= 0) return 0;
  int32_t r0 = 0;
  for (int32_t r1 = bandEnd(t, p->reach, 0); r1 <= row && r1 < t->rows; r1 = bandEnd(t, p->reach, r1)) r0 = r1;
  releasePlacedCells(t, r0);
  p->laid = r0;
  return r0;
}

// A streamed table that moved on to a new page with row (a run's first,
// -1 when a split row goes on there) gives the page that row's first cell
// as its start: a layout begun there makes the page again (restartRow),
// so that the page can give its content back.
void noteRowStart(TablePlace *p, Layout_State *before, int32_t row) {
  Table *t = p->t;
  Layout_State *s = *p->state;
  if (p->mode != TableMode_Stream || row <= 0 || s == before || s->pageSequence == nullptr ||
      s->pageSequence == before->pageSequence || s->pageSequence->start[0] != 0)
    return;
  int32_t i = t->firstLive;
  while (i < t->cellCount && cellAt(t, i)->row < row) i++;
  if (i < t->cellCount && cellAt(t, i)->row == row) {
    s->pageSequence->start[0] = (intptr_t)cellAt(t, i)->object;
    s->pageSequence->start[1] = 0;
  }
}

} // namespace layout_table

int Layout_Table_Test_setStreamedCells(Kelda_Context *ctx, int32_t cells) {
  using layout_table::TableSeams;
  auto *seams = (TableSeams *)Kelda_Seams_make(ctx, &layout_table::TableSeamsKey, sizeof(TableSeams));
  if (seams == nullptr) return Error_OutOfMemory;
  seams->streamedCells = cells;
  seams->set = 1;
  return 0;
}
