#include "libraries/layout/layout_table.h"

#include "libraries/layout/layout_status.h"

int Layout_processTable(Layout_State **, Edr_Style_Context *, Edr_Object *, Margin *) {
  return Layout_Status_NoRoom;
}

int Layout_processColumns(Layout_State **state, Edr_Style_Context *style, Edr_Object *block,
                          Margin *margin) {
  return (*state)->processBlock(state, style, block, margin);
}

void Edr_Layout_Table_dropCache(Edr *, Edr_Object *) {}
