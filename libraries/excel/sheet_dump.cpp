// A developer's view of one sheet's internal state on a debug stream.
#include <string.h>

#include "libraries/excel/cell_fills.h"
#include "libraries/excel/cell_format.h"
#include "libraries/excel/compact_table.h"
#include "libraries/excel/table_styles.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/print/str_format.h"
#include "libraries/strings/containers/arraylist.h"
#include "libraries/strings/text/ustring_text.h"
#include "libraries/edr/style/edr_style_dump.h"

// Prints a sheet's internal state as text on a numbered stream and checks that its typed values
// agree with its cells. The full dump goes from sizes through borders, fills, values, cells, rules
// and formats, while the structure dump is a shorter listing of values, cells, formats and fills.
// Both go through the same small printers for colours, texts, fills and values, which take the
// stream as an argument. The validator walks the typed values, counts those that fault() gives a
// reason for and, when there are any, prints the structure dump with each reason beside its value.
const char *CompactTable_getStringLineStyle(int style) {
  static const char *const names[] = {"None",         "Thin",       "Medium",        "Dashed",     "Dotted",
                                      "Thick",        "Double",     "Hair",          "MediumDashed", "DashDot",
                                      "MediumDashDot", "DashDotDot", "MediumDashDotDot", "SlantedDashDot", "Grid"};
  // There are 15 names, indexed 0 to 14 in the order of the style numbers, so -1 and 15 both give
  // "<unknown>". A new style needs its name at its own index and this bound raised. The strings
  // are static and must not be freed.
  return style >= 0 && style <= 14 ? names[style] : "<unknown>";
}

// Writes the colour as eight hex digits, first byte highest: {0x12, 0x34, 0x56, 0x78} gives
// "12345678", which with its terminator fills the nine characters. For a kind other than
// CompactTable_OwnColour the result is empty, and the index printed beside it identifies the
// colour. The result is the buffer itself, so two colours in one print call need two buffers.
const char *stringRgba(const uint8_t colour[4], int kind, char buffer[9]) {
  buffer[0] = 0;
  if (kind == CompactTable_OwnColour)
    usnprintfchar(buffer, 9, "%08x",
                  (unsigned)colour[0] << 24 | (unsigned)colour[1] << 16 | (unsigned)colour[2] << 8 | colour[3]);
  return buffer;
}

namespace {

// Carries the stream through the untyped data pointer of CompactTable_foreachFill to
// dumpFillsHelper.
struct Out {
  int stream;
};

// Prints at most the first 39 characters of a text, so a 50-character text loses its last 11 in
// the dump. A null text is passed on as null and not as an empty one, which keeps the two cases
// apart.
void dumpText(int stream, const uint16_t *text) {
  if (text == nullptr) {
    Ustring_dump(stream, nullptr, 0);
    return;
  }
  uint16_t shown[40];
  int n = 0;
  // Stopping at 39 leaves the fortieth place free for the terminator.
  for (; n < 39 && text[n] != 0; n++) shown[n] = text[n];
  shown[n] = 0;
  Ustring_dump(stream, shown, 0);
}

// A cell's type, a number's as it is once shown.
int32_t shownType(const CompactTable_CellData *cell) {
  return cell->type == CompactTable_CellType_Number ? (int32_t)CompactTable_CellType_Unicode : (int32_t)cell->type;
}

// A cell's text; a number's as it would be shown.
void dumpCellText(int stream, const CompactTable *t, const CompactTable_CellData *cell) {
  if (cell->type != CompactTable_CellType_Number) return dumpText(stream, cell->text);
  // The text made for a number is this function's to free. If none is made the pointer stays null,
  // which dumpText accepts. The cell itself keeps its number and type.
  uint16_t *made = nullptr;
  CompactTable_numberCellText(t, cell, &made);
  dumpText(stream, made);
  Pal_Mem_free(made);
}

// Callback for CompactTable_foreachFill, with an Out as data. It returns 0 and leaves the stop
// flag alone so that the walk goes on to the next fill.
int dumpFillsHelper(const CompactTable_Fill *f, void *data, int *) {
  int stream = ((Out *)data)->stream;
  char back[9], fore[9];
  ufprintfchar(stream, "             (%3d,%3d)", f->firstRow, f->firstColumn);
  // A null last means the fill covers a single cell. The ten blanks printed instead are as wide as
  // "-(%3d,%3d)" with small numbers, which keeps the colour columns aligned.
  if (f->last != nullptr)
    ufprintfchar(stream, "-(%3d,%3d)", f->last->row, f->last->column);
  else
    ufprintfchar(stream, "          ");
  // The colour index is also the kind given to stringRgba, so the hex digits appear only beside an
  // index equal to CompactTable_OwnColour.
  ufprintfchar(stream, " %4d %8s", f->backgroundIndex, stringRgba(f->background, f->backgroundIndex, back));
  ufprintfchar(stream, " %4d %8s  %4d\n", f->foregroundIndex, stringRgba(f->foreground, f->foregroundIndex, fore),
               f->pattern);
  return 0;
}

// Prints a value's address and the member of value that its type selects. The type must be tested
// first, since it tells which member is meaningful; a type without a case prints UNKNOWN and reads
// no member.
void dumpCellFormat(int stream, const CompactTable_CellFormat *f) {
  ufprintfchar(stream, "(%5d,%3d) ", f->row, f->column);
  switch (f->type) {
  case CompactTable_Value_Empty: ufprintfchar(stream, "EMPTY  "); break;
  case CompactTable_Value_Bool: ufprintfchar(stream, "BOOL   %d", f->value.integer); break;
  case CompactTable_Value_Int: ufprintfchar(stream, "INT    %d", f->value.integer); break;
  case CompactTable_Value_Double: ufprintfchar(stream, "DOUBLE %f", f->value.number); break;
  case CompactTable_Value_Error:
    // %s needs a string, so an error value without a name prints as an empty one.
    ufprintfchar(stream, "ERROR  %s", f->value.error != nullptr ? f->value.error : "");
    break;
  case CompactTable_Value_String:
    ufprintfchar(stream, "STRING ");
    dumpText(stream, f->value.string.text);
    break;
  case CompactTable_Value_Array: ufprintfchar(stream, "ARRAY  "); break;
  default: ufprintfchar(stream, "UNKNOWN"); break;
  }
  ufprintfchar(stream, "\n");
}

void dumpDxfHelper(int stream, const ArrayListStruct *list, const char *name) {
  int shown = 0;
  for (int i = 0, n = ArrayListStruct_size(list); i < n; i++) {
    void *e = nullptr;
    ArrayListStruct_getPtr(list, i, &e);
    const auto *d = (const CompactTable_Dxf *)e;
    // The title hangs on the first entry, so an empty list prints nothing at all, while a list
    // whose entries all lack fills still shows its title.
    if (i == 0) ufprintfchar(stream, "\nDXF List for %s\n", name);
    // Skipped entries still use up their number: the i printed below is the position in the list
    // and may jump, for example from 2 to 5.
    if (d == nullptr || d->fill == nullptr) continue;
    const auto *f = (const CompactTable_Fill *)d->fill;
    // Counts printed entries and not list positions, so the column heading comes back before the
    // 1st, 21st and 41st line shown.
    if (shown++ % 20 == 0) ufprintfchar(stream, "     # ,fill #bg,rgba      #fg,rgba     pattern (lRot,rRot)\n");
    char back[9], fore[9];
    ufprintfchar(stream, "  <%3d>,   ", i);
    ufprintfchar(stream, " %4d,%8s", f->backgroundIndex, stringRgba(f->background, f->backgroundIndex, back));
    ufprintfchar(stream, " %4d,%8s    %4d\n", f->foregroundIndex, stringRgba(f->foreground, f->foregroundIndex, fore),
                 f->pattern);
  }
}

// Prints the rules that exist under their position in the array, counted from 1 when fromOne is
// set and from 0 otherwise. Null entries are skipped without closing up the numbering, and their
// total is reported at the end.
void dumpRules(int stream, struct Edr_StyleRule *const *rules, int count, int fromOne) {
  unsigned nulls = 0;
  for (int i = 0; i < count; i++) {
    if (rules[i] == nullptr) {
      nulls++;
      continue;
    }
    ufprintfchar(stream, fromOne ? "<%3u>   " : "<%3d>   ", fromOne ? i + 1 : i);
    Edr_Style_dumpRule(nullptr, rules[i], 0, 0, stream);
  }
  if (nulls != 0) ufprintfchar(stream, "%u NULL rule pointers.\n", nulls);
}

} // namespace

// Prints the sections in a fixed order. Without sizes nothing is printed, because the loops over
// rows, columns and border lines take their bounds from them. The dump is not purely a read:
// asking about merges may build the merge index that the cell store caches.
void CompactTable_dump(int stream, CompactTable *t) {
  if (t == nullptr || t->sizes == nullptr) return;
  const CompactTable_TableSizes *z = t->sizes;
  CompactTable_Workbook *wb = t->workbook;
  ufprintfchar(stream, " (%u rows, %u columns)\n", (unsigned)z->rowCount, (unsigned)z->columnCount);

  ufprintfchar(stream, "\nRow Heights: ");
  if (z->rowCount == 0) ufprintfchar(stream, "<none>\n");
  // The numbers are the rows' bottom edges measured from the sheet's top, so a height is the
  // difference between neighbours: two default rows print 13653 and 27306. The columns below print
  // plain widths.
  for (int32_t r = 0; r < z->rowCount; r++) ufprintfchar(stream, "%3qu,", (uint64_t)CompactTable_rowBottom(z, r));
  ufprintfchar(stream, "\nColumn Widths: ");
  if (z->columnCount == 0) ufprintfchar(stream, "<none>\n");
  for (int32_t c = 0; c < z->columnCount; c++) ufprintfchar(stream, "%3u,", (unsigned)z->columnWidths[c]);
  ufprintfchar(stream, "\n");

  if (t->borders != nullptr) {
    char rgba[9];
    ufprintfchar(stream, "\nVertical borders: (col,first, last) rotation            style #color rgba\n"
                         "                         row   row\n");
    for (int32_t c = 0; c <= z->columnCount; c++) {
      const CompactTable_BorderLine &e = t->borders->vertical[c];
      if (e.count == 0) ufprintfchar(stream, "                  <none>\n");
      for (int32_t i = 0; i < e.count; i++) {
        const CompactTable_BorderSegment &s = e.segments[i];
        // On a vertical line, first and last are rows and a single slant is shown. On a horizontal
        // line they are columns and both slants are shown.
        ufprintfchar(stream, "                  (%3d,%5d,%5d)   %3d'   %16s #%-5d %s\n", c, s.first, s.last, s.slant[0],
                     CompactTable_getStringLineStyle(s.style), s.colourIndex, stringRgba(s.colour, s.colourIndex, rgba));
      }
    }
    ufprintfchar(stream, "Horizontal borders: (row,first,last) rotations          style #color rgba\n"
                         "                           col  col    l   r\n");
    for (int32_t r = 0; r <= z->rowCount; r++) {
      // Horizontal lines are fetched through the accessor and not by indexing, because lines that
      // were never stored share one empty entry.
      const CompactTable_BorderLine &e = *CompactTable_BorderLists_row(t->borders, r);
      if (e.count == 0) ufprintfchar(stream, "                    <none>\n");
      for (int32_t i = 0; i < e.count; i++) {
        const CompactTable_BorderSegment &s = e.segments[i];
        ufprintfchar(stream, "                    (%3d,%5d,%4d) %3d %3d %16s #%-5d %s\n", r, s.first, s.last,
                     s.slant[0], s.slant[1], CompactTable_getStringLineStyle(s.style), s.colourIndex,
                     stringRgba(s.colour, s.colourIndex, rgba));
      }
    }
  }

  ufprintfchar(stream, "\nBackgrounds: (row,col)-(row,col)  #bg,rgba      #fg,rgba      fill ( lRot, rRot)\n");
  Out out = {stream};
  int before = 0;
  CompactTable_foreachFill(
      t, [](const CompactTable_Fill *, void *data, int *stop) { ++*(int *)data, *stop = 1; return 0; }, &before);
  if (before == 0)
    ufprintfchar(stream, "             <none>\n");
  else
    CompactTable_foreachFill(t, dumpFillsHelper, &out);

  ufprintfchar(stream, "\nCell formats (CompactTable_CellFormat):\n");
  CompactTable_ValueWalk walk;
  CompactTable_ValueWalk_start(&walk, t);
  // The first value is fetched ahead to choose between "None" and the heading. The loop below
  // therefore prints before it fetches the next one, or the first value would be lost.
  const CompactTable_CellFormat *value = CompactTable_ValueWalk_next(&walk, nullptr);
  if (value == nullptr) {
    ufprintfchar(stream, "None\n");
  } else {
    ufprintfchar(stream, "(Position)  Type    Value\n");
    for (; value != nullptr; value = CompactTable_ValueWalk_next(&walk, nullptr)) dumpCellFormat(stream, value);
  }

  ufprintfchar(stream, "\nCell data (CompactTable_CellData):\n");
  ufprintfchar(stream, "[Num] Rule,Font  Address_Range   Type xfIndex  Unicode   Next\n");
  if (t->store == nullptr || t->store->count == 0) ufprintfchar(stream, "<none>\n");
  for (int32_t i = 0; t->store != nullptr && i < t->store->count; i++) {
    // Room for the cell that CompactTable_CellStore_read hands back. It has to stay in scope for
    // as long as cell and its runs are used below.
    CompactTable_CellData copy;
    const CompactTable_CellData *cell = CompactTable_CellStore_read(t->store, i, &copy);
    CompactTable_CellAddress at = {cell->row, cell->column}, first, last;
    CompactTable_getAddressOfCellContainingAddress(t, &at, &first, &last);
    int merged = CompactTable_isMergedCell(t, &at);
    // A cell with several text runs takes one line for each, all with the same number and merge
    // end, so a repeated [i] means further runs and not a duplicate cell.
    for (const CompactTable_CellData *run = cell; run != nullptr; run = CompactTable_CellData_nextRun(run)) {
      ufprintfchar(stream, "[%3d] <%3d,%3d> (%2d,%2d)", i, run->ruleIndex, run->fontIndex, run->row, run->column);
      if (merged)
        ufprintfchar(stream, "-(%2d,%2d)", last.row, last.column);
      else
        ufprintfchar(stream, "        ");
      ufprintfchar(stream, " %4d    %4d   ", shownType(run), run->xfIndex);
      dumpCellText(stream, t, run);
      ufprintfchar(stream, "\n");
    }
  }

  ufprintfchar(stream, "\nStyle rules:\n");
  // Cell rules are numbered from 0 and the font rules below from 1.
  if (wb != nullptr && wb->cellRules != nullptr) dumpRules(stream, wb->cellRules->rules, wb->cellRules->count, 0);
  ufprintfchar(stream, "\nFont style rules:\n");
  if (wb != nullptr) dumpRules(stream, wb->fontRules, wb->fontRuleCount, 1);

  ufprintfchar(stream, "\nDefault XFs:\n");
  ufprintfchar(stream, "(row,col)-(row,col)  #\n");
  if (t->defaults == nullptr || t->defaults->count == 0) ufprintfchar(stream, "<none>\n");
  for (int32_t i = 0; t->defaults != nullptr && i < t->defaults->count; i++) {
    const CompactTable_DefaultRun &r = t->defaults->runs[i];
    ufprintfchar(stream, "<%3d>   (%3d,%3d)-(%3d,%3d) %4d\n", i, r.firstRow, r.firstColumn, r.lastRow, r.lastColumn,
                 r.xf);
  }

  if (wb != nullptr) {
    dumpDxfHelper(stream, wb->dxfs[0], "Default Table");
    dumpDxfHelper(stream, wb->dxfs[1], "Custom");
  }

  if (wb != nullptr && wb->xfCount > 0) {
    ufprintfchar(stream, "\nXF List\n <  #> font ifmt parent editFlags style grbit2 cIndent order fls icvFore icvBack"
                         "    rgbFore    rgbBack");
    for (int side = 0; side < 6; side++) ufprintfchar(stream, " ----border[%2d]----", side);
    ufprintfchar(stream, "\n");
    for (int i = 0; i < wb->xfCount; i++) {
      const CompactTable_XF &x = wb->xfs[i];
      // Packs four bytes with the first one highest: {1, 2, 3, 4} gives 0x01020304. Unlike
      // stringRgba it shows the bytes whatever kind of colour the format uses.
      auto word = [](const uint8_t c[4]) {
        return (unsigned)c[0] << 24 | (unsigned)c[1] << 16 | (unsigned)c[2] << 8 | c[3];
      };
      ufprintfchar(stream, " <%3d> %4d %4d %6d %9d %5d 0x%04x %7d %5d %3d %7d %7d 0x%08x 0x%08x", i, x.font, x.ifmt,
                   x.parent, x.editFlags, x.style, x.grbit2, x.cIndent, x.order, x.fls, x.icvFore, x.icvBack,
                   word(x.rgbFore), word(x.rgbBack));
      for (int side = 0; side < 6; side++)
        ufprintfchar(stream, " %4d.0x%8x.%02d", x.borderIndex[side], word(x.borderColour[side]), x.borderStyle[side]);
      ufprintfchar(stream, "\n");
    }
  }

  ufprintfchar(stream, "\n");
  CompactTable_Tbl_dump(stream, t);
}

namespace {

// Why a typed value does not fit its sheet: null when it does.
const char *fault(const CompactTable *t, const CompactTable_CellFormat *f) {
  // A value with its own string must point at the inline text of this very record. The test
  // compares addresses, so a record whose bytes were copied elsewhere without resetting the
  // pointer is caught even though the text reads the same.
  if (CompactTable_CellFormat_hasOwnString(f) && f->value.string.text != CompactTable_CellFormat_inlineText(f))
    return "*Inconsistency*";
  CompactTable_CellAddress at = {f->row, f->column};
  // The last argument 0 keeps the look-up from adding a cell. Where there is no cell at the
  // address, the tests that compare the two are skipped.
  const CompactTable_CellData *cell = CompactTable_getCellAtAddress((CompactTable *)t, &at, 0);
  const CompactTable_Workbook *wb = t->workbook;
  if (cell != nullptr) {
    // A cell holds its value or has a record, never both.
    if (cell->valueType != 0 && CompactTable_findCellFormat(t->cellFormats, &at) != nullptr) return "*Twice*";
    // A cell with text of its own must not name a shared string as well; -1 is the mark for none.
    if (cell->type == CompactTable_CellType_Unicode && cell->sharedString != -1) return "*Mismatch*";
    // A shared cell's index must lie inside the workbook's list, and its text must be the very
    // pointer stored there, not an equal copy. The range is tested before the list is indexed.
    if (cell->type == CompactTable_CellType_SharedString &&
        (wb == nullptr || cell->sharedString < 0 || cell->sharedString >= wb->sharedStringCount ||
         cell->text != wb->sharedStrings[cell->sharedString].text))
      return "*Mismatch*";
    if (cell->xfIndex != f->xf) return "*Mismatch*";
  }
  // The bound comes before the read of xfs. The value's number format must then be the one its XF
  // names.
  if (wb != nullptr && f->xf < wb->xfCount && wb->xfs[f->xf].ifmt != f->ifmt) return "*Conflict*";
  return nullptr;
}

// With marks set, each value is run through fault() again and its reason printed before the
// address; with 0 no check is made. Cells print their shared-string index here, which the full
// dump leaves out.
void dumpStructure(int stream, CompactTable *t, int marks) {
  ufprintfchar(stream, "Formats:\n");
  CompactTable_ValueWalk walk;
  CompactTable_ValueWalk_start(&walk, t);
  for (const CompactTable_CellFormat *f; (f = CompactTable_ValueWalk_next(&walk, nullptr)) != nullptr;) {
    const char *why = marks ? fault(t, f) : nullptr;
    ufprintfchar(stream, "  ifmt %4d xf %4d %s", f->ifmt, f->xf, why != nullptr ? why : "");
    dumpCellFormat(stream, f);
  }
  ufprintfchar(stream, "Datas:\n");
  for (int32_t i = 0; t->store != nullptr && i < t->store->count; i++) {
    CompactTable_CellData copy;
    const CompactTable_CellData *c = CompactTable_CellStore_read(t->store, i, &copy);
    ufprintfchar(stream, "  (%5d,%3d) type %4d xf %4d sst %5d ", c->row, c->column, shownType(c), c->xfIndex,
                 c->sharedString);
    dumpCellText(stream, t, c);
    ufprintfchar(stream, "\n");
  }
  ufprintfchar(stream, "xfs:\n");
  for (int i = 0; t->workbook != nullptr && i < t->workbook->xfCount; i++) {
    const CompactTable_XF &x = t->workbook->xfs[i];
    // Of the six border sides a format has, the first four are shown.
    ufprintfchar(stream, "  <%3d> ifmt %4d borders %s %s %s %s rotation %d\n", i, x.ifmt,
                 CompactTable_getStringLineStyle((int)x.borderStyle[0]), CompactTable_getStringLineStyle((int)x.borderStyle[1]),
                 CompactTable_getStringLineStyle((int)x.borderStyle[2]), CompactTable_getStringLineStyle((int)x.borderStyle[3]),
                 CompactTable_XF_getRotationAngle(&x));
  }
  ufprintfchar(stream, "fills:\n");
  Out out = {stream};
  CompactTable_foreachFill(t, dumpFillsHelper, &out);
}

} // namespace

void CompactTable_dumpTableStructure(int stream, CompactTable *t) {
  if (t != nullptr) dumpStructure(stream, t, 0);
}

// Returns how many typed values have a fault, 0 for a null table. A value counts once, since
// fault() stops at the first reason: two values with two faults each give 2.
int CompactTable_validateTableStructure(CompactTable *t) {
  if (t == nullptr) return 0;
  int faults = 0;
  CompactTable_ValueWalk walk;
  CompactTable_ValueWalk_start(&walk, t);
  for (const CompactTable_CellFormat *f; (f = CompactTable_ValueWalk_next(&walk, nullptr)) != nullptr;)
    faults += fault(t, f) != nullptr;
  // The listing is printed once, after the count, on stream 1. A table without faults prints
  // nothing.
  if (faults != 0) dumpStructure(1, t, 1);
  return faults;
}
