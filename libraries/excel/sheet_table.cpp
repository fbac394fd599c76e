// The sheet table: life cycle, cells, default runs, merges, attached objects,
// the content array and cell-address arithmetic.
#include <string.h>

#include "libraries/excel/compact_table.h"
#include "libraries/excel/border_lists.h"
#include "libraries/excel/cell_format.h"
#include "libraries/excel/formula_list.h"
#include "libraries/excel/table_styles.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/runtime/pal_stdlib.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/strings/codepages/uconv.h"
#include "libraries/strings/containers/arraylist.h"

namespace {

// Holds a sheet's data: row and column sizes, cells sorted by row and then column, default
// formats, merges, attached objects and packed texts. Creating a table takes over its sizes, and
// destroying it releases what it owns in an order that the ownership tests depend on. Cell access
// rests on one binary search, which gives either the cell's place or the place to insert it; a
// format look-up falls back from the cell to the default runs and then to the workbook. Merge
// look-ups keep a cached index that has to be dropped when the merges change. The content array
// points straight at the cells and records, so it has to be filled again after they move.
const int32_t CellMargin = 3494;

// Gives -1, 0 or 1, with the row deciding first. The store and the content list are sorted in this
// order. It compares instead of subtracting, so extreme values such as the column INT32_MIN used
// by CompactTable_rowExists cannot overflow.
int compareRowColumn(int32_t r1, int32_t c1, int32_t r2, int32_t c2) {
  if (r1 != r2) return r1 < r2 ? -1 : 1;
  if (c1 != c2) return c1 < c2 ? -1 : 1;
  return 0;
}

// Frees a cell's text and its further runs, but not the cell itself. A shared string's text is the
// workbook's, and a packed text lies inside one of the table's blocks, so neither may go to
// Pal_Mem_free. The blocks must still be listed in the table when this runs, or packed texts would
// not be recognised.
void freeCellRuns(const CompactTable *t, CompactTable_CellData *cell) {
  if (cell->type != CompactTable_CellType_SharedString && !CompactTable_isPackedText(t, cell->text))
    Pal_Mem_free(cell->text);
  for (CompactTable_CellData *run = CompactTable_CellData_nextRun(cell); run != nullptr;) {
    // The link is read before the run that holds it is freed. Texts of further runs are not tested
    // for packing, because packable refuses a cell that has runs.
    CompactTable_CellData *next = CompactTable_CellData_nextRun(run);
    if (run->type != CompactTable_CellType_SharedString) Pal_Mem_free(run->text);
    Pal_Mem_free(run);
    run = next;
  }
}

// True when one of the six sides has a line other than None or Grid; a Grid line does not count as
// a border. A null format has none.
int hasBorder(const CompactTable_XF *xf) {
  if (xf == nullptr) return 0;
  for (int i = 0; i < 6; i++)
    if (xf->borderStyle[i] != CompactTable_Line_None && xf->borderStyle[i] != CompactTable_Line_Grid) return 1;
  return 0;
}

// Over slot addresses, as the pointer lists compare.
int entryCompare(const void *a, const void *b) {
  auto *x = *(const CompactTable_ContentEntry *const *)a;
  auto *y = *(const CompactTable_ContentEntry *const *)b;
  return compareRowColumn(x->row, x->column, y->row, y->column);
}

// Entries of the content list are owned elsewhere (the table's block and
// loose list): the list itself frees none.
void keepEntry(void *) {}

// The content list, its block of cell entries and its loose entries.
void dropContent(CompactTable *t) {
  // The lists go before the block that the content list points into. Setting the pointers to null
  // lets this run again on a table whose content is already gone.
  ArrayListPtr_destroy(&t->content);
  ArrayListPtr_destroy(&t->contentLoose);
  Pal_Mem_free(t->contentBlock);
  t->content = nullptr;
  t->contentLoose = nullptr;
  t->contentBlock = nullptr;
}

// The content entry at (row, column), added in its place when missing; an
// added entry is also listed in loose, which owns it.
int contentEntryAt(ArrayListPtr *list, ArrayListPtr **loose, int32_t row, int32_t column,
                   CompactTable_ContentEntry **out) {
  CompactTable_ContentEntry key = {row, column, nullptr, nullptr, nullptr};
  // The comparison receives addresses of slots that hold entry pointers, so the key on the stack
  // needs a slot of its own.
  const CompactTable_ContentEntry *keySlot = &key;
  void *found = nullptr;
  ArrayListPtr_findSorted(list, entryCompare, &keySlot, &found);
  if (found != nullptr) {
    *out = (CompactTable_ContentEntry *)found;
    return 0;
  }
  // The loose list is made for the first record that has no cell. When each record sits on a cell
  // it is never needed.
  if (*loose == nullptr) {
    int err = ArrayListPtr_create(16, 16, Pal_Mem_free, loose);
    if (err != 0) return err;
  }
  auto *e = (CompactTable_ContentEntry *)Pal_Mem_calloc(1, sizeof(CompactTable_ContentEntry));
  if (e == nullptr) return 1;
  e->row = row;
  e->column = column;
  // The owner takes the entry first. If the sorted insertion below then fails, the entry is
  // already listed for freeing, whereas in the other order the content list could hold an entry
  // that nobody frees.
  int err = ArrayListPtr_add(*loose, e);
  if (err != 0) {
    Pal_Mem_free(e);
    return err;
  }
  err = ArrayListPtr_addSorted(list, entryCompare, e);
  if (err != 0) {
    // The loose list keeps the entry until the content is dropped.
    return err;
  }
  *out = e;
  return 0;
}

// Points the content entry of each record's address at the record.
template <typename Record>
int placeRecords(CompactTable *t, ArrayListPtr *records, int backwards, Record *CompactTable_ContentEntry::*slot) {
  int n = ArrayListPtr_size(records);
  for (int k = 0; k < n; k++) {
    void *r = nullptr;
    // The direction decides between records at one address, since a later one overwrites the slot.
    // Forwards the last record in the list wins, backwards the first.
    ArrayListPtr_get(records, backwards ? n - 1 - k : k, &r);
    auto *record = (Record *)r;
    CompactTable_ContentEntry *e = nullptr;
    int err = contentEntryAt(t->content, &t->contentLoose, record->row, record->column, &e);
    if (err != 0) return err;
    e->*slot = record;
  }
  return 0;
}

} // namespace

// Makes room for need elements in all, not need more. On failure the array and its capacity are
// untouched, so the old contents stay usable. The caller keeps its own element count.
int CompactTable_growArray(void **array, int32_t *capacity, int64_t need, size_t size) {
  if (need <= *capacity) return 0;
  if (need > 0x7FFFFFFF) return 1;
  // Starts at 8 or the present capacity and doubles: an empty array that needs 20 goes 8, 16, 32.
  // The 64-bit type lets the doubling pass the 32-bit limit before it is cut back.
  int64_t cap = *capacity < 8 ? 8 : *capacity;
  while (cap < need) cap *= 2;
  if (cap > 0x7FFFFFFF) cap = 0x7FFFFFFF;
  void *p = Pal_Mem_realloc(*array, (size_t)cap * size);
  if (p == nullptr) return 1;
  *array = p;
  *capacity = (int32_t)cap;
  return 0;
}


/* ---- life cycle ---- */

CompactTable_TableSizes *CompactTable_createTableSizes(int32_t rows, int32_t columns, int32_t charWidth) {
  return CompactTable_createTableSizesStoring(rows, rows, columns, charWidth);
}

// Builds the sizes for rows rows but keeps bottom edges for the first stored of them; the rest are
// worked out from the default height. A sheet with very many plain rows thus costs no memory for
// each. stored is cut to rows, and a negative argument gives null.
CompactTable_TableSizes *CompactTable_createTableSizesStoring(int32_t rows, int32_t stored, int32_t columns,
                                                              int32_t charWidth) {
  if (rows < 0 || columns < 0 || stored < 0) return nullptr;
  if (stored > rows) stored = rows;
  // The zeroed record lets the clean-up below run with some arrays missing, and starts totalWidth
  // at 0 for the sum over the columns.
  auto *s = (CompactTable_TableSizes *)Pal_Mem_calloc(1, sizeof(CompactTable_TableSizes));
  if (s == nullptr) return nullptr;
  s->rowCount = s->rowsInUse = rows;
  s->columnCount = columns;
  s->defaultRowHeight = 13653;
  s->defaultColumnChars = 8;
  s->charWidth = charWidth;
  // Character counts are kept in 256ths, so the default of 8 characters is 2048. With a charWidth
  // of 5000 the width is 5000 * 8 + 3494 = 43494, the same as CompactTable_setColumnWidths would
  // give.
  s->defaultColumnWidth = (int32_t)((int64_t)charWidth * 8 * 256 / 256) + CellMargin;
  // At least one element is asked for in each array, so that a null result means out of memory and
  // not a request for zero bytes.
  s->columnChars = (uint16_t *)Pal_Mem_malloc((size_t)(columns > 0 ? columns : 1) * sizeof(uint16_t));
  s->columnWidths = (int32_t *)Pal_Mem_malloc((size_t)(columns > 0 ? columns : 1) * sizeof(int32_t));
  s->rowBottoms = (int64_t *)Pal_Mem_malloc((size_t)(stored > 0 ? stored : 1) * sizeof(int64_t));
  if (s->columnChars == nullptr || s->columnWidths == nullptr || s->rowBottoms == nullptr) {
    CompactTable_destroyTableSizes(&s);
    return nullptr;
  }
  s->rowsCapacity = stored > 0 ? stored : 1;
  for (int32_t c = 0; c < columns; c++) {
    s->columnChars[c] = 8 * 256;
    s->columnWidths[c] = s->defaultColumnWidth;
    s->totalWidth += s->defaultColumnWidth;
  }
  // The product is taken in 64 bits: at the default height, row 1048576 ends at 14316208128, far
  // beyond 32 bits.
  for (int32_t r = 0; r < stored; r++) s->rowBottoms[r] = (int64_t)(r + 1) * s->defaultRowHeight;
  s->rowsStored = stored;
  // Counts all rows, stored or not.
  s->totalHeight = (int64_t)rows * s->defaultRowHeight;
  return s;
}

// Makes sure that the bottoms of the first rows rows are in the array, so that they can be changed
// one by one. Asking for fewer than are stored changes nothing, and asking for more than the sheet
// has stops at its row count.
int CompactTable_storeRows(CompactTable_TableSizes *s, int32_t rows) {
  if (s == nullptr) return 16;
  if (rows > s->rowCount) rows = s->rowCount;
  if (rows <= s->rowsStored) return 0;
  if (rows > s->rowsCapacity) {
    // Doubles the room, with at least 64 and at least the rows asked for, but never more than the
    // sheet has. A capacity of 100 asked for 150 becomes 200, or 180 in a sheet of 180 rows.
    int64_t cap = s->rowsCapacity < 64 ? 64 : (int64_t)s->rowsCapacity * 2;
    if (cap < rows) cap = rows;
    if (cap > s->rowCount) cap = s->rowCount;
    auto *b = (int64_t *)Pal_Mem_realloc(s->rowBottoms, (size_t)cap * sizeof(int64_t));
    if (b == nullptr) return 1;
    s->rowBottoms = b;
    s->rowsCapacity = (int32_t)cap;
  }
  for (int32_t r = s->rowsStored; r < rows; r++) s->rowBottoms[r] = CompactTable_rowBottom(s, r);
  // Raised after the loop has filled the new entries, so the count never takes in one without a
  // value.
  s->rowsStored = rows;
  return 0;
}

// Gives the row that holds depth y, or the row count when y is below the sheet. A bottom edge
// belongs to the next row: with default heights 13652 is in row 0 and 13653 in row 1.
int32_t CompactTable_rowAtDepth(const CompactTable_TableSizes *s, int64_t y) {
  if (s == nullptr || s->rowCount <= 0) return 0;
  int32_t n = s->rowsStored < s->rowCount ? s->rowsStored : s->rowCount;
  int64_t storedBottom = n > 0 ? s->rowBottoms[n - 1] : 0;
  // Finds the first stored row whose bottom lies beyond y. high starts at n, but since the last
  // bottom is beyond y the result is a stored row.
  if (n > 0 && storedBottom > y) {
    int32_t low = 0, high = n;
    while (low < high) {
      int32_t mid = low + (high - low) / 2;
      if (s->rowBottoms[mid] <= y)
        low = mid + 1;
      else
        high = mid;
    }
    return low;
  }
  // Below the stored rows every row is as high as the default.
  if (s->defaultRowHeight <= 0) return s->rowCount;
  // The remaining depth divides evenly into default rows: with ten stored rows ending at 136530, y
  // = 163836 is 27306 further down and gives row 12. y can be less than storedBottom here only
  // when no row is stored and y is negative, which gives row 0.
  int64_t row = y < storedBottom ? n : n + (y - storedBottom) / s->defaultRowHeight;
  return row >= s->rowCount ? s->rowCount : (int32_t)row;
}

// Takes a null pointer, an empty one or a half-built record, and clears the caller's pointer so
// that a second call does nothing.
void CompactTable_destroyTableSizes(CompactTable_TableSizes **sizes) {
  if (sizes == nullptr || *sizes == nullptr) return;
  Pal_Mem_free((*sizes)->columnChars);
  Pal_Mem_free((*sizes)->rowBottoms);
  Pal_Mem_free((*sizes)->columnWidths);
  Pal_Mem_free(*sizes);
  *sizes = nullptr;
}

// Once the arguments pass the first test the table owns the sizes: the caller's pointer is cleared
// at once, and the sizes are freed if creation fails. The caller must not free them after either
// result.
int CompactTable_create(CompactTable_TableSizes **sizes, CompactTable **table) {
  if (table != nullptr) *table = nullptr;
  if (sizes == nullptr || *sizes == nullptr || table == nullptr) return 1;
  CompactTable_TableSizes *s = *sizes;
  *sizes = nullptr;
  auto *t = (CompactTable *)Pal_Mem_calloc(1, sizeof(CompactTable));
  if (t == nullptr) {
    CompactTable_destroyTableSizes(&s);
    return 1;
  }
  t->sizes = s;
  t->context = Pal_Thread_context(nullptr);
  t->borders = (CompactTable_BorderLists *)Pal_Mem_calloc(1, sizeof(CompactTable_BorderLists));
  if (t->borders != nullptr) {
    // One line more than there are columns, for the right-hand edge of the last one.
    t->borders->vertical =
        (CompactTable_BorderLine *)Pal_Mem_calloc((size_t)s->columnCount + 1, sizeof(CompactTable_BorderLine));
    // Every horizontal line alike (the rest's, empty) until one is stored.
    CompactTable_BorderLists_reserveRuns(t->borders, 16);
  }
  t->store = (CompactTable_CellStore *)Pal_Mem_calloc(1, sizeof(CompactTable_CellStore));
  t->defaults = (CompactTable_DefaultRuns *)Pal_Mem_calloc(1, sizeof(CompactTable_DefaultRuns));
  // All the allocations are tested together, including the horizontal lines made by the reserve
  // call above. CompactTable_destroy copes with missing parts, so one path cleans up every case.
  if (t->borders == nullptr || t->borders->vertical == nullptr || t->borders->horizontal == nullptr ||
      t->store == nullptr || t->defaults == nullptr) {
    CompactTable_destroy(t);
    return 1;
  }
  *table = t;
  return 0;
}

// A block of packed cell texts.
struct CompactTable_TextBlock {
  CompactTable_TextBlock *next;
  size_t units; // characters the block has room for
  // Only grows: a text is never taken out alone, and its room comes back when the whole block is
  // freed.
  size_t used;  // characters it holds, terminators included
  // the texts follow
};

// Also used on a table that creation left half built, so the parts that may be missing are tested
// first. The cells go while the packed blocks are still listed, the borders while the sizes can
// still tell how many lines there are, and the table itself last.
void CompactTable_destroy(CompactTable *t) {
  if (t == nullptr) return;
  CompactTable_dropXfUse(t);
  CompactTable_Tbl_destroy(t->tableStyles);
  if (t->store != nullptr) {
    Pal_Mem_free(t->store->merges);
    CompactTable_mergesChanged(t->store);
    CompactTable_CellStore_clear(
        t->store, [](void *table, CompactTable_CellData *cell) { freeCellRuns((const CompactTable *)table, cell); }, t);
    Pal_Mem_free(t->store);
  }
  if (t->borders != nullptr)
    CompactTable_BorderLists_destroy(t->borders, t->sizes != nullptr ? (int64_t)t->sizes->columnCount + 1 : 0,
                                     t->sizes != nullptr ? (int64_t)t->sizes->rowCount + 1 : 0);
  if (t->defaults != nullptr) {
    Pal_Mem_free(t->defaults->runs);
    Pal_Mem_free(t->defaults);
  }
  ArrayListPtr_destroy(&t->formulas);
  CompactTable_FormulaRuns_destroy(&t->formulaRuns);
  ArrayListPtr_destroy(&t->cellFormats);
  for (CompactTable_AttachedKind *k = t->attached; k != nullptr;) {
    CompactTable_AttachedKind *nextKind = k->next;
    for (CompactTable_AttachedObject *o = k->first; o != nullptr;) {
      // The link is read first, because the object is freed in this pass.
      CompactTable_AttachedObject *next = o->next;
      // The kind is the function that releases what an object's data holds. It runs while the
      // object's memory is still there.
      if (k->kind != nullptr) k->kind(o);
      Pal_Mem_free(o);
      o = next;
    }
    Pal_Mem_free(k);
    k = nextKind;
  }
  CompactTable_Workbook_removeTable(t);
  CompactTable_destroyTableSizes(&t->sizes);
  dropContent(t);
  // The blocks go after the cells, since freeCellRuns looks a text up in them to tell whether it
  // may be freed.
  for (CompactTable_TextBlock *b = t->packedTexts; b != nullptr;) {
    CompactTable_TextBlock *next = b->next;
    Pal_Mem_free(b);
    b = next;
  }
  Pal_Mem_free(t);
}

/* ---- packed cell texts ---- */

namespace {

const size_t PackedTextMax = 64;            // longest text packed, in characters
const size_t FirstBlockUnits = 4 * 1024;    // characters in a reader's first block
const size_t TextBlockUnits = 512 * 1024;   // characters in a full block

// The characters start directly behind the block's header, in the same allocation.
uint16_t *blockText(CompactTable_TextBlock *b) { return (uint16_t *)(b + 1); }

// Puts an empty block at the head of the list, which makes the head the newest one. The character
// area is not cleared; used tells how much of it means anything.
CompactTable_TextBlock *newBlock(CompactTable_TextBlock **list, size_t units) {
  auto *b = (CompactTable_TextBlock *)Pal_Mem_malloc(sizeof(CompactTable_TextBlock) + units * sizeof(uint16_t));
  if (b == nullptr) return nullptr;
  b->units = units;
  b->used = 0;
  b->next = *list;
  *list = b;
  return b;
}

// The newest block when it has units free, else a new block (each twice the
// last, up to the largest) put first; null when memory runs out.
CompactTable_TextBlock *roomFor(CompactTable_TextBlock **list, size_t units) {
  // Only the newest block is tried, so room left at the end of an older one stays unused. That
  // keeps the step cheap however long the list is.
  CompactTable_TextBlock *b = *list;
  if (b != nullptr && b->units - b->used >= units) return b;
  // From an empty list the blocks hold 4096, 8192, 16384 characters and so on, up to 524288. Few
  // texts thus need little memory, and many texts need few blocks to search.
  size_t size = b == nullptr ? FirstBlockUnits : b->units * 2;
  if (size > TextBlockUnits) size = TextBlockUnits;
  return newBlock(list, size);
}

// Tells whether a cell's text may move into a block: plain text of its own, no further runs, short
// enough and not packed already. *units is the room it needs, terminator included, and is not set
// when the first test fails.
bool packable(const CompactTable *t, const CompactTable_CellData *c, size_t *units) {
  if (c->type != CompactTable_CellType_Unicode || CompactTable_CellData_nextRun(c) != nullptr || c->text == nullptr)
    return false;
  // The count gives up after 65 characters, so a long text is not read to its end. A text of 64
  // characters passes and needs 65 units; one of 65 is refused.
  size_t n = 0;
  while (n <= PackedTextMax && c->text[n] != 0) n++;
  *units = n + 1;
  return n <= PackedTextMax && !CompactTable_isPackedText(t, c->text);
}

} // namespace

// Asks whether the pointer lies in the used part of a block. It goes by address, so an equal text
// stored elsewhere is not found. The cost grows with the number of blocks, not of texts.
int CompactTable_TextBlock_holds(const CompactTable_TextBlock *list, const uint16_t *text) {
  if (text == nullptr) return 0;
  for (const CompactTable_TextBlock *b = list; b != nullptr; b = b->next) {
    const uint16_t *first = (const uint16_t *)(b + 1);
    if (text >= first && text < first + b->used) return 1;
  }
  return 0;
}

// Frees every block, which ends all the texts in them at once. No cell may still point at one.
void CompactTable_TextBlock_destroyList(CompactTable_TextBlock **list) {
  if (list == nullptr) return;
  for (CompactTable_TextBlock *b = *list; b != nullptr;) {
    CompactTable_TextBlock *next = b->next;
    Pal_Mem_free(b);
    b = next;
  }
  *list = nullptr;
}

// Adds a text of length bytes to the list's blocks and returns it terminated. Errors are 16 for
// missing arguments, 8 for a text too long to pack, 1 for no memory, or the converter's own. *out
// is null after each of them, and the caller must not free the text on its own.
int CompactTable_TextBlock_addUtf8(CompactTable_TextBlock **list, const char *text, size_t length, uint16_t **out) {
  if (out != nullptr) *out = nullptr;
  if (list == nullptr || text == nullptr || out == nullptr) return 16;
  if (length > PackedTextMax) return 8;
  // UTF-8 never gives more characters than bytes.
  CompactTable_TextBlock *b = roomFor(list, length + 1);
  if (b == nullptr) return 1;
  uint16_t *to = blockText(b) + b->used;
  int err = Uconv_toUnicodeNBuf(text, length, to, (length + 1) * sizeof(uint16_t), Uconv_Encoding_Utf8, nullptr);
  // used has not been raised yet, so whatever a failed conversion wrote is simply overwritten by
  // the next text.
  if (err != 0) return err;
  // Room was reserved for one character per byte, but only what came out is kept. A single
  // two-byte character reserves three units and uses two, terminator included. A zero inside the
  // text ends it.
  size_t n = 0;
  while (n < length && to[n] != 0) n++;
  to[n] = 0;
  b->used += n + 1;
  *out = to;
  return 0;
}

// The same for text that is already UTF-16, with length in characters. The source needs no
// terminator, and zeros inside it are copied and counted.
int CompactTable_TextBlock_add(CompactTable_TextBlock **list, const uint16_t *text, size_t length, uint16_t **out) {
  if (out != nullptr) *out = nullptr;
  if (list == nullptr || text == nullptr || out == nullptr) return 16;
  if (length > PackedTextMax) return 8;
  CompactTable_TextBlock *b = roomFor(list, length + 1);
  if (b == nullptr) return 1;
  uint16_t *to = blockText(b) + b->used;
  memcpy(to, text, length * sizeof(uint16_t));
  to[length] = 0;
  b->used += length + 1;
  *out = to;
  return 0;
}

// Hands a reader's blocks over to the table, which frees them from then on; the caller's list
// becomes empty. Cells whose texts lie in these blocks need this done before they are freed, or
// their texts would be taken for separate allocations.
void CompactTable_adoptPackedTexts(CompactTable *t, CompactTable_TextBlock **list) {
  if (t == nullptr || list == nullptr || *list == nullptr) return;
  CompactTable_TextBlock *last = *list;
  while (last->next != nullptr) last = last->next;
  // The table's existing blocks follow the new ones, so neither list is lost.
  last->next = t->packedTexts;
  t->packedTexts = *list;
  *list = nullptr;
}

int CompactTable_isPackedText(const CompactTable *t, const uint16_t *text) {
  return t != nullptr && CompactTable_TextBlock_holds(t->packedTexts, text);
}

int CompactTable_Workbook_isPackedText(const CompactTable_Workbook *wb, const uint16_t *text) {
  if (wb == nullptr || text == nullptr) return 0;
  // Only the content of a worksheet is a CompactTable, so the kind is tested before the cast. The
  // other kinds of sheet are passed over.
  for (const CompactTable_Worksheet *s = wb->sheets; s != nullptr; s = s->next)
    if (s->kind == CompactTable_SheetKind_Worksheet && CompactTable_isPackedText((const CompactTable *)s->content, text))
      return 1;
  return 0;
}

// Moves the cells' short texts from separate allocations into shared blocks. The old texts are
// freed, so pointers to them must not be kept across this call. Running out of memory is not an
// error to the caller: the cells not reached keep their own texts.
void CompactTable_packCellTexts(CompactTable *t) {
  if (t == nullptr || t->store == nullptr) return;
  int32_t i = 0;
  CompactTable_CellData scratch;
  while (i < t->store->count) {
    // A block for the texts from cell i on, up to its full size.
    size_t need = 0, units = 0;
    for (int32_t k = i; k < t->store->count && need < TextBlockUnits; k++)
      if (packable(t, CompactTable_CellStore_read(t->store, k, &scratch), &units)) need += units;
    if (need == 0) return;
    // The sum above may pass the full size by part of one text. Cutting it back leaves that text
    // to the next block.
    if (need > TextBlockUnits) need = TextBlockUnits;
    CompactTable_TextBlock *b = newBlock(&t->packedTexts, need);
    if (b == nullptr) {
      Error_setIgnoreErrOom();
      return;
    }
    for (; i < t->store->count; i++) {
      if (!packable(t, CompactTable_CellStore_read(t->store, i, &scratch), &units)) continue;
      // The cell was tested through a read, which may use the scratch copy; the store's own cell
      // is fetched for the change.
      CompactTable_CellData *c = CompactTable_CellStore_edit(t->store, i);
      if (c == nullptr) {
        Error_setIgnoreErrOom();
        return;
      }
      // i stays on the cell that did not fit, so the outer loop measures and fills the next block
      // from it. One text is far smaller than a full block, so each round moves at least one.
      if (b->used + units > need) break;
      uint16_t *to = blockText(b) + b->used;
      memcpy(to, c->text, units * sizeof(uint16_t));
      // Freed only once the copy is made, as it is the source of that copy.
      Pal_Mem_free(c->text);
      c->text = to;
      b->used += units;
    }
  }
}

// Works the widths out again from the character counts, for use after charWidth or the counts have
// changed. Without a charWidth the present widths stay.
void CompactTable_setColumnWidths(CompactTable *t) {
  if (t == nullptr || t->sizes == nullptr || t->sizes->charWidth <= 0) return;
  CompactTable_TableSizes *s = t->sizes;
  s->totalWidth = 0;
  for (int32_t c = 0; c < s->columnCount; c++) {
    // The counts are in 256ths of a character: 640 is 2.5 characters, so a charWidth of 5000 gives
    // 12500 + 3494 = 15994. The product is taken in 64 bits before the division.
    s->columnWidths[c] = (int32_t)((int64_t)s->charWidth * s->columnChars[c] / 256) + CellMargin;
    s->totalWidth += s->columnWidths[c];
  }
}

/* ---- cells ---- */

int32_t CompactTable_findIndexForCell(const CompactTable *t, const CompactTable_CellAddress *a) {
  // Returns the index of the first cell at or after the address, which is also the place to insert
  // it, or the cell count when it lies after them all. The result alone does not say that the cell
  // exists: a caller has to compare its row and column.
  if (t == nullptr || a == nullptr || t->store == nullptr) return 0;
  const CompactTable_CellStore *st = t->store;
  int32_t low = 0, high = st->count;
  if (st->chunks != nullptr && st->chunkCount > 0) {
    // The chunk first: the last one whose first cell is not after the address.
    int32_t lo = 0, hi = st->chunkCount - 1;
    while (lo < hi) {
      // The middle is rounded up because lo moves to mid itself. With lo 0 and hi 1, rounding down
      // would give 0 again and the loop would not end.
      int32_t mid = lo + (hi - lo + 1) / 2;
      int32_t f = st->chunks[mid].first, row = 0, column = 0;
      // A chunk without cells begins where the next one does.
      bool held = CompactTable_CellStore_chunkFirst(st, mid, &row, &column) != 0;
      if (!held && f < st->count) {
        CompactTable_CellStore_address(st, f, &row, &column);
        held = true;
      }
      if (held && compareRowColumn(row, column, a->row, a->column) <= 0)
        lo = mid;
      else
        hi = mid - 1;
    }
    // The loop has settled on one chunk, so the search by cell is confined to it.
    return CompactTable_CellStore_lowerBoundInChunk(st, lo, a->row, a->column);
  }
  while (low < high) {
    int32_t mid = low + (high - low) / 2;
    int32_t row = 0, column = 0;
    CompactTable_CellStore_address(st, mid, &row, &column);
    int cmp = compareRowColumn(row, column, a->row, a->column);
    if (cmp == 0) return mid;
    if (cmp < 0)
      low = mid + 1;
    else
      high = mid;
  }
  return low;
}

// When the row has no cells this is the index of the next cell further down, or the cell count, so
// callers must check the row.
int32_t CompactTable_firstCellIndexOfRow(const CompactTable *t, int32_t row) {
  const CompactTable_CellAddress start = {row, 0};
  return CompactTable_findIndexForCell(t, &start);
}

// Copies a cell out without marking it as handed out, unlike CompactTable_getCellAtAddress.
// Returns 1 when there is one at the address. On 0, out may have been overwritten with the
// neighbour found in its place, while *index is left alone.
int CompactTable_readCell(const CompactTable *t, const CompactTable_CellAddress *a, CompactTable_CellData *out,
                          int32_t *index) {
  if (t == nullptr || a == nullptr || t->store == nullptr || out == nullptr) return 0;
  int32_t i = CompactTable_findIndexForCell(t, a);
  if (i >= t->store->count) return 0;
  *out = CompactTable_CellStore_copy(t->store, i);
  if (out->row != a->row || out->column != a->column) return 0;
  if (index != nullptr) *index = i;
  return 1;
}

// Returns the store's own cell for changing, and records that it was handed out. With create set a
// missing cell is added as an empty one; otherwise it gives null. Null also stands for an address
// outside the limits and for failed memory.
CompactTable_CellData *CompactTable_getCellAtAddress(CompactTable *t, const CompactTable_CellAddress *a, int create) {
  if (t == nullptr || a == nullptr || t->store == nullptr) return nullptr;
  CompactTable_CellStore *st = t->store;
  int32_t i = CompactTable_findIndexForCell(t, a);
  if (i < st->count && CompactTable_CellStore_row(st, i) == a->row && CompactTable_CellStore_column(st, i) == a->column) {
    CompactTable_CellData *c = CompactTable_CellStore_edit(st, i);
    if (c != nullptr) CompactTable_noteCellHandedOut(t, c, 0);
    return c;
  }
  // A cell's fields hold the addresses a sheet may have, and no other.
  if (!create || a->row < 0 || a->row > CompactTable_MaxCellRow || a->column < 0 || a->column > CompactTable_MaxCellColumn)
    return nullptr;
  // Asked for before the insertion, while the look-up still finds no cell at the address and so
  // gives the default format.
  uint16_t xf = CompactTable_getXfForCellAddress(t, a, nullptr);
  CompactTable_CellData *c = CompactTable_CellStore_insert(st, i);
  if (c == nullptr) return nullptr;
  // The address is filled in at once, since the store is searched by it and the new slot has to
  // fit the order.
  c->row = a->row;
  c->column = a->column;
  c->type = CompactTable_CellType_Empty;
  // 0 would name the first shared string, so -1 marks none.
  c->sharedString = -1;
  c->xfIndex = c->ruleIndex = xf;
  CompactTable_noteCellHandedOut(t, c, 1);
  return c;
}

namespace {
int formatRowCompare(const void *key, const void *element) {
  int32_t row = *(const int32_t *)key;
  int32_t r = ((const CompactTable_CellFormat *)element)->row;
  return row < r ? -1 : row > r ? 1 : 0;
}
} // namespace

// A row exists when it has a cell or a typed value. A height or a default format alone does not
// make it one.
int CompactTable_rowExists(const CompactTable *t, int32_t row) {
  if (t == nullptr) return 0;
  if (t->store != nullptr && t->store->count > 0) {
    // No real column sorts before INT32_MIN, so the search lands on the row's first cell, if it
    // has one.
    CompactTable_CellAddress a = {row, INT32_MIN};
    int32_t i = CompactTable_findIndexForCell(t, &a);
    if (i < t->store->count && CompactTable_CellStore_row(t->store, i) == row) return 1;
  }
  int n = ArrayListPtr_size(t->cellFormats);
  int low = 0, high = n;
  // Relies on cellFormats being sorted by row. Any record of the row will do, so the search stops
  // at the first hit.
  while (low < high) {
    int mid = low + (high - low) / 2;
    void *e = nullptr;
    ArrayListPtr_get(t->cellFormats, mid, &e);
    int cmp = formatRowCompare(&row, e);
    if (cmp == 0) return 1;
    if (cmp > 0)
      low = mid + 1;
    else
      high = mid;
  }
  return 0;
}

// Of the runs that cover the address the highest XF index wins, and not the first or last run.
// Starting from a workbook default of 15, runs with 17 and 20 give 20, and a run with 10 is
// ignored. The bounds are inclusive.
uint16_t CompactTable_getDefaultXfForCellAddress(const CompactTable *t, const CompactTable_CellAddress *a) {
  uint16_t best = t != nullptr && t->workbook != nullptr ? t->workbook->defaultXf : 0;
  if (t == nullptr || a == nullptr || t->defaults == nullptr) return best;
  for (int32_t i = 0; i < t->defaults->count; i++) {
    const CompactTable_DefaultRun *r = &t->defaults->runs[i];
    if (a->row >= r->firstRow && a->row <= r->lastRow && a->column >= r->firstColumn && a->column <= r->lastColumn &&
        r->xf > best)
      best = r->xf;
  }
  return best;
}

// Gives the cell's own format when there is a cell, else the default for the address. A row or
// column of -1 stands for no address and gives the workbook's default. Passing cell also returns
// the cell for changing, and null there when none exists.
uint16_t CompactTable_getXfForCellAddress(const CompactTable *t, const CompactTable_CellAddress *a,
                                          CompactTable_CellData **cell) {
  if (cell != nullptr) *cell = nullptr;
  if (t == nullptr || a == nullptr) return 0;
  if (a->row == -1 || a->column == -1) return t->workbook != nullptr ? t->workbook->defaultXf : 0;
  // Only a cell handed to the caller may change: a plain lookup is not noted.
  CompactTable_CellData *c = nullptr;
  if (cell != nullptr) {
    c = CompactTable_getCellAtAddress((CompactTable *)t, a, 0);
    *cell = c;
  } else if (t->store != nullptr) {
    int32_t i = CompactTable_findIndexForCell(t, a);
    CompactTable_CellData scratch;
    if (i < t->store->count && CompactTable_CellStore_row(t->store, i) == a->row &&
        CompactTable_CellStore_column(t->store, i) == a->column)
      return CompactTable_CellStore_read(t->store, i, &scratch)->xfIndex;
  }
  return c != nullptr ? c->xfIndex : CompactTable_getDefaultXfForCellAddress(t, a);
}

// Adds a run of default formatting, or stretches the last one when the new one has the same format
// and adjoins it exactly on the right or below. Columns 0 to 2 followed by columns 3 to 5 over the
// same rows become one run, 0 to 5. Earlier runs are not tried, so runs given in order join best.
int CompactTable_addDefaultCellInfo(CompactTable *t, const CompactTable_DefaultRun *run) {
  if (t == nullptr || run == nullptr || t->defaults == nullptr) return 16;
  CompactTable_DefaultRuns *d = t->defaults;
  if (d->count > 0) {
    CompactTable_DefaultRun *last = &d->runs[d->count - 1];
    if (last->xf == run->xf) {
      if (last->firstRow == run->firstRow && last->lastRow == run->lastRow && run->firstColumn == last->lastColumn + 1) {
        last->lastColumn = run->lastColumn;
        return 0;
      }
      if (last->firstColumn == run->firstColumn && last->lastColumn == run->lastColumn &&
          run->firstRow == last->lastRow + 1) {
        last->lastRow = run->lastRow;
        return 0;
      }
    }
  }
  if (CompactTable_growArray((void **)&d->runs, &d->capacity, (int64_t)d->count + 1,
                             sizeof(CompactTable_DefaultRun)) != 0)
    return 1;
  d->runs[d->count++] = *run;
  return 0;
}

// Returns a pointer into the workbook's list, not a copy, so a change through it affects every
// cell with that format. An index beyond the list gives null.
CompactTable_XF *CompactTable_getXfAtAddress(const CompactTable *t, const CompactTable_CellAddress *a) {
  if (t == nullptr || t->workbook == nullptr) return nullptr;
  uint16_t xf = CompactTable_getXfForCellAddress(t, a, nullptr);
  return xf < t->workbook->xfCount ? &t->workbook->xfs[xf] : nullptr;
}

namespace {
// The alignment is the low three bits of grbit2, 0 to 7. An XF index outside the list gives 0.
int horizontalAlignment(const CompactTable *t, uint16_t xf) {
  if (t->workbook == nullptr || xf >= t->workbook->xfCount) return 0;
  return t->workbook->xfs[xf].grbit2 & 7;
}
} // namespace

CompactTable_CellData *CompactTable_lookupLastCenterAtSelection(const CompactTable *t, int32_t index) {
  int32_t i = CompactTable_lastCenterAtSelectionIndex(t, index);
  if (i < 0) return nullptr;
  CompactTable_cellXfChanged(const_cast<CompactTable *>(t)); // hands out a cell
  return CompactTable_CellStore_edit(t->store, i);
}

// Finds how far a text with alignment 6 may extend: the last of the empty cells that follow it
// directly in the same row with the same alignment. If B2 holds the text and C2 and D2 are such
// cells, the result is the index of D2. A cell with another alignment gives its own index, and an
// invalid index gives -1.
int32_t CompactTable_lastCenterAtSelectionIndex(const CompactTable *t, int32_t index) {
  if (t == nullptr || t->store == nullptr || index < 0 || index >= t->store->count) return -1;
  const CompactTable_CellStore *st = t->store;
  int32_t i = index;
  CompactTable_CellData scratch, next;
  const CompactTable_CellData *c = CompactTable_CellStore_read(st, i, &scratch);
  if (horizontalAlignment(t, c->xfIndex) != 6) return i;
  while (i + 1 < st->count) {
    const CompactTable_CellData *n = CompactTable_CellStore_read(st, i + 1, &next);
    // The cells must be neighbours on the sheet and not just in the store, so a column without a
    // cell ends the run.
    if (n->row != c->row || n->column != c->column + 1 || n->type != CompactTable_CellType_Empty ||
        horizontalAlignment(t, n->xfIndex) != 6)
      break;
    i++;
    // n may lie in next, which the following read overwrites, so the cell is copied before it
    // becomes the one to compare with.
    scratch = *n;
    c = &scratch;
  }
  return i;
}

int CompactTable_getRawRotation(const CompactTable *t, const CompactTable_CellAddress *a) {
  return CompactTable_XF_getRotationAngle(CompactTable_getXfAtAddress(t, a));
}

// Finds the angle at which a cell's fill is slanted. A bordered, filled-in, unmerged cell gives
// its own rotation if that is not 0. Modes 1 and 2 otherwise ask the cell to the left, but mode 1
// does so only when this cell has a border. A result of 0 in *rotation means upright.
int CompactTable_getFillRotation(const CompactTable *t, const CompactTable_CellAddress *a, int mode, int *rotation) {
  if (rotation != nullptr) *rotation = 0;
  if (t == nullptr || a == nullptr || rotation == nullptr) return 16;
  const CompactTable_XF *xf = CompactTable_getXfAtAddress(t, a);
  int lookLeft = mode == 1 || mode == 2;
  if (hasBorder(xf)) {
    CompactTable_CellData *cell = CompactTable_getCellAtAddress((CompactTable *)t, a, 0);
    if (cell != nullptr && cell->type != CompactTable_CellType_Empty && !CompactTable_isMergedCell(t, a)) {
      int r = CompactTable_XF_getRotationAngle(xf);
      // Mode 2 treats a quarter turn as upright, so the search goes on to the left neighbour.
      if (mode == 2 && (r == 90 || r == -90)) r = 0;
      if (r != 0) {
        *rotation = r;
        return 0;
      }
    }
  } else if (mode != 2) {
    return 0;
  }
  if (lookLeft && a->column != 0) {
    CompactTable_CellAddress left = {a->row, a->column - 1};
    // The neighbour is asked with mode 0, which looks no further left, so the recursion is one
    // step deep.
    return CompactTable_getFillRotation(t, &left, 0, rotation);
  }
  return 0;
}

/* ---- merges ---- */

int CompactTable_addMergeArea(CompactTable *t, const CompactTable_MergeArea *area) {
  if (t == nullptr || area == nullptr || t->store == nullptr) return 16;
  CompactTable_CellStore *st = t->store;
  // The list stops at 65535 areas and answers 14 beyond that.
  if (st->mergeCount == 0xFFFF) return 14;
  if (CompactTable_growArray((void **)&st->merges, &st->mergeCapacity, (int64_t)st->mergeCount + 1,
                             sizeof(CompactTable_MergeArea)) != 0)
    return 1;
  st->merges[st->mergeCount++] = *area;
  // The index describes the merges as they were, so it goes with each addition and is built again
  // by the next look-up that needs it.
  CompactTable_mergesChanged(st);
  return 0;
}

// Drops the cached index. Call it after any change to the merges, also one made in place: a
// look-up notices by itself only that the array moved or its count changed, not that an area has
// new corners.
void CompactTable_mergesChanged(CompactTable_CellStore *st) {
  if (st == nullptr) return;
  Pal_Mem_free(st->mergeIndex);
  st->mergeIndex = nullptr;
  st->mergeIndexOf = nullptr;
  st->mergeIndexCount = 0;
}

namespace {

// Up to this many merges a look-up walks them all.
const int MergeWalkLimit = 16;

int byFirstRowThenPosition(const void *a, const void *b) {
  int64_t x = *(const int64_t *)a, y = *(const int64_t *)b;
  return x < y ? -1 : x > y ? 1 : 0;
}

// The smallest power of two that holds n leaves: 17 gives 32, and 32 stays 32.
int32_t leavesOf(int32_t n) {
  int32_t size = 1;
  while (size < n) size <<= 1;
  return size;
}

// Makes the index over the store's merges: order[n] (positions by first
// row, ties by position), then the tree, node 1 the root, leaves from
// size on, each node the greatest last row below it (-1 for no merge).
// False out of memory (look-ups then walk the merges).
bool buildMergeIndex(CompactTable_CellStore *st) {
  CompactTable_mergesChanged(st);
  int32_t n = st->mergeCount, size = leavesOf(n);
  // One allocation holds the n places of the order and then the 2 * size nodes of the tree: 17
  // merges take 17 + 64 numbers.
  auto *index = (int32_t *)Pal_Mem_malloc(((size_t)n + 2 * (size_t)size) * sizeof(int32_t));
  auto *keys = (int64_t *)Pal_Mem_malloc((size_t)n * sizeof(int64_t));
  if (index == nullptr || keys == nullptr) {
    Pal_Mem_free(index);
    Pal_Mem_free(keys);
    Error_setIgnoreErrOom(); // the walk answers instead
    return false;
  }
  // The first row goes in the upper half and the position in the lower, so one comparison sorts by
  // both: row 5 at position 3 is 5 * 2^32 + 3. Equal rows keep the order of their positions.
  for (int32_t i = 0; i < n; i++) keys[i] = ((int64_t)st->merges[i].firstRow << 32) | (uint32_t)i;
  Pal_qsort(keys, (size_t)n, sizeof(int64_t), byFirstRowThenPosition);
  int32_t *order = index, *tree = index + n;
  for (int32_t i = 0; i < n; i++) order[i] = (int32_t)(uint32_t)keys[i];
  Pal_Mem_free(keys);
  for (int32_t i = 0; i < size; i++) tree[size + i] = i < n ? st->merges[order[i]].lastRow : -1;
  // Runs from the last parent to the root, because each node needs both its children finished.
  for (int32_t i = size - 1; i >= 1; i--) tree[i] = tree[2 * i] > tree[2 * i + 1] ? tree[2 * i] : tree[2 * i + 1];
  tree[0] = -1;
  st->mergeIndex = index;
  // The array and count are kept with the index, so that mergeOf can tell when it belongs to an
  // earlier state.
  st->mergeIndexOf = st->merges;
  st->mergeIndexCount = n;
  return true;
}

// The first merge (by position) covering a: the merges starting at or
// above a's row are a prefix of the order; of those, only the subtrees
// reaching down to the row are visited.
const CompactTable_MergeArea *indexedMergeOf(const CompactTable_CellStore *st, const CompactTable_CellAddress *a) {
  int32_t n = st->mergeIndexCount, size = leavesOf(n);
  const int32_t *order = st->mergeIndex, *tree = st->mergeIndex + n;
  int32_t lo = 0, hi = n; // the first sorted place whose merge starts below the row
  while (lo < hi) {
    int32_t mid = lo + (hi - lo) / 2;
    if (st->merges[order[mid]].firstRow <= a->row) lo = mid + 1;
    else hi = mid;
  }
  int32_t end = lo, best = -1;
  if (end == 0) return nullptr;
  // Nodes as (node, first leaf, leaf count); the depth is at most 17.
  int32_t stack[64][3];
  int depth = 0;
  stack[depth][0] = 1, stack[depth][1] = 0, stack[depth][2] = size, depth++;
  while (depth > 0) {
    // Takes the node pushed last. Each inner node is replaced by its two halves, so the stack
    // grows by at most one per level and 64 places are ample.
    depth--;
    int32_t node = stack[depth][0], first = stack[depth][1], count = stack[depth][2];
    // Skips a subtree that lies wholly past the merges starting at or above the row, or whose
    // merges all end above it. What is left at a leaf needs only its columns tested.
    if (first >= end || tree[node] < a->row) continue;
    if (count == 1) {
      int32_t i = order[first];
      const CompactTable_MergeArea *m = &st->merges[i];
      // Keeps the lowest position among the hits, which is the area that the plain walk in mergeOf
      // would return first.
      if (a->column >= m->firstColumn && a->column <= m->lastColumn && (best < 0 || i < best)) best = i;
      continue;
    }
    int32_t half = count / 2;
    stack[depth][0] = 2 * node + 1, stack[depth][1] = first + half, stack[depth][2] = half, depth++;
    stack[depth][0] = 2 * node, stack[depth][1] = first, stack[depth][2] = half, depth++;
  }
  return best >= 0 ? &st->merges[best] : nullptr;
}

const CompactTable_MergeArea *mergeOf(const CompactTable *t, const CompactTable_CellAddress *a) {
  if (t == nullptr || a == nullptr || t->store == nullptr) return nullptr;
  // The index is the store's own cache: made here, whatever the caller's
  // constness (engine code runs one soft thread at a time).
  auto *st = const_cast<CompactTable_CellStore *>(t->store);
  // Small lists are walked directly. Larger ones use the index, which is built on first use, and a
  // failed build falls through to the walk, so the answer is the same and only slower.
  if (st->mergeCount > MergeWalkLimit) {
    if (st->mergeIndex != nullptr && st->mergeIndexOf == st->merges && st->mergeIndexCount == st->mergeCount)
      return indexedMergeOf(st, a);
    if (buildMergeIndex(st)) return indexedMergeOf(st, a);
  }
  for (int i = 0; i < st->mergeCount; i++) {
    const CompactTable_MergeArea *m = &st->merges[i];
    if (a->row >= m->firstRow && a->row <= m->lastRow && a->column >= m->firstColumn && a->column <= m->lastColumn)
      return m;
  }
  return nullptr;
}
} // namespace

int CompactTable_isMergedCell(const CompactTable *t, const CompactTable_CellAddress *cell) {
  return mergeOf(t, cell) != nullptr;
}

// An address outside the merges gives the fixed pair 1048576 and 16384, not its own row and
// column. CompactTable_getAddressOfCellContainingAddress is the one that answers with the address
// itself.
void CompactTable_mergedEnd(CompactTable_CellAddress *out, const CompactTable *t, const CompactTable_CellAddress *cell) {
  if (out == nullptr) return;
  const CompactTable_MergeArea *m = mergeOf(t, cell);
  out->row = m != nullptr ? m->lastRow : 1048576;
  out->column = m != nullptr ? m->lastColumn : 16384;
}

void CompactTable_getAddressOfCellContainingAddress(const CompactTable *t, const CompactTable_CellAddress *a,
                                                    CompactTable_CellAddress *first, CompactTable_CellAddress *last) {
  if (a == nullptr) return;
  const CompactTable_MergeArea *m = mergeOf(t, a);
  if (first != nullptr) *first = m != nullptr ? CompactTable_CellAddress{m->firstRow, m->firstColumn} : *a;
  if (last != nullptr) *last = m != nullptr ? CompactTable_CellAddress{m->lastRow, m->lastColumn} : *a;
}

/* ---- attached objects ---- */

namespace {
// Rounds the header up to a multiple of 16, so that the data behind it starts at an aligned place:
// a header of 40 bytes would take 48.
const size_t ObjectHeader = (sizeof(CompactTable_AttachedObject) + 15) & ~(size_t)15;
}

// Attaches an area with a copy of length bytes of data; with null data the bytes are zero. The
// function kind serves both as the key that groups objects and as what releases one later. The
// copy is shallow, so whatever the data points to is left for kind to release.
int CompactTable_attachObject(CompactTable *t, CompactTable_AttachedObjectFn kind, int32_t firstRow,
                              int32_t firstColumn, int32_t lastRow, int32_t lastColumn, const void *data,
                              size_t length) {
  if (t == nullptr) return 8;
  CompactTable_AttachedKind *k = CompactTable_getAttachedObjectList(t, kind);
  auto *o = (CompactTable_AttachedObject *)Pal_Mem_calloc(1, ObjectHeader + length);
  if (o == nullptr) return 1;
  // The kind's record is made after the object, so a failed allocation leaves no empty kind in the
  // table.
  if (k == nullptr) {
    k = (CompactTable_AttachedKind *)Pal_Mem_calloc(1, sizeof(CompactTable_AttachedKind));
    if (k == nullptr) {
      Pal_Mem_free(o);
      return 1;
    }
    k->kind = kind;
    k->next = t->attached;
    t->attached = k;
  }
  o->firstRow = firstRow;
  o->firstColumn = firstColumn;
  o->lastRow = lastRow;
  o->lastColumn = lastColumn;
  if (length != 0 && data != nullptr) memcpy((char *)o + ObjectHeader, data, length);
  // New objects go first, so a walk meets them in the reverse of the order they were attached.
  o->next = k->first;
  k->first = o;
  return 0;
}

CompactTable_AttachedKind *CompactTable_getAttachedObjectList(const CompactTable *t, CompactTable_AttachedObjectFn kind) {
  if (t == nullptr) return nullptr;
  for (CompactTable_AttachedKind *k = t->attached; k != nullptr; k = k->next)
    if (k->kind == kind) return k;
  return nullptr;
}

// Takes effect only when an object of that kind is already attached, because the kind's record
// comes with its first object.
void CompactTable_setAttachedKindRules(CompactTable *t, CompactTable_AttachedObjectFn kind, int rules) {
  CompactTable_AttachedKind *k = CompactTable_getAttachedObjectList(t, kind);
  if (k != nullptr) k->rules = rules;
}

void *CompactTable_attachedObjectData(CompactTable_AttachedObject *object) {
  return object != nullptr ? (char *)object + ObjectHeader : nullptr;
}

void CompactTable_attachedObject_setTableDestructor(CompactTable *t, CompactTable_TableDestructorFn destructor,
                                                    int which) {
  if (t != nullptr) t->tableDestructor[which != 0 ? 1 : 0] = destructor;
}

// Shifts the attached areas when rows or columns are inserted or deleted, and releases those that
// vanish. change, position and count have the meaning they have in
// CompactTable_CellAddress_adjustRange.
int CompactTable_Workbook_updateTableStructure(CompactTable_Workbook *wb, CompactTable *t, int change,
                                               int position, int count) {
  if (wb == nullptr) return 16;
  if (count == 0) return 8;
  if (t == nullptr) return 16;
  CompactTable_CellAddress limits = {wb->lastRow, wb->lastColumn};
  for (CompactTable_AttachedKind **kp = &t->attached; *kp != nullptr;) {
    CompactTable_AttachedKind *k = *kp;
    // Walks by the address of the link, so an object can be unlinked without knowing the one
    // before it. After a removal the link already leads to the next object, which is why it is not
    // advanced.
    for (CompactTable_AttachedObject **op = &k->first; *op != nullptr;) {
      CompactTable_AttachedObject *o = *op;
      CompactTable_CellAddress first = {o->firstRow, o->firstColumn}, last = {o->lastRow, o->lastColumn};
      int keep = 1;
      int err = CompactTable_CellAddress_adjustRange(&first, &last, &limits, change, position, count, &keep);
      if (err != 0) return err;
      if (!keep) {
        *op = o->next;
        if (k->kind != nullptr) k->kind(o);
        Pal_Mem_free(o);
        continue;
      }
      o->firstRow = first.row;
      o->firstColumn = first.column;
      o->lastRow = last.row;
      o->lastColumn = last.column;
      op = &o->next;
    }
    // A kind left without objects goes too, and its rules with it.
    if (k->first == nullptr) {
      *kp = k->next;
      Pal_Mem_free(k);
      continue;
    }
    kp = &k->next;
  }
  return 0;
}

/* ---- content array ---- */

int CompactTable_FillContentArray(CompactTable *t) {
  // Builds one list, sorted by address, of the places that have a cell, a formula or a typed
  // value, with pointers to each. The pointers lead into the store and the record lists, so the
  // content must be filled again after those change. Earlier content is dropped first, and a
  // failure while building leaves none.
  if (t == nullptr || t->sizes == nullptr) return 16;
  // Each factor on its own: their product wraps to 0 at the large limits.
  if (t->sizes->rowCount == 0 || t->sizes->columnCount == 0) return 0;
  // Each formula gets an entry of its own.
  if (CompactTable_unpackFormulaRuns(t) != 0) return 1;
  dropContent(t);
  CompactTable_cellXfChanged(t); // the entries hand out every cell
  // The cell entries in one block, the list sized for them: a sheet of many
  // cells pays one entry and one slot per cell.
  // The entries point at the records: the store is made flat.
  if (t->store != nullptr && CompactTable_CellStore_flatten(t->store) != 0) return Error_OutOfMemory;
  int32_t cells = t->store != nullptr ? t->store->count : 0;
  int err = ArrayListPtr_create(cells > 1000 ? cells : 1000, 500, keepEntry, &t->content);
  if (err != 0) return err;
  if (cells > 0) {
    t->contentBlock = (CompactTable_ContentEntry *)Pal_Mem_calloc((size_t)cells, sizeof(CompactTable_ContentEntry));
    if (t->contentBlock == nullptr) err = 1;
  }
  // The cells come in the store's order, so plain appending leaves the list sorted, which the
  // searches in contentEntryAt rely on. The zeroed block leaves formula and format null until a
  // record is placed.
  for (int32_t i = 0; err == 0 && i < cells; i++) {
    CompactTable_ContentEntry *e = &t->contentBlock[i];
    CompactTable_CellData *c = &t->store->flat[i];
    e->row = c->row;
    e->column = c->column;
    e->cell = c;
    err = ArrayListPtr_add(t->content, e);
  }
  // Formulas in order, then typed values from the last to the first.
  if (err == 0) err = placeRecords(t, t->formulas, 0, &CompactTable_ContentEntry::formula);
  if (err == 0) err = placeRecords(t, t->cellFormats, 1, &CompactTable_ContentEntry::format);
  if (err != 0) dropContent(t);
  return err;
}

/* ---- addresses ---- */

int CompactTable_CellAddress_isEqual(const CompactTable_CellAddress *a, const CompactTable_CellAddress *b) {
  return a != nullptr && b != nullptr && a->row == b->row && a->column == b->column;
}

int CompactTable_CellAddress_compareAddress(const CompactTable_CellAddress *a, const CompactTable_CellAddress *b) {
  // Equal addresses and a missing one both give 0, so callers that care must test for null
  // themselves.
  if (a == nullptr || b == nullptr) return 0;
  return compareRowColumn(a->row, a->column, b->row, b->column);
}

namespace {
// A range's corners as unsigned bounds (a missing last is the first).
struct Bounds {
  uint32_t r1, r2, c1, c2;
};
// As unsigned numbers negative coordinates become very large: -1 turns into 4294967295 and lies
// after every real row or column.
Bounds boundsOf(const CompactTable_CellAddress *first, const CompactTable_CellAddress *last) {
  if (last == nullptr) last = first;
  return {(uint32_t)first->row, (uint32_t)last->row, (uint32_t)first->column, (uint32_t)last->column};
}
} // namespace

// Places an address before (-1), in (0) or after (1) a range in reading order. Right of the
// range's columns it counts as after only on the last row, as the rows below still belong to the
// range. For rows 2 to 4 and columns 1 to 3, (3,5) gives -1 and (4,5) gives 1.
int CompactTable_CellAddress_compareAddressWithRange(const CompactTable_CellAddress *address,
                                                     const CompactTable_CellAddress *first,
                                                     const CompactTable_CellAddress *last) {
  if (address == nullptr || first == nullptr) return 0;
  Bounds b = boundsOf(first, last);
  // Corners given in reverse order are swapped.
  uint32_t r1 = b.r1 < b.r2 ? b.r1 : b.r2, r2 = b.r1 < b.r2 ? b.r2 : b.r1;
  uint32_t c1 = b.c1 < b.c2 ? b.c1 : b.c2, c2 = b.c1 < b.c2 ? b.c2 : b.c1;
  uint32_t r = (uint32_t)address->row, c = (uint32_t)address->column;
  if (r < r1) return -1;
  if (r > r2) return 1;
  if (c < c1) return -1;
  if (c <= c2) return 0;
  return r >= r2 ? 1 : -1;
}

// Tests whether the rectangle between address and second overlaps the range; touching at one cell
// is enough. address and second may be given in either order, but a range with reversed corners
// gives 0. A null second means the single cell address.
int CompactTable_CellAddress_cellWithinRange(const CompactTable_CellAddress *address,
                                             const CompactTable_CellAddress *second,
                                             const CompactTable_CellAddress *first,
                                             const CompactTable_CellAddress *last) {
  if (address == nullptr || first == nullptr) return 0;
  Bounds b = boundsOf(first, last);
  uint32_t r1 = b.r1, r2 = b.r2, c1 = b.c1, c2 = b.c2;
  if (r1 > r2 || c1 > c2) return 0;
  uint32_t ar = (uint32_t)address->row, ac = (uint32_t)address->column;
  uint32_t br = second != nullptr ? (uint32_t)second->row : ar, bc = second != nullptr ? (uint32_t)second->column : ac;
  uint32_t top = ar < br ? ar : br, bottom = ar < br ? br : ar;
  uint32_t left = ac < bc ? ac : bc, right = ac < bc ? bc : ac;
  return top <= r2 && bottom >= r1 && left <= c2 && right >= c1;
}

// Counts both ends and takes the corners in any order: (5,2) to (3,4) is 3 rows, 3 columns and 9
// cells. The 64-bit steps keep the differences and the product from overflowing.
int CompactTable_CellAddress_cellRangeInfo(const CompactTable_CellAddress *first, const CompactTable_CellAddress *last,
                                           int64_t *cells, int32_t *rows, int32_t *columns) {
  if (first == nullptr || last == nullptr) return 16;
  int64_t r = (int64_t)last->row - first->row;
  int64_t c = (int64_t)last->column - first->column;
  r = (r < 0 ? -r : r) + 1;
  c = (c < 0 ? -c : c) + 1;
  if (rows != nullptr) *rows = (int32_t)r;
  if (columns != nullptr) *columns = (int32_t)c;
  if (cells != nullptr) *cells = r * c;
  return 0;
}

// Moves one address or a range for an insertion or deletion at position. change 0 inserts and 2
// deletes rows, 3 inserts and 5 deletes columns, and 1 and 4 change nothing. *keep becomes 0 when
// nothing of it remains or it is pushed past the limit, and the corners are then left as they
// were.
int CompactTable_CellAddress_adjustRange(CompactTable_CellAddress *first, CompactTable_CellAddress *last,
                                         const CompactTable_CellAddress *limits, int change, int32_t position,
                                         int32_t count, int *keep) {
  if (first == nullptr || limits == nullptr || count == 0 || keep == nullptr || change < 0 || change > 5) return 8;
  *keep = 1;
  if (change == 1 || change == 4) return 0;
  int rows = change == 0 || change == 2;
  int insert = change == 0 || change == 3;
  int64_t L = rows ? limits->row : limits->column;
  int32_t *f = rows ? &first->row : &first->column;
  int64_t p = position, n = count;
  if (last == nullptr) {
    // For a single address, deleting 2 rows at 3 drops rows 3 and 4 and turns row 5 into 3. An
    // insertion there turns row 3 into 5.
    int64_t v = *f;
    if (v < p) return 0;
    if (insert) {
      if (v + n > L) *keep = 0;
      else *f = (int32_t)(v + n);
    } else {
      if (v <= p + n - 1) *keep = 0;
      else *f = (int32_t)(v - n);
    }
    return 0;
  }
  int32_t *l = rows ? &last->row : &last->column;
  int64_t a = *f, b = *l;
  // A range over the whole height or width stays whole whatever is inserted or deleted.
  if (a == 0 && b >= L) return 0;
  if (insert) {
    // An insertion inside the range widens it, and one at or before its start shifts it: inserting
    // 2 at 4 turns 2-6 into 2-8, and inserting 2 at 2 turns it into 4-8. The end stops at the
    // limit, while a start pushed past it drops the range.
    if (a < p) {
      if (b >= p) b = b + n > L ? L : b + n;
    } else {
      if (a + n > L) {
        *keep = 0;
        return 0;
      }
      a += n;
      b = b + n > L ? L : b + n;
    }
  } else {
    int64_t end = p + n - 1; // last deleted
    // The start stays, and the end loses what was deleted. For 2-6, deleting 4-5 gives 2-4, and
    // deleting 5-9 cuts it off at 4. An end on the limit stays there, as for a range that runs to
    // the sheet's edge.
    if (a < p) {
      if (b < p) {
      } else if (b <= end) {
        b = p - 1;
      } else if (b != L) {
        b -= n;
      }
    } else {
      if (b >= p && b <= end) {
        *keep = 0;
        return 0;
      }
      // A start among the deleted rows moves to the first one that closes up: deleting 3-5 turns
      // 4-9 into 3-6. One behind them shifts by the full count.
      if (a <= end) a = p;
      else a -= n;
      if (b != L) b -= n;
    }
  }
  *f = (int32_t)a;
  *l = (int32_t)b;
  return 0;
}
