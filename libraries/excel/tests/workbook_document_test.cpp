// A workbook kept on a document: found again by its owner, not confused with
// other private data, and freed with the document together with its tables.
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "libraries/edr/tree/edr_primitive.h"
#include "libraries/edr/tree/edr_privdata.h"
#include "libraries/edr/tests/edr_fixture.h"
#include "libraries/excel/compact_table.h"
#include "libraries/strings/text/ustring.h"

namespace {
// Copies 16-bit units up to the zero terminator, so the result can be compared with u"" literals.
// A null pointer gives an empty string, so an expectation on the result cannot tell null from
// empty text.
std::u16string str16(const uint16_t *s) {
  std::u16string out;
  for (; s != nullptr && *s != 0; s++) out += (char16_t)*s;
  return out;
}
// Handed to Edr_Obj_setPrivData together with a Pal_Mem_malloc block. It has to release that block
// through Pal_Mem, or the byte count at the end of the test would not return to its start.
void freeOther(void *data, Edr_Obj, uint32_t) { Pal_Mem_free(data); }
} // namespace

// The test frees only its name buffers and the dump. The workbook, its sheets, strings and cells
// are left to the document, so the closing byte count balances only if the document's teardown
// releases them all.
TEST_F(EdrTest, AWorkbookIsKeptOnItsDocumentAndFreedWithIt) {
  size_t before = Pal_Mem_Test_allocatedBytes();
  withDoc([&](Edr *&doc, Edr_Obj root) {
    EXPECT_EQ(CompactTable_Workbook_retrieveFromEdr(doc), nullptr);
    EXPECT_EQ(CompactTable_Workbook_retrieveFromEdr(nullptr), nullptr);
    // Private data of another owner is no workbook.
    ASSERT_EQ(Edr_Obj_setPrivData(doc, root, Pal_Mem_malloc(8), nullptr, nullptr, freeOther), 0);
    EXPECT_EQ(CompactTable_Workbook_retrieveFromEdr(doc), nullptr);

    CompactTable_Workbook *wb = nullptr;
    ASSERT_EQ(CompactTable_Workbook_create(0, &wb), 0);
    // A refused add leaves the workbook with the caller: the same pointer is added successfully on
    // the next line.
    EXPECT_EQ(CompactTable_Workbook_addToEdr(wb, nullptr), 16);
    ASSERT_EQ(CompactTable_Workbook_addToEdr(wb, doc), 0);
    EXPECT_EQ(CompactTable_Workbook_retrieveFromEdr(doc), wb);
    char *dump = Edr_Obj_getPrivDataDump(doc, root);
    EXPECT_STREQ(dump, "CompactTable_Workbook");
    Pal_Mem_free(dump);

    // Two sheets with strings, XFs and cells, their tables held by objects.
    for (int i = 0; i < 2; i++) {
      CompactTable_TableSizes *sizes = CompactTable_createTableSizes(20, 5, 7000);
      CompactTable *t = nullptr;
      ASSERT_EQ(CompactTable_create(&sizes, &t), 0);
      // The caller owns this buffer and frees it right after addTable. The name is read back after
      // the loop, so the sheet cannot depend on this pointer.
      uint16_t *name = CompactTable_Workbook_getUniqueNewSheetName(wb);
      ASSERT_EQ(CompactTable_Workbook_addTable(wb, t, name, nullptr), 0);
      Pal_Mem_free(name);
      CompactTable_SharedString s = {};
      // Both rounds add equal text from separate allocations. The second is expected to find the
      // first entry, which is why entry 0 ends with two references.
      s.text = ustrdupchar("shared");
      int32_t index = -1;
      ASSERT_EQ(CompactTable_SharedStrings_addString(wb, &s, &index), 0);
      CompactTable_CellAddress a = {3, 1};
      CompactTable_CellData *cell = CompactTable_getCellAtAddress(t, &a, 1);
      cell->type = CompactTable_CellType_SharedString;
      cell->sharedString = index;
      // The cell points at the shared entry's own text instead of a copy, so this buffer must be
      // released once and not again for each cell.
      cell->text = wb->sharedStrings[index].text;
      CompactTable_XF xf = {};
      xf.font = (uint16_t)i;
      EXPECT_GE(CompactTable_Workbook_XF_getIndex(wb, &xf, 1), 0);
      ASSERT_EQ(Edr_Primitive_compactTable(doc, root, 2, nullptr, t), 0);
    }
    EXPECT_EQ(str16(CompactTable_Worksheet_getName(CompactTable_Workbook_getWorksheetByIndex(wb, 1))), u"Sheet1");
    EXPECT_EQ(wb->sharedStrings[0].references, 2u);
  });
  EXPECT_EQ(Pal_Mem_Test_allocatedBytes(), before);
}

#include <vector>

#include "libraries/edr/tree/edr_sections.h"
#include "libraries/edr/tree/edr_sectiontext.h"

namespace {

// The collecting callback receives only this struct, so buffer must be the same array that is
// passed to Edr_getSectionText.
struct Chunks {
  std::string text;
  char *buffer;
};

// Appends, so text has to be cleared between sections. The buffer must be zero-terminated at each
// call.
int collect(void *data) {
  Chunks *c = (Chunks *)data;
  c->text += c->buffer;
  return 0;
}

// A sheet table named name with the given cells: each a text, several runs
// joined by '|'.
CompactTable *sheetWith(CompactTable_Workbook *wb, const char *name,
                        std::vector<std::tuple<int, int, std::string>> cells) {
  CompactTable_TableSizes *sizes = CompactTable_createTableSizes(20, 5, 7000);
  CompactTable *t = nullptr;
  EXPECT_EQ(CompactTable_create(&sizes, &t), 0);
  uint16_t *n = ustrdupchar(name);
  EXPECT_EQ(CompactTable_Workbook_addTable(wb, t, n, nullptr), 0);
  Pal_Mem_free(n);
  for (auto &[row, column, text] : cells) {
    CompactTable_CellAddress a = {row, column};
    CompactTable_CellData *cell = CompactTable_getCellAtAddress(t, &a, 1);
    // Only the first '|' splits, so a cell gets at most two runs: "b|c" gives "b" and "c", while
    // "a|b|c" would give "a" and "b|c". Without a bar, substr(0, npos) keeps the whole text.
    size_t bar = text.find('|');
    cell->type = CompactTable_CellType_Unicode;
    cell->text = ustrdupchar(text.substr(0, bar).c_str());
    if (bar != std::string::npos) {
      auto *run = (CompactTable_CellData *)Pal_Mem_calloc(1, sizeof(CompactTable_CellData));
      *run = *cell;
      // The struct copy also took over the first run's text pointer and link. Both are replaced
      // before the run is attached, otherwise two runs would share one text buffer.
      CompactTable_CellData_setNextRun(run, nullptr);
      run->text = ustrdupchar(text.substr(bar + 1).c_str());
      CompactTable_CellData_setNextRun(cell, run);
    }
  }
  return t;
}

} // namespace

TEST_F(EdrTest, SheetsGiveTheirSectionTextAndDeletedStringsToThePurge) {
  withDoc([&](Edr *&doc, Edr_Obj root) {
    CompactTable_Workbook *wb = nullptr;
    ASSERT_EQ(CompactTable_Workbook_create(0, &wb), 0);
    ASSERT_EQ(CompactTable_Workbook_addToEdr(wb, doc), 0);
    CompactTable *first = sheetWith(wb, "Costs", {{0, 0, "a"}, {0, 2, "b|c"}, {3, 1, "d"}, {4, 0, ""}});
    CompactTable *second = sheetWith(wb, "Plan", {{1, 1, "x"}});
    // Each table goes into its own group, appended in order, so section 0 is "Costs" and section 1
    // is "Plan".
    for (CompactTable *t : {first, second}) {
      Edr_Obj section = nullptr;
      ASSERT_EQ(Edr_Primitive_group(doc, root, Edr_InsertPosition_LastChild, 0, &section), 0);
      ASSERT_EQ(Edr_Primitive_compactTable(doc, section, Edr_InsertPosition_LastChild, nullptr, t), 0);
      Edr_Obj_releaseHandle(doc, section);
    }
    char buffer[16];
    Chunks c{"", buffer};
    ASSERT_EQ(Edr_getSectionText(doc, 0, collect, &c, buffer, sizeof buffer), 0);
    // The sheet name comes first, then one line per row that has text. Row 0 joins "a" with the
    // runs "b" and "c" to "abc", row 3 gives "d", and row 4, whose only cell is empty, adds no
    // line.
    EXPECT_EQ(c.text, "Costs\nabc\nd\n");
    c.text.clear();
    ASSERT_EQ(Edr_getSectionText(doc, 1, collect, &c, buffer, sizeof buffer), 0);
    EXPECT_EQ(c.text, "Plan\nx\n");

    // A purge takes the deleted strings and gives them back.
    CompactTable_storeDeletedString(wb, ustrdupchar("gone"));
    void *list = nullptr;
    ASSERT_EQ(Edr_getRemovableStrings(doc, &list), 0);
    ASSERT_NE(list, nullptr);
    // The strings have moved to the list, so until they are restored the workbook no longer holds
    // them.
    EXPECT_EQ(wb->deletedStrings, nullptr);
    EXPECT_EQ(str16(((Edr_RemovableString *)list)->text), u"gone");
    Edr_restoreRemovableStrings(doc, list);
    ASSERT_NE(wb->deletedStrings, nullptr);
    EXPECT_EQ(str16(wb->deletedStrings->text), u"gone");
  });
}

TEST_F(EdrTest, WithoutAWorkbookTheRemovableStringsAreNone) {
  withDoc([&](Edr *&doc, Edr_Obj) {
    // Starts non-null so that a call which succeeds without writing the result would fail the
    // check below.
    void *list = (void *)1;
    ASSERT_EQ(Edr_getRemovableStrings(doc, &list), 0);
    EXPECT_EQ(list, nullptr);
    auto *s = (Edr_RemovableString *)Pal_Mem_calloc(1, sizeof(Edr_RemovableString));
    s->text = ustrdupchar("x");
    Edr_restoreRemovableStrings(doc, s); // freed: nobody takes it
  });
}

#include "libraries/edr/tree/edr_focus.h"
#include "libraries/excel/border_lists.h"

TEST_F(EdrTest, RecalculatingTheDocumentRebuildsMarkedBorders) {
  withDoc([&](Edr *&doc, Edr_Obj root) {
    CompactTable_Workbook *wb = nullptr;
    ASSERT_EQ(CompactTable_Workbook_create(1, &wb), 0);
    ASSERT_EQ(CompactTable_Workbook_addToEdr(wb, doc), 0);
    CompactTable *t = sheetWith(wb, "S", {{1, 1, "x"}});
    CompactTable_XF thick = {};
    thick.borderStyle[CompactTable_Border_Left] = CompactTable_Line_Thick;
    CompactTable_XF plain = {};
    // Registered ahead of the thick format, so the thick one cannot be the first entry of the
    // format list.
    CompactTable_Workbook_XF_getIndex(wb, &plain, 0);
    CompactTable_CellAddress a = {1, 1};
    // The lookup passes 0 where sheetWith passed 1, and its result is used directly, so the cell
    // at row 1, column 1 must already have been made by sheetWith.
    CompactTable_getCellAtAddress(t, &a, 0)->xfIndex = (uint16_t)CompactTable_Workbook_XF_getIndex(wb, &thick, 0);
    ASSERT_EQ(Edr_Primitive_compactTable(doc, root, Edr_InsertPosition_LastChild, nullptr, t), 0);
    ASSERT_EQ(createVerticalBorder(t, 1, CompactTable_Border_Mark), 0);
    // Marking only sets up the entry for this line. It holds no segments until the document is
    // recalculated.
    EXPECT_EQ(t->borders->vertical[1].count, 0);
    Edr_recalculateNeeded(doc);
    ASSERT_EQ(Edr_recalculate(doc), 0);
    // One thick cell edge at row 1 cuts the line into three: the stretch before it, the edge
    // itself as segment 1, and the stretch after it. The count is asserted first because the next
    // line indexes the segments.
    ASSERT_EQ(t->borders->vertical[1].count, 3);
    EXPECT_EQ(t->borders->vertical[1].segments[1].style, CompactTable_Line_Thick);
  });
}
