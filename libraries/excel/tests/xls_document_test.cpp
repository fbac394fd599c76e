// A binary workbook read into a document: each worksheet becomes a section
// holding its sheet table, and everything the reading made goes with the
// document.
#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "libraries/edr/tree/edr_document.h"
#include "libraries/edr/tree/edr_properties.h"
#include "libraries/edr/tree/edr_sections.h"
#include "libraries/edr/loading/edr_translation.h"
#include "libraries/edr/tests/edr_fixture.h"
#include "libraries/excel/compact_table.h"
#include "libraries/excel/formula_list.h"
#include "libraries/formula/cell_entry.h"
#include "libraries/formula/ssheet_language.h"
#include "libraries/excel/xls_agent.h"
#include "libraries/excel/xls_drawing.h"
#include "libraries/excel/xls_reader.h"
#include "libraries/edr/tree/edr_text.h"
#include "libraries/files/file_fss.h"
#include "libraries/files/url.h"
#include "libraries/streams/ole/ole.h"

namespace {

class XlsDocument : public EdrTest {
protected:
  // Files of folder d as file:/// URLs.
  void serve(const std::string &d) {
    run([&] {
      ASSERT_EQ(Url_initialise(), 0);
      Fs_finalise(ctx, Fs_Systems_registerFileFss);
      setenv("KELDA_DIRECTORY", d.c_str(), 1);
      unsetenv("KELDA_DIRECTORY_RO");
      unsetenv("KELDA_FSROOT");
      ASSERT_EQ(Fs_initialise(ctx, Fs_Systems_registerFileFss), 0);
    });
  }
  void unserve() {
    run([&] {
      Fs_finalise(ctx, Fs_Systems_registerFileFss);
      Url_finalise();
    });
  }
};

TEST_F(XlsDocument, WorksheetsBecomeSectionsAndAllIsFreedWithTheDocument) {
  std::string d = std::string(KELDA_CORPUS_DIR) + "/xls";
  if (access((d + "/chinese-provinces.xls").c_str(), R_OK) != 0) GTEST_SKIP() << "corpus absent";
  serve(d);
  // The first document leaves the lasting tables of the services behind;
  // pictures go with their document too.
  for (const char *name : {"file:///chinese-provinces.xls", "file:///SimpleWithImages.xls"}) {
  SCOPED_TRACE(name);
  size_t before = 0;
  for (int round = 0; round < 3; round++) {
    if (round == 2) before = Pal_Mem_Test_allocatedBytes();
    withDoc([&](Edr *&doc, Edr_Obj root) {
      Url *url = Url_createFromUtf8(name);
      Ole_docFile *file = nullptr;
      ASSERT_EQ(Ole_docFile_open(url, &file, ctx), 0);
      Url_destroy(url);
      EXPECT_EQ(Excel_translateFile(ctx, nullptr, nullptr, file, doc, root), 0);
      Ole_docFile_close(&file);
      // Sections: one group per worksheet, holding the table.
      CompactTable_Workbook *wb = CompactTable_Workbook_retrieveFromEdr(doc);
      ASSERT_NE(wb, nullptr);
      int tables = 0;
      for (CompactTable_Worksheet *s = wb->sheets; s != nullptr; s = s->next)
        if (s->kind == CompactTable_SheetKind_Worksheet && s->content != nullptr) tables++;
      EXPECT_GE(tables, 1);
      EXPECT_EQ(Edr_Obj_countChildren(doc, root), tables);
    });
  }
  EXPECT_EQ(Pal_Mem_Test_allocatedBytes(), before);
  }
  // A sheet's page header goes to its master page.
  withDoc([&](Edr *&doc, Edr_Obj root) {
    Url *url = Url_createFromUtf8("file:///ragged.xls");
    Ole_docFile *file = nullptr;
    ASSERT_EQ(Ole_docFile_open(url, &file, ctx), 0);
    Url_destroy(url);
    EXPECT_EQ(Excel_translateFile(ctx, nullptr, nullptr, file, doc, root), 0);
    Ole_docFile_close(&file);
    Edr_Obj header = nullptr;
    ASSERT_EQ(Edr_getMasterPageGroup(doc, 1, 0, &header), 0);
    EXPECT_GT(Edr_Obj_countChildren(doc, header), 0);
    Edr_Obj_releaseHandle(doc, header);
  });
  unserve();
}

// An editable workbook gets the workbook's editing hooks: a section taken
// away takes its worksheet with it, and cells are the selection unit.
// Read into a document, a sheet's read rows go once its cells are in its
// table (the reader holds no second copy of the sheet), and the table has
// every cell the rows had.
TEST_F(XlsDocument, ReadRowsGoOnceTheirCellsAreInTheTable) {
  std::string d = std::string(KELDA_CORPUS_DIR) + "/xls";
  if (access((d + "/Formate.xls").c_str(), R_OK) != 0) GTEST_SKIP() << "corpus absent";
  serve(d);
  withDoc([&](Edr *&doc, Edr_Obj root) {
    // The cells the rows hold, read without a document.
    Url *url = Url_createFromUtf8("file:///Formate.xls");
    Ole_docFile *file = nullptr;
    ASSERT_EQ(Ole_docFile_open(url, &file, ctx), 0);
    Excel_Reader *alone = nullptr;
    ASSERT_EQ(Excel_readWorkbook(ctx, file, &alone), 0);
    int read = 0;
    for (uint32_t i = 0; i < alone->sheets->rowCount; i++)
      for (uint32_t c = 0; c < alone->sheets->rows[i]->count; c++)
        read += alone->sheets->rows[i]->cells[c].type != Excel_Value_Unknown;
    Excel_Reader_destroy(alone);
    Ole_docFile_close(&file);
    ASSERT_GT(read, 20);
    ASSERT_EQ(Ole_docFile_open(url, &file, ctx), 0);
    Url_destroy(url);
    Excel_Reader *reader = nullptr;
    EXPECT_EQ(Excel_readWorkbookInto(ctx, file, doc, root, &reader), 0);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->sheets->rowCount, 0u);
    Excel_Reader_destroy(reader);
    Ole_docFile_close(&file);
    CompactTable_Workbook *wb = CompactTable_Workbook_retrieveFromEdr(doc);
    auto *t = (CompactTable *)CompactTable_Workbook_getTableWorksheetByIndex(wb, 0)->content;
    EXPECT_EQ(t->store->count, read);
  });
  unserve();
}

TEST_F(XlsDocument, WorkbooksGetTheirEditingHooks) {
  std::string d = std::string(KELDA_CORPUS_DIR) + "/xls";
  if (access((d + "/HyperlinksOnManySheets.xls").c_str(), R_OK) != 0) GTEST_SKIP() << "corpus absent";
  serve(d);
  withDoc([&](Edr *&doc, Edr_Obj root) {
    Url *url = Url_createFromUtf8("file:///HyperlinksOnManySheets.xls");
    Ole_docFile *file = nullptr;
    ASSERT_EQ(Edr_setSourceUrl(doc, url), 0);
    ASSERT_EQ(Ole_docFile_open(url, &file, ctx), 0);
    Url_destroy(url);
    ASSERT_EQ(Excel_translateFile(ctx, nullptr, nullptr, file, doc, root), 0);
    Ole_docFile_close(&file);
    const Edr_DocumentEditCallbacks &hooks = doc->editCallbacks;
    ASSERT_EQ(hooks.editable, 1);
    int unit = 0;
    ASSERT_NE(hooks.selectionDefaultUnit, nullptr);
    EXPECT_EQ(hooks.selectionDefaultUnit(&unit), 0);
    EXPECT_EQ(unit, 3);
    CompactTable_Workbook *wb = CompactTable_Workbook_retrieveFromEdr(doc);
    auto sheets = [&] {
      int n = 0;
      for (CompactTable_Worksheet *s = wb->sheets; s != nullptr; s = s->next) n++;
      return n;
    };
    int before = sheets();
    ASSERT_GE(before, 2);
    ASSERT_NE(hooks.deleteSection, nullptr);
    EXPECT_EQ(hooks.deleteSection(doc, 1), 0);
    EXPECT_EQ(sheets(), before - 1);
    EXPECT_EQ(Edr_Obj_countChildren(doc, root), before - 1);
  });
  unserve();
}

// The texts of a subtree, in order, each followed by '|'.
std::string texts(Edr *doc, Edr_Obj obj) {
  if (Edr_getObjectType(obj) != Edr_ObjectType_Group) {
    uint16_t *t = nullptr;
    std::string out;
    if (Edr_Obj_isText(doc, obj) && Edr_Obj_getText(doc, obj, &t) == 0 && t != nullptr) {
      for (const uint16_t *p = t; *p != 0; p++) out += *p < 128 ? (char)*p : '?';
      out += "|";
    }
    Pal_Mem_free(t);
    return out;
  }
  std::string out;
  for (Edr_Obj c = Edr_getGroupData(obj)->first; c != nullptr; c = c->next) out += texts(doc, c);
  return out;
}

// Shapes and pictures are placed in each sheet's drawing group; notes are
// kept on the table without being drawn; links cover their cells.
TEST_F(XlsDocument, ShapesNotesAndLinksReachTheSheet) {
  std::string d = std::string(KELDA_CORPUS_DIR) + "/xls";
  if (access((d + "/comments.xls").c_str(), R_OK) != 0) GTEST_SKIP() << "corpus absent";
  serve(d);
  struct Case {
    const char *file;
    bool drawn;     // the first sheet's drawing group holds objects
    const char *text; // the texts of its text boxes
    int notes;      // notes of the first sheet
    int links[3];   // hyperlinks of the first three sheets
  } cases[] = {
      {"comments.xls", false, "", 3, {0, 0, 0}},
      {"SimpleWithImages.xls", true, "", 0, {0, 0, 0}},
      {"HyperlinksOnManySheets.xls", false, "", 0, {2, 1, 1}},
      // Text boxes in ovals: a piece per line, its line feed kept with it.
      {"ar.org.apsme.www_Form%2520Inscripcion%2520Curso%2520NO%2520Socios.xls", true,
       "85830,24\n|90486,46\n|\n|\n|\n|88\n|\n|64936,05|90486,46\n|\n|\n|\n|88\n|\n|64936,05|", 0, {0, 0, 0}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    withDoc([&](Edr *&doc, Edr_Obj root) {
      Url *url = Url_createFromUtf8((std::string("file:///") + c.file).c_str());
      Ole_docFile *file = nullptr;
      ASSERT_EQ(Ole_docFile_open(url, &file, ctx), 0);
      Url_destroy(url);
      ASSERT_EQ(Excel_translateFile(ctx, nullptr, nullptr, file, doc, root), 0);
      Ole_docFile_close(&file);
      // The first section: its table, then its drawing group.
      Edr_Obj section = nullptr, drawing = nullptr;
      ASSERT_EQ(Edr_Obj_getFirstChild(doc, root, &section), 0);
      ASSERT_EQ(Edr_Obj_getLastChild(doc, section, &drawing), 0);
      EXPECT_EQ(Edr_Obj_countChildren(doc, drawing) > 0, c.drawn);
      EXPECT_EQ(texts(doc, drawing), c.text);
      Edr_Obj_releaseHandle(doc, drawing);
      Edr_Obj_releaseHandle(doc, section);
      CompactTable_Workbook *wb = CompactTable_Workbook_retrieveFromEdr(doc);
      ASSERT_NE(wb, nullptr);
      for (int s = 0; s < 3; s++) {
        CompactTable_Worksheet *ws = CompactTable_Workbook_getTableWorksheetByIndex(wb, s);
        if (ws == nullptr) continue;
        auto *table = (CompactTable *)ws->content;
        auto count = [&](CompactTable_AttachedObjectFn kind) {
          int n = 0;
          CompactTable_AttachedKind *k = CompactTable_getAttachedObjectList(table, kind);
          for (CompactTable_AttachedObject *o = k != nullptr ? k->first : nullptr; o != nullptr; o = o->next) n++;
          return n;
        };
        EXPECT_EQ(count(Excel_Hlink_destructor), c.links[s]);
        if (s == 0) EXPECT_EQ(count(Excel_Note_destructor), c.notes);
      }
    });
  }
  unserve();
}

// A right-to-left sheet (WINDOW2 option 0x40; a file written by another
// spreadsheet program, the flag set afterwards) whose second row holds text
// turned up and down by 45 and 90 degrees and stacked text.
TEST_F(XlsDocument, RightToLeftSheetWithTurnedText) {
  serve(KELDA_TEST_DATA_DIR);
  withDoc([&](Edr *&doc, Edr_Obj root) {
    Url *url = Url_createFromUtf8("file:///turned_right_to_left.xls");
    Ole_docFile *file = nullptr;
    ASSERT_EQ(Ole_docFile_open(url, &file, ctx), 0);
    Url_destroy(url);
    ASSERT_EQ(Excel_translateFile(ctx, nullptr, nullptr, file, doc, root), 0);
    Ole_docFile_close(&file);
    CompactTable_Workbook *wb = CompactTable_Workbook_retrieveFromEdr(doc);
    ASSERT_NE(wb, nullptr);
    auto *t = (CompactTable *)CompactTable_Workbook_getTableWorksheetByIndex(wb, 0)->content;
    EXPECT_EQ(t->rightToLeft, 1);
    const int angles[6] = {0, 45, 90, -90, -45, 0}; // stacked text is not turned
    for (int c = 0; c < 6; c++) {
      CompactTable_CellAddress a = {1, c};
      const CompactTable_CellData *cell = CompactTable_getCellAtAddress(t, &a, 0);
      ASSERT_NE(cell, nullptr);
      EXPECT_EQ(CompactTable_XF_getRotationAngle(&wb->xfs[cell->xfIndex]), angles[c]) << c;
    }
  });
  unserve();
}

} // namespace

namespace {

// The value of a cell as a number, NaN for anything else.
double numberAt(CompactTable *t, int32_t row, int32_t column) {
  CompactTable_CellAddress a = {row, column};
  CompactTable_CellFormat held;
  const CompactTable_CellFormat *f = CompactTable_getCellValue(t, &a, &held);
  if (f == nullptr) return NAN;
  if (f->type == CompactTable_Value_Int) return f->value.integer;
  if (f->type == CompactTable_Value_Double) return f->value.number;
  return NAN;
}

std::string contentAt(Kelda_Context *ctx, CompactTable *t, int32_t row, int32_t column) {
  CompactTable_CellAddress a = {row, column};
  uint16_t *text = nullptr;
  if (CompactTable_getCellContent(ctx, t, &a, &text) != 0) return "(error)";
  std::string out;
  for (const uint16_t *p = text; p != nullptr && *p != 0; p++) out += (char)*p;
  Pal_Mem_free(text);
  return out;
}

// The formulas of a binary sheet are kept: shared ones as a master and
// shifted copies, so that they print as the user wrote them and an edited
// input recalculates the cells that use it.
TEST_F(XlsDocument, FormulasAreKeptAndRecalculate) {
  std::string d = std::string(KELDA_CORPUS_DIR) + "/xls";
  if (access((d + "/SharedFormulaTest.xls").c_str(), R_OK) != 0) GTEST_SKIP() << "corpus absent";
  serve(d);
  withDoc([&](Edr *&doc, Edr_Obj root) {
    ASSERT_EQ(SSheet_initialise(ctx), 0);
    Url *url = Url_createFromUtf8("file:///SharedFormulaTest.xls");
    Ole_docFile *file = nullptr;
    ASSERT_EQ(Ole_docFile_open(url, &file, ctx), 0);
    Url_destroy(url);
    ASSERT_EQ(Excel_translateFile(ctx, nullptr, nullptr, file, doc, root), 0);
    Ole_docFile_close(&file);
    CompactTable_Workbook *wb = CompactTable_Workbook_retrieveFromEdr(doc);
    ASSERT_NE(wb, nullptr);
    auto *t = (CompactTable *)wb->sheets->content;
    ASSERT_NE(t, nullptr);
    ASSERT_NE(t->formulas, nullptr);
    // Every member of a shared formula has its master in the list.
    int masters = 0, members = 0;
    for (int i = 0; i < ArrayListPtr_size(t->formulas); i++) {
      void *p = nullptr;
      ArrayListPtr_get(t->formulas, i, &p);
      auto *f = (CompactTable_Formula *)p;
      if (f->kind == CompactTable_Formula_SharedMaster) masters++;
      if (f->kind != CompactTable_Formula_Shared) continue;
      members++;
      bool found = false;
      for (int k = 0; k < ArrayListPtr_size(t->formulas) && !found; k++) {
        void *q = nullptr;
        ArrayListPtr_get(t->formulas, k, &q);
        auto *g = (CompactTable_Formula *)q;
        found = g->kind == CompactTable_Formula_SharedMaster && g->sharedIndex == f->sharedIndex;
      }
      EXPECT_TRUE(found) << f->row << "," << f->column;
    }
    EXPECT_GT(masters, 0);
    EXPECT_GT(members, masters);
    // A row-absolute reference stays on row 1; a relative one follows the cell.
    EXPECT_EQ(contentAt(ctx, t, 1, 1), "=A$1*2");
    EXPECT_EQ(contentAt(ctx, t, 5, 1), "=A$1*2");
    EXPECT_EQ(contentAt(ctx, t, 1, 128), "=DZ2*2");
    EXPECT_EQ(contentAt(ctx, t, 5, 128), "=DZ6*2");
    // A new value in A1 reaches every cell of the shared formula over it.
    CompactTable_CellAddress a1 = {0, 0};
    ASSERT_EQ(CompactTable_setCellContent(ctx, t, &a1, 0, 0, (const uint16_t *)u"21", 0), 0);
    EXPECT_EQ(numberAt(t, 0, 1), 42);
    EXPECT_EQ(numberAt(t, 5, 1), 42);
    // A typed formula joins the loaded ones and goes with the document.
    CompactTable_CellAddress a11 = {10, 0};
    ASSERT_EQ(CompactTable_setCellContent(ctx, t, &a11, 0, 0, (const uint16_t *)u"=B2+1", 0), 0);
    EXPECT_EQ(numberAt(t, 10, 0), 43);
    EXPECT_EQ(contentAt(ctx, t, 10, 0), "=B2+1");
    SSheet_finalise(ctx);
  });
  unserve();
}

} // namespace
