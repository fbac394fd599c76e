#include "libraries/excel/compact_table.h"

#include "libraries/platform/memory/pal_mem.h"

void CompactTable_destroy(CompactTable *table) { Pal_Mem_free(table); }
