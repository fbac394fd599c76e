// Building a sheet table from a reader's cells, shared by the workbook
// readers: the workbook's cell style rules (three slots per XF: the XF as
// it is, with the alignment numbers and booleans take when the XF sets
// none, and with the colour of the number-format section that applies),
// the per-sheet cache that finds a rule without comparing rules, and the
// border and grid lines of a finished table.
#pragma once

#include <stdint.h>

#include "libraries/excel/compact_table.h"

typedef struct CompactTable_RuleCacheEntry {
  const CompactTable_XF *xf;
  uint16_t valueType;
  uint32_t numberColour;
  uint32_t alignment;
  uint16_t index;
} CompactTable_RuleCacheEntry;

// A sorted array of entries, one sheet's life long, and the entry last
// found for each of a few XFs (by the XF's index, modulo their number): a
// sheet's cells take turns among a few formats.
enum { CompactTable_RuleCache_Recent = 8 };
typedef struct CompactTable_RuleCache {
  CompactTable_RuleCacheEntry *entries;
  int32_t count, capacity;
  CompactTable_RuleCacheEntry recent[CompactTable_RuleCache_Recent]; // xf null where none
} CompactTable_RuleCache;

void CompactTable_RuleCache_destroy(CompactTable_RuleCache *cache);
int ruleCacheEntryCompare(const CompactTable_RuleCacheEntry *a, const CompactTable_RuleCacheEntry *b);

// Creates the workbook's cell rules when missing: three empty slots per XF
// but slot 15, which holds XF 15's rule. 0, 1 out of memory, 14 when 3 x
// XFs do not fit 16 bits.
int CompactTable_createCellRules(CompactTable_Workbook *workbook);
// Frees count rules and the array.
void removeRules(struct Edr_StyleRule **rules, int count);

// Gives cell the rule index for a value of valueType (CompactTable_Value_*)
// shown through a format section that names a colour (colourFlag); value
// points to the value as the number-format engine takes it. The cache may
// be null. 0, 1 out of memory, 14 when the rules are full.
int CompactTable_getRuleIndex(CompactTable *table, CompactTable_RuleCache *cache, int valueType, const void *value,
                              CompactTable_CellData *cell, int colourFlag);

// Builds every border line of the table from its cells, default runs and
// merge areas; without grid lines shown, grid segments vanish (the top
// line's take colour 1). 0, 1 out of memory, or the shutdown code.
int CompactTable_buildBorders(Kelda_Context *ctx, CompactTable *table, int showGrid);
