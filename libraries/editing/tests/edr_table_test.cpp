// Table edits and their undo records: merges, unmerges, sizes, rows and
// columns inserted and deleted, worksheets moved and deleted, on sheets
// built through the sheet model and on sheets of corpus workbooks.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>
#include <sstream>

#include "libraries/core/tests/support/tool_runner.h"
#include "libraries/core/agent_list.h"
#include "libraries/docview/hit_test.h"
#include "libraries/layout/visual_traverse.h"
#include "libraries/layout/tests/support/flow_doc.h"
#include "libraries/layout/tests/support/flow_pages.h"
#include "libraries/edr/tree/edr_primitive.h"
#include "libraries/editing/edr_editlock.h"
#include "libraries/editing/edr_sel_cell.h"
#include "libraries/editing/edr_snippet.h"
#include "libraries/editing/edr_table.h"
#include "libraries/editing/tests/edit_fixture.h"
#include "libraries/excel/cell_edit.h"
#include "libraries/excel/cell_format.h"
#include "libraries/excel/compact_table.h"
#include "libraries/excel/sheet_cells.h"
#include "libraries/excel/workbook.h"
#include "libraries/excel/xls_agent.h"
#include "libraries/excel/xls_writer.h"
#include "libraries/files/file.h"
#include "libraries/files/file_fss.h"
#include "libraries/files/url.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "libraries/formula/cell_entry.h"
#include "libraries/excel/formula_list.h"
#include "libraries/formula/ssheet_compiler.h"
#include "libraries/formula/ssheet_language.h"
#include "libraries/formula/ssheet_printer.h"
#include "libraries/formula/ssheet_recalc.h"
#include "libraries/strings/containers/arraylist.h"
#include "libraries/strings/text/ustring.h"

using namespace edit_test;

#ifndef KELDA_CORPUS_DIR
#define KELDA_CORPUS_DIR ""
#endif

// The formula engine's language tables are set up for the sheets. No
// edit makes a call that must run without the document lock while holding
// it.
class TableEdit : public EditTest {
protected:
  int violations = 0;
  void SetUp() override {
    EditTest::SetUp();
    violations = Edr_EditLock_Test_violations();
    run([this] { ASSERT_EQ(SSheet_initialise(ctx), 0); });
  }
  void TearDown() override {
    run([this] { SSheet_finalise(ctx); });
    EXPECT_EQ(Edr_EditLock_Test_violations(), violations) << "a call made under the document write lock";
    EditTest::TearDown();
  }
};

namespace {


CompactTable *sheetOf(Edr_Obj table) { return *Edr_getCompactTableData(table); }

int typeIn(Kelda_Context *ctx, CompactTable *t, int32_t row, int32_t column, const char16_t *text) {
  CompactTable_CellAddress a = {row, column};
  return CompactTable_setCellContent(ctx, t, &a, 0, 0, (const uint16_t *)text, 2);
}

// What an edit and its undo must agree on: sizes, merges, every cell's
// editable content and number format.
std::string sheetDump(Edr *doc, Edr_Obj table) {
  Edr_readLockDocument(doc);
  CompactTable *t = sheetOf(table);
  std::string s = "rows " + std::to_string(t->sizes->rowCount) + " columns " + std::to_string(t->sizes->columnCount);
  s += "\nheights";
  for (int32_t r = 0; r < t->sizes->rowCount; r++) s += " " + std::to_string(CompactTable_getRowHeight(t, r));
  s += "\nwidths";
  for (int32_t c = 0; c < t->sizes->columnCount; c++) s += " " + std::to_string(t->sizes->columnChars[c]);
  s += "\nmerges";
  std::vector<std::string> merges;
  for (int i = 0; i < t->store->mergeCount; i++) {
    const CompactTable_MergeArea &m = t->store->merges[i];
    merges.push_back(" " + std::to_string(m.firstColumn) + "," + std::to_string(m.firstRow) + "-" +
                     std::to_string(m.lastColumn) + "," + std::to_string(m.lastRow));
  }
  std::sort(merges.begin(), merges.end());
  for (auto &m : merges) s += m;
  std::vector<CompactTable_CellAddress> cells;
  for (int32_t i = 0; i < t->store->count; i++) cells.push_back({CompactTable_CellStore_row(t->store, i), CompactTable_CellStore_column(t->store, i)});
  for (auto a : cells) {
    CompactTable_CellAddress at = a;
    uint16_t *text = nullptr;
    CompactTable_getCellContent(t->context, t, &at, &text);
    if (text != nullptr && text[0] != 0) {
      uint16_t *code = nullptr;
      CompactTable_getCellFormatString(t->context, t, &a, &code);
      // A built-in code and its custom twin differ only in case.
      for (uint16_t *c = code; c != nullptr && *c != 0; c++)
        if (*c >= 'A' && *c <= 'Z') *c = (uint16_t)(*c + 32);
      s += "\n" + std::to_string(a.row) + "," + std::to_string(a.column) + " " + utf8(u16(text)) + " [" +
           utf8(u16(code)) + "]";
      Pal_Mem_free(code);
    }
    Pal_Mem_free(text);
  }
  Edr_readUnlockDocument(doc);
  return s;
}

// What a shell command prints on its standard output.
std::string runCommand(const std::string &command) { return KeldaTest_runTool(command); }

// Reads the workbook at url into doc through the agent: its first sheet's
// table (not claimed), or null when the read fails.
Edr_Obj loadWorkbook(Kelda_Context *ctx, Edr *doc, Edr_Obj root, Url *url) {
  DocumentAgent agent = {};
  File *f = nullptr;
  int err = DA_Excel_initialise(ctx, &agent);
  if (err == 0) err = File_open(url, File_Mode_Read, &f, nullptr, ctx);
  if (err == 0) err = agent.translate(ctx, &agent, nullptr, f, doc, root);
  if (agent.finalise != nullptr) agent.finalise(ctx, &agent);
  Edr_Obj table = nullptr;
  for (Edr_Obj s = Edr_getFirstObjectInGroup(root); err == 0 && s != nullptr && table == nullptr; s = s->next)
    for (Edr_Obj c = Edr_getFirstObjectInGroup(s); c != nullptr && table == nullptr; c = c->next)
      if (Edr_getObjectType(c) == Edr_ObjectType_CompactTable) table = c;
  return table;
}

int undo(Edr *doc) { return Edr_ChangeSet_switchToVersion(doc, Edr_ChangeSet_getCurrentVersion(doc) - 1); }
int redo(Edr *doc) { return Edr_ChangeSet_switchToVersion(doc, Edr_ChangeSet_getCurrentVersion(doc) + 1); }

// A workbook document with one 12 x 6 sheet: numbers, a formula, a text,
// a taller row and a merged area.
struct Book {
  Edr *doc;
  CompactTable_Workbook *wb = nullptr;
  Edr_Obj section = nullptr;
  Edr_Obj table = nullptr;

  Book(Kelda_Context *ctx, Edr *doc, Edr_Obj root, int sheets = 1, int rows = 12, bool large = false) : doc(doc) {
    EXPECT_EQ(CompactTable_Workbook_create(large, &wb), 0);
    EXPECT_EQ(CompactTable_Workbook_addToEdr(wb, doc), 0);
    // Sixteen XFs, 15 the default, as a binary workbook has.
    CompactTable_XF xf = {};
    for (int i = 0; i < 16; i++) {
      xf.font = (uint16_t)i;
      EXPECT_GE(CompactTable_Workbook_XF_getIndex(wb, &xf, 0), 0);
    }
    wb->defaultXf = 15;
    for (int i = 0; i < sheets; i++) {
      Edr_Obj group = nullptr;
      EXPECT_EQ(Edr_Primitive_group(doc, root, Edr_InsertPosition_LastChild, 0, &group), 0);
      CompactTable_TableSizes *sizes = CompactTable_createTableSizes(rows, 6, 6002);
      CompactTable *t = nullptr;
      EXPECT_EQ(CompactTable_create(&sizes, &t), 0);
      uint16_t *name = CompactTable_Workbook_getUniqueNewSheetName(wb);
      EXPECT_EQ(CompactTable_Workbook_addTable(wb, t, name, nullptr), 0);
      Pal_Mem_free(name);
      Edr_Obj obj = nullptr;
      EXPECT_EQ(Edr_Primitive_compactTable(doc, group, Edr_InsertPosition_LastChild, &obj, t), 0);
      if (i == 0) {
        section = group;
        table = obj;
        EXPECT_EQ(typeIn(ctx, t, 0, 0, u"1"), 0);
        EXPECT_EQ(typeIn(ctx, t, 1, 0, u"2"), 0);
        EXPECT_EQ(typeIn(ctx, t, 2, 0, u"=A1+A2"), 0);
        EXPECT_EQ(typeIn(ctx, t, 1, 1, u"text"), 0);
        EXPECT_EQ(typeIn(ctx, t, 3, 2, u"3.5"), 0);
        EXPECT_EQ(typeIn(ctx, t, 4, 1, u"merged"), 0);
        CompactTable_setRowHeight(ctx, t, 1, 30000);
        CompactTable_MergeArea area = {1, 4, 2, 5};
        EXPECT_EQ(CompactTable_addMergeArea(ctx, t, &area, 0), 0);
      } else {
        Edr_Obj_releaseHandle(doc, obj);
      }
      if (i != 0) Edr_Obj_releaseHandle(doc, group);
    }
  }
  ~Book() {
    Edr_Obj_releaseHandle(doc, table);
    Edr_Obj_releaseHandle(doc, section);
  }
};

struct Step {
  const char *name;
  std::function<int(Edr *, Edr_Obj)> edit;
};

const std::vector<Step> &steps() {
  static const std::vector<Step> list = {
      {"merge a block with content", [](Edr *d, Edr_Obj t) { return Edr_Table_mergeCells(d, t, 0, 0, 1, 1); }},
      {"merge over an empty first cell", [](Edr *d, Edr_Obj t) { return Edr_Table_mergeCells(d, t, 1, 3, 2, 3); }},
      {"unmerge", [](Edr *d, Edr_Obj t) { return Edr_Table_unmergeCells(d, t, 0, 0, 5, 11); }},
      {"row sizes", [](Edr *d, Edr_Obj t) { return Edr_Table_setRowSize(d, t, 0, 2, 40000); }},
      {"column sizes", [](Edr *d, Edr_Obj t) { return Edr_Table_setColumnSize(d, t, 1, 2, 100000); }},
      {"insert rows", [](Edr *d, Edr_Obj t) { return Edr_Table_addRow(d, t, 1, 2); }},
      {"insert a column", [](Edr *d, Edr_Obj t) { return Edr_Table_addColumn(d, t, 0, 1); }},
      {"delete rows with a formula's inputs", [](Edr *d, Edr_Obj t) { return Edr_Table_deleteRow(d, t, 0, 2); }},
      {"delete the first row of a merged area", [](Edr *d, Edr_Obj t) { return Edr_Table_deleteRow(d, t, 4, 1); }},
      {"delete a column", [](Edr *d, Edr_Obj t) { return Edr_Table_deleteColumn(d, t, 1, 1); }},
  };
  return list;
}

// Each step changes the sheet; undo gives back the sheet before it and
// redo the sheet after it.
void checkSteps(Edr *doc, Edr_Obj table) {
  for (const Step &s : steps()) {
    SCOPED_TRACE(s.name);
    std::string before = sheetDump(doc, table);
    ASSERT_EQ(s.edit(doc, table), 0);
    std::string after = sheetDump(doc, table);
    if (std::string(s.name) != "unmerge") { EXPECT_NE(after, before); } // a workbook may hold no merged area
    ASSERT_EQ(undo(doc), 0);
    EXPECT_EQ(sheetDump(doc, table), before);
    ASSERT_EQ(redo(doc), 0);
    EXPECT_EQ(sheetDump(doc, table), after);
    ASSERT_EQ(undo(doc), 0);
  }
}

} // namespace

TEST_F(TableEdit, EachEditIsUndoneAndRedoneWhole) {
  withDoc([&](Edr *&doc, Edr_Obj root) {
    Book b(ctx, doc, root);
    checkSteps(doc, b.table);
  });
}

// An object attached to cells follows inserted and deleted lines, and
// their undo and redo, once for each edit (lines brought back inside it do
// not widen it again).
TEST_F(TableEdit, AttachedObjectsFollowEditsAndTheirUndo) {
  withDoc([&](Edr *&doc, Edr_Obj root) {
    Book b(ctx, doc, root);
    ASSERT_EQ(Edr_writeLockDocument(doc), 0);
    ASSERT_EQ(CompactTable_attachObject(sheetOf(b.table), nullptr, 6, 3, 7, 3, nullptr, 0), 0);
    Edr_writeUnlockDocument(doc);
    auto range = [&]() {
      Edr_readLockDocument(doc);
      CompactTable_AttachedKind *k = CompactTable_getAttachedObjectList(sheetOf(b.table), nullptr);
      CompactTable_AttachedObject *o = k != nullptr ? k->first : nullptr;
      std::string r = o == nullptr ? "gone"
                                   : std::to_string(o->firstRow) + "," + std::to_string(o->firstColumn) + ":" +
                                         std::to_string(o->lastRow) + "," + std::to_string(o->lastColumn);
      Edr_readUnlockDocument(doc);
      return r;
    };
    ASSERT_EQ(Edr_Table_addRow(doc, b.table, 1, 2), 0);
    EXPECT_EQ(range(), "8,3:9,3");
    ASSERT_EQ(undo(doc), 0);
    EXPECT_EQ(range(), "6,3:7,3");
    ASSERT_EQ(redo(doc), 0);
    EXPECT_EQ(range(), "8,3:9,3");
    ASSERT_EQ(undo(doc), 0);
    // Columns before it; then a row through it.
    ASSERT_EQ(Edr_Table_deleteColumn(doc, b.table, 0, 2), 0);
    EXPECT_EQ(range(), "6,1:7,1");
    ASSERT_EQ(undo(doc), 0);
    EXPECT_EQ(range(), "6,3:7,3");
    ASSERT_EQ(Edr_Table_deleteRow(doc, b.table, 7, 1), 0);
    EXPECT_EQ(range(), "6,3:6,3");
  });
}

// A new row takes its neighbours' formats, but a deleted row brought back
// by undo is as it was: no cell where it had none.
TEST_F(TableEdit, UndoneDeletionsComeBackWithoutInheritedCells) {
  withDoc([&](Edr *&doc, Edr_Obj root) {
    Book b(ctx, doc, root);
    ASSERT_EQ(Edr_writeLockDocument(doc), 0);
    CompactTable *t = sheetOf(b.table);
    CompactTable_XF xf = b.wb->xfs[15];
    xf.fls = 1;
    xf.icvFore = 10;
    int filled = -1;
    ASSERT_EQ(getOrCreateXFi(t, &xf, &filled), 0);
    for (int32_t r : {7, 9}) {
      CompactTable_CellAddress a = {r, 3};
      CompactTable_getCellAtAddress(t, &a, 1)->xfIndex = (uint16_t)filled;
    }
    CompactTable_cellXfChanged(t);
    Edr_writeUnlockDocument(doc);
    auto cellAt = [&](int32_t r) {
      Edr_readLockDocument(doc);
      CompactTable_CellAddress a = {r, 3};
      CompactTable_CellData *c = CompactTable_getCellAtAddress(sheetOf(b.table), &a, 0);
      int xfIndex = c != nullptr ? c->xfIndex : -1;
      Edr_readUnlockDocument(doc);
      return xfIndex;
    };
    ASSERT_EQ(Edr_Table_addRow(doc, b.table, 8, 1), 0); // inserted: inherits
    EXPECT_EQ(cellAt(8), filled);
    ASSERT_EQ(undo(doc), 0);
    EXPECT_EQ(cellAt(8), -1);
    for (int pass = 0; pass < 2; pass++) {
      ASSERT_EQ(Edr_Table_deleteRow(doc, b.table, 8, 1), 0);
      EXPECT_EQ(cellAt(8), filled); // the row below moved up
      ASSERT_EQ(undo(doc), 0);
      EXPECT_EQ(cellAt(8), -1);
      EXPECT_EQ(cellAt(9), filled);
      ASSERT_EQ(redo(doc), 0);
      ASSERT_EQ(undo(doc), 0);
    }
  });
}

TEST_F(TableEdit, RefusalsLeaveTheSheetAndHistoryAlone) {
  withDoc([&](Edr *&doc, Edr_Obj root) {
    Book b(ctx, doc, root);
    CompactTable *t = sheetOf(b.table);
    std::string before = sheetDump(doc, b.table);
    int versions = Edr_ChangeSet_getCurrentVersion(doc);
    EXPECT_EQ(Edr_Table_mergeCells(doc, b.table, 0, 3, 1, 2), 8); // rows swapped
    EXPECT_EQ(Edr_Table_unmergeCells(doc, b.table, 2, 0, 1, 1), 8);
    EXPECT_EQ(Edr_Table_mergeCells(doc, b.section, 0, 0, 1, 1), 1543);
    EXPECT_EQ(Edr_Table_setRowSize(doc, b.table, 3, 2, 1000), 8);
    EXPECT_EQ(Edr_Table_addRow(nullptr, b.table, 0, 1), 1536);
    EXPECT_EQ(Edr_Table_addRow(doc, nullptr, 0, 1), 1537);
    EXPECT_EQ(Edr_Table_deleteColumn(doc, b.section, 0, 1), 1543);
    EXPECT_EQ(Edr_Table_addRow(doc, b.table, 0, 0), 0);
    // A formula in the workbook's last row leaves no room for three rows.
    b.wb->lastRow = 11;
    ASSERT_EQ(typeIn(ctx, t, 11, 0, u"=A1"), 0);
    before = sheetDump(doc, b.table);
    EXPECT_EQ(Edr_Table_addRow(doc, b.table, 0, 3), 1574);
    EXPECT_EQ(Edr_Table_addColumn(doc, b.table, 0, 1), 0); // columns have room
    EXPECT_EQ(undo(doc), 0);
    EXPECT_EQ(sheetDump(doc, b.table), before);
    EXPECT_EQ(Edr_ChangeSet_getCurrentVersion(doc), versions);
  });
}

TEST_F(TableEdit, SizesReadTheLargestOfTheRange) {
  withDoc([&](Edr *&doc, Edr_Obj root) {
    Book b(ctx, doc, root);
    int32_t size = -1;
    EXPECT_EQ(Edr_Table_getRowSize(doc, b.table, 1, 1, &size), 0);
    EXPECT_EQ(size, 30000);
    EXPECT_EQ(Edr_Table_getRowSize(doc, b.table, 0, 3, &size), 0);
    EXPECT_EQ(size, 30000);
    ASSERT_EQ(Edr_Table_setColumnSize(doc, b.table, 3, 3, 2 * 65536), 0);
    EXPECT_EQ(Edr_Table_getColumnSize(doc, b.table, 3, 3, &size), 0);
    EXPECT_NEAR(size, 2 * 65536, 700); // stored in 1/256 characters
    EXPECT_EQ(Edr_Table_getColumnSize(doc, b.table, 4, 3, &size), 8);
    EXPECT_EQ(Edr_Table_getColumnSize(doc, b.section, 0, 0, &size), 1543);
  });
}

TEST_F(TableEdit, WorksheetsMoveAndComeBackInOrder) {
  withDoc([&](Edr *&doc, Edr_Obj root) {
    Book b(ctx, doc, root, 3);
    auto order = [&] {
      std::string s;
      for (int i = 0; i < 3; i++) {
        CompactTable_Worksheet *w = CompactTable_Workbook_getWorksheetByIndex(b.wb, i);
        s += w != nullptr ? utf8(u16(CompactTable_Worksheet_getName(w))) + " " : "- ";
      }
      return s;
    };
    const std::string start = order();
    ASSERT_EQ(Edr_ChangeSet_startTransaction(doc), 0);
    ASSERT_EQ(Edr_Table_moveWorksheet(doc, 1, 3), 0);
    Edr_ChangeSet_stopTransaction(doc);
    const std::string moved = order();
    EXPECT_NE(moved, start);
    EXPECT_EQ(moved.substr(moved.rfind(' ', moved.size() - 2) + 1), start.substr(0, start.find(' ') + 1));
    ASSERT_EQ(undo(doc), 0);
    EXPECT_EQ(order(), start);
    ASSERT_EQ(redo(doc), 0);
    EXPECT_EQ(order(), moved);

    ASSERT_EQ(Edr_ChangeSet_startTransaction(doc), 0);
    ASSERT_EQ(Edr_Table_deleteWorksheet(doc, 2), 0);
    Edr_ChangeSet_stopTransaction(doc);
    EXPECT_NE(order(), moved);
    ASSERT_EQ(undo(doc), 0);
    EXPECT_EQ(order(), moved);
    ASSERT_EQ(redo(doc), 0);
    EXPECT_EQ(CompactTable_Workbook_getWorksheetByIndex(b.wb, 2), nullptr);
  });
}

TEST_F(TableEdit, ABlankWorksheetJoinsTheWorkbook) {
  withDoc([&](Edr *&doc, Edr_Obj root) {
    Book b(ctx, doc, root);
    EXPECT_EQ(Edr_Table_addBlankWorksheet(doc, 5), 1537);
    ASSERT_EQ(Edr_Table_addBlankWorksheet(doc, 0), 0);
    Edr_Obj first = Edr_getFirstObjectInGroup(b.section);
    ASSERT_EQ(Edr_getObjectType(first), Edr_ObjectType_CompactTable);
    CompactTable *t = sheetOf(first);
    EXPECT_EQ(t->sizes->rowCount, 30);
    EXPECT_EQ(t->sizes->columnCount, 10);
    EXPECT_EQ(CompactTable_getRowHeight(t, 0), 13653);
    EXPECT_EQ(t->workbook, b.wb);
    EXPECT_NE(CompactTable_Workbook_getTableWorksheetByPtr(b.wb, t), nullptr);
  });
}

TEST_F(TableEdit, RestoringAPrivateStringFormatKeepsItsText) {
  withDoc([&](Edr *&doc, Edr_Obj root) {
    Book b(ctx, doc, root);
    CompactTable *t = sheetOf(b.table);
    std::string before = sheetDump(doc, b.table);
    // Text changes of a cell holding a private string and of empty cells:
    // undo empties them and takes their records away again; a text the
    // formula engine refuses does not stop redo.
    ASSERT_EQ(Edr_ChangeSet_startTransaction(doc), 0);
    Edr_writeLockDocument(doc);
    EXPECT_EQ(Edr_ChangeSet_CompactTable_addTextChange(doc, b.table, 1, 1, (const uint16_t *)u"new"), 0);
    EXPECT_EQ(typeIn(ctx, t, 1, 1, u"new"), 0);
    EXPECT_EQ(Edr_ChangeSet_CompactTable_addTextChange(doc, b.table, 7, 3, (const uint16_t *)u"=1+"), 0);
    EXPECT_EQ(typeIn(ctx, t, 7, 3, u"=1+"), 0x6700); // refused: redo meets the same refusal and goes on
    EXPECT_EQ(Edr_ChangeSet_CompactTable_addTextChange(doc, b.table, 8, 3, (const uint16_t *)u"9"), 0);
    EXPECT_EQ(typeIn(ctx, t, 8, 3, u"9"), 0);
    Edr_writeUnlockDocument(doc);
    Edr_ChangeSet_stopTransaction(doc);
    std::string after = sheetDump(doc, b.table);
    EXPECT_NE(after.find("1,1 new"), std::string::npos) << after;
    ASSERT_EQ(undo(doc), 0);
    EXPECT_EQ(sheetDump(doc, b.table), before);
    CompactTable_CellAddress typed = {8, 3};
    EXPECT_EQ(CompactTable_getCellAtAddress(t, &typed, 0), nullptr);
    ASSERT_EQ(redo(doc), 0);
    EXPECT_EQ(sheetDump(doc, b.table), after);
  });
}

TEST_F(TableEdit, CorpusSheetsUndoEveryEdit) {
  if (access(KELDA_CORPUS_DIR, R_OK) != 0) GTEST_SKIP() << "no corpus";
  for (const char *file : {"xls/SharedFormulaTest.xls", "xls/Formate.xls", "xls/61045_govdocs1_626534.xls"}) {
    SCOPED_TRACE(file);
    withDoc([&](Edr *&doc, Edr_Obj root) {
      std::string text = std::string("file://root") + KELDA_CORPUS_DIR + "/" + file;
      uint16_t *wide = ustrdupchar(text.c_str());
      Url *url = Url_createPrivate(wide);
      Pal_Mem_free(wide);
      Edr_Obj table = loadWorkbook(ctx, doc, root, url);
      Url_destroy(url);
      ASSERT_NE(table, nullptr);
      checkSteps(doc, table);
    });
  }
}

/* ---- the cell selection kind ---- */

namespace {

std::string cellText(Edr *doc, Edr_Obj table, int32_t row, int32_t column) {
  Edr_readLockDocument(doc);
  CompactTable_CellAddress a = {row, column};
  uint16_t *text = nullptr;
  CompactTable *t = sheetOf(table);
  CompactTable_getCellContent(t->context, t, &a, &text);
  Edr_readUnlockDocument(doc);
  std::string s = utf8(u16(text));
  Pal_Mem_free(text);
  return s;
}

int selectCells(Edr *doc, Edr_Obj table, int32_t r0, int32_t c0, int32_t r1, int32_t c1) {
  CompactTable_CellAddress s = {r0, c0}, e = {r1, c1};
  return Edr_Sel_setTableColumnRow(doc, table, &s, &e);
}

std::u16string marked(const char16_t *text, int32_t row, int32_t column) {
  uint16_t m[32];
  Edr_Sel_Cell_writeMarker(m, row, column);
  return std::u16string(text) + std::u16string((const char16_t *)m);
}

} // namespace

TEST(CellMarker, OnlyAMarkerWithAWholeAddressMovesReferences) {
  struct Case {
    std::u16string text;
    int found;
    int32_t row, column;
    std::u16string left;
  } cases[] = {
      {marked(u"=A1", 2, 3), 1, 2, 3, u"=A1"},
      {marked(u"=A1", 150000, 1200), 1, 150000, 1200, u"=A1"}, // beyond five and three digits
      {std::u16string(u"=A1\u0003\u0006\u0005\u0014\u0018\u0012") + u"12 3", 1, 12, 3, u"=A1"},
      {std::u16string(u"x\u0003\u0006\u0005\u0014\u0018\u0012") + u"00x0002 00003", 0, 0, 0, u"x"},
      {std::u16string(u"x\u0003\u0006\u0005\u0014\u0018\u0012") + u"0000002", 0, 0, 0, u"x"}, // short
      {std::u16string(u"x\u0003\u0006\u0005\u0014\u0018\u0012") + u"0000002 00003z", 0, 0, 0, u"x"},
      {std::u16string(u"x\u0003\u0006\u0005\u0014\u0018\u0012"), 0, 0, 0, u"x"}, // cut at the end
      {u"plain", 0, 0, 0, u"plain"},
  };
  for (const Case &c : cases) {
    std::vector<uint16_t> buffer(c.text.begin(), c.text.end());
    buffer.push_back(0);
    int32_t row = 0, column = 0;
    EXPECT_EQ(Edr_Sel_Cell_takeMarker(buffer.data(), &row, &column), c.found) << utf8(c.text);
    EXPECT_EQ(row, c.row);
    EXPECT_EQ(column, c.column);
    EXPECT_EQ(u16(buffer.data()), c.left);
  }
}

namespace {

// Moves the values cells can hold out of the list into their cells, as a
// sheet read from .xlsx holds its constants; how many moved.
int holdConstants(CompactTable *t) {
  int moved = 0;
  for (int i = 0; t->cellFormats != nullptr && i < ArrayListPtr_size(t->cellFormats);) {
    void *p = nullptr;
    ArrayListPtr_get(t->cellFormats, i, &p);
    auto *f = (const CompactTable_CellFormat *)p;
    CompactTable_CellAddress a = {f->row, f->column};
    CompactTable_CellData *cell = CompactTable_getCellAtAddress(t, &a, 0);
    if (cell == nullptr || !CompactTable_canHoldValue(cell, f) || f->xf != cell->xfIndex ||
        f->ifmt != t->workbook->xfs[cell->xfIndex].ifmt) {
      i++;
      continue;
    }
    CompactTable_holdCellValue(cell, f);
    removeExistingFormat(t->cellFormats, &a);
    moved++;
  }
  return moved;
}

} // namespace

// Values held by their cells come back whole from every undo, and a cell
// never ends with its value both held and in the list.
TEST_F(TableEdit, HeldValuesAreUndoneAndRedoneWhole) {
  withDoc([&](Edr *&doc, Edr_Obj root) {
    installHooks(doc);
    Book b(ctx, doc, root);
    CompactTable *t = sheetOf(b.table);
    EXPECT_EQ(holdConstants(t), 6); // the numbers, A3's result and the shared strings
    checkSteps(doc, b.table);
    EXPECT_EQ(CompactTable_validateTableStructure(t), 0);
    std::string before = sheetDump(doc, b.table);
    // Typed over: a number in place of a number, a text in place of one;
    // the formula's held result follows.
    auto result = [&] {
      CompactTable_CellAddress a3 = {2, 0};
      CompactTable_CellFormat scratch;
      const CompactTable_CellFormat *f = CompactTable_getCellValue(t, &a3, &scratch);
      return f == nullptr ? std::string("-")
             : f->type == CompactTable_Value_Int ? std::to_string(f->value.integer)
             : f->type == CompactTable_Value_Double ? std::to_string((int)f->value.number)
             : f->type == CompactTable_Value_Error ? std::string(f->value.error)
                                                   : std::string("?");
    };
    EXPECT_EQ(result(), "3");
    for (const char16_t *typed : {u"8", u"words"}) {
      ASSERT_EQ(selectCells(doc, b.table, 0, 0, 0, 0), 0);
      ASSERT_EQ(setText(doc, typed), 0);
      EXPECT_EQ(result(), std::u16string(typed) == u"8" ? "10" : "#VALUE!");
      EXPECT_EQ(CompactTable_validateTableStructure(t), 0);
      ASSERT_EQ(undo(doc), 0);
      EXPECT_EQ(sheetDump(doc, b.table), before);
      EXPECT_EQ(result(), "3");
      EXPECT_EQ(CompactTable_validateTableStructure(t), 0);
    }
  });
}

namespace {

// Edr_Sel_getStyle on a copy of query: its answer as text, or "error N".
std::string styleQuery(Edr *doc, const char16_t *query) {
  size_t n = std::u16string(query).size();
  uint16_t *q = (uint16_t *)Pal_Mem_malloc((n + 1) * sizeof(uint16_t));
  memcpy(q, query, (n + 1) * sizeof(uint16_t));
  int err = Edr_Sel_getStyle(doc, &q);
  std::string answer = err != 0 ? "error " + std::to_string(err) : q == nullptr ? "null" : utf8(u16(q));
  Pal_Mem_free(q);
  return answer;
}

} // namespace

// The cell queries of the selection's style: the merge state of the
// selected block, the fill colours offered (the sheet's own, else the
// default ones) and a property's value in the first selected cell.
TEST_F(TableEdit, SelectionStyleQueriesOfCells) {
  withDoc([&](Edr *&doc, Edr_Obj root) {
    installHooks(doc);
    Book b(ctx, doc, root);
    EXPECT_EQ(styleQuery(doc, u"-kelda-cell-merged"), "error 19"); // no selection
    EXPECT_EQ(styleQuery(doc, u"-kelda-bg-colors"), "error 19");
    ASSERT_EQ(selectCells(doc, b.table, 0, 0, 1, 0), 0);
    EXPECT_EQ(styleQuery(doc, u"-kelda-cell-merged"), "-kelda-cell-merged:unmerged");
    // The merged area B5:C6 overlaps C6:D8 by one cell.
    ASSERT_EQ(selectCells(doc, b.table, 5, 2, 7, 3), 0);
    EXPECT_EQ(styleQuery(doc, u"-KELDA-CELL-MERGED"), "-kelda-cell-merged:merged");
    ASSERT_EQ(selectCells(doc, b.table, 6, 1, 7, 3), 0);
    EXPECT_EQ(styleQuery(doc, u"-kelda-cell-merged"), "-kelda-cell-merged:unmerged");

    std::string before = styleQuery(doc, u"-kelda-bg-colors");
    EXPECT_EQ(before.rfind("-kelda-bg-colors:#", 0), 0u) << before;
    EXPECT_EQ(before.find("#ff0000"), std::string::npos) << before;

    ASSERT_EQ(selectCells(doc, b.table, 0, 0, 0, 0), 0);
    EXPECT_EQ(styleQuery(doc, u"background-color").find("#ff0000"), std::string::npos) << "no fill of its own";
    ASSERT_EQ(Edr_Sel_setStyle(doc, (const uint16_t *)u"background-color:#ff0000"), 0);
    ASSERT_EQ(selectCells(doc, b.table, 0, 0, 0, 0), 0);
    EXPECT_NE(styleQuery(doc, u"background-color").find("#ff0000"), std::string::npos)
        << styleQuery(doc, u"background-color");
    std::string colours = styleQuery(doc, u"-kelda-bg-colors");
    EXPECT_NE(colours.find("#ff0000 "), std::string::npos) << colours;
    EXPECT_EQ(colours.rfind("-kelda-bg-colors:#", 0), 0u) << colours;
  });
}

TEST_F(TableEdit, ABlockTakesTextAndGivesItBackOnUndo) {
  withDoc([&](Edr *&doc, Edr_Obj root) {
    installHooks(doc);
    Book b(ctx, doc, root);
    std::string before = sheetDump(doc, b.table);
    ASSERT_EQ(selectCells(doc, b.table, 6, 1, 7, 2), 0);
    uint32_t bits = 0;
    EXPECT_EQ(Edr_Sel_getCapabilities(doc, &bits), 0);
    EXPECT_EQ(bits, 0x7CDu);
    ASSERT_EQ(setText(doc, u"42"), 0);
    for (int r = 6; r <= 7; r++)
      for (int c = 1; c <= 2; c++) EXPECT_EQ(cellText(doc, b.table, r, c), "42") << r << "," << c;
    ASSERT_EQ(undo(doc), 0);
    EXPECT_EQ(sheetDump(doc, b.table), before);

    // Deleting the block empties every cell of it.
    ASSERT_EQ(selectCells(doc, b.table, 0, 0, 2, 0), 0);
    ASSERT_EQ(Edr_Sel_deleteSelection(doc), 0);
    for (int r = 0; r <= 2; r++) EXPECT_EQ(cellText(doc, b.table, r, 0), "") << r;

    // One merged area counts as one cell.
    ASSERT_EQ(selectCells(doc, b.table, 4, 1, 5, 2), 0);
    EXPECT_EQ(Edr_Sel_getCapabilities(doc, &bits), 0);
    EXPECT_EQ(bits, 0x7CFu);
  });
}

TEST_F(TableEdit, PastedFormulasReferToTheirOwnNeighbours) {
  withDoc([&](Edr *&doc, Edr_Obj root) {
    installHooks(doc);
    Book b(ctx, doc, root);
    ASSERT_EQ(typeIn(ctx, sheetOf(b.table), 3, 0, u"=A3"), 0); // A4 refers to the cell above
    ASSERT_EQ(selectCells(doc, b.table, 3, 0, 3, 0), 0);
    Edr *snippet = nullptr;
    ASSERT_EQ(Edr_Sel_copySelection(doc, &snippet, 0), 0);
    ASSERT_EQ(selectCells(doc, b.table, 4, 3, 5, 4), 0);
    int pasted = 0;
    ASSERT_EQ(Edr_Sel_pasteClip(doc, snippet, 0, 0, 0, 0, &pasted), 0);
    EXPECT_EQ(pasted, 1);
    EXPECT_EQ(cellText(doc, b.table, 4, 3), "=D4");
    EXPECT_EQ(cellText(doc, b.table, 4, 4), "=E4");
    EXPECT_EQ(cellText(doc, b.table, 5, 3), "=D5");
    EXPECT_EQ(cellText(doc, b.table, 5, 4), "=E5");
    Edr_destroy(snippet);

    // A 2 x 3 block pasted with its last row on the sheet's last row grows
    // the sheet by one row; its references move with it.
    ASSERT_EQ(selectCells(doc, b.table, 1, 0, 2, 2), 0);
    ASSERT_EQ(Edr_Sel_copySelection(doc, &snippet, 0), 0);
    ASSERT_EQ(selectCells(doc, b.table, 11, 0, 11, 0), 0);
    ASSERT_EQ(Edr_Sel_pasteClip(doc, snippet, 0, 0, 0, 0, &pasted), 0);
    Edr_destroy(snippet);
    EXPECT_EQ(sheetOf(b.table)->sizes->rowCount, 13);
    EXPECT_EQ(cellText(doc, b.table, 11, 1), "text");
    EXPECT_EQ(cellText(doc, b.table, 12, 0), "=A11+A12");
  });
}

TEST_F(TableEdit, AFarRowPastesItsReferencesExactly) {
  withDoc([&](Edr *&doc, Edr_Obj root) {
    installHooks(doc);
    Book b(ctx, doc, root, 1, 150010, true);
    ASSERT_EQ(selectCells(doc, b.table, 150004, 1, 150004, 1), 0);
    // Copied from B150000, where it referred to B149999.
    ASSERT_EQ(Edr_Sel_setText(doc, (const uint16_t *)marked(u"=B149999", 149999, 1).c_str()), 0);
    EXPECT_EQ(cellText(doc, b.table, 150004, 1), "=B150004");
  });
}

// A styled block's undo records keep the cells' old style indexes and one
// copy of an equal new rule; styling, deleting a row and every undo and
// redo of the two give back each state whole, formats included.
TEST_F(TableEdit, StyleRecordsStayExactAcrossRowDeletions) {
  withDoc([&](Edr *&doc, Edr_Obj root) {
    installHooks(doc);
    Book b(ctx, doc, root);
    auto state = [&]() {
      std::string s = sheetDump(doc, b.table);
      Edr_readLockDocument(doc);
      CompactTable *t = sheetOf(b.table);
      for (int32_t i = 0; i < t->store->count; i++) {
        const CompactTable_CellData c = CompactTable_CellStore_copy(t->store, i);
        const CompactTable_XF &xf = t->workbook->xfs[c.xfIndex];
        s += "\ncell " + std::to_string(c.row) + "," + std::to_string(c.column) + " fill " + std::to_string(xf.fls) +
             "/" + std::to_string(xf.icvFore) + " font " + std::to_string(c.fontIndex) + " rule " +
             std::to_string(c.ruleIndex) + " fmt " + std::to_string(xf.ifmt);
      }
      Edr_readUnlockDocument(doc);
      return s;
    };
    std::string plain = state();
    ASSERT_EQ(selectCells(doc, b.table, 0, 0, 11, 2), 0);
    ASSERT_EQ(Edr_Sel_setStyle(doc, (const uint16_t *)u"background-color:#ff0000"), 0);
    std::string styled = state();
    EXPECT_NE(styled, plain);
    ASSERT_EQ(Edr_Table_deleteRow(doc, b.table, 1, 1), 0);
    std::string deleted = state();
    for (int pass = 0; pass < 2; pass++) {
      ASSERT_EQ(undo(doc), 0);
      EXPECT_EQ(state(), styled);
      ASSERT_EQ(undo(doc), 0);
      EXPECT_EQ(state(), plain);
      ASSERT_EQ(redo(doc), 0);
      EXPECT_EQ(state(), styled);
      ASSERT_EQ(redo(doc), 0);
      EXPECT_EQ(state(), deleted);
    }
  });
}

TEST_F(TableEdit, AWholeColumnStyleVisitsOnlyItsCells) {
  withDoc([&](Edr *&doc, Edr_Obj root) {
    installHooks(doc);
    Book b(ctx, doc, root, 1, 100000, true);
    ASSERT_EQ(selectCells(doc, b.table, 0, 0, 99999, 0), 0);
    int32_t existing = 0;
    for (int32_t i = 0; i < sheetOf(b.table)->store->count; i++) existing += CompactTable_CellStore_column(sheetOf(b.table)->store, i) == 0;
    uint64_t visited = Edr_Sel_Cell_visitCount(ctx);
    ASSERT_EQ(Edr_Sel_setStyle(doc, (const uint16_t *)u"background-color:#ff0000"), 0);
    EXPECT_EQ(Edr_Sel_Cell_visitCount(ctx) - visited, (uint64_t)existing);
    Edr_StyleRule *rule = nullptr;
    ASSERT_EQ(Edr_Sel_getStyleRule(doc, nullptr, &rule), 0);
    EXPECT_NE(rule, nullptr);
    Edr_StyleRule_destroy(rule);
    visited = Edr_Sel_Cell_visitCount(ctx);
    ASSERT_EQ(Edr_Sel_deleteSelection(doc), 0);
    EXPECT_EQ(Edr_Sel_Cell_visitCount(ctx) - visited, (uint64_t)existing);
    EXPECT_EQ(cellText(doc, b.table, 1, 0), "");
  });
}

// The real path on a corpus workbook: a cell tapped on the laid-out sheet
// and cells selected through the cell kind are typed into, pasted into and
// given a larger font (their row refits, and undo gives the old height
// back), then the writer saves the
// workbook and xlrd reads the values, the formula results and the height.
TEST_F(TableEdit, CorpusCellsTypedStyledAndPastedSaveForXlrd) {
  std::string source = std::string(KELDA_CORPUS_DIR) + "/xls/Formate.xls";
  if (access(source.c_str(), R_OK) != 0) GTEST_SKIP() << "no corpus";
  if (system("/usr/bin/python3 -c 'import xlrd' 2>/dev/null") != 0) GTEST_SKIP() << "no xlrd";
  char tmpl[] = "/tmp/kelda-xls-edit-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string dir = tmpl;
  ASSERT_EQ(system(("cp '" + source + "' '" + dir + "/in.xls'").c_str()), 0);
  // The engine's file folder is the working folder: the writer makes its
  // temporary file beside the target there.
  run([&] {
    Fs_finalise(ctx, Fs_Systems_registerFileFss);
    setenv("KELDA_DIRECTORY", dir.c_str(), 1);
    ASSERT_EQ(Fs_initialise(ctx, Fs_Systems_registerFileFss), 0);
  });
  int saved = -1;
  withDoc([&](Edr *&doc, Edr_Obj root) {
    Url *in = Url_createFromUtf8("file:///in.xls"), *out = Url_createFromUtf8("file:///out.xls");
    ASSERT_EQ(Edr_setSourceUrl(doc, in), 0);
    Edr_Obj table = loadWorkbook(ctx, doc, root, in);
    ASSERT_NE(table, nullptr);
    // B2 tapped on the laid-out sheet and typed as a number, C2 as a
    // formula over it, then C2 copied to C3.
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    BoundingBox placed = {};
    ASSERT_EQ(Edr_Visual_getSingleObjBounds(doc, table, &placed), 0);
    CompactTable_Box cell = {};
    ASSERT_EQ(CompactTable_getCellBounds(sheetOf(table), 1, 1, nullptr, &cell), 0);
    // In the sheet's own box, y up from its bottom edge.
    Point tap = {(int32_t)((cell.x0 + cell.x1) / 2),
                 (int32_t)((int64_t)(placed.y1 - placed.y0) + (cell.y0 + cell.y1) / 2)};
    ASSERT_EQ(Edr_Sel_select(doc, table, 0, 0, &tap, 0, Edr_Sel_Mode_Auto), 0);
    ASSERT_EQ(Edr_Sel_setText(doc, (const uint16_t *)u"1234.5"), 0);
    ASSERT_EQ(selectCells(doc, table, 1, 2, 1, 2), 0);
    ASSERT_EQ(Edr_Sel_setText(doc, (const uint16_t *)u"=B2*2"), 0);
    Edr *snippet = nullptr;
    ASSERT_EQ(Edr_Sel_copySelection(doc, &snippet, 0), 0);
    ASSERT_EQ(selectCells(doc, table, 2, 2, 2, 2), 0);
    int pasted = 0;
    ASSERT_EQ(Edr_Sel_pasteClip(doc, snippet, 0, 0, 0, 0, &pasted), 0);
    Edr_destroy(snippet);
    EXPECT_EQ(cellText(doc, table, 2, 2), "=B3*2");
    // A larger font on A2 refits its row; undo gives the old height back.
    int32_t height = CompactTable_getRowHeight(sheetOf(table), 1);
    ASSERT_EQ(selectCells(doc, table, 1, 0, 1, 0), 0);
    ASSERT_EQ(Edr_Sel_setStyle(doc, (const uint16_t *)u"font-size:40pt"), 0);
    int32_t tall = CompactTable_getRowHeight(sheetOf(table), 1);
    EXPECT_GT(tall, 40 * 65536 / 72);
    ASSERT_EQ(undo(doc), 0);
    EXPECT_EQ(CompactTable_getRowHeight(sheetOf(table), 1), height);
    ASSERT_EQ(redo(doc), 0);
    EXPECT_EQ(CompactTable_getRowHeight(sheetOf(table), 1), tall);
    saved = Excel_saveFile(doc, ctx, out);
    Url_destroy(in);
    Url_destroy(out);
  });
  ASSERT_EQ(saved, 0);
  std::string read = runCommand(
      "/usr/bin/python3 -c \"import xlrd,sys\n"
      "b=xlrd.open_workbook(sys.argv[1],formatting_info=True,logfile=open('/dev/null','w'))\n"
      "s=b.sheet_by_index(0)\n"
      "print(s.cell_value(1,1),s.cell_value(1,2),s.cell_value(2,1),s.cell_value(2,2),s.rowinfo_map[1].height)\" '" +
      dir + "/out.xls' 2>&1");
  // B3 holds 32266 in the source: C3 doubles it.
  std::istringstream fields(read);
  std::string b2, c2, b3, c3;
  int twips = 0;
  fields >> b2 >> c2 >> b3 >> c3 >> twips;
  EXPECT_EQ(b2 + " " + c2 + " " + b3 + " " + c3, "1234.5 2469.0 32266.0 64532.0") << read;
  EXPECT_GE(twips, 40 * 20) << read; // 40 points at least
  runCommand("rm -rf '" + dir + "'");
}

// A sheet too tall for one page: a tap on a later page, found by the hit
// test, selects the cell under it on that page, and the selection is shown
// on that page only. The sheet holds cells all the way down: pages are made
// only where its rows hold something.
TEST_F(TableEdit, ATapOnALaterPageOfATallSheetSelectsTheCellThere) {
  withDoc([&](Edr *&doc, Edr_Obj root) {
    installHooks(doc);
    Book b(ctx, doc, root, 1, 5000);
    for (int32_t row = 40; row < 5000; row += 40) ASSERT_EQ(typeIn(ctx, sheetOf(b.table), row, 5, u"x"), 0);
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    // Nothing has changed since this layout.
    for (Edr_Obj o = b.table; o != nullptr; o = Edr_getParentObject(o)) o->flags &= ~(uint32_t)Edr_Flag_Changed;
    std::vector<Edr_Layout_StaticObject *> grids;
    FlowPages_eachObject(doc, [&](const Edr_Layout_Page *, int32_t index, Edr_Layout_StaticObject *o) {
      if (o->kind != LayoutObject_CompactTable) return;
      if ((int32_t)grids.size() <= index) grids.resize(index + 1);
      grids[index] = o;
    });
    ASSERT_GE(grids.size(), 3u);
    Edr_Layout_StaticObject *grid = grids[2];
    ASSERT_NE(grid, nullptr);
    int32_t first = 0, last = 0;
    ASSERT_TRUE(Layout_SheetCells_pageRows(grid, &first, &last));
    ASSERT_GT(first, 0);
    const CompactTable *t = sheetOf(b.table);
    const int32_t row = first + 3, column = 1;
    CompactTable_Box cell = {};
    ASSERT_EQ(CompactTable_getCellBounds(t, column, row, nullptr, &cell), 0);
    auto *rulers = (Layout_CompactTable_Rulers *)((Layout_CompactTablePart *)Edr_Layout_StaticObject_part(grid))->rulers;
    // The cell's middle on the page: the page's rows start at its sheet's top.
    int64_t pageTop = CompactTable_rowBottom(t->sizes, first - 1);
    Point at = {(int32_t)(grid->dx + rulers->x1 + (cell.x0 + cell.x1) / 2),
                (int32_t)(grid->dy + (cell.y0 + cell.y1) / 2 + pageTop)};
    Edr_Layout_Page *page = nullptr;
    ASSERT_EQ(Edr_Layout_getPageContainer(&page, doc, 2, Edr_Layout_Lock_Read), 0);
    Edr_Obj hit = nullptr;
    Point local = at;
    int32_t offset = -1;
    int after = 0;
    int err = Edr_Layout_getObjectAtDocPoint(doc, &hit, &local, nullptr, nullptr, nullptr, &offset, &after,
                                             Point{0, 0}, nullptr, page, 0);
    Edr_Layout_releasePage(page, Edr_Layout_Lock_Read);
    ASSERT_EQ(err, 0);
    ASSERT_EQ(hit, b.table);
    EXPECT_EQ(offset, first);
    ASSERT_EQ(Edr_Sel_select(doc, hit, offset, offset, &local, 0, Edr_Sel_Mode_Auto), 0);
    Edr_Obj_releaseHandle(doc, hit);
    Edr_Obj table = nullptr;
    int32_t c0 = -1, r0 = -1, c1 = -1, r1 = -1;
    ASSERT_EQ(Edr_Sel_getTableColumnRow(doc, &table, &c0, &r0, &c1, &r1), 0);
    if (table != nullptr) Edr_Obj_releaseHandle(doc, table);
    EXPECT_EQ(r0, row);
    EXPECT_EQ(r1, row);
    EXPECT_EQ(c0, column);
    // Shown on the tapped page around the point, on no other.
    Edr_Sel *sel = nullptr;
    ASSERT_EQ(Edr_Sel_get(doc, &sel), 0);
    ASSERT_NE(sel, nullptr);
    for (size_t i = 0; i < grids.size(); i++) {
      if (grids[i] == nullptr) continue;
      Point p0 = {}, p1 = {};
      int mode = 0;
      ASSERT_EQ(sel->vt->populateBoxList(doc, sel->vt, grids[i], &p0, &p1, &mode), 0);
      EXPECT_EQ(mode, i == 2 ? 1 : 2) << i;
      if (i != 2) continue;
      // The points are in the grid's own space: its offset places them.
      EXPECT_LT(std::min(p0.y, p1.y) + grid->dy, at.y);
      EXPECT_GT(std::max(p0.y, p1.y) + grid->dy, at.y);
      EXPECT_LT(std::max(p0.y, p1.y) - std::min(p0.y, p1.y), 2 * (cell.y1 - cell.y0));
    }
    Edr_Sel_destroy(doc, sel);
  });
}

// The check itself: a call named while an edit holds the write lock is
// counted, and the same call after the unlock is not.
TEST_F(EditTest, TheLockCheckCountsCallsUnderTheWriteLock) {
  withDoc([&](Edr *&doc, Edr_Obj) {
    int before = Edr_EditLock_Test_violations();
    ASSERT_EQ(Edr_EditLock_write(doc), 0);
    Edr_EditLock_assertUnlocked(doc, "a test call");
    Edr_EditLock_unlock(doc);
    Edr_EditLock_assertUnlocked(doc, "a test call");
#ifdef NDEBUG
    EXPECT_EQ(Edr_EditLock_Test_violations(), before);
#else
    EXPECT_EQ(Edr_EditLock_Test_violations(), before + 1);
#endif
  });
}

/* ---- references from other sheets ---- */

namespace {

int firstSheet(void *, const char *name) { return strcmp(name, "S") == 0 ? 0 : -1; }
const char *firstSheetName(void *, int sheet) { return sheet == 0 ? "S" : nullptr; }

// Gives the cell of the sheet a formula naming the first sheet "S".
void putFormula(Kelda_Context *ctx, CompactTable *t, int32_t row, int32_t column, const char *text) {
  SSheet_FormulaText source = {ctx, text, (int32_t)strlen(text), 0, 0};
  SSheet_Bytecode code = {};
  code.columnLimit = t->workbook->lastColumn;
  code.rowLimit = t->workbook->lastRow;
  ASSERT_EQ(SSheet_convertFormulaWithSheets(&source, firstSheet, nullptr, &code), 0) << text;
  CompactTable_Formula *f = CompactTable_Formula_createWithCode(code.tokens, code.length);
  Pal_Mem_free(code.tokens);
  ASSERT_NE(f, nullptr);
  f->row = row;
  f->column = column;
  f->tokenLength = f->totalLength = code.length;
  int changed = 0;
  ASSERT_EQ(CompactTable_setCellFormula(t, f, &changed), 0);
}

// "text = value" of the formula at the cell.
std::string formulaAt(Kelda_Context *ctx, CompactTable *t, int32_t row, int32_t column) {
  CompactTable_CellAddress a = {row, column};
  const CompactTable_Formula *f = CompactTable_findCellFormula(t, &a);
  if (f == nullptr) return "none";
  char *text = nullptr;
  int err = SSheet_printFormulaWithSheets((const uint8_t *)f->bytecode, f->tokenLength, f->totalLength, 0x3FFF,
                                          0xFFFFF, firstSheetName, nullptr, &text, ctx);
  std::string s = err == 0 && text != nullptr ? text : "?";
  Pal_Mem_free(text);
  CompactTable_CellFormat scratch;
  const CompactTable_CellFormat *v = CompactTable_getCellValue(t, &a, &scratch);
  s += " = ";
  if (v == nullptr) s += "-";
  else if (v->type == CompactTable_Value_Int) s += std::to_string(v->value.integer);
  else if (v->type == CompactTable_Value_Double) s += std::to_string((int)v->value.number);
  else if (v->type == CompactTable_Value_Error) s += v->value.error;
  else s += "?";
  return s;
}

} // namespace

// Formulas of another sheet naming the edited one follow its inserted and
// deleted rows and columns as its own formulas do, a reference to a
// deleted cell becomes #REF!, their values are worked out again, and undo
// and redo bring each state back.
TEST_F(TableEdit, OtherSheetsFollowInsertedAndDeletedLines) {
  withDoc([&](Edr *&doc, Edr_Obj root) {
    installHooks(doc);
    Book b(ctx, doc, root, 2);
    CompactTable *second = (CompactTable *)b.wb->sheets->next->content;
    // The first sheet: A1 1, A2 2, A3 =A1+A2, C4 3.5.
    putFormula(ctx, second, 0, 1, "S!A2*10");
    putFormula(ctx, second, 1, 1, "SUM(S!A1:A3)");
    putFormula(ctx, second, 2, 1, "S!$C$4*2+COUNT(S!A1:A2)");
    ASSERT_EQ(SSheet_recalc(ctx, second, nullptr, 0, 0), 0);
    auto state = [&] {
      return formulaAt(ctx, second, 0, 1) + " | " + formulaAt(ctx, second, 1, 1) + " | " +
             formulaAt(ctx, second, 2, 1);
    };
    const std::string start = "S!A2*10 = 20 | SUM(S!A1:A3) = 6 | S!$C$4*2+COUNT(S!A1:A2) = 9";
    EXPECT_EQ(state(), start);
    struct {
      const char *name;
      std::function<int()> edit;
      const char *after;
    } steps[] = {
        {"two rows above", [&] { return Edr_Table_addRow(doc, b.table, 0, 2); },
         "S!A4*10 = 20 | SUM(S!A3:A5) = 6 | S!$C$6*2+COUNT(S!A3:A4) = 9"},
        {"a column before", [&] { return Edr_Table_addColumn(doc, b.table, 0, 1); },
         "S!B2*10 = 20 | SUM(S!B1:B3) = 6 | S!$D$4*2+COUNT(S!B1:B2) = 9"},
        {"the row a reference names", [&] { return Edr_Table_deleteRow(doc, b.table, 1, 1); },
         "#REF!*10 = #REF! | SUM(S!A1:A2) = #REF! | S!$C$3*2+COUNT(S!A1:A1) = 8"},
        {"the column a reference names", [&] { return Edr_Table_deleteColumn(doc, b.table, 2, 1); },
         "S!A2*10 = 20 | SUM(S!A1:A3) = 6 | #REF!*2+COUNT(S!A1:A2) = #REF!"},
    };
    for (const auto &step : steps) {
      SCOPED_TRACE(step.name);
      ASSERT_EQ(step.edit(), 0);
      EXPECT_EQ(state(), step.after);
      ASSERT_EQ(undo(doc), 0);
      EXPECT_EQ(state(), start);
      ASSERT_EQ(redo(doc), 0);
      EXPECT_EQ(state(), step.after);
      ASSERT_EQ(undo(doc), 0);
    }
    EXPECT_EQ(CompactTable_validateTableStructure(second), 0);
    // A formula typed into the other sheet names the first by its name,
    // in any case, and follows its rows too.
    std::string name = utf8(u16(b.wb->sheets->name));
    std::u16string typed = u"=" + std::u16string(b.wb->sheets->name, b.wb->sheets->name + name.size()) + u"!A2*3";
    for (char16_t &ch : typed) ch = ch >= 'A' && ch <= 'Z' ? (char16_t)(ch + 32) : ch;
    ASSERT_EQ(typeIn(ctx, second, 4, 1, typed.c_str()), 0);
    CompactTable_CellAddress b5 = {4, 1};
    ASSERT_NE(CompactTable_findCellFormula(second, &b5), nullptr);
    EXPECT_GE(CompactTable_findCellFormula(second, &b5)->tokenLength, 2);
    EXPECT_EQ(formulaAt(ctx, second, 4, 1), "S!A2*3 = 6");
    ASSERT_EQ(Edr_Table_addRow(doc, b.table, 0, 1), 0);
    EXPECT_EQ(formulaAt(ctx, second, 4, 1), "S!A3*3 = 6");
    // Shown for editing with the sheet's own name.
    uint16_t *content = nullptr;
    ASSERT_EQ(CompactTable_getCellContent(ctx, second, &b5, &content), 0);
    EXPECT_EQ(utf8(u16(content)), "=" + name + "!A3*3");
    Pal_Mem_free(content);
  });
}

// An undo that gives another sheet's formula back, each of its allocations
// failed in turn, with that sheet's formula list full or nearly (its growth
// refused): the record a refused set frees is not freed again, the sheet
// stays whole, and the undo with memory to spare brings the formula back.
TEST_F(TableEdit, AnUndoThatRunsOutGivingAnotherSheetsFormulaBackFreesItOnce) {
  for (int others = 12; others <= 20; others++) {
    bool whole = false;
    for (unsigned long n = 1; n < 1000 && !whole; n++) {
      SCOPED_TRACE(std::to_string(others) + " other formulas, allocation " + std::to_string(n) + " refused");
      withDoc([&](Edr *&doc, Edr_Obj root) {
        installHooks(doc);
        Book b(ctx, doc, root, 2);
        CompactTable *second = (CompactTable *)b.wb->sheets->next->content;
        putFormula(ctx, second, 0, 1, "S!A2*10");
        for (int r = 0; r < others; r++) putFormula(ctx, second, r, 3, "1+1");
        ASSERT_EQ(SSheet_recalc(ctx, second, nullptr, 0, 0), 0);
        ASSERT_EQ(Edr_Table_deleteRow(doc, b.table, 1, 1), 0);
        Pal_Mem_Test_failAllocation(n, 1);
        int err = undo(doc);
        whole = Pal_Mem_Test_failuresInjected() == 0;
        Pal_Mem_Test_disarm();
        EXPECT_EQ(CompactTable_validateTableStructure(second), 0);
        if (whole) {
          EXPECT_EQ(err, 0);
          EXPECT_EQ(formulaAt(ctx, second, 0, 1), "S!A2*10 = 20");
        }
      });
    }
    EXPECT_TRUE(whole) << others << " other formulas: every undo ran out";
  }
}

// References to other sheets keep naming the same sheet when sheets move,
// name none (#REF!) when it is deleted, and come back with undo.
TEST_F(TableEdit, OtherSheetsFollowMovedAndDeletedSheets) {
  withDoc([&](Edr *&doc, Edr_Obj root) {
    installHooks(doc);
    Book b(ctx, doc, root, 3);
    CompactTable *second = (CompactTable *)b.wb->sheets->next->content;
    std::string name = utf8(u16(b.wb->sheets->name));
    putFormula(ctx, second, 0, 1, "S!A2*10");
    auto content = [&] {
      CompactTable_CellAddress a = {0, 1};
      uint16_t *text = nullptr;
      EXPECT_EQ(CompactTable_getCellContent(ctx, second, &a, &text), 0);
      std::string s = utf8(u16(text));
      Pal_Mem_free(text);
      return s;
    };
    const std::string start = "=" + name + "!A2*10";
    EXPECT_EQ(content(), start);
    auto inTransaction = [&](std::function<int()> edit) {
      EXPECT_EQ(Edr_ChangeSet_startTransaction(doc), 0);
      int err = edit();
      Edr_ChangeSet_stopTransaction(doc);
      return err;
    };
    ASSERT_EQ(inTransaction([&] { return Edr_Table_moveWorksheet(doc, 1, 3); }), 0); // the first sheet goes last
    EXPECT_EQ(content(), start);
    ASSERT_EQ(inTransaction([&] { return Edr_Table_moveWorksheet(doc, 1, 2); }), 0); // the two others swap
    EXPECT_EQ(content(), start);
    ASSERT_EQ(undo(doc), 0);
    ASSERT_EQ(undo(doc), 0);
    EXPECT_EQ(content(), start);
    ASSERT_EQ(redo(doc), 0);
    EXPECT_EQ(content(), start);
    ASSERT_EQ(inTransaction([&] { return Edr_Table_deleteWorksheet(doc, 3); }), 0); // the named sheet
    EXPECT_EQ(content(), "=#REF!*10");
    ASSERT_EQ(undo(doc), 0);
    ASSERT_NE(CompactTable_Workbook_getWorksheetByIndex(b.wb, 2), nullptr); // back in the workbook
    EXPECT_EQ(content(), "=#REF!*10"); // the sheet is back, the reference is not
  });
}

// Consecutive style records of a document given an equal rule share one
// copy of it; a second document styling its own sheet in between leaves
// the first one's sharing alone.
TEST_F(TableEdit, EachDocumentSharesOnlyItsOwnStyleRules) {
  withDoc([&](Edr *&doc, Edr_Obj root) {
    installHooks(doc);
    Edr *other = nullptr;
    Edr_Obj otherRoot = nullptr;
    ASSERT_EQ(Edr_create(ctx, &other, &otherRoot), 0);
    installHooks(other);
    {
      Book a(ctx, doc, root), b(ctx, other, otherRoot);
      Edr_StyleRule *rule = nullptr;
      ASSERT_EQ(Edr_StyleRule_create(&rule), 0);
      ASSERT_EQ(Edr_writeLockDocument(doc), 0);
      ASSERT_EQ(Edr_writeLockDocument(other), 0);
      ASSERT_EQ(Edr_ChangeSet_startTransactionLocked(doc), 0);
      ASSERT_EQ(Edr_ChangeSet_startTransactionLocked(other), 0);
      // The bytes one style record takes.
      auto record = [&](Edr *d, Edr_Obj table, int32_t row) {
        size_t before = Pal_Mem_Test_allocatedBytes();
        EXPECT_EQ(Edr_ChangeSet_CompactTable_addStyleChange(d, table, row, 5, rule), 0);
        return Pal_Mem_Test_allocatedBytes() - before;
      };
      size_t first = record(doc, a.table, 6);
      size_t shared = record(doc, a.table, 7);
      EXPECT_LT(shared, first);
      // A record that copies its rule costs the rule's copy more than one
      // that shares it (the change list's own growth may differ by a block).
      size_t otherFirst = record(other, b.table, 6);
      EXPECT_LE(record(doc, a.table, 8), shared);
      EXPECT_LE(record(other, b.table, 7), shared);
      EXPECT_LT(shared, otherFirst);
      Edr_ChangeSet_stopTransactionLocked(other);
      Edr_ChangeSet_stopTransactionLocked(doc);
      Edr_writeUnlockDocument(other);
      Edr_writeUnlockDocument(doc);
      Edr_StyleRule_destroy(rule);
      EXPECT_EQ(undo(doc), 0);
      EXPECT_EQ(undo(other), 0);
    }
    Edr_Obj_releaseHandle(other, otherRoot);
    Edr_destroy(other);
  });
}

namespace {

// Every cell of the sheet as the store holds it (address, kind, value) and
// every formula (the runs and the records, with their code), read without
// giving any chunk records.
std::string heldDump(const CompactTable *t) {
  std::ostringstream out;
  const CompactTable_CellStore *st = t->store;
  for (int32_t i = 0; i < st->count; i++) {
    CompactTable_CellData c = CompactTable_CellStore_copy(st, i);
    // The value as the cell holds it or as its record (a cell given a
    // record shows its text; the value is the same).
    CompactTable_CellAddress a = {c.row, c.column};
    CompactTable_CellFormat scratch;
    const CompactTable_CellFormat *v = CompactTable_getCellValue(t, &a, &scratch);
    out << c.row << "," << c.column << " xf " << c.xfIndex << " ";
    if (v == nullptr) out << "none";
    else if (v->type == CompactTable_Value_Double) out << "n" << v->value.number;
    else if (v->type == CompactTable_Value_Error) out << "e" << v->value.error;
    else if (v->type == CompactTable_Value_String) out << "s" << v->sharedString;
    else out << v->type << "/" << v->value.integer;
    out << "\n";
  }
  auto code = [&](const CompactTable_Formula *f) {
    out << (int)f->kind << "/" << f->sharedIndex << " ";
    for (int k = 0; k < f->tokenLength; k++) out << (int)((const uint8_t *)f->bytecode)[k] << ".";
  };
  for (int32_t k = 0; k < t->formulaRuns.count; k++) {
    const CompactTable_FormulaRun &r = t->formulaRuns.runs[k];
    out << "run " << r.column << " " << r.firstRow << "-" << r.lastRow << " ";
    code(r.model);
    out << "\n";
  }
  for (int i = 0; t->formulas != nullptr && i < ArrayListPtr_size(t->formulas); i++) {
    void *p = nullptr;
    ArrayListPtr_get(t->formulas, i, &p);
    auto *f = (const CompactTable_Formula *)p;
    out << "formula " << f->row << "," << f->column << " ";
    code(f);
    out << "\n";
  }
  return out.str();
}

// The first line where two dumps part, with the line count: short enough
// to read in a failure.
std::string firstDifference(const std::string &a, const std::string &b) {
  std::istringstream x(a), y(b);
  std::string p, q;
  for (int line = 1;; line++) {
    bool more = (bool)std::getline(x, p), other = (bool)std::getline(y, q);
    if (!more && !other) return "same";
    if (!more || !other || p != q) return "line " + std::to_string(line) + ": " + (more ? p : "(end)") + " | " + (other ? q : "(end)");
  }
}

int32_t chunksOfRecords(const CompactTable_CellStore *st) {
  int32_t n = st->flat != nullptr ? 1 : 0;
  for (int32_t c = 0; c < st->chunkCount; c++) n += st->chunks[c].cells != nullptr;
  return n;
}

} // namespace

// A column, and a row, deleted from a sheet held in runs, as a reader
// leaves a large one (2,000 rows of a whole number, a shared string, a
// number, a shared formula down D reading the C beside it (its master a
// record, its other cells a run), a truth value, and a formula down F
// reading C1 as a run, each with cached values), then undone and redone. The deletion leaves the formulas that
// read what went reading #REF! and holding the error; undo gives back every
// cell, its kind and value, and the runs as they were; redo deletes again.
// The sheet keeps its runs throughout, and the undo record of the cells
// gone and the 2,000 formulas of a run reading them is itself held in
// runs: a few dozen bytes a cell, where a record for each took hundreds.
TEST_F(TableEdit, LinesDeletedFromRunsAreUndoneAndRedoneWhole) {
  const struct Case {
    const char *name;
    bool row;
    const char *shown; // a cell after the deletion
  } cases[] = {
      {"column C", false, "\n7,2 xf 0 e#REF!\n"},
      {"row 1, which F reads throughout", true, "\n100,5 xf 0 e#REF!\n"},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    withDoc([&](Edr *&doc, Edr_Obj root) {
      const int32_t Rows = 2000;
      CompactTable_Workbook *wb = nullptr;
      ASSERT_EQ(CompactTable_Workbook_create(1, &wb), 0);
      ASSERT_EQ(CompactTable_Workbook_addToEdr(wb, doc), 0);
      CompactTable_XF xf = {};
      ASSERT_GE(CompactTable_Workbook_XF_getIndex(wb, &xf, 0), 0);
      Edr_Obj group = nullptr, table = nullptr;
      ASSERT_EQ(Edr_Primitive_group(doc, root, Edr_InsertPosition_LastChild, 0, &group), 0);
      CompactTable_TableSizes *sizes = CompactTable_createTableSizes(Rows, 6, 6002);
      CompactTable *t = nullptr;
      ASSERT_EQ(CompactTable_create(&sizes, &t), 0);
      ASSERT_EQ(CompactTable_Workbook_addTable(wb, t, nullptr, nullptr), 0);
      ASSERT_EQ(Edr_Primitive_compactTable(doc, group, Edr_InsertPosition_LastChild, &table, t), 0);
      for (const char *text : {"alpha", "beta", "gamma"}) {
        CompactTable_SharedString entry = {};
        entry.text = ustrdupchar(text);
        int32_t index = -1;
        ASSERT_EQ(CompactTable_SharedStrings_addString(wb, &entry, &index), 0);
      }
      CompactTable_CellStore *st = t->store;
      st->strings = &wb->sharedStrings;
      for (int32_t r = 0; r < Rows; r++) {
        for (int32_t c = 0; c < 6; c++) {
          CompactTable_CellData cell;
          memset(&cell, 0, sizeof cell);
          cell.row = r;
          cell.column = c;
          cell.type = CompactTable_CellType_Number;
          cell.sharedString = -1;
          if (c == 0) {
            cell.valueType = CompactTable_Value_Int;
            cell.held.integer = r;
          } else if (c == 1) {
            cell.type = CompactTable_CellType_SharedString;
            cell.valueType = CompactTable_Value_String;
            cell.sharedString = r % 3;
            cell.text = wb->sharedStrings[r % 3].text;
          } else if (c == 4) {
            cell.valueType = CompactTable_Value_Bool;
            cell.held.integer = r % 2;
          } else {
            cell.valueType = CompactTable_Value_Double;
            cell.held.number = c == 2 ? r + 0.5 : c == 3 ? 2 * (r + 0.5) : 1;
          }
          const CompactTable_CellChunk *last = st->chunkCount > 0 ? &st->chunks[st->chunkCount - 1] : nullptr;
          if (last != nullptr && last->cells != nullptr && last->count >= CompactTable_CellStore_ChunkCells)
            ASSERT_EQ(CompactTable_CellStore_packLast(st, 4, nullptr, nullptr), 0);
          ASSERT_NE(CompactTable_CellStore_append(st, &cell), nullptr);
        }
      }
      ASSERT_EQ(CompactTable_CellStore_packLast(st, 4, nullptr, nullptr), 0);
      // D1's formula C1*2 (tRef C1, both parts relative; tInt 2; tMul), the
      // master of a shared group whose other cells D2:D2000 are a run, as a
      // reader leaves one; F1's $C$1*2 moved down F as a run.
      CompactTable_FormulaRuns &runs = t->formulaRuns;
      for (int32_t column : {3, 5}) {
        for (int32_t first : {0, 1}) {
          if (column == 5 && first == 1) continue;
          const uint8_t code[] = {0x24, (uint8_t)first, 0, 0, 2, (uint8_t)(column == 3 ? 0xC0 : 0), 0x1E, 2, 0, 0x05};
          CompactTable_Formula *f = CompactTable_Formula_createWithCode(code, sizeof code);
          ASSERT_NE(f, nullptr);
          f->row = first;
          f->column = column;
          f->tokenLength = f->totalLength = sizeof code;
          if (column == 3) {
            f->kind = first == 0 ? CompactTable_Formula_SharedMaster : CompactTable_Formula_Shared;
            f->sharedIndex = 0;
          }
          if (column == 3 && first == 0) {
            ASSERT_EQ(CompactTable_addFormulaToList(&t->formulas, f), 0);
            continue;
          }
          ASSERT_EQ(CompactTable_growArray((void **)&runs.runs, &runs.capacity, runs.count + 1, sizeof(CompactTable_FormulaRun)), 0);
          runs.runs[runs.count++] = {column, first, Rows - 1, f};
        }
      }
      ASSERT_EQ(chunksOfRecords(st), 0);

      std::string before = heldDump(t);
      size_t heap = Pal_Mem_Test_allocatedBytes();
      ASSERT_EQ(k.row ? Edr_Table_deleteRow(doc, table, 0, 1) : Edr_Table_deleteColumn(doc, table, 2, 1), 0);
      std::string after = heldDump(t);
      // D1, a formula record on the deleted row, is recorded with its
      // cell: its chunk alone is given records.
      const int32_t records = k.row ? 1 : 0;
      EXPECT_LE(chunksOfRecords(st), records);
      EXPECT_LT(Pal_Mem_Test_allocatedBytes(), heap + 24 * Rows);
      EXPECT_NE(after.find(k.shown), std::string::npos) << after.substr(0, 200) << after.substr(after.find("run"), 300);
      ASSERT_EQ(undo(doc), 0);
      EXPECT_EQ(firstDifference(heldDump(t), before), "same");
      EXPECT_LE(chunksOfRecords(st), records);
      ASSERT_EQ(redo(doc), 0);
      EXPECT_EQ(firstDifference(heldDump(t), after), "same");
      ASSERT_EQ(undo(doc), 0);
      EXPECT_EQ(firstDifference(heldDump(t), before), "same");
      EXPECT_LE(chunksOfRecords(st), records);
      Edr_Obj_releaseHandle(doc, table);
      Edr_Obj_releaseHandle(doc, group);
    });
  }
}
