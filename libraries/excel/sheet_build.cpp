/*
 * Picks a style rule for each cell of a sheet and settles the border lines of a finished table.
 * The rules sit in one array owned by the workbook, and a cell holds only an index into it.
 * CompactTable_getRuleIndex makes sure that array exists, tries the caller's cache, and builds a
 * rule when the slot is still empty or the cache has no match. New rules fill an empty slot or go
 * at the end, so indexes already given to cells keep their meaning. CompactTable_buildBorders is
 * separate and works on the table's sizes and border lists, which must both exist.
 */
#include "libraries/excel/sheet_build.h"

#include <string.h>

#include "libraries/excel/border_lists.h"
#include "libraries/excel/numfmt/number_format.h"
#include "libraries/formula/ssheet_style.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/styles/edr_style.h"
#include "libraries/styles/edr_style_values.h"
#include "libraries/styles/edr_style_rule.h"

namespace {

int compareUnsigned(uintptr_t a, uintptr_t b) { return a < b ? -1 : a > b ? 1 : 0; }

// Index of the first entry not below key.
int32_t lowerBound(const CompactTable_RuleCache *cache, const CompactTable_RuleCacheEntry *key) {
  // Entries before low are below key and entries from high on are not. When every entry is below
  // key the result is count, so check it before reading an entry there.
  int32_t low = 0, high = cache->count;
  while (low < high) {
    int32_t mid = low + (high - low) / 2;
    if (ruleCacheEntryCompare(&cache->entries[mid], key) < 0)
      low = mid + 1;
    else
      high = mid;
  }
  return low;
}

int cacheInsert(CompactTable_RuleCache *cache, const CompactTable_RuleCacheEntry *entry) {
  // A zeroed cache has count and capacity 0, so the first insert makes room for 8 entries.
  if (cache->count == cache->capacity) {
    int32_t capacity = cache->capacity + 8;
    auto *grown = (CompactTable_RuleCacheEntry *)Pal_Mem_realloc(cache->entries, (size_t)capacity * sizeof(CompactTable_RuleCacheEntry));
    if (grown == nullptr) return 1;
    cache->entries = grown;
    cache->capacity = capacity;
  }
  int32_t at = lowerBound(cache, entry);
  // With 5 entries and at 2, entries 2 to 4 move to 3 to 5; the ranges overlap, hence memmove.
  memmove(cache->entries + at + 1, cache->entries + at, (size_t)(cache->count - at) * sizeof *entry);
  cache->entries[at] = *entry;
  cache->count++;
  return 0;
}

// On success the caller owns *out; on failure *out stays null. A null xf gives a rule with nothing
// taken from a format.
int newRule(const CompactTable_Workbook *wb, const CompactTable_XF *xf, Edr_StyleRule **out) {
  *out = nullptr;
  Edr_StyleRule *rule = nullptr;
  int err = Edr_StyleRule_create(&rule);
  if (err != 0) return err;
  if (xf != nullptr) err = SSheet_Style_createStyleRule(xf, &wb->palette[0][0], rule);
  if (err != 0) {
    Edr_StyleRule_destroy(rule);
    return err;
  }
  *out = rule;
  return 0;
}

} // namespace

void CompactTable_RuleCache_destroy(CompactTable_RuleCache *cache) {
  if (cache == nullptr) return;
  Pal_Mem_free(cache->entries);
  // Also clears the recent entries, whose xf pointers could otherwise still match. The rules
  // themselves belong to the workbook and are untouched.
  memset(cache, 0, sizeof *cache);
}

// Orders by the address of the XF, so cached entries hold only while the workbook's XF array stays
// where it is. The index takes no part, and flags are compared as zero or non-zero.
int ruleCacheEntryCompare(const CompactTable_RuleCacheEntry *a, const CompactTable_RuleCacheEntry *b) {
  int c = compareUnsigned((uintptr_t)a->xf, (uintptr_t)b->xf);
  if (c == 0) c = compareUnsigned(a->valueType, b->valueType);
  if (c == 0) c = compareUnsigned(a->numberColour != 0, b->numberColour != 0);
  if (c == 0) c = compareUnsigned(a->alignment != 0, b->alignment != 0);
  return c;
}

// The record that held the array is left for the caller to free.
void removeRules(Edr_StyleRule **rules, int count) {
  if (rules == nullptr) return;
  for (int i = 0; i < count; i++) Edr_StyleRule_destroy(rules[i]);
  Pal_Mem_free(rules);
}

int CompactTable_createCellRules(CompactTable_Workbook *wb) {
  if (wb == nullptr) return 16;
  if (wb->cellRules != nullptr) return 0;
  uint32_t slots = 3u * wb->xfCount;
  // Rule counts are 16-bit: 21845 XFs give 65535 slots and pass, 21846 give 65538 and fail.
  if (slots > 0xFFFF) return 14;
  auto *rules = (CompactTable_CellRules *)Pal_Mem_calloc(1, sizeof(CompactTable_CellRules));
  if (rules == nullptr) return 1;
  // Asks for at least one element, so that null means failure even when there are no XFs.
  rules->rules = (Edr_StyleRule **)Pal_Mem_calloc(slots > 0 ? slots : 1, sizeof(Edr_StyleRule *));
  if (rules->rules == nullptr) {
    Pal_Mem_free(rules);
    return 1;
  }
  rules->count = (uint16_t)slots;
  if (wb->xfCount > 15) {
    int err = newRule(wb, &wb->xfs[15], &rules->rules[15]);
    if (err != 0) {
      removeRules(rules->rules, rules->count);
      Pal_Mem_free(rules);
      return err;
    }
  }
  // Set only once complete: after a failure the workbook still has no rules, and a later call
  // starts afresh.
  wb->cellRules = rules;
  return 0;
}

int CompactTable_getRuleIndex(CompactTable *table, CompactTable_RuleCache *cache, int valueType, const void *value,
                              CompactTable_CellData *cell, int colourFlag) {
  if (table == nullptr || cell == nullptr || table->workbook == nullptr) return 16;
  CompactTable_Workbook *wb = table->workbook;
  int err = CompactTable_createCellRules(wb);
  if (err != 0) return err;
  CompactTable_CellRules *rules = wb->cellRules;
  uint32_t n = wb->xfCount, x = cell->xfIndex;
  const CompactTable_XF *xf = x < n ? &wb->xfs[x] : nullptr;
  int numberColour = colourFlag && (valueType == CompactTable_Value_Int || valueType == CompactTable_Value_Double);
  int alignment = xf != nullptr && (xf->grbit2 & 7) == 0 && valueType != CompactTable_Value_String && xf->ifmt != 49;
  // With 20 XFs, XF 3 has slots 3, 23 and 43. Colour takes precedence: a number with both flags
  // uses slot 43, and its rule gets both changes.
  uint32_t slot = numberColour ? 2 * n + x : alignment ? n + x : x;
  int slotFree = slot < rules->count && rules->rules[slot] == nullptr;
  CompactTable_RuleCacheEntry key = {xf, (uint16_t)valueType, (uint32_t)numberColour, (uint32_t)alignment, 0};
  // XFs 3 and 11 share place 3, so a hit must still compare the whole key.
  CompactTable_RuleCacheEntry *recent = cache != nullptr ? &cache->recent[x % CompactTable_RuleCache_Recent] : nullptr;
  if (cache != nullptr && !slotFree) {
    // An unused place has a null xf, which a cell without an XF could match by mistake; such a
    // cell goes straight to the sorted entries.
    if (xf != nullptr && recent->xf == xf && ruleCacheEntryCompare(recent, &key) == 0) {
      cell->ruleIndex = recent->index;
      return 0;
    }
    int32_t at = lowerBound(cache, &key);
    if (at < cache->count && ruleCacheEntryCompare(&cache->entries[at], &key) == 0) {
      *recent = cache->entries[at];
      cell->ruleIndex = recent->index;
      return 0;
    }
  }
  Edr_StyleRule *rule = nullptr;
  err = newRule(wb, xf, &rule);
  if (err != 0) return err;
  if (numberColour && xf != nullptr && value != nullptr) {
    const uint16_t *code = CompactTable_Workbook_getFormatStringByIndex(wb, xf->ifmt);
    if (code != nullptr) {
      // Moves code to the section that applies to this value, so the colour is read from that
      // section alone.
      CompactTable_getFormattingStringSection(&code, CompactTable_getFmtSectionFromCellValue(value, valueType));
      Edr_Style_Color colour = {0, 0, 0, 255};
      if (CompactTable_getFormatColor(code, &colour)) {
        Edr_Style_Property p = {};
        uint8_t rgba[4] = {colour.r, colour.g, colour.b, colour.a};
        Edr_Style_setPropertyColor(&p, Edr_StyleP_KeldaAltColor, rgba);
        err = Edr_StyleRule_addProperty(rule, &p);
        Edr_Style_destroyProperty(&p);
      }
    }
  }
  if (err == 0 && alignment) {
    // Only an alignment the rule already carries is changed; none is added.
    Edr_Style_Property *p = Edr_StyleRule_getProperty(rule, Edr_StyleP_TextAlign);
    if (p != nullptr)
      Edr_Style_setPropertyType(p, Edr_StyleP_TextAlign,
                                (uint16_t)(valueType == CompactTable_Value_Bool || valueType == CompactTable_Value_Error
                                               ? Edr_StyleV_Center
                                               : Edr_StyleV_Right));
  }
  // Means not found: count never exceeds 0xFFFF, so the highest real index is 0xFFFE.
  uint16_t index = 0xFFFF;
  if (err == 0) {
    if (slotFree) {
      rules->rules[slot] = rule;
      index = (uint16_t)slot;
    } else {
      // The slot may hold a rule made for another value type, such as a centred boolean where a
      // number needs right alignment, so the new rule is looked up among those present before it
      // is added.
      CompactTable_locateStyleIndex(table, rule, &index);
      if (index < rules->count) {
        Edr_StyleRule_destroy(rule);
      } else if (rules->count >= 0xFFFF) {
        err = 14;
      } else {
        auto *grown = (Edr_StyleRule **)Pal_Mem_realloc(rules->rules, ((size_t)rules->count + 1) * sizeof(Edr_StyleRule *));
        if (grown == nullptr) {
          err = 1;
        } else {
          // The array may have moved, so pointers into it must not be kept across calls.
          rules->rules = grown;
          index = rules->count;
          rules->rules[rules->count++] = rule;
        }
      }
    }
  }
  // On every error path the rule has not yet entered the array, so it is still owned here.
  if (err != 0) {
    Edr_StyleRule_destroy(rule);
    return err;
  }
  cell->ruleIndex = index;
  key.index = index;
  if (cache == nullptr) return 0;
  *recent = key;
  // If this fails, the cell already has its index and the workbook its rule.
  return cacheInsert(cache, &key);
}

int CompactTable_buildBorders(Kelda_Context *ctx, CompactTable *table, int showGrid) {
  if (table == nullptr || table->sizes == nullptr || table->borders == nullptr) return 16;
  int err = recalculateVerticalBorders(ctx, table, CompactTable_Border_RebuildNow);
  if (err == 0) err = recalculateHorizontalBorders(ctx, table, CompactTable_Border_RebuildNow);
  if (err != 0 || showGrid) return err;
  CompactTable_BorderLists *lists = table->borders;
  // The sheet's top line (its grid drawn apart) a run of its own.
  if (CompactTable_BorderLists_storeRow(lists, 0) == nullptr) return 1;
  for (int vertical = 0; vertical < 2; vertical++) {
    // The runs of horizontal lines, then the one all below them equal.
    int32_t lines = vertical ? table->sizes->columnCount + 1 : lists->horizontalRuns + 1;
    // With 3 runs, i from 0 to 2 takes the runs and i = 3 the rest line; a sheet of 4 columns has
    // 5 vertical lines.
    for (int32_t i = 0; i < lines; i++) {
      CompactTable_BorderLine *line = vertical                    ? &lists->vertical[i]
                                      : i < lists->horizontalRuns ? &lists->horizontal[i]
                                                                  : &lists->horizontalRest;
      int32_t s = 0;
      while (s < line->count && line->segments[s].style != CompactTable_Line_Grid) s++;
      // Lines without grid segments are skipped before any copy is made.
      if (s == line->count) continue;
      // The line is written: its own copy, shared again once changed.
      if (CompactTable_BorderLine_own(line, 0) != 0) return 1;
      for (; s < line->count; s++) {
        CompactTable_BorderSegment &g = line->segments[s];
        if (g.style != CompactTable_Line_Grid) continue;
        // Row 0 was given its own run above, so this colour does not spread to the rows below.
        if (!vertical && i == 0)
          g.colourIndex = 1;
        else
          g.style = CompactTable_Line_None;
      }
      CompactTable_BorderLists_share(table->borders, line);
    }
  }
  // Lines that differed only in their grid segments may be equal now, so joining waits until all
  // are changed.
  CompactTable_BorderLists_joinAll(lists);
  return 0;
}
