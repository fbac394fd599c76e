/*
 * Keeps the typed values of a sheet's cells and turns them into the text, number format, borders
 * and colour that the cells show. A value lives either inside its cell or as a record in a list
 * sorted by row and column, and CompactTable_getCellValue and the value walk read the two places
 * as one. CompactTable_setCellFormat is the main way in: it has formatCell settle the cell's XF
 * and text, stores the value, then lets CompactTable_updateCellColor bring the cell's colour up to
 * date. XFs are shared between cells, so a count of users per XF tells whether one may be changed
 * in place or must be copied. That count stays right only if a cell is noted before its XF index
 * changes.
 */
#include "libraries/excel/cell_format.h"

#include <string.h>

#include "libraries/excel/border_lists.h"
#include "libraries/excel/cell_edit.h"
#include "libraries/excel/numfmt/number_format.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/runtime/pal_stdlib.h"
#include "libraries/platform/time/pal_locale.h"
#include "libraries/strings/containers/arraylist.h"
#include "libraries/strings/text/ustring.h"
#include "libraries/styles/edr_style.h"
#include "libraries/styles/edr_style_ids.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/styles/edr_style_values.h"

namespace {

// The size of a record rounded up to a multiple of the pointer size: with 8-byte pointers, 60
// bytes would become 64. Text made together with a record starts at this offset, so creation and
// CompactTable_CellFormat_inlineText must both use it.
const size_t RecordSize = (sizeof(CompactTable_CellFormat) + sizeof(void *) - 1) & ~(sizeof(void *) - 1);

// Row first, then column. Comparing instead of subtracting keeps the result right for addresses
// far apart, where a difference could overflow. The sorted list, the pending hand-outs and the
// value walk all rely on this one order.
int compareAt(int32_t r1, int32_t c1, int32_t r2, int32_t c2) {
  if (r1 != r2) return r1 < r2 ? -1 : 1;
  if (c1 != c2) return c1 < c2 ? -1 : 1;
  return 0;
}

// Over slot addresses, as the pointer lists compare.
int cellFormatSort(const void *a, const void *b) {
  // The list hands over the addresses of its slots, so there is one more pointer to follow than in
  // comparePending, which sorts the entries themselves.
  auto *x = *(const CompactTable_CellFormat *const *)a;
  auto *y = *(const CompactTable_CellFormat *const *)b;
  return compareAt(x->row, x->column, y->row, y->column);
}

// Index of the record at the address, or -1 (*insert: where it would go).
int locate(const ArrayListPtr *list, int32_t row, int32_t column, int *insert) {
  // Binary search, so the list must be sorted by compareAt. With records at (1,1), (1,3) and
  // (2,0), a search for (1,2) looks at (1,3), then at (1,1), and ends with -1 and *insert 1.
  int low = 0, high = ArrayListPtr_size(list);
  while (low < high) {
    int mid = low + (high - low) / 2;
    void *e = nullptr;
    ArrayListPtr_get(list, mid, &e);
    auto *f = (const CompactTable_CellFormat *)e;
    int cmp = compareAt(f->row, f->column, row, column);
    if (cmp == 0) {
      if (insert != nullptr) *insert = mid;
      return mid;
    }
    if (cmp < 0)
      low = mid + 1;
    else
      high = mid;
  }
  if (insert != nullptr) *insert = low;
  return -1;
}

// A shared string gives back one reference, while a text of the cell's own goes to the workbook's
// store of deleted strings instead of being freed here. Type and shared index are left as they
// were, so the caller must set them next.
void releaseText(CompactTable_Workbook *wb, CompactTable_CellData *c) {
  if (c->type == CompactTable_CellType_SharedString) {
    if (wb != nullptr && c->sharedString >= 0) CompactTable_SharedString_release(wb, c->sharedString);
  } else if (c->text != nullptr && !CompactTable_Workbook_isPackedText(wb, c->text)) {
    // A packed text stays in its block, alive as long as its table.
    CompactTable_storeDeletedString(wb, c->text);
  }
  c->text = nullptr;
}

} // namespace

/* ---- XFs ---- */

int CompactTable_XF_isEqualFormat(const CompactTable_XF *a, const CompactTable_XF *b) {
  // The comparison works on copies with both pointers cleared, so two XFs that differ only in
  // these pointers count as equal and the originals stay untouched.
  CompactTable_XF x = *a, y = *b;
  x.fontRef = y.fontRef = nullptr;
  x.pfmt = y.pfmt = nullptr;
  return CompactTable_XF_isEqual(&x, &y);
}

// Reuses an XF of equal format before it appends one, so repeated edits do not grow the workbook's
// list. *index is -1 until an XF is found or made; 16 stands for a null argument, other results
// come from the append.
int getOrCreateXFi(CompactTable *sheet, const CompactTable_XF *xf, int *index) {
  if (index != nullptr) *index = -1;
  if (sheet == nullptr || sheet->workbook == nullptr || xf == nullptr || index == nullptr) return 16;
  int found = CompactTable_Workbook_findXFFormat(sheet->workbook, xf);
  if (found >= 0) {
    *index = found;
    return 0;
  }
  CompactTable_XF copy = *xf;
  copy.pfmt = nullptr; // the cached code is the workbook's own
  int err = CompactTable_Workbook_appendXF(sheet->workbook, &copy, index);
  // Only a newly appended XF needs this, to have its format set through the workbook after the
  // pointer was cleared in the copy.
  if (err == 0) CompactTable_Workbook_XF_setFormat(sheet->workbook, *index, xf->ifmt);
  return err;
}

/* ---- cells per XF ---- */

// Counts per XF index, valid for the cells as they were when the counts
// were last brought up to date; each cell handed out since is listed with
// the XF it had then (the first hand-out of an address counts).
struct CompactTable_XfUse {
  // Indexed by XF, with size entries. An index at or past size has no users yet.
  int32_t *counts;
  int32_t size;
  struct Pending {
    int32_t row, column;
    // The order of the hand-outs. It breaks ties when the entries are sorted by address, since the
    // sort need not keep equal entries in order.
    int32_t sequence;
    // The XF the cell was counted under at this hand-out, which is the count to lower later.
    uint16_t xf;
  } *pending;
  int32_t pendingCount, pendingCapacity;
};

namespace {

// Puts the entries of one address together with the earliest first, which is the one reconcile
// uses.
int comparePending(const void *a, const void *b) {
  auto *x = (const CompactTable_XfUse::Pending *)a;
  auto *y = (const CompactTable_XfUse::Pending *)b;
  int c = compareAt(x->row, x->column, y->row, y->column);
  if (c != 0) return c;
  return x->sequence < y->sequence ? -1 : x->sequence > y->sequence;
}

// Makes room for need counts by doubling from 64: with 64 entries, a need of 200 gives 256. New
// entries must be zero because they are incremented without being set first. On failure the old
// array is still in place and still owned by u.
int reserveCounts(CompactTable_XfUse *u, int32_t need) {
  if (need <= u->size) return 0;
  int32_t size = u->size > 0 ? u->size : 64;
  while (size < need) size *= 2;
  auto *counts = (int32_t *)Pal_Mem_realloc(u->counts, (size_t)size * sizeof(int32_t));
  if (counts == nullptr) return 1;
  memset(counts + u->size, 0, (size_t)(size - u->size) * sizeof(int32_t));
  u->counts = counts;
  u->size = size;
  return 0;
}

// Counts from nothing with one pass over the stored cells, reading each into a scratch record so
// that none is handed out for editing. Null means out of memory, with nothing left allocated.
CompactTable_XfUse *buildXfUse(CompactTable *t) {
  auto *u = (CompactTable_XfUse *)Pal_Mem_calloc(1, sizeof(CompactTable_XfUse));
  if (u == nullptr) return nullptr;
  int32_t n = t->store != nullptr ? t->store->count : 0;
  CompactTable_CellData scratch;
  for (int32_t i = 0; i < n; i++) {
    uint16_t x = CompactTable_CellStore_read(t->store, i, &scratch)->xfIndex;
    if (reserveCounts(u, (int32_t)x + 1) != 0) {
      Pal_Mem_free(u->counts);
      Pal_Mem_free(u);
      return nullptr;
    }
    u->counts[x]++;
  }
  return u;
}

// Brings the counts up to date with the cells handed out since: 0, or 1
// when that cannot be done (the counts are dropped).
int reconcile(CompactTable *t) {
  // The caller makes sure that xfUse exists. After a result of 1 it is null and u must not be used
  // again.
  CompactTable_XfUse *u = t->xfUse;
  if (u->pendingCount == 0) return 0;
  Pal_qsort(u->pending, (size_t)u->pendingCount, sizeof *u->pending, comparePending);
  for (int32_t i = 0; i < u->pendingCount; i++) {
    const CompactTable_XfUse::Pending &p = u->pending[i];
    // Only the first hand-out of an address holds the XF that was counted. Say a cell was noted
    // with XF 3, changed to 5 and noted again with 5: the first entry moves one user from 3 to 5,
    // and using the second as well would be wrong.
    if (i > 0 && u->pending[i - 1].row == p.row && u->pending[i - 1].column == p.column) continue;
    CompactTable_CellAddress a = {p.row, p.column};
    int32_t at = CompactTable_findIndexForCell(t, &a);
    CompactTable_CellData scratch;
    // The index found may belong to another cell or lie past the end when the address has no cell,
    // so both are checked before the record is believed.
    const CompactTable_CellData *cell = at < t->store->count ? CompactTable_CellStore_read(t->store, at, &scratch) : nullptr;
    if (cell == nullptr || cell->row != p.row || cell->column != p.column ||
        reserveCounts(u, (int32_t)cell->xfIndex + 1) != 0) {
      // A noted cell that is gone, or a failed allocation, leaves counts that cannot be repaired
      // one by one. Dropping them makes the next question count all cells again.
      CompactTable_dropXfUse(t);
      return 1;
    }
    u->counts[p.xf]--;
    u->counts[cell->xfIndex]++;
  }
  u->pendingCount = 0;
  return 0;
}

} // namespace

// Leaves xfUse null, which is the state for "not counted": hand-outs are then not noted, and
// CompactTable_xfUsers builds the counts anew when asked.
void CompactTable_dropXfUse(CompactTable *t) {
  if (t == nullptr || t->xfUse == nullptr) return;
  Pal_Mem_free(t->xfUse->counts);
  Pal_Mem_free(t->xfUse->pending);
  Pal_Mem_free(t->xfUse);
  t->xfUse = nullptr;
}

// For changes that were not noted cell by cell: the counts cannot follow them and are given up as
// a whole.
void CompactTable_cellXfChanged(CompactTable *t) { CompactTable_dropXfUse(t); }

// Must run before the caller changes the cell's XF, since it records the XF the cell is counted
// under now. Without counts there is nothing to do. Failures are not reported; they only drop the
// counts, which costs a recount later.
void CompactTable_noteCellHandedOut(CompactTable *t, const CompactTable_CellData *cell, int created) {
  CompactTable_XfUse *u = t != nullptr ? t->xfUse : nullptr;
  if (u == nullptr || cell == nullptr) return;
  // A new cell is not in the counts yet. It is added under its present XF first, so that the entry
  // noted below has a count to lower.
  if (created) {
    if (reserveCounts(u, (int32_t)cell->xfIndex + 1) != 0) {
      CompactTable_dropXfUse(t);
      return;
    }
    u->counts[cell->xfIndex]++;
  }
  // Past as many entries as cells, counting again costs less.
  if (u->pendingCount >= u->pendingCapacity) {
    int32_t capacity = u->pendingCapacity > 0 ? u->pendingCapacity * 2 : 16;
    // With 10 cells the limit is 26: the first 16 entries fit, but growing to 32 passes it and the
    // counts are dropped instead.
    if (t->store == nullptr || capacity > t->store->count + 16) {
      CompactTable_dropXfUse(t);
      return;
    }
    auto *pending = (CompactTable_XfUse::Pending *)Pal_Mem_realloc(u->pending, (size_t)capacity * sizeof *u->pending);
    if (pending == nullptr) {
      CompactTable_dropXfUse(t);
      return;
    }
    u->pending = pending;
    u->pendingCapacity = capacity;
  }
  CompactTable_XfUse::Pending &p = u->pending[u->pendingCount];
  p.row = cell->row;
  p.column = cell->column;
  // The entry's own place in the list serves as its sequence number, and the count moves on in the
  // same step.
  p.sequence = u->pendingCount++;
  p.xf = cell->xfIndex;
}

// Returns how many cells of this table use the XF, or -1 when memory runs out, which callers must
// tell apart from 0. Reconciling may drop the counts, so the pointer is tested again afterwards
// and the counts rebuilt if needed.
int32_t CompactTable_xfUsers(CompactTable *t, uint16_t xf) {
  if (t == nullptr) return 0;
  if (t->xfUse != nullptr) reconcile(t);
  if (t->xfUse == nullptr) t->xfUse = buildXfUse(t);
  if (t->xfUse == nullptr) return -1;
  return xf < t->xfUse->size ? t->xfUse->counts[xf] : 0;
}

/* ---- the list of typed values ---- */

CompactTable_CellFormat *CompactTable_createCellFormat(int type, int32_t row, int32_t column, const uint16_t *text) {
  // Record and text share one allocation, so a single free releases both. The terminator is
  // counted: a text of two units takes 3 units, 6 bytes, behind the record. Without a text nothing
  // is added.
  size_t units = text != nullptr ? (size_t)ustrlen(text) + 1 : 0;
  auto *f = (CompactTable_CellFormat *)Pal_Mem_calloc(1, RecordSize + units * sizeof(uint16_t));
  if (f == nullptr) return nullptr;
  // The zeroed allocation leaves pooled at 0, which tells CompactTable_CellFormat_destroy that the
  // record is an allocation of its own.
  f->type = type;
  f->row = row;
  f->column = column;
  // -1 means no shared string. For a value of type string it marks the text as the record's own,
  // see CompactTable_CellFormat_hasOwnString.
  f->sharedString = -1;
  if (text != nullptr) {
    auto *inline_ = (uint16_t *)((char *)f + RecordSize);
    memcpy(inline_, text, units * sizeof(uint16_t));
    f->value.string.text = inline_;
  }
  return f;
}

// Header of one allocation that holds many records. It has no list of them: each record knows its
// own place, and the block is freed when live falls to zero.
struct CompactTable_CellFormatBlock {
  uint32_t live; // records not yet destroyed, plus one while a pool carves it
  // Records carved so far. A place is not used again after its record is destroyed.
  uint32_t used;
  uint32_t capacity;
  uint32_t spare;
  // the records follow
};

namespace {

// Upper limit of records in one block, however many the pool still expects.
const uint32_t PoolBlockRecords = 2048;

CompactTable_CellFormat *blockRecords(CompactTable_CellFormatBlock *block) {
  return (CompactTable_CellFormat *)(block + 1);
}

// Gives up one hold on the block, be it a record's or the pool's; whoever gives up the last one
// frees it.
void releaseBlock(CompactTable_CellFormatBlock *block) {
  if (block != nullptr && --block->live == 0) Pal_Mem_free(block);
}

} // namespace

// Also the destructor that the lists of records are created with, hence the untyped parameter. A
// pooled record must not be freed by itself: a record with pooled 3 lies two records behind the
// first one, and the header comes right before that.
void CompactTable_CellFormat_destroy(void *p) {
  auto *f = (CompactTable_CellFormat *)p;
  if (f == nullptr) return;
  if (f->pooled == 0) {
    Pal_Mem_free(f);
    return;
  }
  // pooled is the record's place in its block, from 1.
  releaseBlock((CompactTable_CellFormatBlock *)(f - (f->pooled - 1)) - 1);
}

// Carves one zeroed record, opening a new block when the current one is full. Null means no pool
// or no memory. The record belongs to the caller and is released with
// CompactTable_CellFormat_destroy, like one allocated alone.
CompactTable_CellFormat *CompactTable_CellFormatPool_take(CompactTable_CellFormatPool *pool, int type, int32_t row,
                                                          int32_t column) {
  if (pool == nullptr) return nullptr;
  CompactTable_CellFormatBlock *block = pool->block;
  if (block == nullptr || block->used == block->capacity) {
    // Sized by what is still to come: with 5000 expected, the blocks hold 2048, 2048 and 904
    // records. Once the expectation is used up, each further block holds a single record.
    uint32_t n = pool->expected > 0 ? (uint32_t)pool->expected : 1;
    if (n > PoolBlockRecords) n = PoolBlockRecords;
    block = (CompactTable_CellFormatBlock *)Pal_Mem_malloc(sizeof(CompactTable_CellFormatBlock) +
                                                           (size_t)n * sizeof(CompactTable_CellFormat));
    if (block == nullptr) return nullptr;
    // The pool's own hold. It keeps the block alive while it is being carved, even if all records
    // taken so far are destroyed meanwhile.
    block->live = 1;
    block->used = 0;
    block->capacity = n;
    block->spare = 0;
    // The full block now lives only through its records, and goes at once if none is left. This
    // waits until the new block exists, so a failed allocation leaves the pool as it was.
    releaseBlock(pool->block);
    pool->block = block;
  }
  CompactTable_CellFormat *f = &blockRecords(block)[block->used++];
  block->live++;
  if (pool->expected > 0) pool->expected--;
  // Block memory comes uninitialised, and records are later compared byte by byte, so the whole
  // record is cleared and not just the fields set here.
  memset(f, 0, sizeof *f);
  // used has been raised already, so places count from 1 and 0 stays free to mean a record outside
  // any block.
  f->pooled = block->used;
  f->type = type;
  f->row = row;
  f->column = column;
  f->sharedString = -1;
  return f;
}

// Ends the pool's hold on its last block. Records taken from it stay valid, and the last one
// destroyed frees the block.
void CompactTable_CellFormatPool_finish(CompactTable_CellFormatPool *pool) {
  if (pool == nullptr) return;
  releaseBlock(pool->block);
  pool->block = nullptr;
}

// Computes the place and checks nothing: it holds text only for a record that
// CompactTable_createCellFormat made with one.
const uint16_t *CompactTable_CellFormat_inlineText(const CompactTable_CellFormat *f) {
  return (const uint16_t *)((const char *)f + RecordSize);
}

int CompactTable_CellFormat_hasOwnString(const CompactTable_CellFormat *f) {
  return f != nullptr && f->type == CompactTable_Value_String && f->sharedString == -1;
}

// The result is the list's own record, not a copy, so it lasts only as long as the list keeps it.
// The list must be sorted.
CompactTable_CellFormat *CompactTable_findCellFormat(const ArrayListPtr *list, const CompactTable_CellAddress *a) {
  if (list == nullptr || a == nullptr) return nullptr;
  int i = locate(list, a->row, a->column, nullptr);
  if (i < 0) return nullptr;
  void *e = nullptr;
  ArrayListPtr_get(list, i, &e);
  return (CompactTable_CellFormat *)e;
}

// Writes the value a cell holds into scratch as if it were a record, and returns scratch, or null
// when the cell holds none. Number format and XF are taken from the cell, so they follow any
// change to it.
CompactTable_CellFormat *CompactTable_heldCellValue(const CompactTable *t, const CompactTable_CellData *cell,
                                                    CompactTable_CellFormat *scratch) {
  if (cell == nullptr || scratch == nullptr || cell->valueType == 0) return nullptr;
  const CompactTable_Workbook *wb = t != nullptr ? t->workbook : nullptr;
  // Clears the bytes between the fields too, since callers compare such records with memcmp.
  memset(scratch, 0, sizeof *scratch);
  scratch->row = cell->row;
  scratch->column = cell->column;
  scratch->xf = cell->xfIndex;
  scratch->ifmt = wb != nullptr && cell->xfIndex < wb->xfCount ? wb->xfs[cell->xfIndex].ifmt : 0;
  scratch->type = cell->valueType;
  // For the types other than string this stays -1; a string replaces it with the cell's index.
  scratch->sharedString = -1;
  switch (cell->valueType) {
  case CompactTable_Value_Bool:
  case CompactTable_Value_Int: scratch->value.integer = cell->held.integer; break;
  case CompactTable_Value_Double: scratch->value.number = cell->held.number; break;
  case CompactTable_Value_Error: scratch->value.error = (char *)cell->held.error; break;
  case CompactTable_Value_String:
    // A cell holds a string only by its shared index. The text is borrowed from the workbook and
    // is null when the index is out of range.
    scratch->sharedString = cell->sharedString;
    scratch->value.string.text = wb != nullptr && cell->sharedString >= 0 && cell->sharedString < wb->sharedStringCount
                                     ? wb->sharedStrings[cell->sharedString].text
                                     : nullptr;
    break;
  default: break;
  }
  return scratch;
}

// Looks in the list first and then in the cell. The result points either into the list or to
// scratch, and callers such as CompactTable_setCellFormat compare it with scratch to learn where
// the value lives.
CompactTable_CellFormat *CompactTable_getCellValue(const CompactTable *t, const CompactTable_CellAddress *a,
                                                   CompactTable_CellFormat *scratch) {
  if (t == nullptr || a == nullptr) return nullptr;
  CompactTable_CellFormat *f = CompactTable_findCellFormat(t->cellFormats, a);
  if (f != nullptr || t->store == nullptr || t->store->count == 0) return f;
  int32_t i = CompactTable_findIndexForCell(t, a);
  if (i >= t->store->count) return nullptr;
  CompactTable_CellData record;
  const CompactTable_CellData *cell = CompactTable_CellStore_read(t->store, i, &record);
  // The index is where the address would be, so the cell there may have another address; then
  // there is no value.
  if (cell->row != a->row || cell->column != a->column) return nullptr;
  return CompactTable_heldCellValue(t, cell, scratch);
}

// Tells whether the value fits into the cell without a record. A cell with further text runs
// cannot take one. A string needs a cell that already shows the same shared string, as only the
// index is kept: value and cell must both have, say, string 7.
int CompactTable_canHoldValue(const CompactTable_CellData *cell, const CompactTable_CellFormat *f) {
  if (cell == nullptr || f == nullptr) return 0;
  switch (f->type) {
  case CompactTable_Value_Bool:
  case CompactTable_Value_Int:
  case CompactTable_Value_Double:
  case CompactTable_Value_Error: return CompactTable_CellData_nextRun(cell) == nullptr;
  case CompactTable_Value_String:
    return f->sharedString >= 0 && cell->type == CompactTable_CellType_SharedString &&
           cell->sharedString == f->sharedString && CompactTable_CellData_nextRun(cell) == nullptr;
  default: return 0;
  }
}

// Checks nothing, so the caller first makes sure that the cell can take the value. The number
// format in f is not kept; readers get it from the cell's XF.
void CompactTable_holdCellValue(CompactTable_CellData *cell, const CompactTable_CellFormat *f) {
  // Cleared for strings above all: they write nothing to held below, and an old run pointer must
  // not remain behind a value type.
  cell->held.runs_ = nullptr;
  switch (f->type) {
  case CompactTable_Value_Bool:
  case CompactTable_Value_Int: cell->held.integer = f->value.integer; break;
  case CompactTable_Value_Double: cell->held.number = f->value.number; break;
  case CompactTable_Value_Error: cell->held.error = f->value.error; break;
  default: break;
  }
  cell->valueType = (uint8_t)f->type;
}

namespace {

// The cell at the address, ready for editing, or null. The address is compared before the edit is
// asked for, so a miss does not open a neighbouring cell for editing.
CompactTable_CellData *cellAt(CompactTable *t, const CompactTable_CellAddress *a) {
  if (t == nullptr || a == nullptr || t->store == nullptr) return nullptr;
  int32_t i = CompactTable_findIndexForCell(t, a);
  if (i >= t->store->count || CompactTable_CellStore_row(t->store, i) != a->row ||
      CompactTable_CellStore_column(t->store, i) != a->column)
    return nullptr;
  return CompactTable_CellStore_edit(t->store, i);
}

// Puts the value into the cell's run where the cell lies in one and the run
// can hold it (the record's type a number, truth value or error): 0, 1 out
// of memory, 2 not so (nothing changed). changed (null allowed) tells
// whether the value differs from old, the value held before.
int holdInRun(CompactTable *t, const CompactTable_CellAddress *a, const CompactTable_CellFormat *f,
              const CompactTable_CellFormat *old, int *changed) {
  // The range test relies on the order of the value types, in which truth value, integer, number
  // and error come before string.
  if (t->store == nullptr || f->type < CompactTable_Value_Bool || f->type > CompactTable_Value_Error) return 2;
  int32_t i = 0;
  CompactTable_CellData cell;
  if (!CompactTable_readCell(t, a, &cell, &i) || !CompactTable_CellStore_inRuns(t->store, i)) return 2;
  // Changes only the local copy; the run itself changes when CompactTable_CellStore_setHeld
  // succeeds.
  CompactTable_holdCellValue(&cell, f);
  int err = CompactTable_CellStore_setHeld(t->store, i, &cell);
  if (err == 0 && changed != nullptr) {
    CompactTable_CellFormat incoming = *f;
    // old was built in a scratch record with pooled 0, so this field must match or a pooled record
    // would always look different.
    incoming.pooled = 0;
    *changed = memcmp(old, &incoming, sizeof incoming) != 0;
  }
  return err;
}

} // namespace

// Moves a value out of its cell into a record of the list. No value, or no cell to edit, is a
// success with nothing done.
int CompactTable_materializeCellValue(CompactTable *t, const CompactTable_CellAddress *a) {
  CompactTable_CellData *cell = cellAt(t, a);
  if (cell == nullptr || cell->valueType == 0) return 0;
  CompactTable_CellFormat scratch;
  CompactTable_heldCellValue(t, cell, &scratch);
  // No text is passed even for a string: a held string is shared, and the copy below brings its
  // index and borrowed text.
  CompactTable_CellFormat *f = CompactTable_createCellFormat(scratch.type, scratch.row, scratch.column, nullptr);
  if (f == nullptr) return Error_OutOfMemory;
  *f = scratch;
  // Stored before the cell lets go of it, so on an error the value is still in the cell.
  int err = CompactTable_appendFormat(&t->cellFormats, f, nullptr);
  if (err != 0) return err;
  CompactTable_CellData_setNextRun(cell, nullptr);
  return 0;
}

// Clears both places a value can live in, so callers need not know which one it was. The cell and
// the text it shows stay.
void CompactTable_removeCellValue(CompactTable *t, const CompactTable_CellAddress *a) {
  if (t == nullptr || a == nullptr) return;
  removeExistingFormat(t->cellFormats, a);
  CompactTable_CellData *cell = cellAt(t, a);
  if (cell != nullptr && cell->valueType != 0) CompactTable_CellData_setNextRun(cell, nullptr);
}

// Both positions start at zero. The table is only borrowed, and cells or records must not be added
// or removed until the walk ends.
void CompactTable_ValueWalk_start(CompactTable_ValueWalk *w, const CompactTable *t) {
  if (w == nullptr) return;
  memset(w, 0, sizeof *w);
  w->table = t;
}

// Merges two sorted sequences, held cells and list records, into one in address order: cells
// holding values at (0,0) and (2,0) and a record at (1,0) come out as (0,0), (1,0), (2,0). A held
// value is returned in the walk's scratch record and is overwritten by the next one. Null ends the
// walk.
CompactTable_CellFormat *CompactTable_ValueWalk_next(CompactTable_ValueWalk *w, int *held) {
  if (held != nullptr) *held = 0;
  if (w == nullptr || w->table == nullptr) return nullptr;
  const CompactTable *t = w->table;
  int32_t records = t->cellFormats != nullptr ? ArrayListPtr_size(t->cellFormats) : 0;
  int32_t cells = t->store != nullptr ? t->store->count : 0;
  // The cell read may live in this local copy, so its value is moved into the walk's scratch
  // record before returning.
  CompactTable_CellData copy;
  const CompactTable_CellData *cell = nullptr;
  while (w->cell < cells && (cell = CompactTable_CellStore_read(t->store, w->cell, &copy))->valueType == 0) w->cell++;
  CompactTable_CellFormat *record = nullptr;
  if (w->record < records) {
    void *e = nullptr;
    ArrayListPtr_get(t->cellFormats, w->record, &e);
    record = (CompactTable_CellFormat *)e;
  }
  if (w->cell < cells) {
    // Strictly less: if both have the same address, the record comes first and the cell on the
    // following call.
    if (record == nullptr || compareAt(cell->row, cell->column, record->row, record->column) < 0) {
      // Steps past the cell before returning it, so the caller finds it at index cell - 1.
      // CompactTable_formatColumnValues depends on this.
      w->cell++;
      if (held != nullptr) *held = 1;
      return CompactTable_heldCellValue(t, cell, &w->scratch);
    }
  }
  if (record != nullptr) w->record++;
  return record;
}

// For lists filled out of order. Until it has run, searches by address can miss records.
void CompactTable_sortFormats(ArrayListPtr *list) {
  if (list != nullptr) ArrayListPtr_sort(list, cellFormatSort);
}

void removeExistingFormat(ArrayListPtr *list, const CompactTable_CellAddress *a) {
  if (list == nullptr || a == nullptr) return;
  // The comparison expects slot addresses, so a key record on the stack is passed through a
  // pointer variable that acts as its slot.
  CompactTable_CellFormat key = {};
  key.row = a->row;
  key.column = a->column;
  const CompactTable_CellFormat *slot = &key;
  ArrayListPtr_remove(list, cellFormatSort, &slot);
}

void CompactTable_cleanupCellFormat(ArrayListPtr **list) { ArrayListPtr_destroy(list); }

// Takes format over: it ends up in the list or is destroyed after its contents were copied, so the
// caller must not touch it afterwards. A record with the same address is replaced, never doubled,
// and *changed tells whether anything differs.
int CompactTable_appendFormat(ArrayListPtr **list, CompactTable_CellFormat *format, int *changed) {
  if (changed != nullptr) *changed = 0;
  if (list == nullptr || format == nullptr) {
    CompactTable_CellFormat_destroy(format);
    return 16;
  }
  if (*list == nullptr) {
    // The list gets the record destructor, so destroying it releases its records, pooled or not.
    int err = ArrayListPtr_create(8, 8, CompactTable_CellFormat_destroy, list);
    if (err != 0) {
      CompactTable_CellFormat_destroy(format);
      return err;
    }
  }
  int insert = 0;
  int at = locate(*list, format->row, format->column, &insert);
  if (at < 0) {
    int err = ArrayListPtr_addSorted(*list, cellFormatSort, format);
    if (err != 0) {
      CompactTable_CellFormat_destroy(format);
      return err;
    }
    if (changed != nullptr) *changed = 1;
    return 0;
  }
  void *e = nullptr;
  ArrayListPtr_get(*list, at, &e);
  auto *old = (CompactTable_CellFormat *)e;
  // Compared and copied without the storage's own field.
  CompactTable_CellFormat incoming = *format;
  // The place in a block belongs to the memory, not to the value. Copied along, it would make the
  // destructor look for the block header at a wrong address.
  incoming.pooled = old->pooled;
  // Records with their own string are never taken as equal here: the bytes hold the text's address
  // and not its characters.
  if (!CompactTable_CellFormat_hasOwnString(old) && !CompactTable_CellFormat_hasOwnString(format) &&
      memcmp(old, &incoming, sizeof *old) == 0) {
    CompactTable_CellFormat_destroy(format);
    return 0;
  }
  if (changed != nullptr) *changed = 1;
  // Copying over the old record would keep a text pointer into the incoming record, which is
  // destroyed at the end, so such records change places as a whole.
  if (CompactTable_CellFormat_hasOwnString(old) || CompactTable_CellFormat_hasOwnString(format)) {
    // The record's size follows its string: the new one takes the old one's
    // place, which frees the old record with its string.
    return ArrayListPtr_addSorted(*list, cellFormatSort, format);
  }
  *old = incoming;
  CompactTable_CellFormat_destroy(format);
  return 0;
}

/* ---- cell strings ---- */

void destroyCellDataString(CompactTable_Workbook *wb, CompactTable_CellData *cell) {
  // Deals with the cell's first text only. Further runs and a held value stay, unlike in
  // clearAllCellDataStrings.
  if (cell == nullptr) return;
  releaseText(wb, cell);
  cell->type = CompactTable_CellType_Empty;
  cell->sharedString = -1;
}

void clearAllCellDataStrings(CompactTable_Workbook *wb, CompactTable_CellData *cell) {
  if (cell == nullptr) return;
  destroyCellDataString(wb, cell);
  // The next run is read before the current one is freed.
  for (CompactTable_CellData *run = CompactTable_CellData_nextRun(cell); run != nullptr;) {
    CompactTable_CellData *next = CompactTable_CellData_nextRun(run);
    if (run->type != CompactTable_CellType_SharedString && run->text != nullptr)
      CompactTable_storeDeletedString(wb, run->text);
    Pal_Mem_free(run);
    run = next;
  }
  // A value the cell holds stays.
  if (cell->valueType == 0) CompactTable_CellData_setNextRun(cell, nullptr);
}

// Sets the index alone. References, type and text pointer are the caller's to keep in step.
void CompactTable_setCellDataSharedString(CompactTable_CellData *cell, int32_t index) {
  if (cell != nullptr) cell->sharedString = index;
}

/* ---- display text ---- */

int formatCell(Kelda_Context *ctx, CompactTable_CellFormat *format, CompactTable *sheet, int create) {
  // With create 1 a missing cell is made and strings are set too. With create 0 only an existing
  // cell gets new text, and strings are left as they show. The order is: text, XF, then replacing
  // the cell's old contents.
  if (format == nullptr || sheet == nullptr) return 16;
  if (!create && format->type == CompactTable_Value_String) return 0;
  CompactTable_CellAddress at = {format->row, format->column};
  CompactTable_CellData *cell = CompactTable_getCellAtAddress(sheet, &at, create);
  // Without create, a value that has no cell is no error; with it, null means the cell could not
  // be made.
  if (cell == nullptr) return create ? 1 : 0;
  CompactTable_Workbook *wb = sheet->workbook;

  // What can fail comes before the cell's old text goes.
  // Exclusive: no other cell of the sheet uses the XF.
  int exclusive = wb != nullptr && cell->xfIndex != wb->defaultXf;
  if (exclusive) {
    int32_t users = CompactTable_xfUsers(sheet, cell->xfIndex);
    if (users < 0) return 1;
    exclusive = users == 1;
  }

  uint16_t *text = nullptr;
  if (format->type != CompactTable_Value_Empty) {
    if (ctx == nullptr) return 16;
    int kind = format->type;
    if (kind < CompactTable_Value_Bool || kind > CompactTable_Value_String) return 8;
    if (kind == CompactTable_Value_String) {
      // A shared string needs no copy here; its text is taken from the workbook once the cell can
      // no longer fail.
      if (format->sharedString == -1) {
        text = ustrdup(format->value.string.text != nullptr ? format->value.string.text : (const uint16_t *)u"");
        if (text == nullptr) return 1;
      }
    } else {
      DataFormatRequest rq = {};
      rq.formatIndex = format->ifmt;
      rq.formatCode = CompactTable_Workbook_getFormatStringByIndex(wb, format->ifmt);
      rq.kind = kind;
      // The formatter gets an untyped pointer chosen by kind: to the number, to the integer (truth
      // values too), or directly to the characters of an error.
      rq.value = kind == CompactTable_Value_Double ? (const void *)&format->value.number
                 : kind == CompactTable_Value_Error ? (const void *)format->value.error
                                                    : (const void *)&format->value.integer;
      if (kind == CompactTable_Value_Error && rq.value == nullptr) rq.value = "";
      rq.displayFlags = sheet->displayFlags;
      rq.context = ctx;
      // 0 when the sheet has no sizes or the column lies outside them.
      rq.columnWidth = sheet->sizes != nullptr && format->column >= 0 && format->column < sheet->sizes->columnCount
                           ? sheet->sizes->columnChars[format->column]
                           : 0;
      rq.locale = Pal_getLocale();
      rq.bufferSize = wb != nullptr ? wb->textLimit : 0x8000;
      DataFormatResult result;
      int err = CompactTable_decodeXLSDataFormat(&rq, &result);
      if (err != 0) return err;
      text = result.text;
    }
  }

  // Without an XF table there is nothing to look up or share, and the value's own index is taken
  // as it is.
  if (wb == nullptr || wb->xfCount == 0) {
    CompactTable_noteCellHandedOut(sheet, cell, 0);
    cell->xfIndex = format->xf;
  } else if (exclusive && cell->xfIndex < wb->xfCount) {
    // No other cell is affected, so the XF is changed in place. The cell keeps its index, and the
    // counts need no note.
    CompactTable_Workbook_XF_setFormat(wb, cell->xfIndex, format->ifmt);
    format->xf = cell->xfIndex;
  } else if (cell->xfIndex < wb->xfCount) {
    // Others use this XF, so the cell moves to one that differs only in the number format. If XF 4
    // has three users and the match is XF 9, then 4 keeps two and 9 gains one.
    CompactTable_XF copy = wb->xfs[cell->xfIndex];
    copy.ifmt = format->ifmt;
    int index = -1;
    int err = getOrCreateXFi(sheet, &copy, &index);
    if (err != 0) {
      // The cell has not taken the text yet, so it must be freed here.
      Pal_Mem_free(text);
      return err;
    }
    CompactTable_noteCellHandedOut(sheet, cell, 0); // counted before the change
    cell->xfIndex = format->xf = (uint16_t)index;
  } else {
    Pal_Mem_free(text);
    return 8;
  }

  clearAllCellDataStrings(wb, cell);
  if (format->type == CompactTable_Value_String && format->sharedString != -1) {
    cell->type = CompactTable_CellType_SharedString;
    cell->sharedString = format->sharedString;
    CompactTable_SharedString_addRef(wb, format->sharedString);
    cell->text = wb != nullptr && format->sharedString < wb->sharedStringCount
                     ? wb->sharedStrings[format->sharedString].text
                     : nullptr;
  } else {
    cell->type = format->type == CompactTable_Value_Empty ? CompactTable_CellType_Empty : CompactTable_CellType_Unicode;
    // The cell owns the text from here on; for an empty value it is null.
    cell->text = text;
    cell->sharedString = -1;
  }
  return 0;
}

// Plain means no section, bracket, quote or escape: "0.00" is plain, "0;[Red]-0" is not. A null or
// empty code counts as plain.
int CompactTable_isPlainNumberFormat(const uint16_t *code) {
  if (code == nullptr) return 1;
  for (const uint16_t *p = code; *p != 0; p++)
    if (*p == '[' || *p == ';' || *p == '"' || *p == '\\') return 0;
  return 1;
}

// Makes the text of a cell that so far only carries its number, without changing the cell. The
// caller owns *text. A cell of another type gives 0 with *text null, so success alone does not
// mean there is a text.
int CompactTable_numberCellText(const CompactTable *sheet, const CompactTable_CellData *cell, uint16_t **text) {
  if (text != nullptr) *text = nullptr;
  if (sheet == nullptr || cell == nullptr || text == nullptr) return 16;
  if (cell->type != CompactTable_CellType_Number) return 0;
  CompactTable_CellFormat scratch;
  const CompactTable_CellFormat *f = CompactTable_heldCellValue(sheet, cell, &scratch);
  if (f == nullptr) {
    CompactTable_CellAddress at = {cell->row, cell->column};
    f = CompactTable_findCellFormat(sheet->cellFormats, &at);
  }
  // No value, a string, or an error without characters gives an empty text, so what follows needs
  // no test for a null error.
  if (f == nullptr || (f->type != CompactTable_Value_Int && f->type != CompactTable_Value_Double &&
                       f->type != CompactTable_Value_Bool && (f->type != CompactTable_Value_Error || f->value.error == nullptr))) {
    *text = ustrdup((const uint16_t *)u"");
    return *text != nullptr ? 0 : 1;
  }
  const CompactTable_Workbook *wb = sheet->workbook;
  const CompactTable_TableSizes *s = sheet->sizes;
  DataFormatRequest rq = {};
  rq.formatIndex = f->ifmt;
  rq.formatCode = CompactTable_Workbook_getFormatStringByIndex(wb, f->ifmt);
  rq.kind = f->type;
  rq.value = f->type == CompactTable_Value_Double  ? (const void *)&f->value.number
             : f->type == CompactTable_Value_Error ? (const void *)f->value.error
                                                   : (const void *)&f->value.integer;
  rq.displayFlags = sheet->displayFlags;
  rq.context = sheet->context;
  rq.columnWidth = s != nullptr && cell->column >= 0 && cell->column < s->columnCount ? s->columnChars[cell->column] : 0;
  rq.locale = Pal_getLocale();
  rq.bufferSize = 255;
  // Zeroed so that a formatter that sets no text is noticed below and gives an empty one.
  DataFormatResult result = {};
  int err = CompactTable_decodeXLSDataFormat(&rq, &result);
  if (err != 0) return err;
  if (result.text == nullptr) result.text = ustrdup((const uint16_t *)u"");
  *text = result.text;
  return *text != nullptr ? 0 : 1;
}

// Turns a number cell into one with text the first time it is shown. Afterwards its type is no
// longer number, so a second call does nothing. On an error the cell stays a number and can be
// tried again.
int CompactTable_showCellText(CompactTable *sheet, CompactTable_CellData *cell) {
  if (sheet == nullptr || cell == nullptr || cell->type != CompactTable_CellType_Number) return 0;
  uint16_t *text = nullptr;
  int err = CompactTable_numberCellText(sheet, cell, &text);
  if (err != 0) return err;
  size_t n = (size_t)ustrlen(text);
  // An empty text is not stored; the cell becomes an empty one.
  if (n == 0) {
    Pal_Mem_free(text);
    cell->type = CompactTable_CellType_Empty;
    return 0;
  }
  uint16_t *packed = nullptr;
  // Texts of up to 64 units move into the sheet's shared block and the single allocation is freed.
  // A longer text, or one the block cannot take, stays on its own, so a failure here is harmless.
  // releaseText tells the two kinds apart later.
  if (n <= 64 && CompactTable_TextBlock_add(&sheet->packedTexts, text, n, &packed) == 0) {
    Pal_Mem_free(text);
    text = packed;
  }
  cell->text = text;
  cell->type = CompactTable_CellType_Unicode;
  return 0;
}

int formatCellCol(void *format, void *column) {
  auto *f = (CompactTable_CellFormat *)format;
  auto *c = (CompactTable_FormatColumn *)column;
  // Errors do not stop the walk over the column; only running out of memory is signalled.
  if (f->column == c->column) Error_signalOomIfOom(formatCell(c->ctx, f, c->sheet, 0));
  return 0;
}

void CompactTable_formatColumnValues(Kelda_Context *ctx, CompactTable *sheet, int32_t column) {
  if (sheet == nullptr) return;
  CompactTable_FormatColumn target = {ctx, sheet, column};
  // Formatting makes no cell and no record: the walk stays valid. A value
  // held in a run has its text made when shown, at the column's width then.
  CompactTable_ValueWalk walk;
  CompactTable_ValueWalk_start(&walk, sheet);
  int held = 0;
  // The walk has already stepped past a held cell, hence the index minus one. Records are
  // formatted wherever their cell lies.
  for (CompactTable_CellFormat *f; (f = CompactTable_ValueWalk_next(&walk, &held)) != nullptr;)
    if (!held || !CompactTable_CellStore_inRuns(sheet->store, walk.cell - 1)) formatCellCol(f, &target);
}

int CompactTable_setCellFormat(Kelda_Context *ctx, CompactTable *sheet, CompactTable_CellFormat *format, int mode,
                               int *changed, int resize) {
  // Takes format over whatever the result, so the caller must not use or free it. Mode 2 keeps the
  // number format of an existing value, and mode 1 does so unless that is 0: an old format of 4
  // replaces the incoming one, an old 0 does not.
  if (changed != nullptr) *changed = 0;
  if (sheet == nullptr || format == nullptr) {
    CompactTable_CellFormat_destroy(format);
    return 16;
  }
  CompactTable_CellAddress at = {format->row, format->column};
  CompactTable_CellFormat scratch;
  // scratch holds the old value when it lived in the cell. It must stay untouched until the new
  // value is stored, as it is the only copy to restore from.
  const CompactTable_CellFormat *old = CompactTable_getCellValue(sheet, &at, &scratch);
  if (old != nullptr && (mode == 2 || (mode == 1 && old->ifmt != 0))) {
    format->ifmt = old->ifmt;
    format->xf = old->xf;
  }
  // A value the cell holds is taken out while the cell is made again; the
  // new value is held in its place when it can be, else it is a record.
  bool wasHeld = old == &scratch;
  // A number, truth value or error kept in its run with the number format
  // it had, its text made when shown: the run takes the value.
  if (wasHeld && old->ifmt == format->ifmt && old->xf == format->xf) {
    // A result of 2 means the run cannot take the value and nothing changed, so the longer way
    // below goes on. Otherwise the value has been copied or has failed, and format is destroyed
    // either way.
    int err = holdInRun(sheet, &at, format, &scratch, changed);
    if (err != 2) {
      CompactTable_CellFormat_destroy(format);
      if (err != 0) return Error_OutOfMemory;
      int coloured = 0;
      err = CompactTable_updateCellColor(ctx, sheet, &at, &coloured);
      if (coloured && changed != nullptr) *changed = 1;
      return err;
    }
  }
  // Its packed cells are unpacked for the edit, which may run out of memory.
  CompactTable_CellData *holder = wasHeld ? cellAt(sheet, &at) : nullptr;
  // Room for a new record first: once the cell shows the new value, storing
  // it cannot fail.
  bool madeList = sheet->cellFormats == nullptr;
  // The value was read from the cell a moment ago, so no editable cell now means that unpacking
  // failed. Nothing has been changed at this point.
  if ((wasHeld && holder == nullptr) ||
      ((old == nullptr || wasHeld) &&
       ((madeList && ArrayListPtr_create(8, 8, CompactTable_CellFormat_destroy, &sheet->cellFormats) != 0) ||
        ArrayListPtr_reserve(sheet->cellFormats, 1) != 0))) {
    CompactTable_CellFormat_destroy(format);
    return Error_OutOfMemory;
  }
  // The held value must go before formatting, because clearAllCellDataStrings leaves a cell's held
  // value in place.
  if (holder != nullptr) CompactTable_CellData_setNextRun(holder, nullptr);
  int err = formatCell(ctx, format, sheet, 1);
  // Looked up again after formatCell instead of trusting holder across it. It stays null when the
  // old value was not held, which sends the new one to the list below.
  CompactTable_CellData *cell = wasHeld ? cellAt(sheet, &at) : nullptr;
  if (err != 0) {
    CompactTable_CellFormat_destroy(format);
    // Puts the old value back. If the cell can no longer hold it, it is kept as a record instead.
    if (cell != nullptr && CompactTable_canHoldValue(cell, &scratch)) {
      CompactTable_holdCellValue(cell, &scratch);
    } else if (wasHeld) {
      CompactTable_CellFormat *copy = CompactTable_createCellFormat(scratch.type, at.row, at.column, nullptr);
      if (copy != nullptr) {
        *copy = scratch;
        CompactTable_appendFormat(&sheet->cellFormats, copy, nullptr);
      }
    }
    // A list made for this call and still empty is removed again, so a failure leaves none behind.
    if (madeList && ArrayListPtr_size(sheet->cellFormats) == 0) ArrayListPtr_destroy(&sheet->cellFormats);
    return err;
  }
  if (cell != nullptr && CompactTable_canHoldValue(cell, format)) {
    CompactTable_CellFormat incoming = *format;
    // scratch has pooled 0, so this is set alike and the comparison sees the value only.
    incoming.pooled = 0;
    if (changed != nullptr) *changed = memcmp(&scratch, &incoming, sizeof scratch) != 0;
    CompactTable_holdCellValue(cell, format);
    CompactTable_CellFormat_destroy(format);
  } else {
    // Here the value becomes a record, or replaces the one already at the address. The append
    // takes format over even when it fails, so it is not destroyed here.
    err = CompactTable_appendFormat(&sheet->cellFormats, format, changed);
    if (err != 0) {
      // The old value stays, as a record would have.
      if (cell != nullptr && CompactTable_canHoldValue(cell, &scratch)) CompactTable_holdCellValue(cell, &scratch);
      return err;
    }
    if (wasHeld && changed != nullptr) *changed = 1;
  }
  int coloured = 0;
  err = CompactTable_updateCellColor(ctx, sheet, &at, &coloured);
  if (coloured && changed != nullptr) *changed = 1;
  // Only resize 1 goes on to the column width.
  if (err != 0 || resize != 1) return err;
  // A number widens its column to show whole.
  const CompactTable_CellFormat *stored = CompactTable_getCellValue(sheet, &at, &scratch);
  // scratch is reused here, since the old value is no longer needed. Texts, truth values and
  // errors do not widen the column.
  if (stored != nullptr && (stored->type == CompactTable_Value_Int || stored->type == CompactTable_Value_Double) &&
      sheet->workbook != nullptr && sheet->workbook->cellRules != nullptr)
    err = CompactTable_resizeColumnToFitContent(ctx, sheet, at.column, 2);
  return err;
}

/* ---- borders of one cell ---- */

int CompactTable_setCellBorder(Kelda_Context *, CompactTable *sheet, const CompactTable_CellAddress *address,
                               const CompactTable_CellBorder *border, int immediate) {
  // The borders belong to the XF, so the cell is moved to an XF with the new borders instead of
  // changing one that others may share. A missing cell is created.
  if (sheet == nullptr || address == nullptr || border == nullptr || sheet->workbook == nullptr) return 16;
  CompactTable_CellData *cell = CompactTable_getCellAtAddress(sheet, address, 1);
  if (cell == nullptr) return 1;
  // A cell whose XF index is out of range starts from an all-zero XF.
  CompactTable_XF xf = {};
  if (cell->xfIndex < sheet->workbook->xfCount) xf = sheet->workbook->xfs[cell->xfIndex];
  memcpy(xf.borderIndex, border->kind, sizeof xf.borderIndex);
  memcpy(xf.borderColour, border->colour, sizeof xf.borderColour);
  memcpy(xf.borderStyle, border->style, sizeof xf.borderStyle);
  int index = -1;
  int err = getOrCreateXFi(sheet, &xf, &index);
  if (err != 0) return err;
  CompactTable_noteCellHandedOut(sheet, cell, 0);
  cell->xfIndex = (uint16_t)index;
  // A value the cell holds takes its XF from the cell.
  CompactTable_CellFormat *format = CompactTable_findCellFormat(sheet->cellFormats, address);
  // A record carries its own XF index and must follow the cell, or a later edit that keeps the old
  // format would bring back the former XF.
  if (format != nullptr) format->xf = (uint16_t)index;
  int mode = immediate ? CompactTable_Border_RebuildNow : CompactTable_Border_Mark;
  for (int32_t d = 0; d < 2 && err == 0; d++) {
    if (address->row + d <= sheet->sizes->rowCount) err = createHorizontalBorder(sheet, address->row + d, mode);
    if (err == 0 && address->column + d <= sheet->sizes->columnCount)
      err = createVerticalBorder(sheet, address->column + d, mode);
  }
  return err;
}

// Not a pure read: a missing cell is created, and its XF gives the answer. On an XF index out of
// range the result is 8 with *border all zero.
int CompactTable_getCellBorder(Kelda_Context *, CompactTable *sheet, const CompactTable_CellAddress *address,
                               CompactTable_CellBorder *border) {
  if (sheet == nullptr || address == nullptr || border == nullptr || sheet->workbook == nullptr) return 16;
  memset(border, 0, sizeof *border);
  CompactTable_CellData *cell = CompactTable_getCellAtAddress(sheet, address, 1);
  if (cell == nullptr) return 1;
  if (cell->xfIndex >= sheet->workbook->xfCount) return 8;
  const CompactTable_XF &xf = sheet->workbook->xfs[cell->xfIndex];
  memcpy(border->kind, xf.borderIndex, sizeof border->kind);
  memcpy(border->colour, xf.borderColour, sizeof border->colour);
  memcpy(border->style, xf.borderStyle, sizeof border->style);
  return 0;
}

/* ---- the colour a number format names ---- */

int CompactTable_updateCellColor(Kelda_Context *ctx, CompactTable *sheet, const CompactTable_CellAddress *address,
                                 int *changed) {
  // Keeps the colour named by the number format as a property of the cell's style rule, apart from
  // its other properties. It needs the value already stored, since the value decides which section
  // of the format counts.
  if (changed != nullptr) *changed = 0;
  if (sheet == nullptr || address == nullptr || sheet->workbook == nullptr) return 16;
  CompactTable_Workbook *wb = sheet->workbook;
  CompactTable_CellFormat scratch;
  const CompactTable_CellFormat *f = CompactTable_getCellValue(sheet, address, &scratch);
  // An error value, or a format the workbook does not have, leaves the cell's colour as it is.
  if (f == nullptr || f->type == CompactTable_Value_Error || wb->formats == nullptr || f->ifmt >= wb->formatCount ||
      wb->formats[f->ifmt] == nullptr)
    return 0;
  // The section of the format that shows the value names the colour; a
  // format of one section has none for texts.
  const uint16_t *code = wb->formats[f->ifmt];
  int section = CompactTable_getFmtSectionFromCellValue(&f->value, f->type);
  bool sections = false;
  for (const uint16_t *p = code; *p != 0 && !sections; p++) sections = *p == ';';
  Edr_Style_Color colour = {};
  int named = 0;
  // Section 3 is the one for texts: with the code "0.00" there is no semicolon, so a text gets no
  // colour from it.
  if (section != 4 && (section != 3 || sections)) {
    const uint16_t *part = code;
    CompactTable_getFormattingStringSection(&part, section);
    named = CompactTable_getFormatColor(part, &colour);
  }
  // The cell read as it is held: a cell of a run keeps its block.
  CompactTable_CellData cell;
  bool found = CompactTable_readCell(sheet, address, &cell, nullptr) != 0;
  const CompactTable_CellRules *rules = wb->cellRules;
  // Borrowed from the workbook and only read, to find out whether a change is needed at all.
  const Edr_StyleRule *own = found && rules != nullptr && cell.ruleIndex < rules->count ? rules->rules[cell.ruleIndex] : nullptr;
  const Edr_Style_Property *alt = own != nullptr ? Edr_StyleRule_getProperty(own, Edr_StyleP_KeldaAltColor) : nullptr;
  // Neither a colour to set nor one to remove, which spares most plain cells the work below.
  if (!named && alt == nullptr) return 0;
  const uint8_t rgba[4] = {colour.r, colour.g, colour.b, colour.a};
  // The cell already has this colour, so its rule is not rewritten and *changed stays 0.
  if (named && alt != nullptr && memcmp(Edr_Style_getPropertyColor(alt), rgba, 4) == 0) return 0;
  Edr_StyleRule *rule = nullptr;
  int err = CompactTable_getCellAttributes(sheet, address, &rule, 0);
  // A cell without attributes starts from an empty rule.
  if (err == 0 && rule == nullptr) err = Edr_StyleRule_create(&rule);
  if (err != 0) return err;
  // Removed in either case: when the format names no colour this is the whole change, and
  // otherwise it makes room for the new one.
  Edr_StyleRule_removeProperty(rule, Edr_StyleP_KeldaAltColor, nullptr);
  if (named) {
    Edr_Style_Property p;
    Edr_Style_initialiseProperty(&p);
    Edr_Style_setPropertyColor(&p, Edr_StyleP_KeldaAltColor, rgba);
    err = Edr_StyleRule_addProperty(rule, &p);
  }
  if (err == 0) err = CompactTable_setCellAttributes(ctx, sheet, address, &rule, nullptr);
  // The rule is released here whether or not it could be set on the cell.
  Edr_StyleRule_destroy(rule);
  if (err == 0 && changed != nullptr) *changed = 1;
  return err;
}
