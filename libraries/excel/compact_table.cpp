#include "libraries/excel/compact_table.h"

#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"

void CompactTable_destroy(CompactTable *table) { Pal_Mem_free(table); }

int CompactTable_recalculate(CompactTable *table) { return table == nullptr ? Error_MissingArgument : 0; }
