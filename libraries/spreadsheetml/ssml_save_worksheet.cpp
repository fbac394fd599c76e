// The worksheet writer of the .xlsx save: a source sheet part streamed
// through a filter that writes the model's columns, cells, merges,
// hyperlinks and panes in place of the source's (inserting them at their
// place when the source had none), and new sheets written whole.
#include <string.h>

#include "libraries/excel/cell_format.h"
#include "libraries/excel/compact_table.h"
#include "libraries/excel/formula_list.h"
#include "libraries/formula/ssheet_printer.h"
#include "libraries/formula/ssheet_utils.h"
#include "libraries/ooxml/opc.h"
#include "libraries/ooxml/opc_rels.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/print/pal_number.h"
#include "libraries/platform/print/pal_scan.h"
#include "libraries/platform/runtime/pal_stdlib.h"
#include "libraries/spreadsheetml/ssml_save.h"
#include "libraries/strings/containers/arraylist.h"
#include "libraries/streams/xml_writer.h"
#include "libraries/strings/text/ustring.h"

namespace {

// Besides being bound to the r prefix in new sheets, this is the namespace rootBindsRels looks for
// first and its fallback when a source root binds no r.
const char SheetRelsNs[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
const char HyperlinkType[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink";

// The objects of one kind in the order they were attached (lists keep the
// newest first). *out null when there are none; 1 out of memory.
int objectsInOrder(CompactTable *table, CompactTable_AttachedObjectFn kind, CompactTable_AttachedObject ***out,
                   int32_t *count) {
  *out = nullptr;
  *count = 0;
  // A kind is identified by the function pointer passed in, here a destructor, so asking for
  // columns, rows or panes means naming their destructor.
  CompactTable_AttachedKind *list = table != nullptr ? CompactTable_getAttachedObjectList(table, kind) : nullptr;
  if (list == nullptr) return 0;
  int32_t n = 0;
  for (CompactTable_AttachedObject *o = list->first; o != nullptr; o = o->next) n++;
  if (n == 0) return 0;
  // The array is the caller's to free, but the objects it points to still belong to the table, so
  // callers free just the array.
  auto **a = (CompactTable_AttachedObject **)Pal_Mem_malloc((size_t)n * sizeof(CompactTable_AttachedObject *));
  if (a == nullptr) return Error_OutOfMemory;
  int32_t i = n;
  // Filling from the back undoes the newest-first order: with three objects the head of the list
  // lands in a[2] and the tail in a[0].
  for (CompactTable_AttachedObject *o = list->first; o != nullptr; o = o->next) a[--i] = o;
  *out = a;
  *count = n;
  return 0;
}

// The sorted array holds pointers, so the arguments are pointers to pointers. Comparing instead of
// subtracting keeps the result right for any pair of row numbers, as a difference could overflow.
int compareFirstRow(const void *a, const void *b) {
  const auto *x = *(CompactTable_AttachedObject *const *)a, *y = *(CompactTable_AttachedObject *const *)b;
  return x->firstRow < y->firstRow ? -1 : x->firstRow > y->firstRow ? 1 : 0;
}

int compareFirstColumn(const void *a, const void *b) {
  const auto *x = *(CompactTable_AttachedObject *const *)a, *y = *(CompactTable_AttachedObject *const *)b;
  return x->firstColumn < y->firstColumn ? -1 : x->firstColumn > y->firstColumn ? 1 : 0;
}

/* ---- columns ---- */

bool sameColumn(const Ssml_ColumnData *a, const Ssml_ColumnData *b) {
  // Two columns without an object are alike, but a column with an object never equals one without,
  // even if the object holds nothing but defaults.
  if (a == nullptr || b == nullptr) return a == b;
  return a->style == b->style && a->outlineLevel == b->outlineLevel && a->collapsed == b->collapsed &&
         a->hidden == b->hidden && a->phonetic == b->phonetic && a->width == b->width;
}

// State carried across the writeCol calls of one sheet. The open flag delays the cols element
// until a first column needs it, so a sheet with plain columns gets no empty cols, which the
// schema does not allow.
struct ColWriter {
  Ssml_SaveContext *ctx;
  bool open;
  // Widths are in 1/256 of a character, so the 2048 that writeCols sets here stands for 8
  // characters.
  uint16_t defaultWidth;
  // Nonzero makes writeCol state the width even when it equals defaultWidth, because the sheet
  // then gives readers no default width of its own to fall back on.
  int always;
};

int writeCol(ColWriter *w, int32_t first, int32_t last, uint16_t width, const Ssml_ColumnData *info) {
  Ssml_SaveContext *ctx = w->ctx;
  int err = 0;
  if (!w->open) {
    err = Ssml_Save_open(ctx, "cols", nullptr);
    w->open = true;
  }
  // 16383 is the zero-based index of the last column a sheet can have. An object reaching further
  // is cut here, so max is at most 16384 once the 1 is added.
  if (last > 16383) last = 16383;
  if (err == 0) err = Ssml_Save_open(ctx, "col", nullptr);
  if (err == 0) err = Ssml_Save_attrInt(ctx, "min", first + 1);
  if (err == 0) err = Ssml_Save_attrInt(ctx, "max", last + 1);
  // Decided once because width and customWidth must appear together or not at all, while the
  // column's other attributes are written between them.
  bool writeWidth = width != w->defaultWidth || w->always;
  if (err == 0 && writeWidth) {
    char b[32];
    // A stored width of 2560 becomes 2560 / 256 = 10 characters.
    err = Ssml_Save_attr(ctx, "width", Ssml_Save_doubleToStr(width / 256.0, 0, b));
  }
  if (info != nullptr) {
    if (err == 0 && info->style > 0) err = Ssml_Save_attrInt(ctx, "style", info->style);
    if (err == 0 && info->collapsed) err = Ssml_Save_attr(ctx, "collapsed", "1");
    if (err == 0 && info->outlineLevel > 0) err = Ssml_Save_attrInt(ctx, "outlineLevel", info->outlineLevel);
    if (err == 0 && info->hidden) err = Ssml_Save_attr(ctx, "hidden", "1");
    if (err == 0 && info->phonetic) err = Ssml_Save_attr(ctx, "phonetic", "1");
  }
  if (err == 0 && writeWidth) err = Ssml_Save_attr(ctx, "customWidth", "1");
  if (err == 0) err = Ssml_Save_close(ctx);
  return err;
}

// Walks the table's columns once, with the column objects sorted by first column moving alongside,
// and joins equal neighbours into one col element. Objects that start beyond the table's columns
// are written afterwards, so the elements come out in rising order, as the schema wants.
int writeCols(Ssml_SaveContext *ctx) {
  CompactTable *table = Ssml_Save_table(ctx->currentSheet);
  if (table == nullptr || table->sizes == nullptr) return 0;
  const CompactTable_TableSizes *sizes = table->sizes;
  ColWriter w = {ctx, false, 2048, 0};
  CompactTable_AttachedKind *props = CompactTable_getAttachedObjectList(table, Ssml_AttachedObj_SheetProperties_destructor);
  if (props != nullptr) {
    const auto *d = props->first != nullptr ? (const Ssml_SheetPropertiesData *)CompactTable_attachedObjectData(props->first)
                                            : nullptr;
    // This is set just when the sheet has a properties list. Without such a list the flag stays 0
    // and default widths are left out.
    w.always = d == nullptr || d->defaultColWidth == nullptr;
  }
  CompactTable_AttachedObject **infos = nullptr;
  int32_t infoCount = 0;
  int err = objectsInOrder(table, Ssml_AttachedObj_Column_destructor, &infos, &infoCount);
  if (err != 0) return err;
  if (infoCount > 1) Pal_qsort(infos, (size_t)infoCount, sizeof *infos, compareFirstColumn);
  int32_t next = 0; // the first info that may still cover a column
  bool running = false;
  int32_t runFirst = 0;
  uint16_t runWidth = 0;
  const Ssml_ColumnData *runInfo = nullptr;
  CompactTable_AttachedObject *runNode = nullptr;
  int32_t columns = sizes->columnCount;
  for (int32_t col = 0; col < columns && err == 0; col++) {
    while (next < infoCount && infos[next]->lastColumn < col) next++;
    // Objects ending before col have been passed, so the next one covers col if it starts at or
    // before it. Otherwise the column lies in a gap and has no object.
    CompactTable_AttachedObject *node = next < infoCount && infos[next]->firstColumn <= col ? infos[next] : nullptr;
    const auto *info = node != nullptr ? (const Ssml_ColumnData *)CompactTable_attachedObjectData(node) : nullptr;
    uint16_t width = sizes->columnChars != nullptr ? sizes->columnChars[col] : 2048;
    // A hidden column keeps the width it had.
    if (info != nullptr && info->hidden && width == 0) width = info->width;
    // Nothing is written while the run goes on. If columns 3 and 4 are 2560 wide and 5 is a plain
    // default, the run starts at 3 and is written on reaching 5 with last = 4, giving min 4 and
    // max 5.
    if (running && width == runWidth && sameColumn(info, runInfo)) continue;
    if (running) {
      err = writeCol(&w, runFirst, col - 1, runWidth, runInfo);
      running = false;
    }
    // A default-width column without an object starts no run, since leaving it out says the same.
    // A column with an object does start one, as it may carry a style, an outline level or a
    // hidden state.
    if (err == 0 && (width != w.defaultWidth || info != nullptr)) {
      running = true;
      runFirst = col, runWidth = width, runInfo = info, runNode = node;
    }
  }
  if (err == 0 && running) {
    int32_t last = columns - 1;
    // The last object may reach past the columns the table holds. With 5 columns and an object
    // covering 3 to 16383, the final run is stretched to 16383 instead of stopping at 4, so the
    // formatting of the empty columns to the right is kept.
    if (runInfo != nullptr && runNode != nullptr && runNode->lastColumn > last) last = runNode->lastColumn;
    err = writeCol(&w, runFirst, last, runWidth, runInfo);
  }
  for (int32_t i = 0; i < infoCount && err == 0; i++) {
    // Objects starting inside the table were handled by the walk above, and writing them again
    // would give overlapping col elements. Those starting past the last possible column are
    // dropped.
    if (infos[i]->firstColumn < columns || infos[i]->firstColumn > 16383) continue;
    const auto *info = (const Ssml_ColumnData *)CompactTable_attachedObjectData(infos[i]);
    err = writeCol(&w, infos[i]->firstColumn, infos[i]->lastColumn, info->width, info);
  }
  if (err == 0 && w.open) err = Ssml_Save_close(ctx);
  Pal_Mem_free(infos);
  return err;
}

/* ---- cells ---- */

// Grows the box of the shared group by the cells of column from row first
// to row last.
void addToBox(Ssml_SaveContext *ctx, int32_t index, int32_t first, int32_t last, int32_t column) {
  // Multiplicative hashing into an open-addressed table. The mask stands in for a modulo only
  // because boxCapacity is a power of two, and the probe below ends because the table is kept at
  // most half full.
  uint32_t h = ((uint32_t)index * 2654435761u) & (uint32_t)(ctx->boxCapacity - 1);
  while (ctx->boxes[h].index != -1 && ctx->boxes[h].index != index) h = (h + 1) & (uint32_t)(ctx->boxCapacity - 1);
  Ssml_SharedBox &b = ctx->boxes[h];
  // An index of -1 marks a free slot, so the first cells seen of a group make its box, and later
  // ones can only widen it.
  if (b.index == -1) {
    b = {index, first, column, last, column};
    return;
  }
  if (first < b.firstRow) b.firstRow = first;
  if (last > b.lastRow) b.lastRow = last;
  if (column < b.firstColumn) b.firstColumn = column;
  if (column > b.lastColumn) b.lastColumn = column;
}

// Shared-formula boxes and array ranges of the sheet, in one pass.
int collectFormulaBoxes(Ssml_SaveContext *ctx, CompactTable *table) {
  // The context carries these arrays from one sheet to the next, so the previous sheet's are
  // dropped first. Pointers and counts are cleared before anything can fail, which leaves
  // sharedBox and inArrayRange an empty state, not a stale one.
  Pal_Mem_free(ctx->boxes);
  Pal_Mem_free(ctx->arrays);
  ctx->boxes = nullptr;
  ctx->arrays = nullptr;
  ctx->boxCapacity = ctx->arrayCount = 0;
  int n = table->formulas != nullptr ? ArrayListPtr_size(table->formulas) : 0;
  const CompactTable_FormulaRuns *runs = &table->formulaRuns;
  // A negative index is refused because -1 is the free-slot mark in the box table, so such a
  // formula could not be told from an empty slot.
  auto inGroup = [](const CompactTable_Formula *f) {
    return (f->kind == CompactTable_Formula_SharedMaster || f->kind == CompactTable_Formula_Shared) &&
           f->sharedIndex >= 0;
  };
  int32_t shared = 0, arrays = 0;
  // The first pass only counts, so both arrays can be allocated once at their full size. The
  // second pass must use the same conditions, or it would write past the end of arrays.
  for (int i = 0; i < n; i++) {
    void *p = nullptr;
    ArrayListPtr_get(table->formulas, i, &p);
    auto *f = (CompactTable_Formula *)p;
    if (f == nullptr) continue;
    if (inGroup(f)) shared++;
    if (f->kind == CompactTable_Formula_Array && f->range != nullptr) arrays++;
  }
  // A run adds one to the count however many rows it spans, since it makes a single addToBox call.
  for (int32_t i = 0; i < runs->count; i++) shared += inGroup(runs->runs[i].model);
  if (arrays > 0) {
    ctx->arrays = (CompactTable_MergeArea *)Pal_Mem_malloc((size_t)arrays * sizeof(CompactTable_MergeArea));
    if (ctx->arrays == nullptr) return Error_OutOfMemory;
  }
  if (shared > 0) {
    // Doubling from 16 until there are two slots per counted member: 9 members need 18, so the
    // capacity becomes 32. The groups cannot outnumber their members, so a free slot is left to
    // end each probe.
    int32_t capacity = 16;
    while (capacity < shared * 2) capacity *= 2;
    ctx->boxes = (Ssml_SharedBox *)Pal_Mem_malloc((size_t)capacity * sizeof(Ssml_SharedBox));
    if (ctx->boxes == nullptr) return Error_OutOfMemory;
    for (int32_t i = 0; i < capacity; i++) ctx->boxes[i].index = -1;
    ctx->boxCapacity = capacity;
  }
  for (int i = 0; i < n; i++) {
    void *p = nullptr;
    ArrayListPtr_get(table->formulas, i, &p);
    auto *f = (CompactTable_Formula *)p;
    if (f == nullptr) continue;
    if (f->kind == CompactTable_Formula_Array && f->range != nullptr) {
      const auto *r = (const CompactTable_CellAddress *)f->range;
      // The range is read as two addresses, its first and last corner. The initializer gives the
      // column before the row, the reverse of the argument order of Ssml_Save_rangeText.
      ctx->arrays[ctx->arrayCount++] = {r[0].column, r[0].row, r[1].column, r[1].row};
    }
    if (inGroup(f)) addToBox(ctx, f->sharedIndex, f->row, f->row, f->column);
  }
  for (int32_t i = 0; i < runs->count; i++) {
    const CompactTable_FormulaRun &run = runs->runs[i];
    // A whole run widens the box in one call. A master at row 1 of column 2 with a run over rows 2
    // to 9 of that column gives a box from row 1 to row 9.
    if (inGroup(run.model)) addToBox(ctx, run.model->sharedIndex, run.firstRow, run.lastRow, run.column);
  }
  return 0;
}

// Must hash and probe exactly as addToBox does. Meeting a free slot proves that the group has no
// box, because entries are never removed from the table. The result points into ctx->boxes and
// lasts until the next collectFormulaBoxes.
const Ssml_SharedBox *sharedBox(Ssml_SaveContext *ctx, int32_t index) {
  if (ctx->boxCapacity == 0) return nullptr;
  uint32_t h = ((uint32_t)index * 2654435761u) & (uint32_t)(ctx->boxCapacity - 1);
  while (ctx->boxes[h].index != -1) {
    if (ctx->boxes[h].index == index) return &ctx->boxes[h];
    h = (h + 1) & (uint32_t)(ctx->boxCapacity - 1);
  }
  return nullptr;
}

// The cells of an array range other than the one holding the formula have no formula themselves.
// writeCell asks here so that their strings are still written as formula results.
bool inArrayRange(Ssml_SaveContext *ctx, int32_t row, int32_t column) {
  for (int32_t i = 0; i < ctx->arrayCount; i++) {
    const CompactTable_MergeArea &a = ctx->arrays[i];
    if (row >= a.firstRow && row <= a.lastRow && column >= a.firstColumn && column <= a.lastColumn) return true;
  }
  return false;
}

// Writes the f element of a cell. A formula without tokens is left out, except a data table, which
// its attributes describe without any text.
int writeFormula(Ssml_SaveContext *ctx, const CompactTable_Formula *f) {
  if (f == nullptr) return 0;
  if (f->tokenLength == 0 && f->kind != CompactTable_Formula_DataTable) return 0;
  int err = 0;
  char ref[48];
  // A member of a shared group carries only the group's index. The text and the ref are in the
  // master's element, so the member's own tokens are not printed.
  if (f->kind == CompactTable_Formula_Shared) {
    err = Ssml_Save_open(ctx, "f", nullptr);
    if (err == 0) err = Ssml_Save_attr(ctx, "t", "shared");
    // The flag bits mean the same in each branch: 4 gives ca and 2 gives bx, while 1 gives aca for
    // arrays and data tables.
    if (err == 0 && (f->flags & 4)) err = Ssml_Save_attr(ctx, "ca", "1");
    if (err == 0) err = Ssml_Save_attrInt(ctx, "si", f->sharedIndex);
    if (err == 0 && (f->flags & 2)) err = Ssml_Save_attr(ctx, "bx", "1");
    if (err == 0) err = Ssml_Save_close(ctx);
    return err;
  }
  char *text = nullptr;
  // A token length of 1 marks bytecode that already holds the formula as a string, which is copied
  // unchanged. Longer formulas are printed from their tokens.
  if (f->tokenLength == 1) {
    text = f->bytecode != nullptr ? Ustring_strdup((const char *)f->bytecode) : nullptr;
    if (f->bytecode != nullptr && text == nullptr) return Error_OutOfMemory;
  } else if (f->tokenLength > 0) {
    CompactTable_SheetNames names = {ctx->workbook, nullptr};
    err = SSheet_printFormulaWithSheets((const uint8_t *)f->bytecode, f->tokenLength, f->totalLength, 0x3FFF, 0xFFFFF,
                                        CompactTable_SheetNames_get, &names, &text, ctx->context);
    // The name buffer that the sheet-name callback may leave in names is released before the error
    // check, so a failed print does not leak it.
    Pal_Mem_free(names.name);
    if (err != 0) return err;
  }
  err = Ssml_Save_open(ctx, "f", nullptr);
  if (f->kind == CompactTable_Formula_SharedMaster) {
    // The ref of a shared master must span its whole group, which is why collectFormulaBoxes runs
    // before any cell is written. If no box is found, the master's own cell is used.
    const Ssml_SharedBox *b = sharedBox(ctx, f->sharedIndex);
    if (b != nullptr) Ssml_Save_rangeText(b->firstRow, b->firstColumn, b->lastRow, b->lastColumn, 0, ref);
    else Ssml_Save_rangeText(f->row, f->column, f->row, f->column, 0, ref);
    if (err == 0) err = Ssml_Save_attr(ctx, "t", "shared");
    if (err == 0) err = Ssml_Save_attr(ctx, "ref", ref);
    if (err == 0 && (f->flags & 4)) err = Ssml_Save_attr(ctx, "ca", "1");
    if (err == 0) err = Ssml_Save_attrInt(ctx, "si", f->sharedIndex);
    if (err == 0 && (f->flags & 2)) err = Ssml_Save_attr(ctx, "bx", "1");
  } else if (f->kind == CompactTable_Formula_Array || f->kind == CompactTable_Formula_DataTable) {
    const auto *r = (const CompactTable_CellAddress *)f->range;
    if (r != nullptr) Ssml_Save_rangeText(r[0].row, r[0].column, r[1].row, r[1].column, 0, ref);
    else Ssml_Save_rangeText(f->row, f->column, f->row, f->column, 0, ref);
    if (err == 0) err = Ssml_Save_attr(ctx, "t", f->kind == CompactTable_Formula_Array ? "array" : "dataTable");
    if (err == 0 && (f->flags & 1)) err = Ssml_Save_attr(ctx, "aca", "1");
    if (err == 0) err = Ssml_Save_attr(ctx, "ref", ref);
    // Each bit set adds its attribute in table order, so flags of 0x28 give dt2D and then del1.
    static const struct {
      uint8_t flag;
      const char *name;
    } Flags[] = {{0x20, "dt2D"}, {0x40, "dtr"}, {8, "del1"}, {0x10, "del2"}};
    for (const auto &fl : Flags)
      if (err == 0 && (f->flags & fl.flag)) err = Ssml_Save_attr(ctx, fl.name, "1");
    for (int k = 0; k < 2 && err == 0; k++) {
      const CompactTable_CellAddress *in = CompactTable_Formula_getInput(f, k);
      // A missing first input does not end the loop, so r2 can be written without r1.
      if (in == nullptr) continue;
      char cell[24];
      SSheet_Utils_getCellRefString(in->column, in->row, 0, 0, cell);
      err = Ssml_Save_attr(ctx, k == 0 ? "r1" : "r2", cell);
    }
    if (err == 0 && (f->flags & 4)) err = Ssml_Save_attr(ctx, "ca", "1");
    if (err == 0 && (f->flags & 2)) err = Ssml_Save_attr(ctx, "bx", "1");
  } else {
    if (err == 0 && (f->flags & 4)) err = Ssml_Save_attr(ctx, "ca", "1");
    if (err == 0 && (f->flags & 2)) err = Ssml_Save_attr(ctx, "bx", "1");
  }
  // Without text the element keeps just its attributes, as with a data table that has no tokens.
  if (err == 0 && text != nullptr && text[0] != 0) err = XmlWriter_characters(ctx->writer, text, strlen(text));
  if (err == 0) err = Ssml_Save_close(ctx);
  Pal_Mem_free(text);
  return err;
}

// The text is converted to UTF-8 first because the test for white space worth preserving works on
// the converted string, which is freed here whatever the outcome.
int writeRunText(Ssml_SaveContext *ctx, const uint16_t *text) {
  char *utf8 = nullptr;
  int err = Ssml_Save_utf8(text, &utf8);
  if (err == 0) err = Ssml_Save_textElement(ctx, "t", utf8, Ssml_Save_needsPreserve(utf8));
  Pal_Mem_free(utf8);
  return err;
}

int writeInlineString(Ssml_SaveContext *ctx, const CompactTable_CellData *cell) {
  int err = Ssml_Save_open(ctx, "is", nullptr);
  // A string of one run needs no r wrapper and goes straight into t. With several runs, each gets
  // its own r so that its font can stand beside its text.
  if (CompactTable_CellData_nextRun(cell) == nullptr) {
    if (err == 0) err = writeRunText(ctx, cell->text);
  } else {
    for (const CompactTable_CellData *run = cell; run != nullptr && err == 0;
         run = CompactTable_CellData_nextRun(run)) {
      err = Ssml_Save_open(ctx, "r", nullptr);
      if (err == 0 && run->fontIndex != 0) {
        err = Ssml_Save_open(ctx, "rPr", nullptr);
        // fontIndex counts from 1, with 0 meaning no font, so a run with fontIndex 3 takes the
        // properties of font 2.
        if (err == 0) err = Ssml_Save_Stylesheet_writeFontProps(ctx, run->fontIndex - 1);
        if (err == 0) err = Ssml_Save_close(ctx);
      }
      if (err == 0) err = writeRunText(ctx, run->text);
      if (err == 0) err = Ssml_Save_close(ctx);
    }
  }
  if (err == 0) err = Ssml_Save_close(ctx);
  return err;
}

// The t attribute must be settled before anything else is written, because attributes have to
// precede the f, v and is children. The first half therefore picks the type, and the second half
// writes the matching content after the formula.
int writeCell(Ssml_SaveContext *ctx, CompactTable *table, const CompactTable_CellData *cell,
              const CompactTable_CellFormat *value, const CompactTable_Formula *formula) {
  char ref[24];
  SSheet_Utils_getCellRefString(cell->column, cell->row, 0, 0, ref);
  int err = Ssml_Save_open(ctx, "c", nullptr);
  if (err == 0) err = Ssml_Save_attr(ctx, "r", ref);
  // Style 0 is what a reader assumes when s is absent, so it is not written.
  if (err == 0 && cell->xfIndex != 0) err = Ssml_Save_attrInt(ctx, "s", (int16_t)cell->xfIndex);
  int32_t type = value != nullptr ? value->type : 0;
  // A number whose text is not made yet is written from its value.
  int32_t cellType =
      cell->type == CompactTable_CellType_Number ? (int32_t)CompactTable_CellType_Unicode : (int32_t)cell->type;
  // The shared path needs a text cell whose index lies within the workbook's shared strings. A
  // cell failing this falls through to the text it holds itself.
  bool shared = cell->sharedString >= 0 &&
                (cellType == CompactTable_CellType_SharedString || cellType == CompactTable_CellType_Unicode) &&
                cell->sharedString < table->workbook->sharedStringCount;
  // A string of inline cells is written inline again.
  int32_t partIndex = -1;
  // The index in the written string part may differ from the model's index. A negative result
  // means the part has no entry for this string, and the cell then becomes an inline string.
  if (err == 0 && shared) err = Ssml_Save_partStringIndex(ctx, cell->sharedString, &partIndex);
  bool inlined = shared && partIndex < 0;
  if (inlined) shared = false;
  const char *t = "";
  bool plain = false, asString = false;
  if (type == CompactTable_Value_Int || type == CompactTable_Value_Double) {
    t = "";
  } else if (inlined) {
    t = "inlineStr";
    asString = true;
  } else if (shared) {
    t = "s";
  } else if (cellType == CompactTable_CellType_Unicode) {
    if (type == CompactTable_Value_Bool) t = "b";
    else if (type == CompactTable_Value_Error) t = "e";
    else if (type == CompactTable_Value_String) {
      // A string that a formula produced is written as str with a plain v, while a typed-in string
      // becomes inlineStr with an is element. The array test catches cells whose formula stands in
      // another cell of the range.
      bool resultOfFormula = formula != nullptr || inArrayRange(ctx, cell->row, cell->column);
      t = resultOfFormula ? "str" : "inlineStr";
      plain = resultOfFormula;
    } else if (inArrayRange(ctx, cell->row, cell->column)) {
      t = "str";
      plain = true;
    }
  }
  // Text that has no type by now must not go out without t, because readers take such a v for a
  // number. A cell holding abc and no value record becomes an inline string here.
  if (t[0] == 0 && cell->text != nullptr && type != CompactTable_Value_Int && type != CompactTable_Value_Double &&
      (cellType == CompactTable_CellType_Unicode || cellType == CompactTable_CellType_Unknown)) {
    t = "inlineStr";
    asString = true;
  }
  if (err == 0 && t[0] != 0) err = Ssml_Save_attr(ctx, "t", t);
  if (err == 0) err = writeFormula(ctx, formula);
  if (err != 0) return err;
  char b[40];
  if (shared) {
    err = Ssml_Save_textElement(ctx, "v", Pal_itoa(partIndex, b, 10), 0);
  } else if (inlined) {
    if (cell->text != nullptr) err = writeInlineString(ctx, cell);
  } else if (cellType != CompactTable_CellType_Unknown && cellType != CompactTable_CellType_Unicode) {
    // no value
  } else if (type == CompactTable_Value_Int) {
    err = Ssml_Save_textElement(ctx, "v", Pal_itoa(value->value.integer, b, 10), 0);
  } else if (type == CompactTable_Value_Double) {
    // Fifteen significant digits hide binary rounding noise: 0.30000000000000004 is written as
    // 0.3.
    Pal_sprintf(b, "%.15g", value->value.number);
    err = Ssml_Save_textElement(ctx, "v", b, 0);
  } else if (type == CompactTable_Value_Bool && (cell->text != nullptr || cell->type == CompactTable_CellType_Number)) {
    // The file format wants 1 or 0 for booleans, so the value is used and not the cell's display
    // text.
    err = Ssml_Save_textElement(ctx, "v", value->value.integer ? "1" : "0", 0);
  } else if (type == CompactTable_Value_Error && cell->type == CompactTable_CellType_Number) {
    // An error whose text is not made yet is written from its value.
    if (value->value.error != nullptr) err = Ssml_Save_textElement(ctx, "v", value->value.error, 0);
  } else if (cell->text == nullptr) {
    // no value
  } else if ((type == CompactTable_Value_String && !plain) || asString) {
    err = writeInlineString(ctx, cell);
  } else {
    // What is left goes into v as it stands, such as the string result of a formula or the text of
    // an error.
    char *utf8 = nullptr;
    err = Ssml_Save_utf8(cell->text, &utf8);
    if (err == 0) err = Ssml_Save_textElement(ctx, "v", utf8, 0);
    Pal_Mem_free(utf8);
  }
  if (err == 0) err = Ssml_Save_close(ctx);
  return err;
}

struct RowWriter {
  Ssml_SaveContext *ctx;
  int32_t defaultHeight;
};

// Leaves the row element open so that the caller can add cells, and the caller must close it. A
// null info writes no row attributes beyond r and the height.
int openRow(Ssml_SaveContext *ctx, int32_t row, const Ssml_RowData *info, int64_t height, bool withHeight) {
  int err = Ssml_Save_open(ctx, "row", nullptr);
  if (err == 0) err = Ssml_Save_attrInt(ctx, "r", (int64_t)row + 1);
  if (info != nullptr) {
    if (err == 0 && info->style > 0) err = Ssml_Save_attrInt(ctx, "s", info->style);
    // The style index takes effect for the row only together with customFormat, so the two are
    // written under the same condition.
    if (err == 0 && info->style > 0) err = Ssml_Save_attr(ctx, "customFormat", "1");
    if (err == 0 && info->collapsed) err = Ssml_Save_attr(ctx, "collapsed", "1");
    if (err == 0 && info->outlineLevel > 0) err = Ssml_Save_attrInt(ctx, "outlineLevel", info->outlineLevel);
    if (err == 0 && info->hidden) err = Ssml_Save_attr(ctx, "hidden", "1");
    if (err == 0 && info->phonetic) err = Ssml_Save_attr(ctx, "ph", "1");
  }
  if (err == 0 && withHeight) {
    char b[40];
    // Heights are stored in 1/65536 of an inch and written in points, 72 to the inch, so 32768
    // becomes 36.
    err = Ssml_Save_attr(ctx, "ht", Ssml_Save_doubleToStr((double)height * 72.0 / 65536.0, 2, b));
    if (err == 0) err = Ssml_Save_attr(ctx, "customHeight", "1");
  }
  return err;
}

// Room for size bytes of code in *code (of *capacity bytes): 0 or 1 out of
// memory.
int growCode(uint8_t **code, uint32_t *capacity, uint32_t size) {
  // The buffer only grows, so a sheet with many run formulas soon stops reallocating. If realloc
  // fails, the old block stays in *code with its old capacity and the caller still frees it.
  if (size <= *capacity) return 0;
  auto *grown = (uint8_t *)Pal_Mem_realloc(*code, size);
  if (grown == nullptr) return Error_OutOfMemory;
  *code = grown;
  *capacity = size;
  return 0;
}

// Writes sheetData in one forward pass over the rows, then adds the formatted rows below the
// table. A sheet without a table still gets an empty sheetData, since the schema requires the
// element.
int writeSheetData(Ssml_SaveContext *ctx) {
  int err = Ssml_Save_open(ctx, "sheetData", nullptr);
  CompactTable *table = Ssml_Save_table(ctx->currentSheet);
  if (err != 0 || table == nullptr || table->sizes == nullptr) return err == 0 ? Ssml_Save_close(ctx) : err;
  err = collectFormulaBoxes(ctx, table);
  CompactTable_AttachedObject **rows = nullptr;
  int32_t rowInfoCount = 0;
  if (err == 0) err = objectsInOrder(table, Ssml_AttachedObj_Row_destructor, &rows, &rowInfoCount);
  if (err == 0 && rowInfoCount > 1) Pal_qsort(rows, (size_t)rowInfoCount, sizeof *rows, compareFirstRow);
  const CompactTable_TableSizes *sizes = table->sizes;
  const CompactTable_CellStore *store = table->store;
  int32_t cellCount = store != nullptr ? store->count : 0;
  // Cursors into the cells, row objects, formulas and values. None ever moves back, so each list
  // has to be in row and column order, and an entry out of place would be skipped or never
  // reached.
  int32_t ci = 0, ri = 0, fi = 0, vi = 0;
  int formulaCount = table->formulas != nullptr ? ArrayListPtr_size(table->formulas) : 0;
  int valueCount = table->cellFormats != nullptr ? ArrayListPtr_size(table->cellFormats) : 0;
  uint8_t *code = nullptr;
  uint32_t codeCapacity = 0;
  for (int32_t r = 0; r < sizes->rowCount && err == 0; r++) {
    // A row object may stand for a run of rows alike.
    while (ri < rowInfoCount && rows[ri]->lastRow < r) ri++;
    const Ssml_RowData *info = ri < rowInfoCount && rows[ri]->firstRow <= r
                                   ? (const Ssml_RowData *)CompactTable_attachedObjectData(rows[ri])
                                   : nullptr;
    // The table gives the bottom edge of each row, so a height is the distance to the edge above:
    // bottoms of 13653 and 27306 make the second row 13653 high. Row 0 measures from 0.
    int64_t height = CompactTable_rowBottom(sizes, r) - (r > 0 ? CompactTable_rowBottom(sizes, r - 1) : 0);
    // A hidden row keeps the height it had.
    if (info != nullptr && info->hidden && height == 0) height = info->height > 0 ? info->height : sizes->defaultRowHeight;
    bool withHeight = height != sizes->defaultRowHeight;
    bool open = false;
    // A row with a height or an object of its own is opened even if it has no cells. Other rows
    // wait for their first cell, so empty default rows leave nothing in the file.
    if (withHeight || info != nullptr) {
      err = openRow(ctx, r, info, height, withHeight);
      open = true;
    }
    while (err == 0 && ci < cellCount && CompactTable_CellStore_row(store, ci) < r) ci++;
    while (err == 0 && ci < cellCount && CompactTable_CellStore_row(store, ci) == r) {
      CompactTable_CellData copy;
      const CompactTable_CellData *cell = CompactTable_CellStore_read(store, ci++, &copy);
      if (!open) {
        err = openRow(ctx, r, nullptr, 0, false);
        open = true;
      }
      CompactTable_CellAddress at = {cell->row, cell->column};
      const CompactTable_Formula *formula = nullptr;
      // Formulas before this cell are passed over, and one beyond it stays for a later cell. For
      // cell B2 and formulas at A1, B2 and C5, A1 is skipped, B2 is taken and C5 waits. A null
      // entry counts as being before the cell.
      while (fi < formulaCount) {
        void *p = nullptr;
        ArrayListPtr_get(table->formulas, fi, &p);
        auto *f = (const CompactTable_Formula *)p;
        CompactTable_CellAddress fa = {f != nullptr ? f->row : -1, f != nullptr ? f->column : -1};
        int cmp = f == nullptr ? -1 : CompactTable_CellAddress_compareAddress(&fa, &at);
        if (cmp < 0) {
          fi++;
          continue;
        }
        if (cmp == 0) formula = f;
        break;
      }
      // A formula of a run is made for its cell.
      const CompactTable_FormulaRun *run = formula == nullptr ? CompactTable_findFormulaRun(table, at.row, at.column)
                                                               : nullptr;
      CompactTable_Formula made;
      if (run != nullptr) {
        // The code buffer is reused by the next run formula, so made is good just for the
        // writeCell call of this cell. A formula with its own record wins over a run, because runs
        // are looked up only when none was found.
        err = growCode(&code, &codeCapacity, run->model->totalLength);
        if (err != 0) break;
        CompactTable_FormulaRun_formulaAt(run, at.row, &made, code);
        formula = &made;
      }
      const CompactTable_CellFormat *value = nullptr;
      // The same merge as for formulas, here over the value records.
      while (vi < valueCount) {
        void *p = nullptr;
        ArrayListPtr_get(table->cellFormats, vi, &p);
        auto *v = (const CompactTable_CellFormat *)p;
        CompactTable_CellAddress va = {v != nullptr ? v->row : -1, v != nullptr ? v->column : -1};
        int cmp = v == nullptr ? -1 : CompactTable_CellAddress_compareAddress(&va, &at);
        if (cmp < 0) {
          vi++;
          continue;
        }
        if (cmp == 0) value = v;
        break;
      }
      // A cell holding its value has no record.
      CompactTable_CellFormat scratch;
      if (value == nullptr) value = CompactTable_heldCellValue(table, cell, &scratch);
      if (err == 0) err = writeCell(ctx, table, cell, value, formula);
    }
    if (err == 0 && open) err = Ssml_Save_close(ctx);
  }
  Pal_Mem_free(code);
  for (int32_t i = 0; i < rowInfoCount && err == 0; i++) {
    const auto *info = (const Ssml_RowData *)CompactTable_attachedObjectData(rows[i]);
    bool withHeight = info->height > 0 && info->height != sizes->defaultRowHeight;
    // A row object that would add nothing is left out, or one standing for a long run of rows
    // would fill the file with bare row elements.
    if (!(info->style > 0 || info->outlineLevel > 0 || info->collapsed || info->hidden || info->phonetic || withHeight))
      continue;
    // Rows below rowCount were written by the main loop. With rowCount 10 and an object for rows 5
    // to 12, this writes rows 10 to 12, which are numbered 11 to 13 in the file.
    int32_t from = rows[i]->firstRow > sizes->rowCount ? rows[i]->firstRow : sizes->rowCount;
    // 0xFFFFF is the zero-based index of the last row a sheet can have, so an object reaching
    // further is cut there.
    int32_t to = rows[i]->lastRow < 0xFFFFF ? rows[i]->lastRow : 0xFFFFF;
    for (int32_t r = from; r <= to && err == 0; r++) {
      err = openRow(ctx, r, info, info->height, withHeight);
      if (err == 0) err = Ssml_Save_close(ctx);
    }
  }
  Pal_Mem_free(rows);
  if (err == 0) err = Ssml_Save_close(ctx);
  return err;
}

// The sheet's dimension: the range from the first row and column of the
// cells held to their last, as readers that trust it read no further.
int writeDimension(Ssml_SaveContext *ctx) {
  CompactTable *table = Ssml_Save_table(ctx->currentSheet);
  const CompactTable_CellStore *store = table != nullptr ? table->store : nullptr;
  int32_t count = store != nullptr ? store->count : 0;
  char ref[48] = "A1";
  if (count > 0) {
    int32_t firstColumn = INT32_MAX, lastColumn = 0;
    // Cells are held in row order, so the first and last cell give the rows, but the columns can
    // be known only by looking at every cell.
    for (int32_t i = 0; i < count; i++) {
      CompactTable_CellData copy;
      const CompactTable_CellData *cell = CompactTable_CellStore_read(store, i, &copy);
      if (cell->column < firstColumn) firstColumn = cell->column;
      if (cell->column > lastColumn) lastColumn = cell->column;
    }
    int32_t firstRow = CompactTable_CellStore_row(store, 0), lastRow = CompactTable_CellStore_row(store, count - 1);
    int n = SSheet_Utils_getCellRefString(firstColumn, firstRow, 0, 0, ref);
    if (firstColumn != lastColumn || firstRow != lastRow) {
      // The first reference returns its length, so the colon replaces its terminator: B2 has
      // length 2, the colon goes to ref[2] and D9 starts at ref[3], giving B2:D9. A single cell is
      // written without a colon.
      ref[n++] = ':';
      SSheet_Utils_getCellRefString(lastColumn, lastRow, 0, 0, ref + n);
    }
  }
  const char *pairs[] = {"ref", ref, nullptr};
  return Ssml_Save_leaf(ctx, "dimension", pairs);
}

/* ---- merges, hyperlinks, panes ---- */

bool hasMerges(Ssml_SaveContext *ctx) {
  CompactTable *table = Ssml_Save_table(ctx->currentSheet);
  return table != nullptr && table->store != nullptr && table->store->mergeCount > 0;
}

int writeMergeCells(Ssml_SaveContext *ctx) {
  // With no merges nothing is written, since an empty mergeCells element is not valid. In the
  // filter this also removes the source's element once the model has no merges left.
  if (!hasMerges(ctx)) return 0;
  const CompactTable_CellStore *store = Ssml_Save_table(ctx->currentSheet)->store;
  int err = Ssml_Save_open(ctx, "mergeCells", nullptr);
  if (err == 0) err = Ssml_Save_attrInt(ctx, "count", store->mergeCount);
  for (int32_t i = 0; i < store->mergeCount && err == 0; i++) {
    const CompactTable_MergeArea &m = store->merges[i];
    char ref[48];
    Ssml_Save_rangeText(m.firstRow, m.firstColumn, m.lastRow, m.lastColumn, 1, ref);
    const char *pairs[] = {"ref", ref, nullptr};
    err = Ssml_Save_leaf(ctx, "mergeCell", pairs);
  }
  if (err == 0) err = Ssml_Save_close(ctx);
  return err;
}

bool hasHyperlinks(Ssml_SaveContext *ctx) {
  CompactTable *table = Ssml_Save_table(ctx->currentSheet);
  CompactTable_AttachedKind *list =
      table != nullptr ? CompactTable_getAttachedObjectList(table, Ssml_AttachedObj_Hyperlink_destructor) : nullptr;
  return list != nullptr && list->first != nullptr;
}

// relsNs: the relationships namespace each link with an id declares for
// its r prefix, where the part's root does not bind it (null: bound).
int writeHyperlinks(Ssml_SaveContext *ctx, const uint16_t *partName, const char *relsNs) {
  CompactTable *table = Ssml_Save_table(ctx->currentSheet);
  if (table == nullptr || CompactTable_getAttachedObjectList(table, Ssml_AttachedObj_Hyperlink_destructor) == nullptr)
    return 0;
  CompactTable_AttachedObject **links = nullptr;
  int32_t count = 0;
  int err = objectsInOrder(table, Ssml_AttachedObj_Hyperlink_destructor, &links, &count);
  Opc_Rels *rels = nullptr;
  if (err == 0) err = Ssml_Save_open(ctx, "hyperlinks", nullptr);
  for (int32_t i = 0; i < count && err == 0; i++) {
    const auto *d = (const Ssml_HyperlinkData *)CompactTable_attachedObjectData(links[i]);
    if (d == nullptr) continue;
    char ref[48];
    Ssml_Save_rangeText(links[i]->firstRow, links[i]->firstColumn, links[i]->lastRow, links[i]->lastColumn, 0, ref);
    // The pairs end at the null name. The r prefix is declared for links that have a relId, and
    // then only if relsNs is not null, so a part whose root binds r gets no repeated declaration.
    const char *pairs[] = {"ref",     ref,         "xmlns:r", d->relId != nullptr ? relsNs : nullptr,
                           "r:id",    d->relId,    "location", d->location,
                           "tooltip", d->tooltip,  "display",  d->display,
                           nullptr};
    err = Ssml_Save_leaf(ctx, "hyperlink", pairs);
    // The address of an external link is kept in the part's relationships, and the element refers
    // to it by id. Only the new-sheet path passes partName; the filter passes null and adds no
    // relationships here. The relationship list is created at the first link that needs it.
    if (err == 0 && partName != nullptr && d->relId != nullptr && d->target != nullptr) {
      if (rels == nullptr) err = Opc_Rels_create(ctx->destination, partName, &rels);
      uint16_t *id = ustrdupchar(d->relId), *target = nullptr, *type = ustrdupchar(HyperlinkType);
      if (err == 0) err = Ssml_Utils_toUnicode(d->target, strlen(d->target), &target);
      // The copies are attempted even after a failed step, so their nulls are looked at only while
      // there is no earlier error. That way the first cause is the one reported.
      if (err == 0 && (id == nullptr || type == nullptr)) err = Error_OutOfMemory;
      if (err == 0) err = Opc_Rels_addRelWithId(rels, id, target, type, Opc_Rel_External, nullptr, nullptr);
      Pal_Mem_free(id);
      Pal_Mem_free(target);
      Pal_Mem_free(type);
    }
  }
  if (err == 0) err = Ssml_Save_close(ctx);
  // The relationships are closed after a failure too, and an error from closing is reported only
  // when nothing went wrong before.
  int closeErr = Opc_Rels_close(rels);
  if (err == 0) err = closeErr;
  Pal_Mem_free(links);
  return err;
}

// The sheet's pane objects in source order, walked one per pane element.
struct PaneList {
  CompactTable_AttachedObject **panes;
  int32_t count, next;
};

// Leaves the pane element open. Where it replaces a source pane, sheetEnd closes it at the
// source's end tag, while paneIntoView has to close it itself.
int writePane(Ssml_SaveContext *ctx, CompactTable_AttachedObject *node) {
  const auto *d = (const Ssml_PaneData *)CompactTable_attachedObjectData(node);
  int err = Ssml_Save_open(ctx, "pane", nullptr);
  char b[32];
  if (err == 0 && d->xSplit != nullptr) {
    // In state 2 the split is kept as the text it came with. Otherwise it is a count of frozen
    // columns, taken from the node's last frozen one: firstColumn 1 gives xSplit 2.
    if (d->state == 2) err = Ssml_Save_attr(ctx, "xSplit", d->xSplit);
    else err = Ssml_Save_attrInt(ctx, "xSplit", (int64_t)node->firstColumn + 1);
  }
  if (err == 0 && d->ySplit != nullptr) {
    if (d->state == 2) err = Ssml_Save_attr(ctx, "ySplit", d->ySplit);
    else err = Ssml_Save_attrInt(ctx, "ySplit", (int64_t)node->firstRow + 1);
  }
  int32_t row = d->topLeftRow, column = d->topLeftColumn;
  // The scrolling part of a frozen sheet cannot start inside the frozen part, so the corner is
  // moved past it. With firstRow 0 and a stored top row of 0, the row becomes 1 and the reference
  // starts at sheet row 2.
  if (d->state != 2) {
    if (d->xSplit != nullptr && column <= node->firstColumn) column = node->firstColumn + 1;
    if (d->ySplit != nullptr && row <= node->firstRow) row = node->firstRow + 1;
  }
  SSheet_Utils_getCellRefString(column, row, 0, 0, b);
  if (err == 0) err = Ssml_Save_attr(ctx, "topLeftCell", b);
  if (err == 0 && d->activePane != nullptr) err = Ssml_Save_attr(ctx, "activePane", d->activePane);
  // State 0 is frozen and 1 is frozenSplit. For state 2 the attribute is left out, since a plain
  // split is the schema's default.
  if (err == 0 && d->state == 0) err = Ssml_Save_attr(ctx, "state", "frozen");
  if (err == 0 && d->state == 1) err = Ssml_Save_attr(ctx, "state", "frozenSplit");
  return err;
}

/* ---- the rewrite filter ---- */

// The schema rank of a worksheet child, for inserting the model's merges
// and hyperlinks where the source had none.
int childRank(const char *local) {
  static const char *const Order[] = {
      "sheetPr", "dimension", "sheetViews", "sheetFormatPr", "cols", "sheetData", "sheetCalcPr",
      "sheetProtection", "protectedRanges", "scenarios", "autoFilter", "sortState", "dataConsolidate",
      "customSheetViews", "mergeCells", "phoneticPr", "conditionalFormatting", "dataValidations", "hyperlinks",
      "printOptions", "pageMargins", "pageSetup", "headerFooter", "rowBreaks", "colBreaks", "customProperties",
      "cellWatches", "ignoredErrors", "smartTags", "drawing", "legacyDrawing", "legacyDrawingHF",
      "drawingHF", "picture", "oleObjects", "controls", "webPublishItems", "tableParts", "extLst"};
  // A name without a local form ranks after all known children, as does one missing from the
  // table. Anything still pending is therefore written before it.
  if (local == nullptr) return 1000;
  for (int i = 0; i < (int)(sizeof Order / sizeof Order[0]); i++)
    if (strcmp(Order[i], local) == 0) return i;
  return 1000;
}

// These are the positions of mergeCells and hyperlinks in the Order table of childRank, and must
// change with it.
const int MergeRank = 14, HyperlinkRank = 18;

// The filter's state for one source sheet. It lives on the stack of Ssml_Save_Worksheet_savePart,
// and the two done flags see to it that merges and links are written at most once.
struct SheetFilter {
  Ssml_SaveContext *ctx;
  PaneList panes;
  bool mergesDone, linksDone;
  bool paneSeenInView; // inside the current sheetView
  int viewDepth;       // depth of the open sheetView, 0 none
  const char *relsNs;  // for writeHyperlinks
};

// The handlers receive just the context, so the filter travels in its chartState field. That
// pointer is set only while the part is being parsed.
SheetFilter *filterOf(Ssml_SaveContext *ctx) { return (SheetFilter *)ctx->chartState; }

// Pane objects are in source order, so the first pane element met takes the first object and so
// on. The result is null once they run out.
CompactTable_AttachedObject *takePane(SheetFilter *f) {
  return f->panes.next < f->panes.count ? f->panes.panes[f->panes.next++] : nullptr;
}

// Some writers declare the relationships prefix on each element using it:
// the rewritten links then declare it themselves, in the namespace the
// part's main one goes with.
int rootBindsRels(SheetFilter *f, const char **attributes) {
  const char *const Strict = "http://purl.oclc.org/ooxml/officeDocument/relationships";
  char *prefix = nullptr, *strict = nullptr;
  int length = 0;
  int err = Ssml_Save_getNsPrefix(attributes, SheetRelsNs, &prefix, &length);
  // If r is not bound to the first namespace, its strict counterpart is tried. The earlier result
  // is freed first because the second lookup fills the same variable.
  if (err == 0 && (prefix == nullptr || strcmp(prefix, "r") != 0)) {
    Pal_Mem_free(prefix);
    prefix = nullptr;
    err = Ssml_Save_getNsPrefix(attributes, Strict, &prefix, &length);
  }
  if (err == 0) err = Ssml_Save_getNsPrefix(attributes, "http://purl.oclc.org/ooxml/spreadsheetml/main", &strict, &length);
  // Null means the root binds r and the links need no declaration. Otherwise they declare the
  // strict namespace if the root declares the strict main one, and the usual one if it does not.
  if (err == 0) f->relsNs = prefix != nullptr && strcmp(prefix, "r") == 0 ? nullptr : strict != nullptr ? Strict : SheetRelsNs;
  Pal_Mem_free(prefix);
  Pal_Mem_free(strict);
  return err;
}

// Before a worksheet child of the given rank: what belongs before it.
int insertBefore(SheetFilter *f, int rank) {
  Ssml_SaveContext *ctx = f->ctx;
  int err = 0;
  // The rank must be greater, not equal, so a source mergeCells is left to its own branch in
  // sheetStart. If sheetData is followed directly by pageMargins, rank 20, the merges and then the
  // links are written before pageMargins.
  if (!f->mergesDone && rank > MergeRank) {
    f->mergesDone = true;
    err = writeMergeCells(ctx);
  }
  if (err == 0 && !f->linksDone && rank > HyperlinkRank) {
    f->linksDone = true;
    if (hasHyperlinks(ctx)) err = writeHyperlinks(ctx, nullptr, f->relsNs);
  }
  return err;
}

// A pane the source's sheet view lacks, written as its first child.
int paneIntoView(SheetFilter *f) {
  // This is called before every child of the view and again at its end, and the flag lets only the
  // first call act. A view that has its own pane sets the flag itself and gets no second one.
  if (f->paneSeenInView) return 0;
  f->paneSeenInView = true;
  if (f->panes.next >= f->panes.count) return 0;
  CompactTable_AttachedObject *node = takePane(f);
  int err = writePane(f->ctx, node);
  if (err == 0) err = Ssml_Save_close(f->ctx);
  return err;
}

void XMLCALL sheetStart(void *user, const char *name, const char **attributes) {
  auto *ctx = (Ssml_SaveContext *)user;
  if (ctx->error != 0) return;
  // The depth is counted inside skipped subtrees too, because sheetEnd relies on it to find where
  // the skipping ends.
  ctx->depth++;
  if (ctx->skipping) return;
  SheetFilter *f = filterOf(ctx);
  Ssml_Utils_freeTempBuffer(&ctx->text);
  int err = 0;
  if (ctx->depth == 1) {
    err = Ssml_Save_rootPrefix(ctx, attributes);
    // relsNs is settled at the root, before any child could cause links to be written.
    if (err == 0) err = rootBindsRels(f, attributes);
    if (err == 0) err = Ssml_Save_startElement(ctx, name, attributes);
    return Ssml_Save_fail(ctx, err);
  }
  const char *local = Ssml_Save_localName(ctx, name);
  bool inCustom = Ssml_Utils_peekElement(&ctx->stack) == Ssml_El_CustomSheetViews;
  // Pending merges and links have to come out before this child is copied, as nothing can be
  // inserted ahead of it afterwards.
  if (ctx->depth == 2) err = insertBefore(f, childRank(local));
  // The pane must be the first child of a sheetView, so any other direct child found there first
  // makes the model's pane go in ahead of it.
  if (err == 0 && f->viewDepth > 0 && ctx->depth == f->viewDepth + 1 && !inCustom &&
      (local == nullptr || strcmp(local, "pane") != 0))
    err = paneIntoView(f);
  if (err != 0) return Ssml_Save_fail(ctx, err);
  // Drops the source's element with all its content. For sheetData at depth 2, skipDepth is 1, and
  // its own end tag brings the depth back to 1 and stops the skipping. That end tag is not copied,
  // so the replacement must close its own elements.
  auto skip = [ctx]() {
    ctx->skipping = 1;
    ctx->skipDepth = ctx->depth - 1;
  };
  if (local == nullptr) {
    err = Ssml_Save_startElement(ctx, name, attributes);
  } else if (ctx->depth == 2 && strcmp(local, "sheetData") == 0) {
    // Columns are written here and the source's own cols element is merely skipped, so they land
    // directly before sheetData whether or not the source had any.
    err = writeCols(ctx);
    if (err == 0) err = writeSheetData(ctx);
    skip();
  } else if (ctx->depth == 2 && strcmp(local, "cols") == 0) {
    skip();
  } else if (ctx->depth == 2 && strcmp(local, "dimension") == 0) {
    err = writeDimension(ctx);
    skip();
  } else if (ctx->depth == 2 && strcmp(local, "mergeCells") == 0) {
    // Marked as done so that insertBefore does not write the merges a second time at the next
    // child.
    f->mergesDone = true;
    err = writeMergeCells(ctx);
    skip();
  } else if (ctx->depth == 2 && strcmp(local, "hyperlinks") == 0) {
    f->linksDone = true;
    err = writeHyperlinks(ctx, nullptr, f->relsNs);
    skip();
  } else if (strcmp(local, "customSheetView") == 0) {
    // While this is on top of the stack, the pane of a custom view is copied unchanged and takes
    // no pane object, which would otherwise shift the remaining panes to the wrong views.
    Ssml_Utils_pushElement(&ctx->stack, Ssml_El_CustomSheetViews);
    err = Ssml_Save_startElement(ctx, name, attributes);
  } else if (strcmp(local, "sheetView") == 0 && !inCustom) {
    f->viewDepth = ctx->depth;
    f->paneSeenInView = false;
    err = Ssml_Save_startElement(ctx, name, attributes);
  } else if (strcmp(local, "pane") == 0 && !inCustom) {
    f->paneSeenInView = true;
    CompactTable_AttachedObject *node = takePane(f);
    // The source's pane is replaced if the model has one with data for it, and copied if not. Both
    // ways leave the element open for the end tag to close.
    if (node != nullptr && CompactTable_attachedObjectData(node) != nullptr) err = writePane(ctx, node);
    else err = Ssml_Save_startElement(ctx, name, attributes);
  } else {
    err = Ssml_Save_startElement(ctx, name, attributes);
  }
  Ssml_Save_fail(ctx, err);
}

void XMLCALL sheetEnd(void *user, const char *name) {
  auto *ctx = (Ssml_SaveContext *)user;
  if (ctx->error != 0) return;
  int depth = ctx->depth--;
  if (ctx->skipping) {
    if (ctx->depth == ctx->skipDepth) ctx->skipping = 0;
    return;
  }
  SheetFilter *f = filterOf(ctx);
  const char *local = Ssml_Save_localName(ctx, name);
  int err = 0;
  // At the end of the root, merges or links not yet written are added, as for a source whose last
  // child is sheetData.
  if (depth == 1) err = insertBefore(f, 1000);
  // A sheetView with no children never triggered the insertion in sheetStart, so its pane is
  // written here, before the view is closed.
  if (err == 0 && f->viewDepth == depth) {
    err = paneIntoView(f);
    f->viewDepth = 0;
  }
  if (local != nullptr && strcmp(local, "customSheetView") == 0) Ssml_Utils_popElement(&ctx->stack);
  if (err == 0) err = Ssml_Save_endElement(ctx);
  Ssml_Save_fail(ctx, err);
}

void installSheetFilter(XML_Parser parser) { XML_SetElementHandler(parser, sheetStart, sheetEnd); }

/* ---- whole sheets ---- */

int writeWholeSheet(Ssml_SaveContext *ctx, Ssml_SaveSheet *entry, int32_t n, int unprocessedOnly) {
  char name[48], target[48];
  Pal_sprintf(name, "/xl/worksheets/sheet%d.xml", n);
  uint16_t *partName = ustrdupchar(name);
  if (partName == nullptr) return Error_OutOfMemory;
  int err = Ssml_Save_createPart(ctx, partName);
  // A taken name is handed back before the entry or the workbook is touched, so saveAll can try
  // again with the next number.
  if (err == Opc_Error_Exists && unprocessedOnly) {
    Pal_Mem_free(partName);
    return Opc_Error_Exists;
  }
  ctx->currentSheet = entry;
  CompactTable *table = Ssml_Save_table(entry);
  Opc_Rel *rel = nullptr;
  // The relationship target is relative to the workbook's folder, while the part name above is
  // absolute within the package.
  Pal_sprintf(target, "worksheets/sheet%d.xml", n);
  uint16_t *relTarget = ustrdupchar(target);
  if (err == 0 && relTarget == nullptr) err = Error_OutOfMemory;
  if (err == 0)
    err = Ssml_Save_addWorkbookRel(ctx, relTarget, "http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet", &rel);
  Pal_Mem_free(relTarget);
  if (err == 0) {
    Pal_Mem_free(entry->relId);
    entry->relId = ustrdup(Opc_Rel_getId(rel));
    if (entry->relId == nullptr) err = Error_OutOfMemory;
  }
  if (err == 0)
    err = Ssml_Save_addContentType(ctx, partName, "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml");
  // Both namespaces are declared before the start tag so that they end up on the root. With r
  // bound there, writeHyperlinks can be given a null relsNs below.
  if (err == 0) err = XmlWriter_defaultNamespace(ctx->writer, ctx->mainNamespace);
  if (err == 0) err = XmlWriter_namespace(ctx->writer, SheetRelsNs, "r");
  if (err == 0) err = XmlWriter_startElement(ctx->writer, "worksheet");
  CompactTable_AttachedKind *props =
      table != nullptr ? CompactTable_getAttachedObjectList(table, Ssml_AttachedObj_SheetProperties_destructor) : nullptr;
  const auto *d = props != nullptr && props->first != nullptr
                      ? (const Ssml_SheetPropertiesData *)CompactTable_attachedObjectData(props->first)
                      : nullptr;
  char b[40];
  if (err == 0 && d != nullptr) {
    uint16_t fl = d->viewFlags;
    err = Ssml_Save_open(ctx, "sheetViews", nullptr);
    if (err == 0) err = Ssml_Save_open(ctx, "sheetView", nullptr);
    // An attribute is written only where the flag departs from the schema's default. Settings that
    // default to on are therefore tested for a clear bit: without 0x4, showGridLines is written as
    // 0.
    struct {
      bool when;
      const char *name, *value;
    } views[] = {{(fl & 0x200) != 0, "windowProtection", "1"}, {(fl & 0x2) != 0, "showFormulas", "1"},
                 {(fl & 0x4) == 0, "showGridLines", "0"},      {(fl & 0x10) == 0, "showRowColHeaders", "0"},
                 {(fl & 0x80) == 0, "showZeros", "0"},         {table != nullptr && table->rightToLeft != 0, "rightToLeft", "1"},
                 {(fl & 0x100) != 0, "tabSelected", "1"},      {(fl & 0x20) == 0, "showRuler", "0"},
                 {(fl & 0x8) == 0, "showOutlineSymbols", "0"}, {(fl & 0x1) == 0, "defaultGridColor", "0"},
                 {(fl & 0x40) == 0, "showWhiteSpace", "0"}};
    for (const auto &v : views)
      if (err == 0 && v.when) err = Ssml_Save_attr(ctx, v.name, v.value);
    if (err == 0 && d->view != nullptr) err = Ssml_Save_attr(ctx, "view", d->view);
    // 64 is the schema's default for colorId, so it need not be written.
    if (err == 0 && d->colourId != 64) err = Ssml_Save_attrInt(ctx, "colorId", d->colourId);
    if (err == 0) err = Ssml_Save_attrInt(ctx, "workbookViewId", d->workbookViewId);
    if (err == 0) err = Ssml_Save_close(ctx);
    if (err == 0) err = Ssml_Save_close(ctx);
    if (err == 0) err = Ssml_Save_open(ctx, "sheetFormatPr", nullptr);
    if (err == 0 && d->defaultColWidth != nullptr) err = Ssml_Save_attr(ctx, "defaultColWidth", d->defaultColWidth);
    // defaultRowHeight is a required attribute, so a sheet without sizes uses 13653, which is just
    // under 15 points.
    int32_t defaultHeight = table != nullptr && table->sizes != nullptr ? table->sizes->defaultRowHeight : 13653;
    if (err == 0) err = Ssml_Save_attr(ctx, "defaultRowHeight", Ssml_Save_doubleToStr(defaultHeight * 72.0 / 65536.0, 0, b));
    if (err == 0 && (fl & 0x400)) err = Ssml_Save_attr(ctx, "customHeight", "1");
    if (err == 0 && (fl & 0x800)) err = Ssml_Save_attr(ctx, "zeroHeight", "1");
    if (err == 0) err = Ssml_Save_close(ctx);
  }
  // The calls from here on follow the child order that the schema fixes for a worksheet, so they
  // cannot be rearranged.
  if (err == 0) err = writeCols(ctx);
  if (err == 0) err = writeSheetData(ctx);
  if (err == 0) err = writeMergeCells(ctx);
  if (err == 0) err = writeHyperlinks(ctx, partName, nullptr);
  if (err == 0 && d != nullptr) {
    static const char *const Margins[] = {"left", "right", "top", "bottom", "header", "footer"};
    err = Ssml_Save_open(ctx, "pageMargins", nullptr);
    for (int i = 0; i < 6 && err == 0; i++) err = Ssml_Save_attr(ctx, Margins[i], Ssml_Save_doubleToStr(d->margins[i], 0, b));
    if (err == 0) err = Ssml_Save_close(ctx);
    bool any = false;
    // headerFooter is opened only if at least one of its texts exists, and the names in Texts
    // match the entries of d->headerFooter index by index.
    for (const char *t : d->headerFooter) any = any || t != nullptr;
    static const char *const Texts[] = {"oddHeader", "oddFooter", "evenHeader", "evenFooter", "firstHeader", "firstFooter"};
    if (err == 0 && any) {
      err = Ssml_Save_open(ctx, "headerFooter", nullptr);
      for (int i = 0; i < 6 && err == 0; i++)
        if (d->headerFooter[i] != nullptr) err = Ssml_Save_textElement(ctx, Texts[i], d->headerFooter[i], 0);
      if (err == 0) err = Ssml_Save_close(ctx);
    }
  }
  if (err == 0) err = Ssml_Save_close(ctx);
  // The part is closed after a failure too, but an error from closing counts only if the sheet
  // itself was written without one.
  int closeErr = Ssml_Save_closePart(ctx);
  if (err == 0) err = closeErr;
  // The entry names the part from now on (the part list owns no copy).
  if (err == 0) {
    // This mark is what makes a later saveAll with unprocessedOnly pass over the sheet.
    entry->written = 1;
    err = Ssml_Save_gatherDefinedNames(ctx, table);
  }
  Pal_Mem_free(partName);
  entry->partName = nullptr;
  return err;
}

int saveAll(Ssml_SaveContext *ctx, int unprocessedOnly) {
  int32_t n = 0;
  int err = 0;
  for (CompactTable_Worksheet *w = ctx->workbook->sheets; w != nullptr && err == 0; w = w->next) {
    // Sheets of other kinds are counted too. A worksheet, a sheet of another kind and a worksheet
    // get the names sheet1 and sheet3.
    n++;
    if (w->kind != CompactTable_SheetKind_Worksheet) continue;
    Ssml_SaveSheet *entry = nullptr;
    for (Ssml_SaveSheet *s = ctx->sheetsHead; s != nullptr; s = s->next)
      if (s->sheet == w) entry = s;
    if (entry == nullptr || (unprocessedOnly && entry->written)) continue;
    // A new sheet takes the next free part name.
    for (int32_t k = n;; k++) {
      err = writeWholeSheet(ctx, entry, k, unprocessedOnly);
      // Only a name already taken is retried, and only when unprocessedOnly is set: if sheet4
      // exists, sheet5 is tried next. Any other error ends the loop, and the upper bound keeps it
      // from running on forever.
      if (err != Opc_Error_Exists || !unprocessedOnly || k > n + 100000) break;
    }
  }
  ctx->currentSheet = nullptr;
  return err;
}

} // namespace

// Given a part name, the matching source sheet is run through the filter, and a part matching no
// worksheet is left alone with 0 returned. Without a part name, every worksheet that has an entry
// is written whole.
int Ssml_Save_Worksheet_savePart(Ssml_SaveContext *ctx, const uint16_t *partName) {
  if (ctx == nullptr) return Error_MissingArgument;
  if (partName == nullptr) return saveAll(ctx, 0);
  Ssml_SaveSheet *entry = nullptr;
  for (Ssml_SaveSheet *s = ctx->sheetsHead; s != nullptr && entry == nullptr; s = s->next)
    if (s->sheet->kind == CompactTable_SheetKind_Worksheet && s->sheet->sourcePart != nullptr &&
        ustrcmp(s->sheet->sourcePart, partName) == 0)
      entry = s;
  ctx->currentSheet = entry;
  if (entry == nullptr) return 0;
  int err = Ssml_Save_createPart(ctx, partName);
  if (err != 0) return err;
  CompactTable *table = Ssml_Save_table(entry);
  // The handlers reach this local through chartState, so it must outlive the parse, and the
  // pointer is cleared again before the function returns.
  SheetFilter filter = {};
  filter.ctx = ctx;
  err = objectsInOrder(table, Ssml_AttachedObj_Pane_destructor, &filter.panes.panes, &filter.panes.count);
  ctx->chartState = &filter;
  if (err == 0) err = Ssml_Save_injected(ctx->context, 2);
  if (err == 0 && ctx->source != nullptr) err = Ssml_Save_parsePart(ctx, partName, installSheetFilter);
  ctx->chartState = nullptr;
  // Only the array is freed, as the pane objects still belong to the table.
  Pal_Mem_free(filter.panes.panes);
  int closeErr = Ssml_Save_closePart(ctx);
  if (err != 0) {
    // The earlier error is the one returned, so an out-of-memory error from closing is reported as
    // deliberately dropped.
    if (closeErr == Error_OutOfMemory) Error_setIgnoreErrOom();
    return err;
  }
  if (closeErr != 0) return closeErr;
  // Set only after the part has been both written and closed without error, so a failed sheet is
  // not taken for a finished one.
  entry->written = 1;
  return Ssml_Save_gatherDefinedNames(ctx, table);
}

// Writes the worksheets not yet marked as written, so it has to follow the savePart calls for the
// source's parts. Called earlier, it would write those sheets whole as new parts.
int Ssml_Save_Worksheet_saveUnprocessed(Ssml_SaveContext *ctx) {
  if (ctx == nullptr) return Error_MissingArgument;
  return saveAll(ctx, 1);
}
