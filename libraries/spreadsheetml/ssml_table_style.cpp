// The table-style engine: a table's style resolved among the workbook's
// and the built-in styles, registered with the sheet, its borders laid
// onto the line model and its fonts merged into the covered cells.
#include <string.h>

#include "libraries/platform/memory/pal_mem.h"
#include "libraries/spreadsheetml/ssml_internal.h"
#include "libraries/spreadsheetml/ssml_table.h"

void Ssml_FontOverlay_destroy(Ssml_FontOverlay *overlay) {
  if (overlay == nullptr) return;
  for (int32_t i = 0; i < overlay->capacity; i++)
    if (overlay->entries[i].row >= 0) Pal_Mem_free(overlay->entries[i].font);
  Pal_Mem_free(overlay->entries);
  memset(overlay, 0, sizeof *overlay);
}

void Ssml_Table_endTable(Ssml_Context *c) { Ssml_Table_destroyCurrent(c); }
