// The spreadsheet table a compact-table object owns, in its least form: an
// opaque record the document model frees with the object.
#pragma once

typedef struct CompactTable CompactTable;

// Frees a table made by the spreadsheet readers; null allowed.
void CompactTable_destroy(CompactTable *table);

// Rebuilds the table's border lists after its cells changed; 0, or 16 for
// a null table.
int CompactTable_recalculate(CompactTable *table);
