// The workbook model: sheet lists and positions, shared strings with their
// references, format strings, XF lookup, kept source records, and the
// workbook kept on a document.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libraries/edr/tests/edr_fixture.h"
#include "libraries/excel/compact_table.h"
#include "libraries/excel/workbook.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "libraries/strings/text/ustring.h"

namespace {

// A null pointer yields an empty string, so a missing text fails the comparison with its expected
// value instead of being read through.
std::u16string str(const uint16_t *s) {
  std::u16string out;
  for (; s != nullptr && *s != 0; s++) out += (char16_t)*s;
  return out;
}

// The copy belongs to the caller. Tests free it themselves when a call only reads it, as with a
// lookup name, and keep no hold on it when a call takes it over, as with format strings.
uint16_t *dup(const char *s) { return ustrdupchar(s); }

// Owns one workbook for the length of a test: the destructor destroys it with whatever the test
// hung on it, also when an assertion leaves the test early. If creation fails, wb stays null and
// the destructor passes that null on.
struct Book {
  CompactTable_Workbook *wb = nullptr;
  explicit Book(int large = 0) { EXPECT_EQ(CompactTable_Workbook_create(large, &wb), 0); }
  ~Book() { CompactTable_Workbook_destroy(wb); }
  // Adds a sheet behind those already there. The name is freed straight after the call, so the
  // record must hold its own copy, which names() reads later. The returned record belongs to the
  // workbook; callers don't destroy it.
  CompactTable_Worksheet *add(int kind, const char *name) {
    uint16_t *n = dup(name);
    CompactTable_Worksheet *r = nullptr;
    EXPECT_EQ(CompactTable_Workbook_addGenericSheet(kind, wb, nullptr, n, &r), 0);
    Pal_Mem_free(n);
    return r;
  }
  // Joins the names in list order, so that one comparison checks both the order and the number of
  // sheets. Each character is cut to a char, so sheet names must be plain ASCII.
  std::string names() {
    std::string out;
    for (CompactTable_Worksheet *r = wb->sheets; r != nullptr; r = r->next) {
      for (char16_t c : str(r->name)) out += (char)c;
      out += r->next != nullptr ? "," : "";
    }
    return out;
  }
};

// Builds an entry to hand to addString. Two offers with the same arguments are equal in content
// but share no memory, so a match between them can't come from comparing pointers. The callers
// never free an offer, whether it is added or matches an existing entry.
CompactTable_SharedString offer(const char *text, uint16_t runs = 0, uint32_t extra = 0) {
  CompactTable_SharedString s = {};
  s.text = dup(text);
  s.runCount = runs;
  s.extra = extra;
  if (runs != 0) {
    s.runs = (CompactTable_Run *)Pal_Mem_calloc(runs, sizeof(CompactTable_Run));
    // With runs of 2 this gives {0, 1} and {1, 2}. Without runs the pointer stays null from the
    // initialiser.
    for (uint16_t i = 0; i < runs; i++) s.runs[i] = {i, (uint32_t)i + 1};
  }
  return s;
}

} // namespace

TEST(Workbook, CreateKeepsAnExistingWorkbookAndSetsTheLimits) {
  CompactTable_Workbook *wb = nullptr;
  ASSERT_EQ(CompactTable_Workbook_create(0, &wb), 0);
  CompactTable_Workbook *first = wb;
  // The pointer is already set, so this call succeeds and changes nothing. Its request for a large
  // workbook is ignored too, which is why the limits below are still the small ones.
  EXPECT_EQ(CompactTable_Workbook_create(1, &wb), 0);
  EXPECT_EQ(wb, first);
  // Both limits are last valid positions counted from 0, not sizes: 65536 rows and 256 columns
  // here, 1048576 and 16384 for the large workbook below.
  EXPECT_EQ(wb->lastRow, 0xFFFF);
  EXPECT_EQ(wb->lastColumn, 255);
  EXPECT_EQ(wb->defaultXf, 15);
  EXPECT_EQ(wb->formatLimit, 1024);
  EXPECT_EQ(wb->textLimit, 255);
  EXPECT_EQ(wb->palette[55][3], 0xFF);
  // Throughout these tests 16 is the answer to a null argument, while 19 means that a sheet or
  // sheet position isn't in the list.
  EXPECT_EQ(CompactTable_Workbook_create(0, nullptr), 16);
  CompactTable_Workbook_destroy(wb);

  Book large(1);
  EXPECT_EQ(large.wb->lastRow, 0xFFFFF);
  EXPECT_EQ(large.wb->lastColumn, 0x3FFF);
  EXPECT_EQ(large.wb->defaultXf, 0);
  EXPECT_EQ(large.wb->textLimit, 0x8000);
  CompactTable_Workbook_destroy(nullptr);
}

TEST(Workbook, SheetPositionsMovesAndIndexes) {
  Book b;
  b.add(0, "A");
  b.add(0, "B");
  b.add(0, "C");
  b.add(0, "D");
  // Moving the first sheet to position 2 leaves it third.
  EXPECT_EQ(CompactTable_Workbook_moveWorksheet(b.wb, 0, 2), 0);
  EXPECT_EQ(b.names(), "B,C,A,D");
  // The target is the position the sheet has afterwards: taking D out of B,C,A,D and putting it at
  // 0 gives D,B,C,A.
  EXPECT_EQ(CompactTable_Workbook_moveWorksheet(b.wb, 3, 0), 0);
  EXPECT_EQ(b.names(), "D,B,C,A");
  // Four sheets have positions 0 to 3, and both the source and the target must lie in that range.
  // A refused move leaves the order alone.
  EXPECT_EQ(CompactTable_Workbook_moveWorksheet(b.wb, 4, 0), 19);
  EXPECT_EQ(CompactTable_Workbook_moveWorksheet(b.wb, 0, 4), 19);
  EXPECT_EQ(b.names(), "D,B,C,A");

  EXPECT_EQ(CompactTable_Workbook_deleteWorksheet(b.wb, 1), 0);
  // B is gone, so three sheets remain and position 3, valid a moment ago, is now past the end.
  EXPECT_EQ(CompactTable_Workbook_deleteWorksheet(b.wb, 3), 19);
  EXPECT_EQ(b.names(), "D,C,A");

  // A record added at a position holds one more reference: deleting it from
  // the list leaves the caller's.
  CompactTable_Worksheet *own = CompactTable_Worksheet_create(0, nullptr, nullptr);
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(own->visibility, CompactTable_Visible);
  // Adding allows one position more than moving or deleting: with three sheets, 3 appends and 4 is
  // refused.
  EXPECT_EQ(CompactTable_Workbook_addWorksheetByIndex(b.wb, own, 4), 19);
  EXPECT_EQ(CompactTable_Workbook_addWorksheetByIndex(b.wb, own, 3), 0);
  EXPECT_EQ(own->references, 2);
  EXPECT_EQ(CompactTable_Workbook_getWorksheetByIndex(b.wb, 3), own);
  EXPECT_EQ(CompactTable_Workbook_deleteWorksheet(b.wb, 3), 0);
  // The record can still be read here because the test's own reference keeps it alive. The destroy
  // call below gives up that last one.
  EXPECT_EQ(own->references, 1);
  CompactTable_Worksheet_destroy(own);
  EXPECT_EQ(CompactTable_Worksheet_create(4, nullptr, nullptr), nullptr);

  uint16_t *name = dup("C");
  // The list is D,C,A by now, so C is found at position 1.
  EXPECT_EQ(CompactTable_Workbook_getWorksheetByName(b.wb, name), CompactTable_Workbook_getWorksheetByIndex(b.wb, 1));
  Pal_Mem_free(name);
  EXPECT_EQ(CompactTable_Workbook_getWorksheetByIndex(b.wb, 9), nullptr);
  EXPECT_EQ(CompactTable_Workbook_getWorksheetByIndex(b.wb, -1), nullptr);
}

// The list is M,C,S,X. The module and the macro sheet get no index and don't count for the others,
// so the chart has index 0 and the worksheet 1, although they stand at positions 1 and 2.
TEST(Workbook, WorksheetIndexCountsOnlyWorksheetsAndCharts) {
  Book b;
  CompactTable_Worksheet *module = b.add(CompactTable_SheetKind_Module, "M");
  CompactTable_Worksheet *chart = b.add(CompactTable_SheetKind_Chart, "C");
  CompactTable_Worksheet *sheet = b.add(CompactTable_SheetKind_Worksheet, "S");
  CompactTable_Worksheet *macro = b.add(CompactTable_SheetKind_Macro, "X");
  // Starts at a value that no sheet here can have, so a call that succeeds without writing the
  // index would show.
  uint16_t index = 99;
  EXPECT_EQ(CompactTable_Workbook_getWorksheetIndex(b.wb, sheet, &index), 0);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(CompactTable_Workbook_getWorksheetIndex(b.wb, chart, &index), 0);
  EXPECT_EQ(index, 0);
  // Code 8 is for a sheet that is in the list but of a kind without an index; the stray sheet
  // below isn't in the list at all and gives 19.
  EXPECT_EQ(CompactTable_Workbook_getWorksheetIndex(b.wb, macro, &index), 8);
  EXPECT_EQ(CompactTable_Workbook_getWorksheetIndex(b.wb, module, &index), 8);
  CompactTable_Worksheet *stray = CompactTable_Worksheet_create(0, nullptr, nullptr);
  EXPECT_EQ(CompactTable_Workbook_getWorksheetIndex(b.wb, stray, &index), 19);
  EXPECT_EQ(CompactTable_Workbook_getWorksheetIndex(b.wb, nullptr, &index), 16);
  CompactTable_Worksheet_destroy(stray);
  // This lookup counts list positions over all kinds, so S is found at 2. Position 1 holds the
  // chart, which has no table, and gives null.
  EXPECT_EQ(CompactTable_Workbook_getTableWorksheetByIndex(b.wb, 2), sheet);
  EXPECT_EQ(CompactTable_Workbook_getTableWorksheetByIndex(b.wb, 1), nullptr);
}

// The cases fit two rules. If some name begins with "Sheet", the new number is one above the
// highest found: 2 and 10 give 11. If none does, it is the number of sheets: "Data" and "Chart"
// give 2, an empty workbook 0.
TEST(Workbook, UniqueNewSheetNames) {
  struct Case {
    std::vector<const char *> names;
    const char *want;
  } cases[] = {
      {{}, "Sheet0"},
      {{"Data", "Chart"}, "Sheet2"},
      {{"Sheet2", "Sheet10"}, "Sheet11"},
      {{"Sheetx", "Other"}, "Sheet1"}, // text that is no number counts as 0
      {{"Sheet"}, "Sheet1"},
  };
  for (const Case &c : cases) {
    Book b;
    for (const char *n : c.names) b.add(0, n);
    uint16_t *name = CompactTable_Workbook_getUniqueNewSheetName(b.wb);
    EXPECT_EQ(str(name), std::u16string(c.want, c.want + strlen(c.want))) << c.want;
    // The name is a fresh allocation that the caller must free; it isn't yet the name of any
    // sheet.
    Pal_Mem_free(name);
  }
}

TEST(Workbook, SharedStringsShareAndReleaseToTheDeletedList) {
  Book b;
  int32_t i1 = -1, i2 = -1, i3 = -1, i4 = -1;
  CompactTable_SharedString s = offer("abc");
  ASSERT_EQ(CompactTable_SharedStrings_addString(b.wb, &s, &i1), 0);
  s = offer("abc");
  ASSERT_EQ(CompactTable_SharedStrings_addString(b.wb, &s, &i2), 0);
  // The equal offer made no new entry: it raised the references of the first from 1 to 2.
  EXPECT_EQ(i1, i2);
  EXPECT_EQ(b.wb->sharedStrings[i1].references, 2u);
  // Runs and the extra word take part in equality.
  s = offer("abc", 2);
  ASSERT_EQ(CompactTable_SharedStrings_addString(b.wb, &s, &i3), 0);
  s = offer("abc", 0, 7);
  ASSERT_EQ(CompactTable_SharedStrings_addString(b.wb, &s, &i4), 0);
  EXPECT_EQ(b.wb->sharedStringCount, 3);
  EXPECT_NE(i3, i1);
  EXPECT_NE(i4, i3);

  // The first release goes from 2 references to 1 and keeps the text. The second reaches 0 and
  // moves the text to the deleted list, but the emptied slot stays, so the indexes of the other
  // strings don't shift.
  CompactTable_SharedString_release(b.wb, i1);
  EXPECT_NE(b.wb->sharedStrings[i1].text, nullptr);
  EXPECT_EQ(b.wb->deletedStrings, nullptr);
  CompactTable_SharedString_release(b.wb, i1);
  EXPECT_EQ(b.wb->sharedStrings[i1].text, nullptr);
  ASSERT_NE(b.wb->deletedStrings, nullptr);
  EXPECT_EQ(str(b.wb->deletedStrings->text), u"abc");
  EXPECT_EQ(b.wb->deletedStrings->next, nullptr);
  CompactTable_SharedString_release(b.wb, i1); // no reference left: nothing moves again
  // Indexes outside the table, on either side, are ignored by release and addRef.
  CompactTable_SharedString_release(b.wb, 99);
  CompactTable_SharedString_addRef(b.wb, -1);
  EXPECT_EQ(b.wb->deletedStrings->next, nullptr);

  // The released slot no longer matches "abc": a new offer appends.
  int32_t i5 = -1;
  s = offer("abc");
  ASSERT_EQ(CompactTable_SharedStrings_addString(b.wb, &s, &i5), 0);
  // Slots 0 to 2 are in use or released, and a released slot isn't filled again, so the string
  // lands at 3.
  EXPECT_EQ(i5, 3);

  // Taking the list over empties it; giving one back puts it in front.
  CompactTable_DeletedString *taken = CompactTable_Workbook_takeDeletedStrings(b.wb);
  EXPECT_EQ(b.wb->deletedStrings, nullptr);
  // Stored while the first list is out, so giving that list back has to join two lists that both
  // have entries.
  CompactTable_storeDeletedString(b.wb, dup("later"));
  CompactTable_Workbook_restoreDeletedStrings(b.wb, taken);
  EXPECT_EQ(str(b.wb->deletedStrings->text), u"abc");
  EXPECT_EQ(str(b.wb->deletedStrings->next->text), u"later");
  // What is deleted after that goes at the end, also once a list has been
  // given back to an empty one.
  CompactTable_storeDeletedString(b.wb, dup("last"));
  taken = CompactTable_Workbook_takeDeletedStrings(b.wb);
  CompactTable_Workbook_restoreDeletedStrings(b.wb, taken);
  CompactTable_storeDeletedString(b.wb, dup("after"));
  std::u16string order;
  for (CompactTable_DeletedString *d = b.wb->deletedStrings; d != nullptr; d = d->next) order += str(d->text) + u" ";
  EXPECT_EQ(order, u"abc later last after ");

  EXPECT_EQ(CompactTable_SharedStrings_addString(nullptr, nullptr, &i5), 16);
}

TEST(Workbook, SharedStringLookupFindsTheFirstOfManyEntries) {
  Book b;
  // Many distinct strings, then each again: the index finds every first entry.
  for (int round = 0; round < 2; round++) {
    // The first round appends, so string i gets index i. The second must find that same entry,
    // which leaves each string with 2 references.
    for (int i = 0; i < 3000; i++) {
      std::string t = "s" + std::to_string(i);
      CompactTable_SharedString s = offer(t.c_str());
      int32_t at = -1;
      ASSERT_EQ(CompactTable_SharedStrings_addString(b.wb, &s, &at), 0);
      EXPECT_EQ(at, i);
    }
  }
  EXPECT_EQ(b.wb->sharedStrings[2999].references, 2u);
  // setSst replaces the table and its index.
  auto *entries = (CompactTable_SharedString *)Pal_Mem_calloc(1, sizeof(CompactTable_SharedString));
  // "s5" was at index 5 in the old table and is at 0 in the new one, so a lookup still using the
  // old index would be caught. The array passes to the workbook and isn't freed here.
  entries[0] = offer("s5");
  CompactTable_Workbook_setSst(b.wb, entries, 1);
  CompactTable_SharedString s = offer("s5");
  int32_t at = -1;
  ASSERT_EQ(CompactTable_SharedStrings_addString(b.wb, &s, &at), 0);
  EXPECT_EQ(at, 0);
}

TEST(Workbook, FormatStringsKeepToTheLimit) {
  Book b;
  // Indexes outside the range give 14 and leave the table empty. The test keeps no pointer to the
  // refused text, so disposing of it is up to the call.
  EXPECT_EQ(CompactTable_Workbook_setFormatString(b.wb, 1025, dup("0.0")), 14);
  EXPECT_EQ(CompactTable_Workbook_setFormatString(b.wb, -1, dup("0.0")), 14);
  EXPECT_EQ(b.wb->formatCount, 0);
  EXPECT_EQ(CompactTable_Workbook_setFormatString(b.wb, 164, dup("0.0")), 0);
  // Setting an index a second time replaces its text.
  EXPECT_EQ(CompactTable_Workbook_setFormatString(b.wb, 164, dup("0.00")), 0);
  EXPECT_EQ(str(CompactTable_Workbook_getFormatStringByIndex(b.wb, 164)), u"0.00");
  // Index 100 lies inside the table but was never set, while 165 is just past its end; both give
  // null.
  EXPECT_EQ(CompactTable_Workbook_getFormatStringByIndex(b.wb, 100), nullptr);
  EXPECT_EQ(CompactTable_Workbook_getFormatStringByIndex(b.wb, 165), nullptr);
  EXPECT_EQ(CompactTable_Workbook_setFormatString(nullptr, 1, dup("x")), 16);
  Book large(1);
  EXPECT_EQ(CompactTable_Workbook_setFormatString(large.wb, 0xFFFF, dup("x")), 14);
  EXPECT_EQ(CompactTable_Workbook_setFormatString(large.wb, 0xFFFE, dup("x")), 0);
  // The count is the highest index set plus one, gaps included: a single string at 0xFFFE makes it
  // 0xFFFF.
  EXPECT_EQ(large.wb->formatCount, 0xFFFF);
}

TEST(Workbook, XfLookupComparesOwnColoursOnlyWhereTheyApply) {
  Book b;
  CompactTable_XF xf = {};
  xf.icvFore = 10;
  xf.rgbFore[0] = 1;
  // The last argument asks for a search before adding. Nothing is there to match yet, so the XF is
  // appended at 0.
  int first = CompactTable_Workbook_XF_getIndex(b.wb, &xf, 1);
  EXPECT_EQ(first, 0);
  CompactTable_XF other = xf;
  other.rgbFore[0] = 2; // ignored: the index is not 240
  EXPECT_EQ(CompactTable_Workbook_XF_getIndex(b.wb, &other, 1), first);
  // The colour bytes now count. They differ from entry 0 and later from each other, so 2 and then
  // 3 in the first byte give the new entries 1 and 2.
  other.icvFore = CompactTable_OwnColour;
  int own = CompactTable_Workbook_XF_getIndex(b.wb, &other, 1);
  EXPECT_EQ(own, 1);
  other.rgbFore[0] = 3;
  EXPECT_EQ(CompactTable_Workbook_XF_getIndex(b.wb, &other, 1), 2);
  // Each border edge follows the same rule with its own index and colour. The first lookup appends
  // entry 3, the repeated one finds it.
  other.borderIndex[CompactTable_Border_Top] = CompactTable_OwnColour;
  other.borderColour[CompactTable_Border_Top][1] = 9;
  EXPECT_EQ(CompactTable_Workbook_XF_getIndex(b.wb, &other, 1), 3);
  EXPECT_EQ(CompactTable_Workbook_XF_getIndex(b.wb, &other, 1), 3);
  // Without search an equal XF is appended; a later search finds the first.
  EXPECT_EQ(CompactTable_Workbook_XF_getIndex(b.wb, &xf, 0), 4);
  EXPECT_EQ(CompactTable_Workbook_XF_getIndex(b.wb, &xf, 1), 0);
  // The format code of an XF's own is compared by text and copied.
  uint16_t *code = dup("0.0");
  xf.pfmt = code;
  int withCode = CompactTable_Workbook_XF_getIndex(b.wb, &xf, 1);
  // Entries 0 to 4 exist and none has a format code, so this XF is new although its other fields
  // equal entry 0.
  EXPECT_EQ(withCode, 5);
  xf.pfmt = dup("0.0");
  // The first text is freed before the next lookup. That lookup can only match if the stored entry
  // kept its own copy and compares characters, not addresses.
  Pal_Mem_free(code);
  EXPECT_EQ(CompactTable_Workbook_XF_getIndex(b.wb, &xf, 1), withCode);
  Pal_Mem_free(xf.pfmt);
  // This function returns an index, so failure is -1 and not an error code.
  EXPECT_EQ(CompactTable_Workbook_XF_getIndex(nullptr, &xf, 1), -1);
}

TEST(Workbook, XfListStopsBelowTheNoneIndex) {
  Book b;
  CompactTable_XF xf = {};
  // Fills indexes 0 to 0xFFFE. Appending without a search avoids comparing each new XF with all
  // the earlier ones, and the font number makes every entry distinct.
  for (int i = 0; i < 0xFFFF; i++) {
    xf.font = (uint16_t)i;
    ASSERT_EQ(CompactTable_Workbook_XF_getIndex(b.wb, &xf, 0), i);
  }
  EXPECT_EQ(CompactTable_Workbook_XF_getIndex(b.wb, &xf, 0), -1);
  int index = 0;
  // The same refusal seen through the call that reports a code: 14, with the index set to -1.
  EXPECT_EQ(CompactTable_Workbook_appendXF(b.wb, &xf, &index), 14);
  EXPECT_EQ(index, -1);
  // A full list can still be searched: the XF with font 77 was stored at index 77.
  xf.font = 77;
  EXPECT_EQ(CompactTable_Workbook_XF_getIndex(b.wb, &xf, 1), 77);
}

// The angle is in the high byte of grbit2. Up to 90 it is the angle itself, from 91 to 180 it
// stands for 90 minus the value, so 135 means -45, and 255 reads as 0.
TEST(Workbook, RotationAndWrap) {
  struct Case {
    int stored;
    int degrees;
  } cases[] = {{0, 0}, {45, 45}, {90, 90}, {91, -1}, {135, -45}, {180, -90}, {255, 0}};
  for (const Case &c : cases) {
    CompactTable_XF xf = {};
    xf.grbit2 = (uint16_t)(c.stored << 8 | 0x0B);
    EXPECT_EQ(CompactTable_XF_getRotationAngle(&xf), c.degrees) << c.stored;
    // 255 can't make the round trip, since its 0 degrees are written back as 0. For the others the
    // low byte 0x0B must survive: setting -45 gives 0x870B.
    if (c.stored <= 180) {
      CompactTable_XF set = {};
      set.grbit2 = 0x0B;
      CompactTable_XF_setRotationAngle(&set, c.degrees);
      EXPECT_EQ(set.grbit2, xf.grbit2) << c.degrees;
    }
  }
  EXPECT_EQ(CompactTable_XF_getRotationAngle(nullptr), 0);
  CompactTable_XF xf = {};
  EXPECT_EQ(CompactTable_XF_getWrap(&xf), Edr_StyleV_Nowrap);
  // Bit 8 of grbit2 alone decides the wrap here.
  xf.grbit2 = 8;
  EXPECT_EQ(CompactTable_XF_getWrap(&xf), Edr_StyleV_Wrap);
}

TEST(Workbook, DxfListsAndStyles) {
  Book b;
  // A list must be created before entries can be added to it.
  EXPECT_EQ(CompactTable_addDxf(b.wb, 1), nullptr);
  ASSERT_EQ(CompactTable_createDxfList(b.wb, 1, 2), 0);
  // The list was created with 2 and still takes five entries. Each must arrive with a null fill,
  // including those beyond the first two.
  for (int i = 0; i < 5; i++) {
    CompactTable_Dxf *d = CompactTable_addDxf(b.wb, 1);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->fill, nullptr);
    d->fill = Pal_Mem_malloc(8);
  }
  EXPECT_EQ(CompactTable_lastDxf(b.wb, 1), CompactTable_nthDxf(b.wb, 1, 4));
  EXPECT_EQ(CompactTable_nthDxf(b.wb, 1, 5), nullptr);
  // List 0 was never created; asking for its last entry gives null.
  EXPECT_EQ(CompactTable_lastDxf(b.wb, 0), nullptr);
  EXPECT_EQ(CompactTable_Workbook_addStyle(b.wb, 0x01020304), 0);
  EXPECT_EQ(b.wb->builtInStyleCount, 1);
}

TEST(Workbook, ExternalSheetsResolveToTheirSheets) {
  Book b;
  b.add(0, "A");
  CompactTable_Worksheet *second = b.add(0, "B");
  auto *self = (CompactTable_SupportingWorkbook *)Pal_Mem_calloc(1, sizeof(CompactTable_SupportingWorkbook));
  auto *other = (CompactTable_SupportingWorkbook *)Pal_Mem_calloc(1, sizeof(CompactTable_SupportingWorkbook));
  // The file name is what makes this workbook an external one; self has none and stands for the
  // workbook itself. The 4 bytes include the terminating zero.
  other->file = (char *)Pal_Mem_malloc(4);
  memcpy(other->file, "x.x", 4);
  self->next = other;
  b.wb->supportingWorkbooks = self;
  b.wb->supportingWorkbookCount = 2;
  b.wb->externalSheets = (CompactTable_ExternalSheet *)Pal_Mem_calloc(3, sizeof(CompactTable_ExternalSheet));
  // The first number picks the supporting workbook, the other two the range of sheets in it.
  // Entries 0 and 2 name the second sheet of this workbook, entry 1 a sheet of the other file.
  b.wb->externalSheets[0] = {0, 1, 1};
  b.wb->externalSheets[1] = {1, 1, 1};
  b.wb->externalSheets[2] = {0, 1, 1};
  b.wb->externalSheetCount = 3;

  uint16_t sheet = 0;
  int external = 0;
  EXPECT_EQ(CompactTable_Linked_getWorksheetIndex(b.wb, 0, &sheet, &external), 0);
  EXPECT_EQ(sheet, 1);
  EXPECT_EQ(external, 0);
  EXPECT_EQ(CompactTable_Linked_getWorksheetIndex(b.wb, 1, &sheet, &external), 0);
  EXPECT_EQ(external, 1);
  // Three entries end at index 2, so 3 is refused.
  EXPECT_EQ(CompactTable_Linked_getWorksheetIndex(b.wb, 3, &sheet, &external), 8);
  EXPECT_EQ(CompactTable_Linked_getWorksheetIndex(nullptr, 0, &sheet, &external), 16);

  int count = 0;
  int *indexes = nullptr;
  ASSERT_EQ(CompactTable_getLinkedWorksheetIndices(b.wb, second, &count, &indexes), 0);
  // The search runs the other way, from sheet to entries. Entry 1 has the same sheet number but
  // belongs to the other workbook, so only 0 and 2 are listed.
  ASSERT_EQ(count, 2);
  EXPECT_EQ(indexes[0], 0);
  EXPECT_EQ(indexes[1], 2);
  Pal_Mem_free(indexes);
  // No entry names the first sheet. The pointer still holds the array just freed, so the call must
  // set it to null itself.
  ASSERT_EQ(CompactTable_getLinkedWorksheetIndices(b.wb, b.wb->sheets, &count, &indexes), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(indexes, nullptr);
}

TEST(KeptRecords, StoreOrderBlocksAndErrors) {
  CompactTable_Record *head = nullptr, *tail = nullptr, *r = nullptr;
  // An empty list takes the first entry as head and tail whichever end.
  ASSERT_EQ(CompactTable_Record_store(&head, &tail, 0, 0x00FC, 100, 20, &r), 0);
  EXPECT_EQ(head, r);
  EXPECT_EQ(tail, r);
  // A shared-string record and its continuations: one entry whose block
  // covers exactly the continuation records after its body.
  EXPECT_EQ(CompactTable_Record_setBlockOffset(r, 120), 0);
  // Two continuation records, each a 4-byte header and 50 bytes of body, make 108.
  EXPECT_EQ(CompactTable_Record_setBlockLength(r, 2 * (4 + 50)), 0);
  EXPECT_EQ(CompactTable_Record_getBlockOffset(r), 20u + 100u);
  EXPECT_EQ(CompactTable_Record_getBlockLength(r), 108u);
  CompactTable_Record *bof = nullptr, *eof = nullptr;
  // The third argument picks the end: 0 puts the entry in front, 1 behind. The order becomes bof,
  // r, eof.
  ASSERT_EQ(CompactTable_Record_store(&head, &tail, 0, 0x0809, 0, 0, &bof), 0);
  ASSERT_EQ(CompactTable_Record_store(&head, &tail, 1, 0x000A, 0, 0, &eof), 0);
  EXPECT_EQ(head, bof);
  EXPECT_EQ(tail, eof);
  EXPECT_EQ(CompactTable_Record_getNext(bof), r);
  EXPECT_EQ(CompactTable_Record_getNext(r), eof);
  EXPECT_EQ(CompactTable_Record_getType(eof), 0x000A);
  // No block: 0.
  EXPECT_EQ(CompactTable_Record_getBlockOffset(bof), 0u);
  EXPECT_EQ(CompactTable_Record_getBlockLength(nullptr), 0u);
  // Any other end is refused with 8 and the result is cleared. The entry r named before stays in
  // the list, which destroyAll frees.
  EXPECT_EQ(CompactTable_Record_store(&head, &tail, 2, 1, 1, 1, &r), 8);
  EXPECT_EQ(r, nullptr);
  EXPECT_EQ(CompactTable_Record_setOffset(nullptr, 1), 16);
  EXPECT_EQ(CompactTable_Record_setBlockLength(nullptr, 1), 16);
  CompactTable_Record_destroyAll(&head, &tail);
  EXPECT_EQ(head, nullptr);
  EXPECT_EQ(tail, nullptr);
}

namespace {

// One run of the allocation test: it must return an error or finish, and destroy the workbook
// either way. Once err is set, the remaining steps are skipped, so nothing works on a half-built
// workbook.
int buildAndDestroy(void *) {
  CompactTable_Workbook *wb = nullptr;
  int err = CompactTable_Workbook_create(0, &wb);
  for (int i = 0; err == 0 && i < 6; i++) {
    CompactTable_SharedString s = {};
    // Six offers of two texts exercise both ways through addString: two are appended and four
    // match an earlier entry.
    s.text = ustrdupchar(i % 2 ? "odd" : "even");
    if (s.text == nullptr) err = 1;
    int32_t at;
    if (err == 0) err = CompactTable_SharedStrings_addString(wb, &s, &at);
    CompactTable_XF xf = {};
    xf.font = (uint16_t)i;
    if (err == 0 && CompactTable_Workbook_XF_getIndex(wb, &xf, 1) < 0) err = 1;
    if (err == 0) err = CompactTable_Workbook_setFormatString(wb, 164 + i, ustrdupchar("0.0"));
    uint16_t *name = err == 0 ? CompactTable_Workbook_getUniqueNewSheetName(wb) : nullptr;
    if (err == 0 && name == nullptr) err = 1;
    if (err == 0) err = CompactTable_Workbook_addChart(wb, name, nullptr);
    // Freed whether or not the chart was added; after an earlier error the name is null here.
    Pal_Mem_free(name);
    if (err == 0) err = CompactTable_Record_store(&wb->keptFirst, &wb->keptLast, 1, 1, 2, 3, nullptr);
  }
  // Index 0 has three references, so this drops one and the text stays for destroy to free.
  if (err == 0) CompactTable_SharedString_release(wb, 0);
  CompactTable_Workbook_destroy(wb);
  return err;
}

} // namespace

TEST(Workbook, EveryAllocationFailureIsCleanAndLeakFree) {
  Pal_Mem_Test_Report r;
  EXPECT_EQ(Pal_Mem_Test_everyFailure(buildAndDestroy, nullptr, Pal_Mem_Test_AllowRecovery, &r), 0)
      << "allocation " << r.failedAt << " fault " << r.fault;
  // Guards against an empty pass: if hardly any allocation were reached, the check above would
  // prove little.
  EXPECT_GT(r.runs, 10u);
}
