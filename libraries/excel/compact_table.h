// One worksheet's cell table (CompactTable): row heights and column widths,
// the cells in a sorted array, merge areas, runs of default cell formats,
// typed cell values, formulas, border segments and objects attached to cell
// ranges. The document model owns it as the data of a compact-table object;
// it points to its workbook (workbook.h) for XFs, strings and limits. The
// second half is the sheet as laid out: the compact-table layout object
// with its fills, border segments and rulers, how it is laid out, drawn and
// measured, and the text cursors that extract a laid-out sheet's text.
#pragma once

#include <stdint.h>

#include "libraries/excel/workbook.h"
#include "libraries/layout/layout_hooks.h"
#include "libraries/layout/static_object.h"

typedef struct Edr Edr;
typedef struct ArrayListPtr ArrayListPtr;
struct Layout_State;
struct Layout_Item;
struct CompactTable_Tbl;
struct CompactTable_XfUse;

// Row then column, from 0.
typedef struct CompactTable_CellAddress {
  int32_t row;
  int32_t column;
} CompactTable_CellAddress;

// Geometry in 1/65536 inch.
typedef struct CompactTable_TableSizes {
  int64_t totalHeight;
  int64_t totalWidth;
  int32_t defaultRowHeight;
  int32_t defaultColumnWidth;
  uint16_t defaultColumnChars;
  int32_t charWidth;
  int32_t rowsInUse;
  int32_t rowCount;
  int32_t columnCount;
  uint16_t *columnChars; // 1/256 character
  // Cumulative from the top of the sheet, for the first rowsStored rows
  // only: every row below them is defaultRowHeight high, so a sheet's
  // bottoms take room for the rows up to the last one of a height of its
  // own, not up to its last cell. Read through CompactTable_rowBottom.
  int64_t *rowBottoms;
  int32_t *columnWidths;
  int32_t rowsStored;
  int32_t rowsCapacity; // entries rowBottoms has room for
} CompactTable_TableSizes;

// The bottom of row (from 0) from the top of the sheet: stored, or past
// the stored rows that of the last one plus default rows.
static inline int64_t CompactTable_rowBottom(const CompactTable_TableSizes *s, int32_t row) {
  int32_t n = s->rowsStored;
  if (row < n) return s->rowBottoms[row];
  return (n > 0 ? s->rowBottoms[n - 1] : 0) + ((int64_t)row - n + 1) * s->defaultRowHeight;
}
static inline int64_t CompactTable_rowTop(const CompactTable_TableSizes *s, int32_t row) {
  return row > 0 ? CompactTable_rowBottom(s, row - 1) : 0;
}

typedef struct CompactTable_BorderSegment {
  int32_t first, last; // along the line
  int32_t style;       // CompactTable_Line_*
  uint8_t colourIndex; // 240: colour applies
  uint8_t colour[4];
  int16_t slant[2];
} CompactTable_BorderSegment;

// A line's segments lie in a block of its own, or (shared set) in a block
// of the lists' that every line of equal segments points at: such a block
// is never written through a line; a writer gives the line its own copy
// first (CompactTable_BorderLine_own, border_lists.h).
typedef struct CompactTable_BorderLine {
  CompactTable_BorderSegment *segments; // in order along the line
  int32_t count;
  uint32_t capacity : 30; // segments of the own block; 0 while shared
  uint32_t shared : 1;
  uint32_t pending : 1; // rebuild pending
} CompactTable_BorderLine; // 16 bytes: one per row and column line

typedef struct CompactTable_SharedSegments CompactTable_SharedSegments;

// vertical[c] runs along the left edge of column c (columns + 1 lines).
// The horizontal lines (rows + 1, line r along the top edge of row r) are
// held as runs of alike lines: run k's line horizontal[k] is that of the
// lines horizontalFirst[k] up to the next run's first (the last run's up to
// horizontalEnd - 1), horizontalFirst[0] being 0; every line from
// horizontalEnd on equals horizontalRest (a sheet's lines past its last
// styled row are all alike). A sheet whose rows are alike over long
// stretches (a bordered or filled column down the whole sheet) holds a
// few runs, not a line for each row. Read through CompactTable_BorderLists_row
// and written through CompactTable_BorderLists_storeRow (border_lists.h).
typedef struct CompactTable_BorderLists {
  CompactTable_BorderLine *vertical;
  CompactTable_BorderLine *horizontal;
  int32_t *horizontalFirst;
  int32_t horizontalRuns;
  int32_t horizontalCapacity; // runs the two arrays have room for
  int32_t horizontalEnd;
  CompactTable_BorderLine horizontalRest;
  // Positions and default runs looked at while lines were rebuilt: a
  // measure of the work.
  int64_t lineWork;
  // The shared blocks by a hash of their segments, chained; a block goes
  // when its last line lets it go.
  CompactTable_SharedSegments **buckets;
  int32_t bucketCount;
  int32_t sharedCount;
} CompactTable_BorderLists;

// The run holding horizontal line line, -1 for a line from horizontalEnd
// on (the rest's).
static inline int32_t CompactTable_BorderLists_runOf(const CompactTable_BorderLists *lists, int32_t line) {
  if (line >= lists->horizontalEnd || lists->horizontalRuns <= 0) return -1;
  int32_t low = 0, high = lists->horizontalRuns; // the last run starting at or before line
  while (high - low > 1) {
    int32_t mid = low + (high - low) / 2;
    if (lists->horizontalFirst[mid] <= line)
      low = mid;
    else
      high = mid;
  }
  return low;
}

// The horizontal line along the top of row line (line rows the sheet's
// bottom edge): its run's, or the rest's. Valid until the lists change.
static inline const CompactTable_BorderLine *CompactTable_BorderLists_row(const CompactTable_BorderLists *lists,
                                                                          int32_t line) {
  int32_t k = CompactTable_BorderLists_runOf(lists, line);
  return k >= 0 ? &lists->horizontal[k] : &lists->horizontalRest;
}

enum {
  CompactTable_CellType_Unknown = 0,
  CompactTable_CellType_Unicode = 1,
  CompactTable_CellType_Hyperlink = 2,
  CompactTable_CellType_Image = 3,
  CompactTable_CellType_Empty = 4,
  // A constant (its typed value an Int, Double, Bool or Error, held or a
  // record) whose display text is made when it is first shown
  // (CompactTable_showCellText); until then its text is null.
  CompactTable_CellType_Number = 5,
  CompactTable_CellType_SharedString = 128
};

// The most shared strings a workbook may hold (a cell's index field is
// narrower than an int).
// The last row and column a cell record holds.
enum {
  CompactTable_MaxSharedStrings = 0x7FFFFF,
  CompactTable_MaxCellRow = 0x1FFFFF,
  CompactTable_MaxCellColumn = 0x7FFF
};

// A cell record, or a further text run of one.
//
// A cell whose typed value is a plain constant (Bool, Int, Double, Error,
// or a String naming the cell's shared string) may hold that value itself
// (valueType nonzero) in place of a record in the table's list of typed
// values; it then has no further runs, and the value shares its slot with
// the runs' pointer. A cell never has both a held value and a record
// (cell_format.h: CompactTable_getCellValue, CompactTable_materializeCellValue).
//
// The fields are as narrow as a sheet allows, so that a cell takes 32
// bytes: rows to 1,048,576 and columns to 16,384 (each with -1 for none),
// and fewer shared strings than CompactTable_MaxSharedStrings (more could
// not be held under the memory cap).
typedef struct CompactTable_CellData {
  uint16_t ruleIndex;
  uint16_t fontIndex; // 1-based into the font rules; 0 the XF's font
  uint16_t xfIndex;
  int32_t column : 16;
  int32_t row : 22;
  uint32_t valueType : 4; // the CompactTable_Value_* held, 0 none
  int32_t sharedString : 24; // -1 none
  uint32_t type : 8;         // CompactTable_CellType_*
  uint16_t *text;            // owned unless the type is SharedString
  // Read through CompactTable_CellData_nextRun, written through
  // CompactTable_CellData_setNextRun.
  union {
    struct CompactTable_CellData *runs_;
    double number;   // Double
    int32_t integer; // Bool, Int
    const char *error; // Error: a static text
  } held;
} CompactTable_CellData; // one per cell of a sheet

static_assert(sizeof(CompactTable_CellData) == 32, "a cell record is 32 bytes");

// The cell's next text run: null when it holds a value.
static inline CompactTable_CellData *CompactTable_CellData_nextRun(const CompactTable_CellData *cell) {
  return cell->valueType == 0 ? cell->held.runs_ : nullptr;
}
// Sets the cell's next text run; a value the cell held is gone.
static inline void CompactTable_CellData_setNextRun(CompactTable_CellData *cell, CompactTable_CellData *run) {
  cell->valueType = 0;
  cell->held.runs_ = run;
}

typedef struct CompactTable_MergeArea {
  int32_t firstColumn, firstRow, lastColumn, lastRow;
} CompactTable_MergeArea;

typedef struct CompactTable_DefaultRun {
  int32_t firstRow, firstColumn, lastRow, lastColumn;
  uint16_t xf;
} CompactTable_DefaultRun;

// A run of cells of one row held as their values alone: columns column to
// column + count - 1, each a plain constant (CompactTable_CellStore_isPlainNumber
// or CompactTable_CellStore_isPlainString), none with text of its own, runs
// or a font of its own. Each cell's XF, rule, cell type and value type are
// one of its chunk's looks (CompactTable_CellLook), named by a byte of the
// chunk's; its value takes an 8-byte slot (the held value, or a shared
// string's index).
//
// The fields are as narrow as a sheet and a chunk allow (rows to 1,048,576,
// columns to 16,384, a chunk of runs at most 1,023 cells), so that a run
// takes 8 bytes.
typedef struct CompactTable_NumberRun {
  uint32_t row : 20;
  uint32_t count : 10;
  uint32_t spare : 2;
  uint32_t column : 14;
  uint32_t start : 10; // index of its first value in the chunk
  uint32_t spare2 : 8;
} CompactTable_NumberRun;

static_assert(sizeof(CompactTable_NumberRun) == 8, "a run is 8 bytes");

// What the cells of a chunk of runs have besides their address and value:
// at most 255 looks a chunk.
typedef struct CompactTable_CellLook {
  uint16_t xf;
  uint16_t rule;
  uint8_t type;      // CompactTable_CellType_Number or _SharedString
  uint8_t valueType; // CompactTable_Value_*
  uint16_t spare;
} CompactTable_CellLook;

// A chunk of the store's cells, in order: full records (cells), or runs of
// packed cells (runs, runCount of them, then lookCount looks, a look byte
// for each of the count cells, then their value slots), one block.
typedef struct CompactTable_CellChunk {
  int32_t first; // the store's index of its first cell
  int32_t count;
  int32_t capacity;      // records cells has room for
  int32_t runCount;
  CompactTable_CellData *cells; // null for a chunk of runs
  CompactTable_NumberRun *runs;  // one block with the looks, bytes and values after the runs
  int32_t lookCount;
} CompactTable_CellChunk;

// The cells, sorted by row, then column, in one of two forms: flat, one
// array of full records (chunks null), or in chunks, none larger than a
// few hundred cells, where runs of plain number and shared-string cells
// take their values alone. Read a cell through CompactTable_CellStore_read (any form, nothing
// changes), change one through CompactTable_CellStore_edit (its chunk is
// given full records), or make the store flat first
// (CompactTable_CellStore_flatten) for code that walks the array.
typedef struct CompactTable_CellStore {
  int32_t count;
  CompactTable_CellData *flat; // the flat form's records; null in chunks
  CompactTable_MergeArea *merges;
  uint16_t mergeCount;
  int32_t capacity;
  int32_t mergeCapacity;
  // The merges' look-up index, made on the first look-up among many
  // merges and dropped by CompactTable_mergesChanged: the merges' positions
  // by first row, then a tree of the greatest last row under each node.
  // It answers for the array and count it was made over only.
  int32_t *mergeIndex;
  const CompactTable_MergeArea *mergeIndexOf;
  int32_t mergeIndexCount;
  CompactTable_CellChunk *chunks;
  int32_t chunkCount;
  int32_t chunkCapacity;
  // The chunk and run the last look-up ended in, where the next one looks
  // first (cells are mostly read in order); a look-up that reads the store
  // sets them (engine code runs one soft thread at a time).
  int32_t hintChunk, hintRun;
  // The workbook's shared strings (the address of its array, which may
  // move), whose texts the shared strings held in runs show; null while
  // none is held.
  CompactTable_SharedString *const *strings;
} CompactTable_CellStore;

// The cell at index (0 <= index < count): a record of the store, or, for a
// number cell of a run, the record filled into scratch. Never changes the
// store; the pointer is valid until the store or scratch changes.
const CompactTable_CellData *CompactTable_CellStore_read(const CompactTable_CellStore *store, int32_t index,
                                                         CompactTable_CellData *scratch);
// A copy of the cell at index.
static inline CompactTable_CellData CompactTable_CellStore_copy(const CompactTable_CellStore *store, int32_t index) {
  CompactTable_CellData scratch;
  return *CompactTable_CellStore_read(store, index, &scratch);
}
// The record of the cell at index (in range) where the store holds it as
// one, *end the store index where its block of records ends (so records
// [index, *end) lie one after another); null for a cell of a run.
const CompactTable_CellData *CompactTable_CellStore_records(const CompactTable_CellStore *store, int32_t index,
                                                            int32_t *end);
// Whether the cell at index (in range) is held in a run, its record made
// on each read.
int CompactTable_CellStore_inRuns(const CompactTable_CellStore *store, int32_t index);
int32_t CompactTable_CellStore_row(const CompactTable_CellStore *store, int32_t index);
int32_t CompactTable_CellStore_column(const CompactTable_CellStore *store, int32_t index);
// The row and column of the cell at index (in range), found together.
void CompactTable_CellStore_address(const CompactTable_CellStore *store, int32_t index, int32_t *row,
                                    int32_t *column);
// The row and column of chunk's first cell (chunk in range, the store in
// chunks), found without a search: 0 when the chunk holds none.
int CompactTable_CellStore_chunkFirst(const CompactTable_CellStore *store, int32_t chunk, int32_t *row,
                                      int32_t *column);
// The store index of chunk's first cell not before (row, column) in the
// store's order (chunk in range, the store in chunks): the chunk's end when
// all of its cells come before.
int32_t CompactTable_CellStore_lowerBoundInChunk(const CompactTable_CellStore *store, int32_t chunk, int32_t row,
                                                 int32_t column);
// The XF index of the cell at index (in range), its record not made.
uint16_t CompactTable_CellStore_xf(const CompactTable_CellStore *store, int32_t index);
// The record at index, to be changed: a number run's chunk is first given
// full records. Null out of memory or for an index out of range. Valid
// until a cell is added or removed.
CompactTable_CellData *CompactTable_CellStore_edit(CompactTable_CellStore *store, int32_t index);
// Gives the cell at index, where it lies in a run, the value and look of
// the record (a plain number, CompactTable_CellStore_isPlainNumber, of the
// cell's address), without records: 0, 1 out of memory (nothing changed),
// or 2 for a cell held as a record or a record that a run cannot hold.
int CompactTable_CellStore_setHeld(CompactTable_CellStore *store, int32_t index, const CompactTable_CellData *cell);
// Puts a copy of the plain record (a plain number, or a plain shared
// string with the store's strings set) in at index (0 <= index <= count),
// as CompactTable_CellStore_insert would, into the chunk of runs there,
// which stays in runs: 0, 1 out of memory, or 2 where no chunk of runs
// takes it (nothing changed unless 0).
int CompactTable_CellStore_insertHeld(CompactTable_CellStore *store, int32_t index, const CompactTable_CellData *cell);
// A new zeroed record at index (0 <= index <= count), the cells from index
// on moving up one. Null out of memory.
CompactTable_CellData *CompactTable_CellStore_insert(CompactTable_CellStore *store, int32_t index);
// Removes the record at index (its text and runs are the caller's): 0, or
// 1 out of memory (nothing removed).
int CompactTable_CellStore_remove(CompactTable_CellStore *store, int32_t index);
// Removes every cell for which drop says yes (given a record it may
// change: its text and runs are the callback's); the others keep their
// order. 0, or 1 out of memory (the cells of chunks not yet walked stay).
int CompactTable_CellStore_removeIf(CompactTable_CellStore *store,
                                    int (*drop)(void *data, CompactTable_CellData *cell), void *data);
// Splits the runs of a store in chunks so that the cells of the column line
// (-1 none) lie in runs of their own and no run crosses the left edge of
// column cut (0 none): removing the line's cells and moving those past cut
// then need no memory (rows set: nothing to do, a row's cells make whole
// runs). 0, or 1 out of memory (the cells as they were, some runs split).
int CompactTable_CellStore_splitLines(CompactTable_CellStore *store, int rows, int32_t line, int32_t cut);
// Moves every cell whose row (rows set) or column lies at or past at (past
// it for a negative delta) by delta: 0, or 1 out of memory (nothing moved).
int CompactTable_CellStore_moveLines(CompactTable_CellStore *store, int rows, int32_t at, int32_t delta);
// Makes the store flat (store->flat holds count records, or is null for
// none): 0 or 1 out of memory (the store as it was).
int CompactTable_CellStore_flatten(CompactTable_CellStore *store);
// Makes the store flat with room for count records at least: 0 or 1 out of
// memory (the store as it was).
int CompactTable_CellStore_reserveFlat(CompactTable_CellStore *store, int32_t count);
// Appends a copy of the record after the last cell: into the flat array of
// a flat store that holds cells, else into the last chunk (a new one when
// it is full or of number runs). The copy is returned, valid until the
// next change. Null out of memory.
CompactTable_CellData *CompactTable_CellStore_append(CompactTable_CellStore *store, const CompactTable_CellData *cell);
// Grows *array of *capacity items of size bytes to hold need, doubling
// from 8 (at most 2^31 - 1 items). 0, or 1 out of memory (the array is
// left as it was).
int CompactTable_growArray(void **array, int32_t *capacity, int64_t need, size_t size);
// The records a chunk of full records takes before the next append starts
// another.
enum { CompactTable_CellStore_ChunkCells = 256 };
// Whether the record can be kept in a run as its value: a number cell (its
// text made when shown) whose held value is a Bool, Int, Double or Error,
// without text, runs, font or shared string.
int CompactTable_CellStore_isPlainNumber(const CompactTable_CellData *cell);
// Whether the record can be kept in a run as a shared string: a
// shared-string cell holding its string as a constant, with a text (that
// of the string, which the caller vouches for), no runs and the XF's font.
int CompactTable_CellStore_isPlainString(const CompactTable_CellData *cell);
// Whether a reader may keep the plain cells of the XF in runs as it reads
// them: none of its four sides draws a line (each is of style noLine, the
// style the reader gives a side without one), its text is neither turned
// nor centred across cells (both worked out cell by cell as the table is
// built) and, for numbers, its format has one plain section (a format of
// more sections makes its text up front).
int CompactTable_isPackableXf(const CompactTable_Workbook *workbook, const CompactTable_XF *xf, int number,
                              uint32_t noLine);
// Turns the records of the store's last chunk (of full records, in a store
// in chunks) that are plain numbers (CompactTable_CellStore_isPlainNumber)
// or, with the store's strings set, plain shared strings of them
// (CompactTable_CellStore_isPlainString), and that keep accepts (null:
// all) into runs, where at least minimum of them come
// in a row; the chunk may become several. 0 or 1 out of memory (nothing
// changed).
int CompactTable_CellStore_packLast(CompactTable_CellStore *store, int32_t minimum,
                                    int (*keep)(void *data, int32_t index, const CompactTable_CellData *cell),
                                    void *data);
// Sorts the cells of a store in chunks, appended in any order, by row then
// column (cells of one address keep the order they came in), chunk by
// chunk into chunks of their own: each new chunk, once full, is packed as
// CompactTable_CellStore_packLast packs it (minimum, keep, data), and each
// chunk read from is freed once its last cell has moved, so that the store
// never needs its cells flat. place (null allowed) hears each cell's index
// before and after, before its new chunk is packed. 0 (a flat store, or one
// in order, is left as it is), or 1 out of memory: the cells not yet moved
// are then given to freeCell (null allowed) and the store holds the others.
int CompactTable_CellStore_sort(CompactTable_CellStore *store, int32_t minimum,
                                int (*keep)(void *data, int32_t index, const CompactTable_CellData *cell),
                                void (*place)(void *data, int32_t from, int32_t to),
                                void (*freeCell)(void *data, CompactTable_CellData *cell), void *data);
// Frees the cells (their texts and runs through freeCell, null allowed) and
// the chunks; the merges stay.
void CompactTable_CellStore_clear(CompactTable_CellStore *store, void (*freeCell)(void *data, CompactTable_CellData *cell),
                                  void *data);
// Heap bytes the cell records and chunks take (for measuring).
int64_t CompactTable_CellStore_bytes(const CompactTable_CellStore *store);

typedef struct CompactTable_DefaultRuns {
  CompactTable_DefaultRun *runs;
  int32_t count;
  int32_t capacity;
} CompactTable_DefaultRuns;

enum {
  CompactTable_Value_Empty = 0,
  CompactTable_Value_Bool = 1,
  CompactTable_Value_Int = 2,
  CompactTable_Value_Double = 3,
  CompactTable_Value_Error = 4,
  CompactTable_Value_String = 5,
  CompactTable_Value_Array = 7,
  CompactTable_Value_Unknown = 8
};

// A typed value's string: a shared string's text, or the record's own.
typedef struct CompactTable_CellString {
  uint16_t *text;
} CompactTable_CellString;

// The typed value of a cell. A string value without a shared string (-1)
// keeps its text right after the record, where value.string.text points.
// Records are freed by CompactTable_CellFormat_destroy (cell_format.h): a
// record may lie in a block shared with others (pooled, set by the storage
// alone; 0 for a record of its own block).
typedef struct CompactTable_CellFormat {
  uint16_t ifmt;
  uint16_t xf;
  int32_t row;
  int32_t column;
  int32_t type; // CompactTable_Value_*
  int32_t sharedString;
  uint32_t pooled;
  union {
    int32_t integer;
    double number;
    char *error;
    CompactTable_CellString string;
  } value;
} CompactTable_CellFormat; // 32 bytes: one per cell that holds a value

// A cell's formula (formula_list.h). Its code often lies in the record's
// own block, right after it.
typedef struct CompactTable_Formula {
  int32_t row, column;
  void *bytecode;
  uint16_t tokenLength;
  uint16_t totalLength;
  int32_t sharedIndex;
  void *range; // an array formula's or data table's area: two addresses
  // A data table's input cells, CompactTable_Formula_getInput reads them:
  // two addresses, a row of -1 for one not given; null for neither.
  void *input;
  uint8_t kind; // 2 shared master, 4 data table
  uint8_t flags;
} CompactTable_Formula; // 48 bytes

// Cells down one column whose formulas are one formula moved row by row
// (each cell's relative references as far from it as those of the run's
// first cell from that one): a shared formula's cells, or cells read with
// a formula each, held as the first cell's record alone (formula_list.h).
typedef struct CompactTable_FormulaRun {
  int32_t column, firstRow, lastRow;
  CompactTable_Formula *model; // the formula of row firstRow, owned
} CompactTable_FormulaRun;

// A sheet's formula runs, by column, then first row; no cell of a run has
// a record in the formula list.
typedef struct CompactTable_FormulaRuns {
  CompactTable_FormulaRun *runs;
  int32_t count, capacity;
} CompactTable_FormulaRuns;

typedef struct CompactTable_AttachedObject {
  struct CompactTable_AttachedObject *next;
  int32_t firstRow, firstColumn, lastRow, lastColumn;
  // the caller's data follows, aligned for pointers
} CompactTable_AttachedObject;

// A kind of attached object is known by its destructor, which is given each
// object before it is freed (null: nothing to do).
typedef void (*CompactTable_AttachedObjectFn)(CompactTable_AttachedObject *object);

// What row and column edits may do to the objects of a kind (none set:
// they move, grow, shrink and drop out with their cells).
enum {
  CompactTable_Attached_FixedSize = 1, // no edit through the object's area
  CompactTable_Attached_NeverDrop = 2, // no edit that takes the object's last line away
};

typedef struct CompactTable_AttachedKind {
  struct CompactTable_AttachedKind *next;
  CompactTable_AttachedObjectFn kind;
  CompactTable_AttachedObject *first; // newest first
  int rules;                          // CompactTable_Attached_* flags
} CompactTable_AttachedKind;

typedef void (*CompactTable_TableDestructorFn)(CompactTable *table);

typedef struct CompactTable_ContentEntry {
  int32_t row, column;
  CompactTable_CellData *cell;
  CompactTable_Formula *formula;
  CompactTable_CellFormat *format; // null for a value the cell holds
} CompactTable_ContentEntry;

struct CompactTable {
  Kelda_Context *context;
  ArrayListPtr *content; // of CompactTable_ContentEntry, by address
  CompactTable_TableSizes *sizes;
  CompactTable_BorderLists *borders;
  CompactTable_CellStore *store;
  CompactTable_DefaultRuns *defaults;
  // Of CompactTable_CellFormat, by address: the values the cells do not hold.
  ArrayListPtr *cellFormats;
  ArrayListPtr *formulas;    // of CompactTable_Formula, by address
  // Formulas of cells held in runs, beside the list (formula_list.h: code
  // that walks or changes the list gives them records first).
  CompactTable_FormulaRuns formulaRuns;
  int32_t displayFlags;      // bit 0 show zeros, bit 1 the 1904 date system
  CompactTable_AttachedKind *attached;
  CompactTable_TableDestructorFn tableDestructor[2];
  int32_t rightToLeft;
  CompactTable_Workbook *workbook;
  struct CompactTable_Tbl *tableStyles;
  // How many cells use each XF, kept for the cell-format code; rebuilt
  // when dropped (CompactTable_cellXfChanged).
  struct CompactTable_XfUse *xfUse;
  // The content entries of the cell records, one block; entries for other
  // addresses are allocated one by one and listed in contentLoose.
  CompactTable_ContentEntry *contentBlock;
  ArrayListPtr *contentLoose;
  // Short cell texts packed many to a block (CompactTable_packCellTexts),
  // freed with the table; a text there is never freed on its own.
  struct CompactTable_TextBlock *packedTexts;
  // A value a cell holds, copied out by the lookups that hand out a pointer
  // to a cell's value (valid until the next such lookup).
  CompactTable_CellFormat heldValue;
};

/* ---- life cycle ---- */

// A sizes record with rows x columns of the default geometry (row height
// 13653, 8 characters of charWidth per column), or null.
CompactTable_TableSizes *CompactTable_createTableSizes(int32_t rows, int32_t columns, int32_t charWidth);
// The same with room for the bottoms of the first stored rows alone (at
// most rows), each of the default height until the caller sets them.
CompactTable_TableSizes *CompactTable_createTableSizesStoring(int32_t rows, int32_t stored, int32_t columns,
                                                              int32_t charWidth);
// Stores the bottoms of the first rows rows (at most rowCount) so that they
// may be changed; those newly stored keep their places. 0 or 1 out of memory.
int CompactTable_storeRows(CompactTable_TableSizes *s, int32_t rows);
// The first row whose bottom lies below distance y from the top of the
// sheet; rowCount when none does.
int32_t CompactTable_rowAtDepth(const CompactTable_TableSizes *s, int64_t y);
// Takes over *sizes (the slot is cleared; the sizes are freed on failure).
// 1 out of memory or an empty slot.
int CompactTable_create(CompactTable_TableSizes **sizes, CompactTable **table);
// Frees the table and all it owns and unlinks it from its workbook; null allowed.
void CompactTable_destroy(CompactTable *table);
void CompactTable_destroyTableSizes(CompactTable_TableSizes **sizes);
void CompactTable_setColumnWidths(CompactTable *table);

/* ---- cells ---- */

int32_t CompactTable_findIndexForCell(const CompactTable *table, const CompactTable_CellAddress *address);
// Copies the cell at the address, as the store holds it (a cell of a run
// keeps its block), into *out and gives its store index in *index (null
// allowed): 1, or 0 where the address has no cell.
int CompactTable_readCell(const CompactTable *table, const CompactTable_CellAddress *address, CompactTable_CellData *out,
                          int32_t *index);
// The index of the first cell record at or below the row (the count when
// none is).
int32_t CompactTable_firstCellIndexOfRow(const CompactTable *table, int32_t row);
// The cell record, created when missing with create set. A caller may change
// the record's xfIndex through this pointer until its next call into the
// table; code that changes a cell's XF otherwise (through the cell array)
// calls CompactTable_cellXfChanged afterwards.
CompactTable_CellData *CompactTable_getCellAtAddress(CompactTable *table, const CompactTable_CellAddress *address,
                                                     int create);
void CompactTable_cellXfChanged(CompactTable *table);
int CompactTable_rowExists(const CompactTable *table, int32_t row);
uint16_t CompactTable_getXfForCellAddress(const CompactTable *table, const CompactTable_CellAddress *address,
                                          CompactTable_CellData **cell);
uint16_t CompactTable_getDefaultXfForCellAddress(const CompactTable *table,
                                                 const CompactTable_CellAddress *address);
int CompactTable_addDefaultCellInfo(CompactTable *table, const CompactTable_DefaultRun *run);
CompactTable_CellData *CompactTable_lookupLastCenterAtSelection(const CompactTable *table, int32_t index);
// The index of the cell CompactTable_lookupLastCenterAtSelection hands out,
// -1 for none; nothing changes.
int32_t CompactTable_lastCenterAtSelectionIndex(const CompactTable *table, int32_t index);
// The XF of an address, or null.
CompactTable_XF *CompactTable_getXfAtAddress(const CompactTable *table, const CompactTable_CellAddress *address);
int CompactTable_getRawRotation(const CompactTable *table, const CompactTable_CellAddress *address);
// Mode 0 one cell, 1 a cell's own left edge, 2 the edge with its left
// neighbour. 0, or 16 for a null argument.
int CompactTable_getFillRotation(const CompactTable *table, const CompactTable_CellAddress *address, int mode,
                                 int *rotation);

// Moves the own texts of cells of one run (up to 64 characters) into blocks
// the table holds, many to a block, freeing their own blocks. Cannot fail:
// when memory runs out the texts not yet moved stay as they were. Texts
// already packed stay where they are.
void CompactTable_packCellTexts(CompactTable *table);
// Whether the text lies in the table's packed texts.
int CompactTable_isPackedText(const CompactTable *table, const uint16_t *text);
// Gives a Number cell its display text (packed in the table), made from its
// typed value by its XF's number format for its column's width; the cell
// becomes a Unicode cell, or Empty when the text is empty. Other cells are
// left alone. 0, 1 out of memory, or the number format's error.
int CompactTable_showCellText(CompactTable *table, CompactTable_CellData *cell);
// Whether a number format code (null: General) has one section, no colour
// and no condition, no literal text: a number shown through it keeps no text
// while it is read, as a Number cell whose text is made when it is shown.
int CompactTable_isPlainNumberFormat(const uint16_t *code);
// The display text of a Number cell as CompactTable_showCellText would
// make it, in a new string the caller frees; null for another cell. 0, 1
// out of memory, or the number format's error.
int CompactTable_numberCellText(const CompactTable *table, const CompactTable_CellData *cell, uint16_t **text);
// A list of blocks of packed texts, newest first, for a reader to fill
// before its table exists. Adds the UTF-8 text (length bytes, at most 64)
// as a terminated UTF-16 text to the newest block, or to a new one when it
// is full (blocks grow to 1 MiB); *out the packed text. 0, 1 out of memory,
// 8 a text too long, or the conversion's error.
typedef struct CompactTable_TextBlock CompactTable_TextBlock;
int CompactTable_TextBlock_addUtf8(CompactTable_TextBlock **list, const char *text, size_t length, uint16_t **out);
// The same for a UTF-16 text of length characters (at most 64).
int CompactTable_TextBlock_add(CompactTable_TextBlock **list, const uint16_t *text, size_t length, uint16_t **out);
// Whether the text lies in a block of the list.
int CompactTable_TextBlock_holds(const CompactTable_TextBlock *list, const uint16_t *text);
void CompactTable_TextBlock_destroyList(CompactTable_TextBlock **list);
// The table takes the blocks of the list over (the list is emptied); null
// allowed.
void CompactTable_adoptPackedTexts(CompactTable *table, CompactTable_TextBlock **list);
// Whether the text lies in the packed texts of a table of the workbook's
// sheets.
int CompactTable_Workbook_isPackedText(const CompactTable_Workbook *workbook, const uint16_t *text);

/* ---- merges ---- */

// Appends a merge area; 1 out of memory, 14 when 65,535 are held.
int CompactTable_addMergeArea(CompactTable *table, const CompactTable_MergeArea *area);
// To be called by code that changes the store's merges in place: the
// look-up index is made again at the next look-up.
void CompactTable_mergesChanged(CompactTable_CellStore *store);
int CompactTable_isMergedCell(const CompactTable *table, const CompactTable_CellAddress *cell);
void CompactTable_mergedEnd(CompactTable_CellAddress *out, const CompactTable *table,
                            const CompactTable_CellAddress *cell);
void CompactTable_getAddressOfCellContainingAddress(const CompactTable *table,
                                                    const CompactTable_CellAddress *address,
                                                    CompactTable_CellAddress *first,
                                                    CompactTable_CellAddress *last);

/* ---- attached objects ---- */

int CompactTable_attachObject(CompactTable *table, CompactTable_AttachedObjectFn kind, int32_t firstRow,
                              int32_t firstColumn, int32_t lastRow, int32_t lastColumn, const void *data,
                              size_t length);
CompactTable_AttachedKind *CompactTable_getAttachedObjectList(const CompactTable *table,
                                                              CompactTable_AttachedObjectFn kind);
void *CompactTable_attachedObjectData(CompactTable_AttachedObject *object);
// Sets the CompactTable_Attached_* rules of the kind's objects; nothing
// when the table has none of them.
void CompactTable_setAttachedKindRules(CompactTable *table, CompactTable_AttachedObjectFn kind, int rules);
void CompactTable_attachedObject_setTableDestructor(CompactTable *table, CompactTable_TableDestructorFn destructor,
                                                    int which);

/* ---- content array ---- */

// One entry per cell, formula and typed value, by address; nothing for a
// sheet of 0 rows or columns. 1 out of memory (no array is left).
int CompactTable_FillContentArray(CompactTable *table);

/* ---- debugging ---- */

// Prints the sheet's sizes, border lists, fills, values, cells, rules,
// default runs, differential formats and XFs on a debug stream.
void CompactTable_dump(int stream, CompactTable *table);
// Checks every typed value against its cell and XF; on any fault prints
// the table's structure with the faulty entries marked. The number of
// faulty records.
int CompactTable_validateTableStructure(CompactTable *table);
// The structure: typed values, cells, XFs with their borders and rotation,
// and fills.
void CompactTable_dumpTableStructure(int stream, CompactTable *table);
// The name of a border line style, "<unknown>" beyond them.
const char *CompactTable_getStringLineStyle(int style);
// A colour as eight hex digits in byte order when kind is 240, else "".
const char *stringRgba(const uint8_t colour[4], int kind, char buffer[9]);

/* ---- addresses ---- */

int CompactTable_CellAddress_isEqual(const CompactTable_CellAddress *a, const CompactTable_CellAddress *b);
int CompactTable_CellAddress_compareAddress(const CompactTable_CellAddress *a, const CompactTable_CellAddress *b);
int CompactTable_CellAddress_compareAddressWithRange(const CompactTable_CellAddress *address,
                                                     const CompactTable_CellAddress *first,
                                                     const CompactTable_CellAddress *last);
int CompactTable_CellAddress_cellWithinRange(const CompactTable_CellAddress *address,
                                             const CompactTable_CellAddress *second,
                                             const CompactTable_CellAddress *first,
                                             const CompactTable_CellAddress *last);
int CompactTable_CellAddress_cellRangeInfo(const CompactTable_CellAddress *first,
                                           const CompactTable_CellAddress *last, int64_t *cells, int32_t *rows,
                                           int32_t *columns);
// change: 0 insert rows, 2 delete rows, 3 insert columns, 5 delete columns
// (1 and 4 change nothing); limits holds the last row and column. *keep 0:
// the range dropped out. 8 for a bad argument.
int CompactTable_CellAddress_adjustRange(CompactTable_CellAddress *first, CompactTable_CellAddress *last,
                                         const CompactTable_CellAddress *limits, int change, int32_t position,
                                         int32_t count, int *keep);

extern const LayoutObject_Ops *const LayoutObject_CompactTable;

/* ---- laid-out sheets ---- */

// A background fill: its colour and the corners P0-P3 (left bottom, right
// bottom, right top, left top; slanted sides for rotated text).
typedef struct Layout_CompactTable_Fill {
  uint8_t colour[4]; // red, green, blue, alpha
  Point corner[4];
} Layout_CompactTable_Fill;

typedef struct Layout_CompactTable_Background {
  int32_t count;
  Layout_CompactTable_Fill *fills;
} Layout_CompactTable_Background;

// Border flags: bits 4-15 the line style, bits 0-1 the start cap, bits 2-3
// the end cap (2 and 8: square ends).
typedef struct Layout_CompactTable_HorizontalSegment {
  uint8_t colour[4];
  int32_t x0, x1, y;
  int32_t width;
  uint16_t flags;
} Layout_CompactTable_HorizontalSegment;

typedef struct Layout_CompactTable_VerticalSegment {
  uint8_t colour[4];
  int32_t x, yTop, yBottom;
  int32_t width;
  uint16_t flags;
} Layout_CompactTable_VerticalSegment;

typedef struct Layout_CompactTable_SlopedSegment {
  uint8_t colour[4];
  int32_t x0, y0, x1, y1; // bottom end, top end
  int32_t width;
  int32_t style;
} Layout_CompactTable_SlopedSegment;

typedef struct Layout_CompactTable_Borders {
  int32_t horizontalCount;
  Layout_CompactTable_HorizontalSegment *horizontal;
  int32_t verticalCount;
  Layout_CompactTable_VerticalSegment *vertical;
  int32_t slopedCount;
  Layout_CompactTable_SlopedSegment *sloped;
  int verticalAscending; // 1 when the vertical segments are in the order of their x
  // Column lines alike over a long stretch (a styled column span, the
  // lines of a sheet's far columns) are held once: with runs, the vertical
  // segments go in runs of column lines first to last, each run's segments
  // from to to - 1 of the array, placed at the x of its first line; a run
  // stands for the same segments on each of its lines (at x originX +
  // lefts[line], mirrored to mirror - x when mirror is set). Without runs
  // (runCount 0) each segment is one line's, as it is placed.
  int32_t runCount;
  struct Layout_CompactTable_VerticalRun *runs;
  const int64_t *lefts; // the sheet's column lines' left edges, held through shared
  int32_t originX;
  int64_t mirror;
  void *shared;
} Layout_CompactTable_Borders;

typedef struct Layout_CompactTable_VerticalRun {
  int32_t first, last; // column lines
  int32_t from, to;    // its segments in the vertical array
} Layout_CompactTable_VerticalRun;

// Calls fn for every vertical segment of the borders whose line may lie
// within x low to high (the borders' own coordinates; a segment of a run
// once for each line of it, at that line's x, passing over the lines of a
// run nearer than step to the last one given: lines that would fall on one
// device pixel), in the order of the lines; the first non-zero answer
// stops and is returned.
int CompactTable_Borders_forEachVertical(const Layout_CompactTable_Borders *borders, int64_t low, int64_t high,
                                         int64_t step,
                                         int (*fn)(const Layout_CompactTable_VerticalSegment *segment, void *data),
                                         void *data);

// The rulers record (Layout_CompactTable_Rulers) is layout's (layout_hooks.h).
// A record with zeroed boundary arrays, freed by
// Layout_CompactTable_Rulers_destroy; null when the counts are negative or
// too large, or memory runs out.
Layout_CompactTable_Rulers *Layout_CompactTable_Rulers_create(int32_t columns, int32_t rows);

// The three owned parts of a spreadsheet block; null allowed.
void Layout_CompactTable_Background_destroy(void *background);
void Layout_CompactTable_Borders_destroy(void *borders);
void Layout_CompactTable_Rulers_destroy(void *rulers);
// The working record of one sheet layout, kept by the sheet-cells object
// (sheet_cells.h): frees its style context copy, resolved text settings and
// window of laid-out text; the fills, borders and rulers belong to the
// compact-table object, so full changes nothing. Null allowed.
typedef struct Layout_CompactTable Layout_CompactTable;
void Layout_CompactTable_destroy(Layout_CompactTable *record, int full);

// Lays the sheet of the item's compact-table object out at the state's
// current x: the compact-table object (fills, borders and rulers) at
// z-order 0 and the sheet-cells object, which lays the cells' text out for
// the range drawn, at z-order 3 on the state's line; the current x moves to
// the right edge reached by the sheet and its text. 0, 1 out of memory, 16
// for a bad argument, or the first text error (nothing is left behind).
int Layout_processCompactTable(struct Layout_State *state, struct Layout_Item *item);

// Half the drawn width of a border line of the given style laid out width
// wide.
int32_t CompactTable_getLineHalfWidth(int32_t width, int32_t style);
// The four corners of a border segment's band.
void DisplayList_CompactTable_calculateHorizontalBorderPoints(const Layout_CompactTable_HorizontalSegment *segment,
                                                              Point points[4]);
void DisplayList_CompactTable_calculateVerticalBorderPoints(const Layout_CompactTable_VerticalSegment *segment,
                                                            Point points[4]);
void DisplayList_CompactTable_calculateSlopedBorderPoints(const Layout_CompactTable_SlopedSegment *segment,
                                                          Point points[4]);

// By default the solid, opaque, axis-aligned border and grid lines of a
// sheet drawn without turning are filled one rectangle each; a test that
// sets slow on an engine has every line drawn there go into its colour's
// shared path (the general road, which tests compare the fast one with).
// 0, or Error_OutOfMemory.
int CompactTable_Test_slowLines(Kelda_Context *ctx, int slow);
// The vertical border and grid segments CompactTable_draw has looked at on
// ctx's engine since the engine was first asked (for measuring; 0 then, and
// when out of memory).
uint64_t CompactTable_verticalVisits(Kelda_Context *ctx);

// Paths of one colour each, gathered while drawing a sheet.
typedef struct SharedPath {
  uint8_t colour[4];
  struct Wasp_Path *path;
  struct SharedPath *next;
} SharedPath;
// Adds the closed outline P0-P3 to the path of the colour (new colours go
// first). 0, 1 out of memory, or the path's error.
int SharedPath_addTetragon(SharedPath **list, const uint8_t colour[4], const Point points[4]);
void SharedPath_destroyList(SharedPath *list);
struct Wasp_Effect;
// Fills each path with its colour through the transform and effects, front
// to back; stops at a shutdown request or the first error.
int SharedPath_drawList(Kelda_Context *ctx, const struct Renderer_Options *options, SharedPath *list,
                        const struct Wasp_Transform *transform, const struct Wasp_Effect *effects,
                        struct Renderer_Target *target);
struct Layout_SheetCells_Spill;
// The stretches of vertical border segment g to draw, each handed to fn
// with data: a grid line (style CompactTable_Line_Grid) without the
// stretches that spilled text runs across (spills in g's coordinates, in
// row order, top to bottom), any other line whole. Stops at the first
// non-zero result of fn and returns it; else 0.
typedef int (*CompactTable_PieceFn)(const Layout_CompactTable_VerticalSegment *piece, void *data);
int CompactTable_forEachVerticalPiece(const Layout_CompactTable_VerticalSegment *g,
                                      const struct Layout_SheetCells_Spill *spills, int32_t count,
                                      CompactTable_PieceFn fn, void *data);
// The spills of the sheet-cells object of the table object o that may meet
// vertical segment g, in g's coordinates: *spills is the caller's, freed
// with Pal_Mem_free (null when *count is 0). 0 or 1 out of memory.
int CompactTable_segmentSpills(Edr_Layout_StaticObject *o, const Layout_CompactTable_VerticalSegment *g,
                               struct Layout_SheetCells_Spill **spills, int32_t *count);
// The operations of the laid-out sheet object: fills first, then border
// bands, one path per colour; no cost estimate; the box of all it draws.
int CompactTable_draw(Kelda_Context *ctx, Edr_Layout_StaticObject *object, const BoundingBox *visible,
                      const struct Wasp_Transform *transform, struct Renderer_Target *target,
                      struct Renderer_Options *options, struct Renderer_Info *info);
int CompactTable_cost(Kelda_Context *ctx, Edr_Layout_StaticObject *object, const BoundingBox *visible,
                      const struct Wasp_Transform *transform, struct Renderer_Target *target,
                      struct Renderer_Options *options, uint32_t *cost);
int CompactTable_getBBox(Kelda_Context *ctx, Edr_Layout_StaticObject *object, BoundingBox *box);

// Rebuilds the lines of the table's border lists that edits marked
// (border_lists.h): 0, 16 for a null table, 1 out of memory.
int CompactTable_recalculate(CompactTable *table);

// Text cursors over laid-out sheets (Layout_CompactTable_Extract, a record of
// layout_hooks.h).
// A cursor at the first run of the first cell of the sheet the static
// object (the sheet's grid or its cells' text) was laid out from; null for
// another object or out of memory.
Layout_CompactTable_Extract *Layout_CompactTable_startExtract(Edr_Layout_StaticObject *table);
void Layout_CompactTable_gotoText(Layout_CompactTable_Extract *cursor, int32_t cell, int32_t run);
// The index of the first cell record in row or a later row (the cell count
// when there is none); 0 for a null cursor.
int32_t Layout_CompactTable_firstCellOfRow(const Layout_CompactTable_Extract *cursor, int32_t row);
// The run at the cursor (its own text, not copied, or for a number cell
// not yet shown its display text in the cursor's buffer, valid until the
// next call; null and 0 for a run without text), then the cursor moves on.
// With position, the cursor first moves forward to the run whose text
// holds it. 0 text given, 1 the end or the number's text could not be made
// (memory or its format), 2 the position was not found (the cursor stays).
// Outputs may be null.
int Layout_CompactTable_extractText(Layout_CompactTable_Extract *cursor, const uint16_t **text, int32_t *length,
                                      int32_t *cell, int32_t *run, const uint16_t *position);
void Layout_CompactTable_finishExtract(Layout_CompactTable_Extract *cursor);
// The row and column of the cursor's sheet's cell record cell: 1, or 0
// (nothing set) when there is no such record.
int Layout_CompactTable_cellAddress(const Layout_CompactTable_Extract *cursor, int32_t cell, int32_t *row,
                                    int32_t *column);

// The sheet's name, then each row's cell texts (every run in chain order,
// nothing between them, a number cell not yet shown by its display text)
// ending with a line break, handed to text and lineBreak; the first
// non-zero result of either stops the walk and is returned.
int CompactTable_appendText(const CompactTable *table, int (*text)(void *, const uint16_t *, int32_t),
                            int (*lineBreak)(void *), void *writer);
