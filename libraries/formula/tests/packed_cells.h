// Number cells put into a sheet's cell store as the readers put them: each
// appended after the last, a full chunk of records packed into runs first.
// For the tests and benchmarks that evaluate over a packed store.
#pragma once

#include "libraries/excel/compact_table.h"

// Appends the number at (row, column), after every cell the store holds:
// false out of memory. PackedCells_finish packs the last chunk.
inline bool PackedCells_append(CompactTable_CellStore *store, int32_t row, int32_t column, double number) {
  const CompactTable_CellChunk *last = store->chunkCount > 0 ? &store->chunks[store->chunkCount - 1] : nullptr;
  if (last != nullptr && last->cells != nullptr && last->count >= CompactTable_CellStore_ChunkCells &&
      CompactTable_CellStore_packLast(store, 4, nullptr, nullptr) != 0)
    return false;
  CompactTable_CellData cell = {};
  cell.row = row;
  cell.column = column;
  cell.sharedString = -1;
  cell.type = CompactTable_CellType_Number;
  cell.valueType = CompactTable_Value_Double;
  cell.held.number = number;
  return CompactTable_CellStore_append(store, &cell) != nullptr;
}

inline bool PackedCells_finish(CompactTable_CellStore *store) {
  return CompactTable_CellStore_packLast(store, 4, nullptr, nullptr) == 0;
}
