// Tables and column sets in flow layout. In this form a table or a column
// set is not laid out as such: Layout_processTable answers 4099 (no table
// layout here) and the caller lays the element out as a plain block, and
// Layout_processColumns lays the element out through the block processor.
#pragma once

#include "libraries/layout/layout_state.h"

struct Edr_Object;
struct Edr_Style_Context;
struct Margin;

// 4099 (lay the element out as a block instead), or an error.
int Layout_processTable(Layout_State **state, struct Edr_Style_Context *style,
                        struct Edr_Object *table, struct Margin *margin);
int Layout_processColumns(Layout_State **state, struct Edr_Style_Context *style,
                          struct Edr_Object *block, struct Margin *margin);
// Drops the cached table layouts under a section.
void Edr_Layout_Table_dropCache(Edr *doc, struct Edr_Object *section);
