#include "libraries/excel/compact_table.h"

#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"

namespace {

int drawNothing(Kelda_Context *, Edr_Layout_StaticObject *, const BoundingBox *,
                const Wasp_Transform *, Renderer_Target *, Renderer_Options *, Renderer_Info *) {
  return 0;
}

int costNothing(Kelda_Context *, Edr_Layout_StaticObject *, const BoundingBox *,
                const Wasp_Transform *, Renderer_Target *, Renderer_Options *, uint32_t *cost) {
  *cost = 0;
  return 0;
}

int ownBBox(Kelda_Context *, Edr_Layout_StaticObject *o, BoundingBox *box) {
  *box = o->box;
  return 0;
}

const LayoutObject_Ops compactTableOps = {drawNothing, costNothing, ownBBox};

} // namespace

const LayoutObject_Ops *const LayoutObject_CompactTable = &compactTableOps;

void Layout_CompactTable_Background_destroy(void *background) { Pal_Mem_free(background); }
void Layout_CompactTable_Borders_destroy(void *borders) { Pal_Mem_free(borders); }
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

int Layout_processCompactTable(Layout_State *, Layout_Item *) { return 0; }


Layout_CompactTable_Extract *Layout_CompactTable_startExtract(Edr_Layout_StaticObject *) {
  return nullptr;
}

int Layout_CompactTable_extractText(Layout_CompactTable_Extract *, const uint16_t **,
                                    int32_t *, Edr_Layout_StaticObject *) {
  return 2;
}

void Layout_CompactTable_finishExtract(Layout_CompactTable_Extract *) {}
