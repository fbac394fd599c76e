// The .xlsx save: corpus workbooks saved unchanged and read back by
// openpyxl, lxml, unzip and ssconvert and by our reader; small workbooks
// that show each rewritten part; saves that fail part-way.
#include <dirent.h>
#include <stdio.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <vector>

#include "libraries/core/tests/support/tool_runner.h"
#include "libraries/drawing/chart/edr_chart.h"
#include "libraries/edr/tree/edr_properties.h"
#include "libraries/edr/loading/edr_translation.h"
#include "libraries/excel/cell_edit.h"
#include "libraries/excel/cell_format.h"
#include "libraries/excel/compact_table.h"
#include "libraries/excel/formula_list.h"
#include "libraries/excel/workbook.h"
#include "libraries/formula/cell_entry.h"
#include "libraries/formula/ssheet_language.h"
#include "libraries/platform/memory/heap.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/spreadsheetml/ssml_internal.h"
#include "libraries/spreadsheetml/ssml_save.h"
#include "libraries/ooxml/tests/ooxml_structure.h"
#include "libraries/spreadsheetml/tests/ssml_fixture.h"
#include "libraries/styles/edr_style.h"
#include "libraries/styles/edr_style_ids.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/strings/containers/arraylist.h"

namespace {

std::string shell(const std::string &cmd) { return KeldaTest_runTool(cmd); }

std::vector<std::string> corpus() {
  std::vector<std::string> files;
  std::string d = std::string(KELDA_CORPUS_DIR) + "/xlsx";
  DIR *dir = opendir(d.c_str());
  if (dir == nullptr) return files;
  while (dirent *e = readdir(dir)) {
    std::string n = e->d_name;
    if (n.size() > 5 && n.substr(n.size() - 5) == ".xlsx") files.push_back(n);
  }
  closedir(dir);
  std::sort(files.begin(), files.end());
  return files;
}

class SsmlSave : public SsmlTest {
public:
  const std::string &folderPath() const { return dir; }
  Kelda_Context *context() const { return ctx; }

  // Loads dir/name into a document whose source it is, runs body with the
  // document, then frees it. The import's result.
  int withWorkbook(const std::string &name, std::function<void(Edr *doc)> body) {
    int result = -1;
    run([&] {
      Edr *doc = nullptr;
      Edr_Obj root = nullptr;
      ASSERT_EQ(Edr_create(ctx, &doc, &root), 0);
      Url *u = UrlOf(("file://localhost/" + name).c_str());
      ASSERT_EQ(Edr_setSourceUrl(doc, u), 0);
      File *file = nullptr;
      int err = File_open(u, File_Mode_Read, &file, nullptr, ctx);
      Url_destroy(u);
      Ooxml_Context *ooxml = nullptr;
      if (err == 0) err = Ooxml_Context_create(ctx, file, doc, root, &ooxml);
      if (err == 0) {
        err = Ssml_translate(ooxml, nullptr, nullptr);
        Ooxml_Context_destroy(ooxml);
      }
      File_close(file);
      result = err;
      if (err == 0) body(doc);
      Edr_Obj_releaseHandle(doc, root);
      Edr_destroy(doc);
    });
    return result;
  }

  int saveAs(Edr *doc, const std::string &name) {
    Url *u = UrlOf(("file://localhost/" + name).c_str());
    int err = Edr_saveAs(ctx, doc, u);
    Url_destroy(u);
    return err;
  }

  std::string roundTrip(const std::string &source, const std::string &saved) {
    return shell("/usr/bin/python3 '" KELDA_SOURCE_DIR "/libraries/spreadsheetml/tests/xlsx_roundtrip.py' '" + source +
                 "' '" + saved + "' 2>&1");
  }

  // Gives the fixture package's sheets and strings their own content types,
  // as other readers look parts up by them.
  void addOverrides() {
    Spit(dir + "/overrides.py",
         "import re,sys,zipfile\n"
         "src=zipfile.ZipFile(sys.argv[1]); out=zipfile.ZipFile(sys.argv[2],'w',zipfile.ZIP_DEFLATED)\n"
         "base='application/vnd.openxmlformats-officedocument.spreadsheetml.'\n"
         "for n in src.namelist():\n"
         "  d=src.read(n)\n"
         "  if n=='[Content_Types].xml':\n"
         "    extra=''.join('<Override PartName=\"/%s\" ContentType=\"%s\"/>'%(m,base+('worksheet+xml' if 'worksheets/' in m else 'sharedStrings+xml')) for m in src.namelist() if m.startswith('xl/worksheets/sheet') or m=='xl/sharedStrings.xml')\n"
         "    d=d.replace(b'</Types>',extra.encode()+b'</Types>')\n"
         "  out.writestr(n,d)\n"
         "out.close()\n");
    RunCommand("/usr/bin/python3 '" + dir + "/overrides.py' '" + dir + "/p.xlsx' '" + dir + "/in.xlsx'");
  }

  std::vector<std::string> folder() {
    std::vector<std::string> names;
    DIR *d = opendir(dir.c_str());
    while (dirent *e = readdir(d)) {
      std::string n = e->d_name;
      if (n != "." && n != ".." && n.rfind("part", 0) != 0 && n != "make.py" && n != "overrides.py" &&
          n != "addtypes.py") names.push_back(n);
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    return names;
  }

  // A member of a saved package.
  std::string member(const std::string &package, const std::string &name) {
    return shell("unzip -p '" + dir + "/" + package + "' '" + name + "'");
  }

  // dir/in.xlsx: a sheet named "Year's end" with three charts (prefixed,
  // in the default namespace, and one our reader refuses).
  void writeChartWorkbook();

  std::vector<std::string> sheetNames(const std::string &package) {
    std::vector<std::string> names;
    withWorkbook(package, [&](Edr *doc) {
      CompactTable_Workbook *wb = CompactTable_Workbook_retrieveFromEdr(doc);
      for (CompactTable_Worksheet *w = wb != nullptr ? wb->sheets : nullptr; w != nullptr; w = w->next) {
        std::string n;
        for (const uint16_t *p = w->name; p != nullptr && *p != 0; p++) n += (char)*p;
        names.push_back(n);
      }
    });
    return names;
  }
};

// What a plain save of a corpus workbook may lose, one "pattern | reason"
// line each (the patterns are those of ooxml_structure.py). The list only
// shrinks: a line that allows nothing fails the test.
const char *const kXlsxAllowedLosses = R"(
# Package parts written anew.
* [[]Content_Types[]].xml: Types/* | content types are written anew for the parts the save writes
* xl/_rels/workbook.xml.rels: Relationships/Relationship* | workbook relationships are written anew for the parts the save writes
* xl/calcChain.xml: (part) | the calculation chain is not written: it is rebuilt by the program that opens the file
* xl/sharedStrings.xml: (part) | a shared-strings part holding no strings is not written
* xl/sharedStrings.xml: */*sst@count=* | the count of string references is counted again from the cells
* *: */*dimension@ref=* | the dimension is counted again from the cells held (a source's may be stale)
# Defaults not written: an equal form.
* *: */*sheet@state=visible | a visible sheet is the default and is not written
* *: */*workbookPr@date1904=false | the 1900 date system is the default and is not written
* *: */*row@*=false | a row flag that is off is the default and is not written
* *: */*row@*=0 | a row flag or level that is 0 is the default and is not written
* *: */*col@*=false | a column flag that is off is the default and is not written
* *: */*col@style=0 | the column style 0 is the default and is not written
* *: */*c@s=0 | the cell format 0 is the default and is not written
* *: */*c@t=n | the number cell type is the default and is not written
* *: */*f@aca=false | a formula that is not always calculated is the default and is not written
* *: */*xf@apply*=false | apply flags are written only when they apply, an equal form
* *: */*xf@apply*=0 | apply flags are written only when they apply, an equal form
* *: */*border@diagonal*=false | a diagonal that is off is the default and is not written
* *: */*alignment@horizontal=general | the general alignment is the default and is not written
* *: */*alignment@vertical=bottom | the bottom alignment is the default and is not written
* *: */*alignment@*=0 | an alignment value of 0 is the default and is not written
* *: */*protection* | cell protection is not read
* *: *font/*vertAlign* | the baseline alignment is the default and is not written
sample.xlsx xl/styles.xml: font/* | font properties that are off are defaults and are not written
sample.xlsx xl/styles.xml: patternFill/bgColor* | a solid fill's background colour is not written
# Written again from the model.
* *: */*row@spans=* | row spans are an optimisation hint; rows are written without them
* *: */*row@x14ac:dyDescent=* | the descent of a row's text (an extension) is not kept
* *: */*fonts@x14ac:knownFonts=* | the known-fonts flag of an extension is not kept
* *: */*col@width=* | column widths are written from the model, rounded through its units
* *: */*col@bestFit=* | the best-fit flag of a column is not kept
* *: */*row@ht=* | row heights are written from the model, rounded through its units
* *: */*row@customFormat=* | a row format without a style is not kept
* *: */*xf@applyAlignment=* | the apply-alignment flag is not written: alignments always apply
* *: */*xf@applyFont=1 | the apply flags follow the formats written
* *: */*xf@applyFill=1 | the apply flags follow the formats written
* *: */*xf@applyProtection=1 | cell protection is not read
craftonhills* xl/styles.xml: */*xf@numFmtId=* | a cell format whose number format does not apply (applyNumberFormat 0) is read and written without it
* *: */*fonts@count=* | fonts are counted again from the fonts written
craftonhills* xl/styles.xml: */*numFmts* | a number format with id 0 (a built-in one) is not written
craftonhills* xl/styles.xml: */*numFmt* | a number format with id 0 (a built-in one) is not written
craftonhills* xl/styles.xml: */*alignment* | a cell format whose alignment does not apply (applyAlignment 0) is read and written without it
)";

// Every corpus workbook saved unchanged reads back equal (the workbook's
// cells, unzip, ssconvert, the sheet names) and keeps every element and
// attribute of its XML parts but for the losses the list allows.
TEST_F(SsmlSave, CorpusWorkbooksSaveUnchangedAndReadBackEqual) {
  std::vector<std::string> files = corpus();
  if (files.empty()) GTEST_SKIP() << "corpus absent";
  int saved = 0;
  std::string pairs;
  for (const std::string &f : files) {
    SCOPED_TRACE(f);
    copyPackage(std::string(KELDA_CORPUS_DIR) + "/xlsx/" + f);
    Spit(dir + "/in.xlsx", Slurp(dir + "/p.xlsx"));
    std::vector<std::string> before;
    int save = -1;
    int loaded = withWorkbook("in.xlsx", [&](Edr *doc) { save = saveAs(doc, "out.xlsx"); });
    if (loaded != 0) continue; // not a workbook our reader reads
    before = sheetNames("in.xlsx");
    ASSERT_EQ(save, 0);
    saved++;
    std::string kept = dir + "/saved" + std::to_string(saved) + ".xlsx";
    Spit(kept, Slurp(dir + "/out.xlsx"));
    pairs += f + "\t" + std::string(KELDA_CORPUS_DIR) + "/xlsx/" + f + "\t" + kept + "\n";
    EXPECT_EQ(roundTrip(dir + "/in.xlsx", dir + "/out.xlsx"), "OK\n");
    EXPECT_EQ(shell("unzip -tq '" + dir + "/out.xlsx' >/dev/null 2>&1; echo $?"), "0\n");
    EXPECT_EQ(shell("ssconvert '" + dir + "/out.xlsx' '" + dir + "/out.csv' >/dev/null 2>&1; echo $?"), "0\n");
    EXPECT_EQ(sheetNames("out.xlsx"), before);
    unlink((dir + "/out.csv").c_str());
  }
  EXPECT_GT(saved, 0);
  EXPECT_EQ(ooxml_structure::Losses(kXlsxAllowedLosses, pairs, dir), "");
}

// Comments by two authors, one in rich text, with their notes shown and
// without a VML drawing: openpyxl reads the same comments and authors
// after a save.
TEST_F(SsmlSave, CommentsAndAuthorsSurvive) {
  const std::string script = KELDA_SOURCE_DIR "/libraries/spreadsheetml/tests/xlsx_comments.py";
  shell("/usr/bin/python3 '" + script + "' make '" + folderPath() + "'");
  for (const char *name : {"notes.xlsx", "novml.xlsx"}) {
    SCOPED_TRACE(name);
    std::string before = shell("/usr/bin/python3 '" + script + "' dump '" + folderPath() + "/" + name + "'");
    ASSERT_NE(before.find("\tAlice\t"), std::string::npos) << before;
    int save = -1;
    ASSERT_EQ(withWorkbook(name, [&](Edr *doc) { save = saveAs(doc, "out.xlsx"); }), 0);
    ASSERT_EQ(save, 0);
    EXPECT_EQ(shell("/usr/bin/python3 '" + script + "' dump '" + folderPath() + "/out.xlsx'"), before);
    EXPECT_EQ(roundTrip(folderPath() + "/" + name, folderPath() + "/out.xlsx"), "OK\n");
    unlink((folderPath() + "/out.xlsx").c_str());
  }
}

std::string Sheet(const std::string &rows, const std::string &tail = "") {
  return std::string("<?xml version=\"1.0\"?><worksheet ") + SsmlNs() + "><sheetData>" + rows + "</sheetData>" + tail +
         "</worksheet>";
}

// dir/in.xlsx: dir/p.xlsx with the content-type overrides added.
void AddOverrides(const std::string &dir, const std::string &overrides) {
  Spit(dir + "/overrides.txt", overrides);
  Spit(dir + "/addtypes.py",
       "import sys,zipfile\n"
       "src=zipfile.ZipFile(sys.argv[1]); out=zipfile.ZipFile(sys.argv[2],'w',zipfile.ZIP_DEFLATED)\n"
       "extra=open(sys.argv[3],'rb').read()\n"
       "for n in src.namelist():\n"
       "  d=src.read(n)\n"
       "  if n=='[Content_Types].xml': d=d.replace(b'</Types>',extra+b'</Types>')\n"
       "  out.writestr(n,d)\n"
       "out.close()\n");
  RunCommand("/usr/bin/python3 '" + dir + "/addtypes.py' '" + dir + "/p.xlsx' '" + dir + "/in.xlsx' '" + dir +
             "/overrides.txt'");
  unlink((dir + "/overrides.txt").c_str());
}

const char *const Strings = "<?xml version=\"1.0\"?><sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                            "<si><t>alpha</t></si><si><t xml:space=\"preserve\"> beta </t></si></sst>";

// The 1904 date system and defined names of every kind (over two sheets,
// one quoted with an apostrophe; local; a constant) survive a save.
TEST_F(SsmlSave, DateSystemAndDefinedNamesSurvive) {
  writeWorkbook(WorkbookPart("<workbookPr date1904=\"1\"/><sheets><sheet name=\"One\" sheetId=\"1\" r:id=\"rId1\"/>"
                             "<sheet name=\"Two's\" sheetId=\"2\" r:id=\"rId2\"/></sheets><definedNames>"
                             "<definedName name=\"Both\">One!$A$1:$A$2,'Two''s'!$B$2</definedName>"
                             "<definedName name=\"Here\" localSheetId=\"1\">'Two''s'!$A$1</definedName>"
                             "<definedName name=\"Rate\">0.5</definedName></definedNames>"
                             "<calcPr calcId=\"191029\"/>"),
                {{"rId1=/xl/worksheets/sheet1.xml:worksheet",
                  Sheet("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\"><v>40000.5</v></c></row>"
                        "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>1</v></c></row>")},
                 {"rId2=/xl/worksheets/sheet2.xml:worksheet", Sheet("<row r=\"2\"><c r=\"B2\"><v>7</v></c></row>")},
                 {"/xl/sharedStrings.xml:sharedStrings", Strings}});
  addOverrides();
  int save = -1;
  ASSERT_EQ(withWorkbook("in.xlsx", [&](Edr *doc) { save = saveAs(doc, "out.xlsx"); }), 0);
  ASSERT_EQ(save, 0);
  EXPECT_EQ(roundTrip(dir + "/in.xlsx", dir + "/out.xlsx"), "OK\n");
  std::string book = member("out.xlsx", "xl/workbook.xml");
  EXPECT_NE(book.find("date1904=\"1\""), std::string::npos) << book;
  EXPECT_NE(book.find("<calcPr calcId=\"191029\"/>"), std::string::npos) << book;
  EXPECT_NE(book.find("<definedName name=\"Rate\">0.5</definedName>"), std::string::npos) << book;
  std::string strings = member("out.xlsx", "xl/sharedStrings.xml");
  EXPECT_NE(strings.find("<t xml:space=\"preserve\"> beta </t>"), std::string::npos) << strings;
}

// Edits the model makes reach the file: a new merge where the source had
// none (inserted before the parts that follow it), a row height, a value,
// a renamed sheet that keeps its part, a deleted sheet whose part and
// relationships go, and a new sheet under the next free part name.
TEST_F(SsmlSave, ModelEditsReachTheFile) {
  writeWorkbook(WorkbookPart("<sheets><sheet name=\"One\" sheetId=\"1\" r:id=\"rId1\"/>"
                             "<sheet name=\"Two\" sheetId=\"2\" r:id=\"rId2\"/></sheets>"),
                {{"rId1=/xl/worksheets/sheet1.xml:worksheet",
                  Sheet("<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"B1\"><v>2</v></c></row>",
                        "<conditionalFormatting sqref=\"A1\"><cfRule type=\"cellIs\" priority=\"1\" operator=\"equal\">"
                        "<formula>1</formula></cfRule></conditionalFormatting><pageMargins left=\"0.7\" right=\"0.7\" "
                        "top=\"0.75\" bottom=\"0.75\" header=\"0.3\" footer=\"0.3\"/>")},
                 {"rId2=/xl/worksheets/sheet2.xml:worksheet", Sheet("<row r=\"1\"><c r=\"A1\"><v>3</v></c></row>")}});
  Spit(dir + "/in.xlsx", Slurp(dir + "/p.xlsx"));
  int save = -1;
  ASSERT_EQ(withWorkbook("in.xlsx", [&](Edr *doc) {
              Edr_writeLockDocumentNonInterruptible(doc);
              CompactTable_Workbook *wb = CompactTable_Workbook_retrieveFromEdrLocked(doc);
              CompactTable *one = (CompactTable *)wb->sheets->content;
              CompactTable_MergeArea merge = {2, 0, 3, 0};
              EXPECT_EQ(CompactTable_addMergeArea(ctx, one, &merge, 1), 0);
              CompactTable_setRowHeight(ctx, one, 0, 30 * 65536 / 72);
              CompactTable_CellAddress b1 = {0, 1};
              // A value changed in place is a record of the list first.
              ASSERT_EQ(CompactTable_materializeCellValue(one, &b1), 0);
              CompactTable_CellFormat *value = CompactTable_findCellFormat(one->cellFormats, &b1);
              ASSERT_NE(value, nullptr);
              value->type = CompactTable_Value_Double;
              value->value.number = 2.25;
              Pal_Mem_free(wb->sheets->name);
              wb->sheets->name = ustrdupchar("Renamed");
              EXPECT_EQ(CompactTable_Workbook_deleteWorksheet(wb, 1), 0);
              CompactTable_TableSizes *sizes = CompactTable_createTableSizes(30, 10, 7 * 65536 / 96);
              CompactTable *table = nullptr;
              ASSERT_EQ(CompactTable_create(&sizes, &table), 0);
              CompactTable_Worksheet *record = nullptr;
              ASSERT_EQ(CompactTable_Workbook_addTable(wb, table, (const uint16_t *)u"Added", &record), 0);
              Edr_writeUnlockDocument(doc);
              save = saveAs(doc, "out.xlsx");
              CompactTable_Workbook_removeTable(table);
              CompactTable_destroy(table);
            }),
            0);
  ASSERT_EQ(save, 0);
  std::string facts = shell("/usr/bin/python3 -W ignore -c \"import openpyxl,sys\n"
                            "wb=openpyxl.load_workbook(sys.argv[1])\n"
                            "print(wb.sheetnames)\n"
                            "ws=wb['Renamed']\n"
                            "print(ws['A1'].value, ws['B1'].value, ws.merged_cells.ranges, ws.row_dimensions[1].height)\n"
                            "print(len(ws.conditional_formatting))\n\" '" + dir + "/out.xlsx' 2>&1");
  EXPECT_EQ(facts, "['Renamed', 'Added']\n1 2.25 [<MergedCellRange C1:D1>] 30.0\n1\n");
  std::string sheet = member("out.xlsx", "xl/worksheets/sheet1.xml");
  EXPECT_LT(sheet.find("<mergeCells"), sheet.find("<conditionalFormatting")) << sheet;
  std::string rels = member("out.xlsx", "xl/_rels/workbook.xml.rels");
  // The deleted sheet's part and relationship are gone; the new sheet took
  // the free part name.
  size_t worksheets = 0;
  for (size_t at = rels.find("relationships/worksheet\""); at != std::string::npos;
       at = rels.find("relationships/worksheet\"", at + 1))
    worksheets++;
  EXPECT_EQ(worksheets, 2u) << rels;
  EXPECT_EQ(member("out.xlsx", "xl/worksheets/sheet2.xml").find("<v>3</v>"), std::string::npos);
}

// Inline strings without runs are kept once per text, apart from the shared
// strings of equal text, and held in their cells as shared strings are; a
// save writes each inline again, the shared-strings part holding only its
// own strings (a text typed after the load, at an index past the inline
// ones, among them), and a string with runs stays inline with its runs.
TEST_F(SsmlSave, InlineStringsAreHeldOnceAndSavedInline) {
  if (shell("/usr/bin/python3 -c 'import openpyxl; print(1)'") != "1\n") GTEST_SKIP() << "no openpyxl";
  std::string rows;
  for (int r = 1; r <= 40; r++) {
    std::string n = std::to_string(r);
    rows += "<row r=\"" + n + "\"><c r=\"A" + n + "\" t=\"inlineStr\"><is><t>same</t></is></c><c r=\"B" + n +
            "\" t=\"s\"><v>" + std::to_string(r % 2) + "</v></c><c r=\"C" + n + "\" t=\"inlineStr\"><is><t>text " +
            std::to_string(r % 3) + "</t></is></c><c r=\"D" + n + "\"><v>" + n + "</v></c></row>";
  }
  rows += "<row r=\"41\"><c r=\"A41\" t=\"inlineStr\"><is><r><rPr><b/></rPr><t>bold</t></r><r><t> plain</t></r></is>"
          "</c></row>";
  writeWorkbook(WorkbookPart("<sheets><sheet name=\"One\" sheetId=\"1\" r:id=\"rId1\"/></sheets>"),
                {{"rId1=/xl/worksheets/sheet1.xml:worksheet", Sheet(rows)},
                 {"/xl/sharedStrings.xml:sharedStrings",
                  "<?xml version=\"1.0\"?><sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                  "<si><t>same</t></si><si><t>shared</t></si></sst>"}});
  // Readers find the shared strings by their content type.
  AddOverrides(dir, "<Override PartName=\"/xl/sharedStrings.xml\" ContentType=\"application/vnd."
                    "openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>");
  int save = -1;
  ASSERT_EQ(withWorkbook("in.xlsx", [&](Edr *doc) {
              Edr_writeLockDocumentNonInterruptible(doc);
              CompactTable_Workbook *wb = CompactTable_Workbook_retrieveFromEdrLocked(doc);
              CompactTable *one = (CompactTable *)wb->sheets->content;
              // The part's two strings, then "same", "text 1", "text 2" and "text 0" of the cells.
              ASSERT_EQ(wb->sharedStringCount, 6);
              int32_t packed = 0;
              for (int32_t i = 0; i < one->store->count; i++) packed += CompactTable_CellStore_inRuns(one->store, i);
              EXPECT_GE(packed, 120);
              CompactTable_CellAddress a1 = {0, 0}, a2 = {1, 0}, b2 = {1, 1};
              const CompactTable_CellData *first = CompactTable_getCellAtAddress(one, &a1, 0);
              ASSERT_NE(first, nullptr);
              int32_t inlineSame = first->sharedString;
              EXPECT_EQ(inlineSame, 2);
              EXPECT_EQ(CompactTable_getCellAtAddress(one, &a2, 0)->sharedString, inlineSame);
              EXPECT_EQ(CompactTable_getCellAtAddress(one, &b2, 0)->sharedString, 0);
              CompactTable_CellAddress e1 = {0, 4};
              EXPECT_EQ(CompactTable_setCellValue(ctx, one, &e1, 0, (const uint16_t *)u"typed", 0), 0);
              EXPECT_EQ(wb->sharedStringCount, 7);
              Edr_writeUnlockDocument(doc);
              save = saveAs(doc, "out.xlsx");
            }),
            0);
  ASSERT_EQ(save, 0);
  std::string facts = shell("/usr/bin/python3 -W ignore -c \"import openpyxl,sys\n"
                            "ws=openpyxl.load_workbook(sys.argv[1])['One']\n"
                            "for r in (1,2,3,41):\n"
                            "  print([(c.value, c.data_type) for c in ws[r]])\n\" '" + dir + "/out.xlsx' 2>&1");
  EXPECT_EQ(facts, "[('same', 's'), ('shared', 's'), ('text 1', 's'), (1, 'n'), ('typed', 's')]\n"
                   "[('same', 's'), ('same', 's'), ('text 2', 's'), (2, 'n'), (None, 'n')]\n"
                   "[('same', 's'), ('shared', 's'), ('text 0', 's'), (3, 'n'), (None, 'n')]\n"
                   "[('bold plain', 's'), (None, 'n'), (None, 'n'), (None, 'n'), (None, 'n')]\n");
  std::string sheet = member("out.xlsx", "xl/worksheets/sheet1.xml");
  std::string strings = member("out.xlsx", "xl/sharedStrings.xml");
  EXPECT_NE(sheet.find("<c r=\"A2\" t=\"inlineStr\"><is><t>same</t></is></c>"), std::string::npos) << sheet;
  EXPECT_NE(sheet.find("<c r=\"B2\" t=\"s\"><v>0</v></c>"), std::string::npos) << sheet;
  EXPECT_NE(sheet.find("<c r=\"E1\" t=\"s\"><v>2</v></c>"), std::string::npos) << sheet;
  EXPECT_NE(sheet.find("<c r=\"A41\" t=\"inlineStr\"><is><r>"), std::string::npos) << sheet;
  EXPECT_NE(strings.find("uniqueCount=\"3\""), std::string::npos) << strings;
  EXPECT_EQ(strings.find("text 1"), std::string::npos) << strings;
}

// Rows styled alike, one after another, take one row object for the run
// (a sheet styled row by row costs what its cells cost); a row of another
// height, a hidden one, a gap and rows past the last cell break the runs,
// and a save writes every row with what it was read with.
TEST_F(SsmlSave, RowsStyledAlikeShareOneObjectAndSaveEachRow) {
  std::string rows;
  for (int r = 1; r <= 300; r++) {
    if (r == 150) continue;
    std::string n = std::to_string(r);
    std::string extra = r >= 101 && r <= 110 ? " ht=\"30\" customHeight=\"1\"" : r == 200 ? " hidden=\"1\"" : "";
    rows += "<row r=\"" + n + "\" s=\"1\" customFormat=\"1\"" + extra + ">" +
            (r <= 280 ? "<c r=\"A" + n + "\" s=\"1\"><v>" + n + "</v></c>" : "") + "</row>";
  }
  std::string styles = std::string("<?xml version=\"1.0\"?><styleSheet ") + SsmlNs() +
                       "><fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>"
                       "<fills count=\"3\"><fill><patternFill patternType=\"none\"/></fill>"
                       "<fill><patternFill patternType=\"gray125\"/></fill><fill><patternFill patternType=\"solid\">"
                       "<fgColor rgb=\"FFDDEEFF\"/></patternFill></fill></fills><borders count=\"1\"><border/></borders>"
                       "<cellStyleXfs count=\"1\"><xf/></cellStyleXfs><cellXfs count=\"2\"><xf/>"
                       "<xf fillId=\"2\" applyFill=\"1\"/></cellXfs></styleSheet>";
  writeWorkbook(WorkbookPart("<sheets><sheet name=\"One\" sheetId=\"1\" r:id=\"rId1\"/></sheets>"),
                {{"rId1=/xl/worksheets/sheet1.xml:worksheet", Sheet(rows)}, {"/xl/styles.xml:styles", styles}});
  int save = -1;
  ASSERT_EQ(withWorkbook("p.xlsx", [&](Edr *doc) {
              Edr_readLockDocument(doc);
              CompactTable_Workbook *wb = CompactTable_Workbook_retrieveFromEdrLocked(doc);
              CompactTable *one = (CompactTable *)wb->sheets->content;
              std::string runs;
              CompactTable_AttachedKind *k = CompactTable_getAttachedObjectList(one, Ssml_AttachedObj_Row_destructor);
              for (CompactTable_AttachedObject *o = k != nullptr ? k->first : nullptr; o != nullptr; o = o->next)
                runs = std::to_string(o->firstRow + 1) + "-" + std::to_string(o->lastRow + 1) + " " + runs;
              EXPECT_EQ(runs, "1-100 101-110 111-149 151-199 200-200 201-300 ");
              Edr_readUnlockDocument(doc);
              save = saveAs(doc, "out.xlsx");
            }),
            0);
  ASSERT_EQ(save, 0);
  std::string sheet = member("out.xlsx", "xl/worksheets/sheet1.xml");
  std::string got;
  for (size_t at = sheet.find("<row "); at != std::string::npos; at = sheet.find("<row ", at + 1)) {
    std::string row = sheet.substr(at, sheet.find('>', at) - at);
    int r = atoi(row.c_str() + row.find("r=\"") + 3);
    std::string want = std::string("s=\"1\" customFormat=\"1\"") + (r == 200 ? " hidden=\"1\"" : "") +
                       (r >= 101 && r <= 110 ? " ht=\"30\" customHeight=\"1\"" : "");
    if (row.find(want) == std::string::npos) got += row + "\n";
    else got += "ok\n";
  }
  std::string expected;
  for (int r = 1; r <= 299; r++) expected += "ok\n";
  EXPECT_EQ(got, expected) << sheet.substr(0, 2000);
}

// A save over the source replaces it; a save failing at its write or its
// rename leaves the source byte for byte and no temporary; the next works.
TEST_F(SsmlSave, FailedSavesLeaveTheSourceAlone) {
  writeWorkbook(WorkbookPart("<sheets><sheet name=\"One\" sheetId=\"1\" r:id=\"rId1\"/></sheets>"),
                {{"rId1=/xl/worksheets/sheet1.xml:worksheet", Sheet("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>")}});
  Spit(dir + "/in.xlsx", Slurp(dir + "/p.xlsx"));
  unlink((dir + "/p.xlsx").c_str());
  std::string before = Slurp(dir + "/in.xlsx");
  ASSERT_EQ(withWorkbook("in.xlsx", [&](Edr *doc) {
              for (int where : {1, 2}) {
                ASSERT_EQ(Ssml_Save_Test_injectFailure(ctx, where), 0);
                EXPECT_EQ(saveAs(doc, "in.xlsx"), Ssml_Save_InjectedError) << where;
                EXPECT_EQ(Slurp(dir + "/in.xlsx"), before) << where;
                EXPECT_EQ(folder(), std::vector<std::string>{"in.xlsx"}) << where;
              }
              ASSERT_EQ(Ssml_Save_Test_injectFailure(ctx, 0), 0);
              EXPECT_EQ(saveAs(doc, "in.xlsx"), 0);
              EXPECT_EQ(saveAs(doc, "in.xlsx"), 0);
              EXPECT_EQ(folder(), std::vector<std::string>{"in.xlsx"});
            }),
            0);
  EXPECT_EQ(sheetNames("in.xlsx"), std::vector<std::string>{"One"});
  EXPECT_EQ(shell("/usr/bin/python3 -W ignore -c \"import openpyxl,sys; print(openpyxl.load_workbook(sys.argv[1])['One']['A1'].value)\" '" +
                  dir + "/in.xlsx'"),
            "1\n");
}

struct SeamRun {
  SsmlSave *test;
  Edr *doc;
  std::string before;
  Url *target;
  int dirty = 0; // runs that left the source changed or a file behind
  int runs = 0;
};

int seamSave(void *data) {
  auto *r = (SeamRun *)data;
  r->runs++;
  int err = Edr_saveAs(r->test->context(), r->doc, r->target);
  if (err != 0 && (Slurp(r->test->folderPath() + "/in.xlsx") != r->before ||
                   r->test->folder() != std::vector<std::string>{"in.xlsx"})) {
    if (r->dirty++ < 3) {
      std::string names;
      for (const std::string &n : r->test->folder()) names += n + " ";
      ADD_FAILURE() << "run " << r->runs << " error " << err << " folder " << names;
    }
  }
  if (err == 0) {
    // A save that recovered may leave a part's scratch file whose deletion
    // failed inside the package layer; it is no part of the save's outcome.
    for (const std::string &n : r->test->folder())
      if (n != "in.xlsx") unlink((r->test->folderPath() + "/" + n).c_str());
    Spit(r->test->folderPath() + "/in.xlsx", r->before); // the next run saves the same source
  }
  return err;
}

// Saves dir/in.xlsx over itself with each allocation failing in turn:
// every run reports the failure and leaves the source and the folder as
// they were.
void SaveWithEveryAllocationFailing(SsmlSave *test, const std::string &dir) {
  ASSERT_EQ(test->withWorkbook("in.xlsx", [&](Edr *doc) {
              SeamRun run = {test, doc, Slurp(dir + "/in.xlsx"), UrlOf("file://localhost/in.xlsx")};
              Pal_Mem_Test_Report report = {};
              EXPECT_EQ(Pal_Mem_Test_everyFailure(seamSave, &run, Pal_Mem_Test_AllowRecovery | Pal_Mem_Test_OnlyThatOne, &report), 0)
                  << "allocation " << report.failedAt << " fault " << report.fault << " result " << report.result;
              EXPECT_EQ(run.dirty, 0);
              EXPECT_GT(report.runs, 10u);
              Url_destroy(run.target);
            }),
            0);
}

// Every allocation of a save over its source may fail: the save reports it,
// frees all it took, and leaves the source and the folder as they were.
TEST_F(SsmlSave, EveryAllocationFailureLeavesTheSource) {
  writeWorkbook(WorkbookPart("<sheets><sheet name=\"One\" sheetId=\"1\" r:id=\"rId1\"/></sheets>"
                             "<definedNames><definedName name=\"N\">One!$A$1</definedName></definedNames>"),
                {{"rId1=/xl/worksheets/sheet1.xml:worksheet",
                  Sheet("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\"><f>1+1</f><v>2</v></c></row>",
                        "<mergeCells count=\"1\"><mergeCell ref=\"C1:D1\"/></mergeCells>")},
                 {"/xl/sharedStrings.xml:sharedStrings", Strings}});
  addOverrides();
  unlink((dir + "/p.xlsx").c_str());
  SaveWithEveryAllocationFailing(this, dir);
}

// Rows inserted above a sheet's objects move them in the saved parts: the
// comments' cells, the note shapes' Row and Column (a shape that is no note
// keeps its own), the table's range with its filter, and the hyperlink.
TEST_F(SsmlSave, InsertedRowsMoveCommentsNotesTablesAndLinks) {
  const std::string rels =
      "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rC\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/comments\" "
      "Target=\"../comments1.xml\"/>"
      "<Relationship Id=\"rV\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/vmlDrawing\" "
      "Target=\"../drawings/vmlDrawing1.vml\"/>"
      "<Relationship Id=\"rT\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/table\" "
      "Target=\"../tables/table1.xml\"/></Relationships>";
  const std::string comments =
      "<?xml version=\"1.0\"?><comments xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
      "<authors><author>me</author></authors><commentList>"
      "<comment ref=\"B2\" authorId=\"0\"><text><t>first</t></text></comment>"
      "<comment ref=\"C3\" authorId=\"0\"><text>\n  <r><t>second</t></r>\n</text></comment></commentList></comments>";
  const std::string vml =
      "<xml xmlns:v=\"urn:schemas-microsoft-com:vml\" xmlns:o=\"urn:schemas-microsoft-com:office:office\" "
      "xmlns:x=\"urn:schemas-microsoft-com:office:excel\">"
      "<v:shape id=\"a\" type=\"#_x0000_t202\"><x:ClientData ObjectType=\"Note\"><x:Anchor>2, 15, 1, 10, 4, 15, 4, 4</x:Anchor>"
      "<x:Row>1</x:Row><x:Column>1</x:Column></x:ClientData></v:shape>"
      "<v:shape id=\"b\" type=\"#_x0000_t202\"><x:ClientData ObjectType=\"Note\"><x:Row>2</x:Row><x:Column>2</x:Column>"
      "</x:ClientData></v:shape>"
      "<v:shape id=\"c\"><x:ClientData ObjectType=\"Button\"><x:Row>7</x:Row><x:Column>7</x:Column></x:ClientData>"
      "</v:shape></xml>";
  const std::string table =
      "<?xml version=\"1.0\"?><table xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" id=\"1\" "
      "name=\"T\" displayName=\"T\" ref=\"A1:B3\"><autoFilter ref=\"A1:B3\"/><tableColumns count=\"2\">"
      "<tableColumn id=\"1\" name=\"a\"/><tableColumn id=\"2\" name=\"b\"/></tableColumns></table>";
  writeWorkbook(WorkbookPart("<sheets><sheet name=\"One\" sheetId=\"1\" r:id=\"rId1\"/></sheets>"),
                {{"rId1=/xl/worksheets/sheet1.xml:worksheet",
                  Sheet("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>a</t></is></c><c r=\"B1\" t=\"inlineStr\">"
                        "<is><t>b</t></is></c></row><row r=\"2\"><c r=\"A2\"><v>1</v></c><c r=\"B2\"><v>2</v></c></row>",
                        "<hyperlinks><hyperlink ref=\"D4\" location=\"One!A1\"/></hyperlinks>"
                        "<legacyDrawing r:id=\"rV\"/><tableParts count=\"1\"><tablePart r:id=\"rT\"/></tableParts>")},
                 {"!/xl/worksheets/_rels/sheet1.xml.rels", rels},
                 {"!/xl/comments1.xml", comments},
                 {"!/xl/drawings/vmlDrawing1.vml", vml},
                 {"!/xl/tables/table1.xml", table}});
  int save = -1;
  ASSERT_EQ(withWorkbook("p.xlsx", [&](Edr *doc) {
              Edr_writeLockDocumentNonInterruptible(doc);
              CompactTable_Workbook *wb = CompactTable_Workbook_retrieveFromEdrLocked(doc);
              EXPECT_EQ(CompactTable_Workbook_updateTableStructure(wb, (CompactTable *)wb->sheets->content, 0, 0, 2), 0);
              Edr_writeUnlockDocument(doc);
              save = saveAs(doc, "out.xlsx");
            }),
            0);
  ASSERT_EQ(save, 0);
  std::string c = member("out.xlsx", "xl/comments1.xml");
  EXPECT_NE(c.find("<comment ref=\"B4\" authorId=\"0\"><text><t>first</t></text></comment>"), std::string::npos) << c;
  // Text between tags stays where it stood.
  EXPECT_NE(c.find("<comment ref=\"C5\" authorId=\"0\"><text>\n  <r><t>second</t></r>\n</text></comment>"),
            std::string::npos)
      << c;
  std::string v = member("out.xlsx", "xl/drawings/vmlDrawing1.vml");
  EXPECT_NE(v.find("<x:Anchor>2, 15, 1, 10, 4, 15, 4, 4</x:Anchor><x:Row>3</x:Row><x:Column>1</x:Column></x:ClientData>"),
            std::string::npos) << v;
  EXPECT_NE(v.find("<x:Row>4</x:Row><x:Column>2</x:Column></x:ClientData>"), std::string::npos) << v;
  EXPECT_NE(v.find("<x:ClientData ObjectType=\"Button\"><x:Row>7</x:Row><x:Column>7</x:Column></x:ClientData>"),
            std::string::npos) << v;
  std::string t = member("out.xlsx", "xl/tables/table1.xml");
  EXPECT_NE(t.find("ref=\"A3:B5\"><autoFilter ref=\"A3:B5\"/><tableColumns count=\"2\">"), std::string::npos) << t;
  std::string sheet = member("out.xlsx", "xl/worksheets/sheet1.xml");
  EXPECT_NE(sheet.find("<hyperlinks><hyperlink ref=\"D6\" location=\"One!A1\"/></hyperlinks>"), std::string::npos)
      << sheet;
  EXPECT_EQ(shell("/usr/bin/python3 -c \"import sys,zipfile; from lxml import etree; z=zipfile.ZipFile(sys.argv[1]);"
                  " [etree.fromstring(z.read(n)) for n in z.namelist() if n.endswith(('.xml','.vml','.rels'))]; print('ok')\" '" +
                  dir + "/out.xlsx' 2>&1"),
            "ok\n");
}

// Number text: "%.15g" with the fraction's trailing zeros dropped, "%.2f"
// for heights.
TEST(SsmlSaveNumbers, DoubleToStr) {
  struct {
    double value;
    int mode;
    const char *text;
  } cases[] = {{1.5e20, 0, "1.5e+20"}, {0.5, 0, "0.5"}, {100, 0, "100"}, {15, 2, "15"}, {12.75, 2, "12.75"},
               {12.5, 2, "12.5"},      {-0.25, 0, "-0.25"}, {1.0 / 3, 0, "0.333333333333333"}, {8.4296875, 0, "8.4296875"}};
  for (const auto &c : cases) {
    char buffer[40];
    EXPECT_STREQ(Ssml_Save_doubleToStr(c.value, c.mode, buffer), c.text) << c.value;
  }
}

// The main view's pane follows the model (rows inserted above the frozen
// rows move the split); a custom view's pane is kept as the source has it.
TEST_F(SsmlSave, PaneOfTheMainViewFollowsTheModel) {
  writeWorkbook(WorkbookPart("<sheets><sheet name=\"One\" sheetId=\"1\" r:id=\"rId1\"/></sheets>"),
                {{"rId1=/xl/worksheets/sheet1.xml:worksheet",
                  std::string("<?xml version=\"1.0\"?><worksheet ") + SsmlNs() +
                      "><sheetViews><sheetView workbookViewId=\"0\"><pane xSplit=\"1\" ySplit=\"1\" topLeftCell=\"B2\" "
                      "activePane=\"bottomRight\" state=\"frozen\"/><selection pane=\"bottomRight\"/></sheetView>"
                      "</sheetViews><sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row></sheetData>"
                      "<customSheetViews><customSheetView guid=\"{00000000-0000-0000-0000-000000000001}\">"
                      "<pane xSplit=\"1\" ySplit=\"1\" topLeftCell=\"B2\" state=\"frozen\"/></customSheetView>"
                      "</customSheetViews></worksheet>"}});
  int save = -1;
  ASSERT_EQ(withWorkbook("p.xlsx", [&](Edr *doc) {
              Edr_writeLockDocumentNonInterruptible(doc);
              CompactTable_Workbook *wb = CompactTable_Workbook_retrieveFromEdrLocked(doc);
              EXPECT_EQ(CompactTable_Workbook_updateTableStructure(wb, (CompactTable *)wb->sheets->content, 0, 0, 2), 0);
              Edr_writeUnlockDocument(doc);
              save = saveAs(doc, "out.xlsx");
            }),
            0);
  ASSERT_EQ(save, 0);
  std::string sheet = member("out.xlsx", "xl/worksheets/sheet1.xml");
  EXPECT_NE(sheet.find("<sheetView workbookViewId=\"0\"><pane xSplit=\"1\" ySplit=\"3\" topLeftCell=\"B4\" "
                       "activePane=\"bottomRight\" state=\"frozen\"/><selection pane=\"bottomRight\"/></sheetView>"),
            std::string::npos)
      << sheet;
  EXPECT_NE(sheet.find("<customSheetView guid=\"{00000000-0000-0000-0000-000000000001}\"><pane xSplit=\"1\" "
                       "ySplit=\"1\" topLeftCell=\"B2\" state=\"frozen\"/></customSheetView>"),
            std::string::npos)
      << sheet;
}

Pal_Thread_Semaphore finished;
int saveResult = -1;
void onSaved(void *, int *result) {
  saveResult = *result;
  Pal_Thread_semaphoreSignal(&finished);
}

// The document's background save reaches the writer and reports its
// outcome: a failed rename as a failed save, then a save that works.
TEST_F(SsmlSave, BackgroundSaveReportsTheOutcome) {
  writeWorkbook(WorkbookPart("<sheets><sheet name=\"One\" sheetId=\"1\" r:id=\"rId1\"/></sheets>"),
                {{"rId1=/xl/worksheets/sheet1.xml:worksheet", Sheet("<row r=\"1\"><c r=\"A1\"><v>5</v></c></row>")}});
  startWorkers();
  ASSERT_EQ(withWorkbook("p.xlsx", [&](Edr *doc) {
              ASSERT_EQ(Pal_Thread_semaphoreInit(ctx, &finished, 0, 10), 0);
              EXPECT_NE(Edr_isSavable(doc), 0);
              Url *target = UrlOf("file://localhost/saved.xlsx");
              for (int inject : {1, 0}) {
                ASSERT_EQ(Ssml_Save_Test_injectFailure(ctx, inject), 0);
                ASSERT_EQ(Edr_save(doc, target, nullptr, onSaved), 0);
                Pal_Thread_semaphoreWait(&finished);
                EXPECT_EQ(saveResult, inject ? (int)Edr_Save_Failed : (int)Edr_Save_Done);
              }
              Url_destroy(target);
              Pal_Thread_semaphoreDestroy(&finished);
            }),
            0);
  EXPECT_EQ(sheetNames("saved.xlsx"), std::vector<std::string>{"One"});
}

// Sheet-local names follow their sheets when sheets move, and go with a
// deleted sheet; the active tab stays within the sheets left.
TEST_F(SsmlSave, LocalNamesFollowMovedAndDeletedSheets) {
  std::map<std::string, std::string> parts;
  std::string sheets, names;
  for (int i = 0; i < 3; i++) {
    std::string n = std::string(1, (char)('A' + i)), id = "rId" + std::to_string(i + 1);
    sheets += "<sheet name=\"" + n + "\" sheetId=\"" + std::to_string(i + 1) + "\" r:id=\"" + id + "\"/>";
    names += "<definedName name=\"Here\" localSheetId=\"" + std::to_string(i) + "\">" + n + "!$A$1</definedName>";
    parts[id + "=/xl/worksheets/sheet" + std::to_string(i + 1) + ".xml:worksheet"] =
        Sheet("<row r=\"1\"><c r=\"A1\"><v>" + std::to_string(i) + "</v></c></row>");
  }
  writeWorkbook(WorkbookPart("<bookViews><workbookView activeTab=\"2\"/></bookViews><sheets>" + sheets +
                             "</sheets><definedNames>" + names + "</definedNames>"),
                parts);
  int save = -1;
  ASSERT_EQ(withWorkbook("p.xlsx", [&](Edr *doc) {
              Edr_writeLockDocumentNonInterruptible(doc);
              CompactTable_Workbook *wb = CompactTable_Workbook_retrieveFromEdrLocked(doc);
              EXPECT_EQ(CompactTable_Workbook_moveWorksheet(wb, 2, 0), 0); // C A B
              EXPECT_EQ(CompactTable_Workbook_deleteWorksheet(wb, 2), 0);  // C A
              Edr_writeUnlockDocument(doc);
              save = saveAs(doc, "out.xlsx");
            }),
            0);
  ASSERT_EQ(save, 0);
  std::string facts = shell("/usr/bin/python3 -W ignore -c \"import openpyxl,sys\n"
                            "wb=openpyxl.load_workbook(sys.argv[1])\n"
                            "print(wb.sheetnames, wb.active.title)\n"
                            "print(sorted((d.localSheetId, d.attr_text) for d in wb.defined_names.definedName))\n\" '" +
                            dir + "/out.xlsx' 2>&1");
  EXPECT_EQ(facts, "['C', 'A'] A\n[(0, 'C!$A$1'), (1, 'A!$A$1')]\n");
}

// What the worksheet and string writers make of each kind of row, column,
// cell and formula, read back from the saved parts.
TEST_F(SsmlSave, CellsRowsColumnsAndFormulasAsWritten) {
  const std::string strings =
      "<?xml version=\"1.0\"?><sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
      "<si><t>twice</t></si><si><t>once</t></si><si><t>never</t></si></sst>";
  const std::string styles =
      "<?xml version=\"1.0\"?><styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
      "<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts><fills count=\"2\"><fill>"
      "<patternFill patternType=\"none\"/></fill><fill><patternFill patternType=\"gray125\"/></fill></fills>"
      "<borders count=\"1\"><border/></borders><cellXfs count=\"2\"><xf/><xf numFmtId=\"14\" applyNumberFormat=\"1\"/>"
      "</cellXfs><dxfs count=\"1\"><dxf><font><b/></font></dxf></dxfs></styleSheet>";
  writeWorkbook(
      WorkbookPart("<sheets><sheet name=\"One\" sheetId=\"1\" r:id=\"rId1\"/></sheets>"),
      {{"rId1=/xl/worksheets/sheet1.xml:worksheet",
        std::string("<?xml version=\"1.0\"?><worksheet ") + SsmlNs() +
            "><cols><col min=\"1\" max=\"3\" width=\"20\" customWidth=\"1\"/></cols><sheetData>"
            "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>0</v></c><c r=\"C1\" t=\"s\"><v>1</v></c>"
            "<c r=\"D1\" t=\"b\"><v>1</v></c><c r=\"E1\" t=\"e\"><v>#DIV/0!</v></c>"
            "<c r=\"F1\" t=\"str\"><f>\"a\"&amp;\"b\"</f><v>ab</v></c>"
            "<c r=\"G1\" t=\"inlineStr\"><is><t xml:space=\"preserve\"> pad </t></is></c><c r=\"H1\" s=\"1\"/>"
            "<c r=\"I1\"><v>0.1</v></c></row>"
            "<row r=\"3\" ht=\"30\" customHeight=\"1\"/>"
            "<row r=\"4\"><c r=\"J4\"><f t=\"shared\" ref=\"J4:J6\" si=\"0\">I1*2</f><v>0.2</v></c></row>"
            "<row r=\"5\"><c r=\"J5\"><f t=\"shared\" si=\"0\"/><v>0</v></c></row>"
            "<row r=\"6\"><c r=\"J6\"><f t=\"shared\" si=\"0\"/><v>0</v></c></row>"
            "<row r=\"10\"><c r=\"A10\"><f t=\"array\" ref=\"A10:B11\">1+1</f><v>2</v></c></row>"
            "</sheetData></worksheet>"},
       {"/xl/sharedStrings.xml:sharedStrings", strings},
       {"/xl/styles.xml:styles", styles}});
  int save = -1;
  ASSERT_EQ(withWorkbook("p.xlsx", [&](Edr *doc) { save = saveAs(doc, "out.xlsx"); }), 0);
  ASSERT_EQ(save, 0);
  std::string sheet = member("out.xlsx", "xl/worksheets/sheet1.xml");
  const char *const expected[] = {
      "<cols><col min=\"1\" max=\"3\" width=\"20\" customWidth=\"1\"/></cols>", // one run, the default after it
      "<c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>0</v></c><c r=\"C1\" t=\"s\"><v>1</v></c>",
      "<c r=\"D1\" t=\"b\"><v>1</v></c>",
      "<c r=\"E1\" t=\"e\"><v>#DIV/0!</v></c>",
      "<c r=\"F1\" t=\"str\"><f>&quot;a&quot;&amp;&quot;b&quot;</f><v>ab</v></c>",
      "<c r=\"G1\" t=\"inlineStr\"><is><t xml:space=\"preserve\"> pad </t></is></c>",
      "<c r=\"H1\" s=\"1\"/>",
      "<c r=\"I1\"><v>0.1</v></c>",
      "<row r=\"3\" ht=\"30\" customHeight=\"1\"/>",
      "<c r=\"J4\"><f t=\"shared\" ref=\"J4:J6\" si=\"0\">I1*2</f><v>0.2</v></c>",
      "<c r=\"J5\"><f t=\"shared\" si=\"0\"/>",
      "<c r=\"A10\"><f t=\"array\" ref=\"A10:B11\">1+1</f><v>2</v></c>",
  };
  for (const char *e : expected) EXPECT_NE(sheet.find(e), std::string::npos) << e << "\n" << sheet;
  std::string sst = member("out.xlsx", "xl/sharedStrings.xml");
  EXPECT_NE(sst.find("<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\"3\" "
                     "uniqueCount=\"3\"><si><t>twice</t></si><si><t>once</t></si><si><t>never</t></si></sst>"),
            std::string::npos)
      << sst;
  std::string css = member("out.xlsx", "xl/styles.xml");
  EXPECT_NE(css.find("<dxfs count=\"1\"><dxf><font><b/></font></dxf></dxfs>"), std::string::npos) << css;
  // A source without named styles gets the plain one every xfId="0" names.
  EXPECT_NE(css.find("<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/>"
                     "</cellStyleXfs><cellXfs"),
            std::string::npos)
      << css;
  EXPECT_NE(css.find("<xf numFmtId=\"14\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>"),
            std::string::npos)
      << css;
}

// A sheet whose cells are held in runs (shared strings and numbers by
// turns, then a truth value and an error, as the reader packs a large
// sheet, beside a row of cells of their own) is saved from the runs as they lie: its store keeps its chunks and
// its size, the sheet and strings parts are those the same cells written
// from full records give, byte for byte, and the file reads back equal.
TEST_F(SsmlSave, CellsHeldInRunsAreSavedWithoutUnpackingThem) {
  const int Rows = 600;
  std::string rows;
  for (int r = 1; r <= Rows; r++) {
    rows += "<row r=\"" + std::to_string(r) + "\">";
    for (int c = 0; c < 8; c++) {
      std::string ref = std::string(1, (char)('A' + c)) + std::to_string(r);
      if (c % 2 == 0) rows += "<c r=\"" + ref + "\" t=\"s\"><v>" + std::to_string((r + c / 2) % 2) + "</v></c>";
      else rows += "<c r=\"" + ref + "\"><v>" + std::to_string(r * 8 + c) + (c == 3 ? ".25" : "") + "</v></c>";
    }
    if (r == 300)
      rows += "<c r=\"I300\" t=\"inlineStr\"><is><t>own</t></is></c><c r=\"J300\"><f>B300*2</f><v>4802</v></c>";
    // A truth value and an error after them, held in runs as numbers are.
    rows += "<c r=\"K" + std::to_string(r) + "\" t=\"b\"><v>" + std::to_string(r % 2) + "</v></c><c r=\"L" +
            std::to_string(r) + "\" t=\"e\"><v>" + (r % 3 ? "#N/A" : "#DIV/0!") + "</v></c>";
    rows += "</row>";
  }
  writeWorkbook(WorkbookPart("<sheets><sheet name=\"One\" sheetId=\"1\" r:id=\"rId1\"/></sheets>"),
                {{"rId1=/xl/worksheets/sheet1.xml:worksheet", Sheet(rows)},
                 {"/xl/sharedStrings.xml:sharedStrings", Strings}});
  addOverrides();
  // Saved as read (the cells in runs), then from a second reading made
  // flat first.
  for (const char *name : {"runs.xlsx", "flat.xlsx"}) {
    SCOPED_TRACE(name);
    bool flat = std::string(name) == "flat.xlsx";
    int save = -1;
    int32_t packed = 0, packedAfter = -1;
    int64_t bytes = 0, bytesAfter = -1;
    ASSERT_EQ(withWorkbook("in.xlsx", [&](Edr *doc) {
                CompactTable_Workbook *wb = CompactTable_Workbook_retrieveFromEdr(doc);
                ASSERT_NE(wb, nullptr);
                CompactTable_CellStore *st = ((CompactTable *)wb->sheets->content)->store;
                ASSERT_EQ(st->count, Rows * 10 + 2);
                if (flat) ASSERT_EQ(CompactTable_CellStore_flatten(st), 0);
                auto packedChunks = [st] {
                  int32_t n = 0;
                  for (int32_t c = 0; st->chunks != nullptr && c < st->chunkCount; c++) n += st->chunks[c].cells == nullptr;
                  return n;
                };
                packed = packedChunks();
                bytes = CompactTable_CellStore_bytes(st);
                save = saveAs(doc, name);
                packedAfter = packedChunks();
                bytesAfter = CompactTable_CellStore_bytes(st);
                if (!flat) EXPECT_EQ(st->flat, nullptr);
              }),
              0);
    ASSERT_EQ(save, 0);
    if (!flat) EXPECT_GT(packed, 10);
    EXPECT_EQ(packedAfter, packed);
    EXPECT_EQ(bytesAfter, bytes);
  }
  std::string sheet = member("runs.xlsx", "xl/worksheets/sheet1.xml");
  EXPECT_EQ(sheet, member("flat.xlsx", "xl/worksheets/sheet1.xml"));
  EXPECT_EQ(member("runs.xlsx", "xl/sharedStrings.xml"), member("flat.xlsx", "xl/sharedStrings.xml"));
  for (const char *e : {"<c r=\"A1\" t=\"s\"><v>1</v></c><c r=\"B1\"><v>9</v></c>",
                        "<c r=\"D1\"><v>11.25</v></c>",
                        "<c r=\"I300\" t=\"inlineStr\"><is><t>own</t></is></c><c r=\"J300\"><f>B300*2</f><v>4802</v></c>",
                        "<c r=\"K2\" t=\"b\"><v>0</v></c><c r=\"L2\" t=\"e\"><v>#N/A</v></c></row>",
                        "<c r=\"K3\" t=\"b\"><v>1</v></c><c r=\"L3\" t=\"e\"><v>#DIV/0!</v></c></row>",
                        "<c r=\"G600\" t=\"s\"><v>1</v></c><c r=\"H600\"><v>4807</v></c><c r=\"K600\" t=\"b\"><v>0</v></c>"})
    EXPECT_NE(sheet.find(e), std::string::npos) << e;
  EXPECT_EQ(roundTrip(dir + "/in.xlsx", dir + "/runs.xlsx"), "OK\n");
}

class SsmlSaveFormulas : public SsmlSave {
protected:
  // The formula language compiles what is read and typed.
  void SetUp() override {
    SsmlSave::SetUp();
    run([this] { ASSERT_EQ(SSheet_initialise(ctx), 0); });
  }
  void TearDown() override {
    run([this] { SSheet_finalise(ctx); });
    SsmlSave::TearDown();
  }
};

// Formulas of valued cells down a column, one formula moved row by row (a
// shared group's cells, or cells with a formula each as other writers store
// them), are held as runs, not a record a cell; breaks in a column (another
// formula, a formula without a value, a gap, text results, an absolute
// reference that does not move) end or skip a run. Saved as read, the sheet
// part is that of the same cells given records first, byte for byte: a
// plain formula stays plain with its own text, a shared group shared. A cell
// typed over in a run, one typed into a shared group, and a value the run's
// formulas read all save and recalculate as the records would, also where an
// allocation of the entry, or of a row inserted above the runs, fails.
TEST_F(SsmlSaveFormulas, FormulasHeldInRunsAreSavedAsRead) {
  const int Rows = 40;
  std::string rows;
  for (int r = 1; r <= Rows; r++) {
    std::string n = std::to_string(r);
    rows += "<row r=\"" + n + "\"><c r=\"A" + n + "\"><v>" + n + "</v></c>";
    rows += "<c r=\"B" + n + "\"><f>A" + n + "*2</f><v>" + std::to_string(2 * r) + "</v></c>";
    if (r == 1) rows += "<c r=\"C1\"><f t=\"shared\" ref=\"C1:C40\" si=\"0\">A1+$A$1</f><v>2</v></c>";
    else rows += "<c r=\"C" + n + "\"><f t=\"shared\" si=\"0\"/><v>" + std::to_string(r + 1) + "</v></c>";
    // Row 21 reads A1, not A21: a break.
    rows += "<c r=\"D" + n + "\"><f>A" + (r == 21 ? std::string("1") : n) + "+1</f><v>" +
            std::to_string(r == 21 ? 2 : r + 1) + "</v></c>";
    // E10 without a value (worked out), E20 missing.
    if (r == 10) rows += "<c r=\"E10\"><f>A10*3</f></c>";
    else if (r != 20) rows += "<c r=\"E" + n + "\"><f>A" + n + "*3</f><v>" + std::to_string(3 * r) + "</v></c>";
    rows += "<c r=\"F" + n + "\" t=\"str\"><f>\"x\"&amp;A" + n + "</f><v>x" + n + "</v></c>";
    rows += "<c r=\"G" + n + "\"><f>$A$1*" + n + "</f><v>" + n + "</v></c>";
    rows += "</row>";
  }
  writeWorkbook(WorkbookPart("<sheets><sheet name=\"One\" sheetId=\"1\" r:id=\"rId1\"/></sheets>"),
                {{"rId1=/xl/worksheets/sheet1.xml:worksheet", Sheet(rows)}});
  addOverrides();
  const int Formulas = 6 * Rows - 1;
  for (const char *name : {"runs.xlsx", "records.xlsx"}) {
    SCOPED_TRACE(name);
    bool records = std::string(name) == "records.xlsx";
    int save = -1;
    ASSERT_EQ(withWorkbook("in.xlsx", [&](Edr *doc) {
                CompactTable_Workbook *wb = CompactTable_Workbook_retrieveFromEdr(doc);
                ASSERT_NE(wb, nullptr);
                auto *t = (CompactTable *)wb->sheets->content;
                EXPECT_EQ(CompactTable_numCellFormulas(t), Formulas);
                if (records) {
                  ASSERT_EQ(CompactTable_unpackFormulaRuns(t), 0);
                  EXPECT_EQ(t->formulaRuns.count, 0);
                  EXPECT_EQ(ArrayListPtr_size(t->formulas), Formulas);
                } else {
                  // B, C and F: a first cell and a run each; D: D1, D21
                  // and D22 with two runs; E: E1, E10 (no value), E11 and
                  // E21 with three runs; G's formulas differ cell by cell.
                  EXPECT_EQ(ArrayListPtr_size(t->formulas), 10 + Rows);
                  EXPECT_EQ(t->formulaRuns.count, 8);
                }
                save = saveAs(doc, name);
              }),
              0);
    ASSERT_EQ(save, 0);
  }
  std::string sheet = member("runs.xlsx", "xl/worksheets/sheet1.xml");
  EXPECT_EQ(sheet, member("records.xlsx", "xl/worksheets/sheet1.xml"));
  for (const char *e : {"<c r=\"B7\"><f>A7*2</f><v>14</v></c>",
                        "<c r=\"C1\"><f t=\"shared\" ref=\"C1:C40\" si=\"0\">A1+$A$1</f><v>2</v></c>",
                        "<c r=\"C40\"><f t=\"shared\" si=\"0\"/><v>41</v></c>",
                        "<c r=\"D20\"><f>A20+1</f><v>21</v></c><c r=\"F",
                        "<c r=\"D21\"><f>A1+1</f><v>2</v></c>",
                        "<c r=\"D22\"><f>A22+1</f><v>23</v></c>",
                        "<c r=\"E10\"><f>A10*3</f><v>30</v></c>",
                        "<c r=\"E21\"><f>A21*3</f><v>63</v></c>",
                        "<c r=\"F9\" t=\"str\"><f>&quot;x&quot;&amp;A9</f><v>x9</v></c>",
                        "<c r=\"G33\"><f>$A$1*33</f><v>33</v></c>"})
    EXPECT_NE(sheet.find(e), std::string::npos) << e;
  EXPECT_EQ(roundTrip(dir + "/in.xlsx", dir + "/runs.xlsx"), "OK\n");

  // Edits: A5 typed (B5, C5, D5, E5 follow), B8 typed over with another
  // formula, C12 in the shared group typed over with a number.
  int save = -1;
  ASSERT_EQ(withWorkbook("in.xlsx", [&](Edr *doc) {
              Edr_writeLockDocumentNonInterruptible(doc);
              CompactTable_Workbook *wb = CompactTable_Workbook_retrieveFromEdrLocked(doc);
              auto *t = (CompactTable *)wb->sheets->content;
              CompactTable_CellAddress a5 = {4, 0}, b8 = {7, 1}, c12 = {11, 2};
              // Each allocation of typing 7 into C12 failing in turn: an
              // error with the cell as it was (its formula, in its run or a
              // record, and its value), or the entry made whole.
              auto formulaAtC12 = [&] {
                if (CompactTable_findFormulaRun(t, 11, 2) != nullptr) return true;
                for (int i = 0; t->formulas != nullptr && i < ArrayListPtr_size(t->formulas); i++) {
                  void *p = nullptr;
                  ArrayListPtr_get(t->formulas, i, &p);
                  auto *f = (const CompactTable_Formula *)p;
                  if (f->row == 11 && f->column == 2) return true;
                }
                return false;
              };
              auto valueAtC12 = [&] {
                CompactTable_CellFormat scratch;
                const CompactTable_CellFormat *held = CompactTable_getCellValue(t, &c12, &scratch);
                return held != nullptr && held->type == CompactTable_Value_Int ? held->value.integer : -1;
              };
              int entered = 1;
              for (unsigned long n = 1; entered != 0 && n < 400; n++) {
                Pal_Mem_Test_failAllocation(n, 1);
                entered = CompactTable_setCellContent(ctx, t, &c12, 0, 0, (const uint16_t *)u"7", 0);
                Pal_Mem_Test_disarm();
                EXPECT_EQ(formulaAtC12(), entered != 0) << n;
                EXPECT_EQ(valueAtC12(), entered != 0 ? 13 : 7) << n;
              }
              EXPECT_EQ(entered, 0);
              // A formula typed into C13 so: one formula at the address.
              CompactTable_CellAddress c13 = {12, 2};
              entered = 1;
              for (unsigned long n = 1; entered != 0 && n < 400; n++) {
                Pal_Mem_Test_failAllocation(n, 1);
                entered = CompactTable_setCellContent(ctx, t, &c13, 0, 0, (const uint16_t *)u"=A13*5", 0);
                Pal_Mem_Test_disarm();
              }
              EXPECT_EQ(entered, 0);
              EXPECT_EQ(CompactTable_numCellFormulas(t), Formulas - 1);
              EXPECT_EQ(CompactTable_setCellContent(ctx, t, &a5, 0, 0, (const uint16_t *)u"100", 0), 0);
              EXPECT_EQ(CompactTable_setCellContent(ctx, t, &b8, 0, 0, (const uint16_t *)u"=A8*5", 0), 0);
              EXPECT_EQ(CompactTable_setCellContent(ctx, t, &c12, 0, 0, (const uint16_t *)u"7", 0), 0);
              Edr_writeUnlockDocument(doc);
              save = saveAs(doc, "edited.xlsx");
            }),
            0);
  ASSERT_EQ(save, 0);
  std::string edited = member("edited.xlsx", "xl/worksheets/sheet1.xml");
  for (const char *e : {"<c r=\"A5\"><v>100</v></c><c r=\"B5\"><f>A5*2</f><v>200</v></c>"
                        "<c r=\"C5\"><f t=\"shared\" si=\"0\"/><v>101</v></c><c r=\"D5\"><f>A5+1</f><v>101</v></c>"
                        "<c r=\"E5\"><f>A5*3</f><v>300</v></c>",
                        "<c r=\"B8\"><f>A8*5</f><v>40</v></c>", "<c r=\"B9\"><f>A9*2</f><v>18</v></c>",
                        "<c r=\"C12\"><v>7</v></c>", "<c r=\"C13\"><f>A13*5</f><v>65</v></c>",
                        "<c r=\"C14\"><f t=\"shared\" si=\"0\"/><v>15</v></c>",
                        "<c r=\"C1\"><f t=\"shared\" ref=\"C1:C40\" si=\"0\">A1+$A$1</f>"})
    EXPECT_NE(edited.find(e), std::string::npos) << e << "\n" << edited.substr(0, 3000);

  // A row inserted above the runs with each of its allocations failing in
  // turn (a failure late in an insert leaves the row in): the cells and
  // their formulas move together, each B cell's formula reading the A cell
  // beside it, whatever failed.
  ASSERT_EQ(withWorkbook("in.xlsx", [&](Edr *doc) {
              Edr_writeLockDocumentNonInterruptible(doc);
              auto *t = (CompactTable *)CompactTable_Workbook_retrieveFromEdrLocked(doc)->sheets->content;
              int inserted = 1;
              for (unsigned long n = 1; inserted != 0 && n < 2000; n++) {
                Pal_Mem_Test_failAllocation(n, 1);
                inserted = CompactTable_insertRowAt(ctx, t, 0, 1);
                Pal_Mem_Test_disarm();
              }
              EXPECT_EQ(inserted, 0);
              int32_t cells = 0;
              for (int32_t row = 0; row < t->sizes->rowCount; row++) {
                CompactTable_CellAddress a = {row, 0}, b = {row, 1};
                CompactTable_CellFormat scratch;
                const CompactTable_CellFormat *value = CompactTable_getCellValue(t, &a, &scratch);
                int32_t number = value != nullptr && value->type == CompactTable_Value_Int ? value->value.integer : -1;
                uint16_t *text = nullptr;
                EXPECT_EQ(CompactTable_getCellContent(ctx, t, &b, &text), 0);
                std::string formula = text != nullptr ? Utf8Of(text) : "";
                Pal_Mem_free(text);
                cells += number > 0;
                EXPECT_EQ(formula, number > 0 ? "=A" + std::to_string(row + 1) + "*2" : "") << row;
              }
              EXPECT_EQ(cells, Rows);
              Edr_writeUnlockDocument(doc);
            }),
            0);
}

// A cell of a formula run (B4), the first cell of a shared group (C1) and
// another of its cells (C5) typed over with a number, a text, a formula or
// nothing while every allocation from one on fails, for each in turn: an
// edit that fails leaves the cell and the group's next cell as read (formula
// and value, in the model and in a save openpyxl reads), one that is done
// holds the typed content alone.
TEST_F(SsmlSaveFormulas, AnEditOverAFormulaThatRunsOutOfMemoryLeavesTheCellAsRead) {
  const int Rows = 8;
  std::string rows;
  for (int r = 1; r <= Rows; r++) {
    std::string n = std::to_string(r);
    rows += "<row r=\"" + n + "\"><c r=\"A" + n + "\"><v>" + n + "</v></c>";
    rows += "<c r=\"B" + n + "\"><f>A" + n + "*2</f><v>" + std::to_string(2 * r) + "</v></c>";
    rows += r == 1 ? "<c r=\"C1\"><f t=\"shared\" ref=\"C1:C8\" si=\"0\">A1+$A$1</f><v>2</v></c>"
                   : "<c r=\"C" + n + "\"><f t=\"shared\" si=\"0\"/><v>" + std::to_string(r + 1) + "</v></c>";
    rows += "</row>";
  }
  writeWorkbook(WorkbookPart("<sheets><sheet name=\"One\" sheetId=\"1\" r:id=\"rId1\"/></sheets>"),
                {{"rId1=/xl/worksheets/sheet1.xml:worksheet", Sheet(rows)}});
  addOverrides();
  // The content typed or read back and the value of a cell, as one text.
  auto state = [&](CompactTable *t, int32_t row, int32_t column) {
    CompactTable_CellAddress a = {row, column};
    uint16_t *text = nullptr;
    std::string out = CompactTable_getCellContent(ctx, t, &a, &text) != 0 ? "?" : text != nullptr ? Utf8Of(text) : "";
    Pal_Mem_free(text);
    CompactTable_CellFormat scratch;
    const CompactTable_CellFormat *v = CompactTable_getCellValue(t, &a, &scratch);
    if (v == nullptr || v->type == CompactTable_Value_Empty) return out + " | none";
    if (v->type == CompactTable_Value_String) return out + " | " + Utf8Of(v->value.string.text);
    double number = v->type == CompactTable_Value_Double ? v->value.number : v->value.integer;
    return out + " | " + std::to_string(number);
  };
  struct Case {
    int32_t row, column;
    const char16_t *typed;
    const char *cell, *below; // as read
    const char *done;
  };
  const Case cases[] = {
      {3, 1, u"7", "=A4*2 | 8.000000", "=A5*2 | 10.000000", "7 | 7.000000"},
      {3, 1, u"hello", "=A4*2 | 8.000000", "=A5*2 | 10.000000", "hello | hello"},
      {3, 1, u"=A4*5", "=A4*2 | 8.000000", "=A5*2 | 10.000000", "=A4*5 | 20.000000"},
      {3, 1, u"", "=A4*2 | 8.000000", "=A5*2 | 10.000000", " | none"},
      {0, 2, u"7", "=A1+$A$1 | 2.000000", "=A2+$A$1 | 3.000000", "7 | 7.000000"},
      {0, 2, u"", "=A1+$A$1 | 2.000000", "=A2+$A$1 | 3.000000", " | none"},
      {4, 2, u"=A5*5", "=A5+$A$1 | 6.000000", "=A6+$A$1 | 7.000000", "=A5*5 | 25.000000"},
  };
  std::string expected, saved;
  int k = 0;
  for (const Case &c : cases) {
    std::string name = "failed" + std::to_string(k++) + ".xlsx";
    bool done = false, failedOnce = false;
    for (unsigned long n = 1; !done && n < 1000; n++) {
      SCOPED_TRACE(Utf8Of((const uint16_t *)c.typed) + " over " + c.cell + ", allocations failing from " +
                   std::to_string(n));
      ASSERT_EQ(withWorkbook("in.xlsx", [&](Edr *doc) {
                  Edr_writeLockDocumentNonInterruptible(doc);
                  auto *t = (CompactTable *)CompactTable_Workbook_retrieveFromEdrLocked(doc)->sheets->content;
                  ASSERT_EQ(state(t, c.row, c.column), c.cell);
                  CompactTable_CellAddress a = {c.row, c.column};
                  Pal_Mem_Test_failAllocation(n, 0);
                  int err = CompactTable_setCellContent(ctx, t, &a, 0, 0, (const uint16_t *)c.typed, 0);
                  done = Pal_Mem_Test_failuresInjected() == 0;
                  Pal_Mem_Test_disarm();
                  std::string now = state(t, c.row, c.column);
                  if (done) EXPECT_EQ(err, 0);
                  bool failed = err != 0 && now == c.cell;
                  if (failed) EXPECT_EQ(state(t, c.row + 1, c.column), c.below);
                  // Else done whole; a typed formula whose recalculation ran
                  // out of memory may not have its value yet.
                  else if (err != 0 && c.typed[0] == '=')
                    EXPECT_EQ(now.substr(0, now.find(" | ")), Utf8Of((const uint16_t *)c.typed));
                  else
                    EXPECT_EQ(now, c.done);
                  Edr_writeUnlockDocument(doc);
                  if (failed && !failedOnce) {
                    failedOnce = true;
                    EXPECT_EQ(saveAs(doc, name), 0);
                  }
                }),
                0);
    }
    EXPECT_TRUE(done);
    ASSERT_TRUE(failedOnce);
    std::string cells = std::string(1, (char)('A' + c.column)) + std::to_string(c.row + 1) + " " +
                        std::string(1, (char)('A' + c.column)) + std::to_string(c.row + 2);
    saved += " '" + dir + "/in.xlsx' " + cells + " '" + dir + "/" + name + "' " + cells;
  }
  // The saves of the first failed edits, read by openpyxl: each cell and its
  // group's next cell have the formulas and stored values of the cells read.
  std::string facts = shell("/usr/bin/python3 -W ignore -c \"import openpyxl,sys\n"
                            "a=sys.argv[1:]\n"
                            "for i in range(0,len(a),3):\n"
                            "  f=openpyxl.load_workbook(a[i])['One']; v=openpyxl.load_workbook(a[i],data_only=True)['One']\n"
                            "  print(' '.join('%s %s %s'%(c,f[c].value,v[c].value) for c in a[i+1:i+3]))\n\"" +
                            saved);
  std::istringstream lines(facts);
  int compared = 0;
  for (std::string read, edited; std::getline(lines, read) && std::getline(lines, edited); compared++)
    EXPECT_EQ(edited, read);
  EXPECT_EQ(compared, (int)(sizeof cases / sizeof cases[0])) << facts;
}

// Columns of formulas held in runs, each reading the cells around it in its
// own way: a cell beside it (B), a shared group with an absolute part (C),
// a running total reading its own column's row above (D), an area from a
// fixed first row (E), other runs (F), an area of rows below it (G), and a
// shared group whose first cell reads the sheet's last row, so that the
// cells below it wrap round to its first rows (H); beside them records
// (formulas that differ cell by cell) reading the running total (I) and
// reading those (J). A values the runs read
// typed in mid-sheet, a formula cell typed over with a number, a formula
// and nothing: each edit splits only the run it lies in, the dependants
// found among the runs are recalculated as records would be (the save of
// the edited sheet equals, byte for byte, that of the same edits made with
// every formula a record), the memory kept after an edit is a few records,
// not one per formula, and an edit whose allocations fail one by one leaves
// every formula as read.
TEST_F(SsmlSaveFormulas, AnEditInsideRunsSplitsOnlyTheRunsItTouches) {
  // The sheet of rows rows, as dir/name.
  auto make = [&](int rows, const std::string &name) {
    std::string data;
    for (int r = 1; r <= rows; r++) {
      std::string n = std::to_string(r), up = std::to_string(r - 1);
      auto cell = [&](char column, const std::string &formula, long value) {
        data += std::string("<c r=\"") + column + n + "\">" + formula + "<v>" + std::to_string(value) + "</v></c>";
      };
      data += "<row r=\"" + n + "\"><c r=\"A" + n + "\"><v>" + n + "</v></c>";
      cell('B', "<f>A" + n + "*2</f>", 2 * r);
      cell('C', r == 1 ? "<f t=\"shared\" ref=\"C1:C" + std::to_string(rows) + "\" si=\"0\">A1+$A$1</f>"
                       : "<f t=\"shared\" si=\"0\"/>",
           r + 1);
      cell('D', r == 1 ? "<f>A1</f>" : "<f>D" + up + "+A" + n + "</f>", (long)r * (r + 1) / 2);
      cell('E', "<f>SUM($A$1:A" + n + ")</f>", (long)r * (r + 1) / 2);
      cell('F', "<f>B" + n + "+C" + n + "</f>", 3 * r + 1);
      if (r <= rows - 2) cell('G', "<f>SUM(A" + n + ":A" + std::to_string(r + 2) + ")</f>", 3 * r + 3);
      if (r <= 40)
        cell('H', r == 1 ? "<f t=\"shared\" ref=\"H1:H40\" si=\"1\">A1048576+1</f>" : "<f t=\"shared\" si=\"1\"/>", r);
      cell('I', "<f>D" + n + "+" + n + "</f>", (long)r * (r + 1) / 2 + r);
      cell('J', "<f>I" + n + "-" + n + "</f>", (long)r * (r + 1) / 2);
      data += "</row>";
    }
    writeWorkbook(WorkbookPart("<sheets><sheet name=\"One\" sheetId=\"1\" r:id=\"rId1\"/></sheets>"),
                  {{"rId1=/xl/worksheets/sheet1.xml:worksheet", Sheet(data)}});
    addOverrides();
    EXPECT_EQ(std::rename((dir + "/in.xlsx").c_str(), (dir + "/" + name).c_str()), 0);
    return 8 * rows - 2 + 40;
  };
  const int Formulas = make(2000, "big.xlsx");
  struct Edit {
    int32_t row, column;
    const char16_t *typed;
  };
  // A1000 and A20 (read by every column's runs, H's through its wrap), B700
  // a number, F900 a formula, E1200 nothing.
  const Edit edits[] = {{999, 0, u"7"}, {19, 0, u"500"}, {699, 1, u"5"}, {899, 5, u"=B900*3"}, {1199, 4, u""}};
  for (const char *name : {"records.xlsx", "runs.xlsx"}) {
    SCOPED_TRACE(name);
    bool records = name[1] == 'e';
    int save = -1;
    ASSERT_EQ(withWorkbook("big.xlsx", [&](Edr *doc) {
                Edr_writeLockDocumentNonInterruptible(doc);
                auto *t = (CompactTable *)CompactTable_Workbook_retrieveFromEdrLocked(doc)->sheets->content;
                ASSERT_EQ(CompactTable_numCellFormulas(t), Formulas);
                if (records) ASSERT_EQ(CompactTable_unpackFormulaRuns(t), 0);
                int32_t runs = t->formulaRuns.count, held = ArrayListPtr_size(t->formulas);
                if (!records) EXPECT_GE(runs, 7);
                // A run's cell read for its editor leaves its run whole.
                CompactTable_CellAddress e500 = {499, 4};
                uint16_t *read = nullptr;
                EXPECT_EQ(CompactTable_getCellContent(ctx, t, &e500, &read), 0);
                EXPECT_EQ(read != nullptr ? Utf8Of(read) : "", "=SUM($A$1:A500)");
                Pal_Mem_free(read);
                EXPECT_EQ(t->formulaRuns.count, runs);
                for (const Edit &e : edits) {
                  CompactTable_CellAddress a = {e.row, e.column};
                  size_t before = Heap_getAllocCount();
                  EXPECT_EQ(CompactTable_setCellContent(ctx, t, &a, 0, 0, (const uint16_t *)e.typed, 0), 0);
                  // What an edit of a run's cell keeps: a record or two, a
                  // run more and the records of the cells of its chunk (at
                  // most 32 KiB), far below a record for each formula
                  // (some 100 bytes each, 1.6 MB).
                  if (!records && e.column > 0) EXPECT_LT((long)Heap_getAllocCount() - (long)before, 65536L) << e.row;
                }
                if (!records) {
                  // B700, F900 and E1200 each split their run in two.
                  EXPECT_EQ(t->formulaRuns.count, runs + 3);
                  EXPECT_LE(ArrayListPtr_size(t->formulas), held + 3);
                }
                EXPECT_EQ(CompactTable_numCellFormulas(t), Formulas - 2);
                Edr_writeUnlockDocument(doc);
                save = saveAs(doc, name);
              }),
              0);
    ASSERT_EQ(save, 0);
  }
  std::string sheet = member("runs.xlsx", "xl/worksheets/sheet1.xml");
  EXPECT_EQ(sheet, member("records.xlsx", "xl/worksheets/sheet1.xml"));
  // The dependants worked out: the running totals at the foot are 2001000
  // less 993 (A1000) plus 480 (A20).
  for (const char *e : {"<c r=\"A1000\"><v>7</v></c><c r=\"B1000\"><f>A1000*2</f><v>14</v></c>"
                        "<c r=\"C1000\"><f t=\"shared\" si=\"0\"/><v>8</v></c>",
                        "<c r=\"D2000\"><f>D1999+A2000</f><v>2000487</v></c>",
                        "<c r=\"E2000\"><f>SUM($A$1:A2000)</f><v>2000487</v></c>",
                        "<c r=\"F1000\"><f>B1000+C1000</f><v>22</v></c>",
                        "<c r=\"I2000\"><f>D2000+2000</f><v>2002487</v></c><c r=\"J2000\"><f>I2000-2000</f><v>2000487</v></c>",
                        "<c r=\"G998\"><f>SUM(A998:A1000)</f><v>2004</v></c>",
                        "<c r=\"H21\"><f t=\"shared\" si=\"1\"/><v>501</v></c>",
                        "<c r=\"B700\"><v>5</v></c>", "<c r=\"F700\"><f>B700+C700</f><v>706</v></c>",
                        "<c r=\"F900\"><f>B900*3</f><v>5400</v></c>", "<c r=\"E1199\"><f>SUM($A$1:A1199)</f><v>",
                        "<c r=\"C1\"><f t=\"shared\" ref=\"C1:C2000\" si=\"0\">A1+$A$1</f><v>2</v></c>"})
    EXPECT_NE(sheet.find(e), std::string::npos) << e;
  EXPECT_EQ(sheet.find("<c r=\"E1200\">"), std::string::npos);

  // A20 of a small sheet typed with each allocation failing in turn: every
  // formula stays as read; a failure leaves the cell as it was, or its
  // value typed and the error said; the edit done is whole.
  const int Small = make(40, "small.xlsx");
  auto content = [&](CompactTable *t, int32_t row, int32_t column) {
    CompactTable_CellAddress a = {row, column};
    uint16_t *text = nullptr;
    std::string out = CompactTable_getCellContent(ctx, t, &a, &text) != 0 ? "?" : text != nullptr ? Utf8Of(text) : "";
    Pal_Mem_free(text);
    return out;
  };
  bool done = false;
  for (unsigned long n = 1; !done && n < 2000; n++) {
    SCOPED_TRACE("allocation " + std::to_string(n) + " failing");
    ASSERT_EQ(withWorkbook("small.xlsx", [&](Edr *doc) {
                Edr_writeLockDocumentNonInterruptible(doc);
                auto *t = (CompactTable *)CompactTable_Workbook_retrieveFromEdrLocked(doc)->sheets->content;
                CompactTable_CellAddress a = {19, 0};
                Pal_Mem_Test_failAllocation(n, 1);
                int err = CompactTable_setCellContent(ctx, t, &a, 0, 0, (const uint16_t *)u"7", 0);
                done = Pal_Mem_Test_failuresInjected() == 0;
                Pal_Mem_Test_disarm();
                if (done) EXPECT_EQ(err, 0);
                std::string typed = content(t, 19, 0);
                EXPECT_TRUE(typed == "7" || (err != 0 && typed == "20")) << typed;
                EXPECT_EQ(CompactTable_numCellFormulas(t), Small);
                for (int32_t row : {0, 18, 19, 20, 39})
                  for (int32_t column = 1; column <= 5; column++) {
                    std::string n1 = std::to_string(row + 1), n0 = std::to_string(row);
                    std::string want = column == 1   ? "=A" + n1 + "*2"
                                       : column == 2 ? "=A" + n1 + "+$A$1"
                                       : column == 3 ? (row == 0 ? "=A1" : "=D" + n0 + "+A" + n1)
                                       : column == 4 ? "=SUM($A$1:A" + n1 + ")"
                                                     : "=B" + n1 + "+C" + n1;
                    EXPECT_EQ(content(t, row, column), want) << row << " " << column;
                  }
                CompactTable_CellAddress d40 = {39, 3};
                CompactTable_CellFormat scratch;
                const CompactTable_CellFormat *v = CompactTable_getCellValue(t, &d40, &scratch);
                double total = v == nullptr ? -1 : v->type == CompactTable_Value_Double ? v->value.number : v->value.integer;
                if (done) EXPECT_EQ(total, 820 - 13);
                Edr_writeUnlockDocument(doc);
              }),
              0);
  }
  EXPECT_TRUE(done);
}

// Every corpus workbook read with its formulas compiled saves the same
// sheet parts, byte for byte, whether its formulas stay in the runs the
// reader made or are each given a record first, and reads back equal.
TEST_F(SsmlSaveFormulas, CorpusFormulasSaveAsTheirRecordsWould) {
  std::vector<std::string> files = corpus();
  if (files.empty()) GTEST_SKIP() << "corpus absent";
  int compared = 0, withRuns = 0;
  for (const std::string &f : files) {
    SCOPED_TRACE(f);
    copyPackage(std::string(KELDA_CORPUS_DIR) + "/xlsx/" + f);
    Spit(dir + "/in.xlsx", Slurp(dir + "/p.xlsx"));
    int runs = 0, loaded = 0;
    for (const char *name : {"runs.xlsx", "records.xlsx"}) {
      int save = -1;
      loaded = withWorkbook("in.xlsx", [&](Edr *doc) {
        CompactTable_Workbook *wb = CompactTable_Workbook_retrieveFromEdr(doc);
        for (CompactTable_Worksheet *w = wb != nullptr ? wb->sheets : nullptr; w != nullptr; w = w->next) {
          if (w->kind != CompactTable_SheetKind_Worksheet || w->content == nullptr) continue;
          auto *t = (CompactTable *)w->content;
          runs += t->formulaRuns.count;
          if (name[1] == 'e') EXPECT_EQ(CompactTable_unpackFormulaRuns(t), 0);
        }
        save = saveAs(doc, name);
      });
      if (loaded != 0) break; // not a workbook our reader reads
      ASSERT_EQ(save, 0) << name;
    }
    if (loaded != 0) continue;
    compared++;
    withRuns += runs > 0;
    std::istringstream parts(shell("unzip -Z1 '" + dir + "/runs.xlsx' 'xl/worksheets/*.xml'"));
    int sheets = 0;
    for (std::string part; std::getline(parts, part); sheets++)
      EXPECT_EQ(member("runs.xlsx", part), member("records.xlsx", part)) << part;
    EXPECT_GT(sheets, 0);
    if (runs > 0) EXPECT_EQ(roundTrip(dir + "/in.xlsx", dir + "/runs.xlsx"), "OK\n");
  }
  printf("%d corpus workbooks saved both ways, %d with formulas in runs\n", compared, withRuns);
  EXPECT_GT(withRuns, 0);
}

// Each font's family class, character set and theme scheme, and each shared
// string's phonetic settings, come back as read (openpyxl reads the fonts).
TEST_F(SsmlSave, FontSchemesAndPhoneticSettingsSurvive) {
  const std::string styles =
      "<?xml version=\"1.0\"?><styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
      "<fonts count=\"3\"><font><sz val=\"11\"/><color theme=\"1\"/><name val=\"Calibri\"/><family val=\"2\"/>"
      "<scheme val=\"minor\"/></font><font><b/><sz val=\"14\"/><name val=\"Cambria\"/><family val=\"1\"/>"
      "<charset val=\"128\"/><scheme val=\"major\"/></font><font><sz val=\"10\"/><name val=\"Arial\"/></font></fonts>"
      "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill><fill><patternFill patternType=\"gray125\"/>"
      "</fill></fills><borders count=\"1\"><border/></borders><cellXfs count=\"3\"><xf/><xf fontId=\"1\" "
      "applyFont=\"1\"/><xf fontId=\"2\" applyFont=\"1\"/></cellXfs></styleSheet>";
  const std::string strings =
      "<?xml version=\"1.0\"?><sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\"2\" "
      "uniqueCount=\"2\"><si><t>plain</t><phoneticPr fontId=\"1\" type=\"noConversion\"/></si>"
      "<si><t>kana</t><phoneticPr fontId=\"2\" type=\"Hiragana\" alignment=\"center\"/></si></sst>";
  writeWorkbook(WorkbookPart("<sheets><sheet name=\"One\" sheetId=\"1\" r:id=\"rId1\"/></sheets>"),
                {{"rId1=/xl/worksheets/sheet1.xml:worksheet",
                  Sheet("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\" s=\"1\"><v>1</v></c>"
                        "<c r=\"C1\" s=\"2\"><v>3</v></c></row>")},
                 {"/xl/sharedStrings.xml:sharedStrings", strings},
                 {"/xl/styles.xml:styles", styles}});
  int save = -1;
  ASSERT_EQ(withWorkbook("p.xlsx", [&](Edr *doc) { save = saveAs(doc, "out.xlsx"); }), 0);
  ASSERT_EQ(save, 0);
  EXPECT_EQ(shell("/usr/bin/python3 -c \"import sys,zipfile\nfrom openpyxl.styles.stylesheet import Stylesheet\n"
                  "from openpyxl.xml.functions import fromstring\n"
                  "s=Stylesheet.from_tree(fromstring(zipfile.ZipFile(sys.argv[1]).read('xl/styles.xml')))\n"
                  "for f in s.fonts: print(f.name, f.family, f.charset, f.scheme)\" '" +
                  folderPath() + "/out.xlsx' 2>&1"),
            "Calibri 2.0 None minor\nCambria 1.0 128 major\nArial None None None\n")
      << member("out.xlsx", "xl/styles.xml") << member("out.xlsx", "xl/sharedStrings.xml");
  std::string sst = member("out.xlsx", "xl/sharedStrings.xml");
  EXPECT_NE(sst.find("<si><t>plain</t><phoneticPr fontId=\"1\" type=\"noConversion\"/></si>"
                     "<si><t>kana</t><phoneticPr fontId=\"2\" type=\"Hiragana\" alignment=\"center\"/></si>"),
            std::string::npos)
      << sst;
}

// Results worked out for formulas read without one are saved as their
// cached values beside the formulas as read.
TEST_F(SsmlSave, WorkedOutFormulaResultsSavedAsCachedValues) {
  run([this] { ASSERT_EQ(SSheet_initialise(ctx), 0); });
  writeWorkbook(WorkbookPart("<sheets><sheet name=\"One\" sheetId=\"1\" r:id=\"rId1\"/></sheets>"),
                {{"rId1=/xl/worksheets/sheet1.xml:worksheet",
                  std::string("<?xml version=\"1.0\"?><worksheet ") + SsmlNs() +
                      "><sheetData><row r=\"1\"><c r=\"A1\"><v>3</v></c><c r=\"B1\"><f>A1*2</f></c>"
                      "<c r=\"C1\"><f>UPPER(\"ab\")</f><v></v></c><c r=\"D1\"><f>NOSUCHFUNCTION(1)</f></c>"
                      "<c r=\"E1\"><f>A1+1</f><v>40</v></c></row></sheetData></worksheet>"}});
  int save = -1;
  EXPECT_EQ(withWorkbook("p.xlsx", [&](Edr *doc) { save = saveAs(doc, "out.xlsx"); }), 0);
  run([this] { SSheet_finalise(ctx); });
  ASSERT_EQ(save, 0);
  std::string sheet = member("out.xlsx", "xl/worksheets/sheet1.xml");
  for (const char *e : {"<c r=\"B1\"><f>A1*2</f><v>6</v></c>",
                        "<c r=\"C1\" t=\"str\"><f>UPPER(&quot;ab&quot;)</f><v>AB</v></c>",
                        "<c r=\"D1\" t=\"e\"><f>NOSUCHFUNCTION(1)</f><v>#NAME?</v></c>",
                        "<c r=\"E1\"><f>A1+1</f><v>40</v></c>"})
    EXPECT_NE(sheet.find(e), std::string::npos) << e << "\n" << sheet;
}

// Formulas naming other sheets are saved with the sheets' names (quoted
// where a name needs it) and their worked-out values; rows and columns
// inserted in a sheet move the references other sheets make to it, and
// the workbook read again works out the same values.
TEST_F(SsmlSave, ReferencesToOtherSheetsFollowEditsThroughSaving) {
  if (shell("/usr/bin/python3 -c 'import openpyxl; print(1)'") != "1\n") GTEST_SKIP() << "no openpyxl";
  run([this] { ASSERT_EQ(SSheet_initialise(ctx), 0); });
  Spit(dir + "/make.py", "import openpyxl,sys\n"
                         "wb=openpyxl.Workbook()\nd=wb.active\nd.title='Data'\nm=wb.create_sheet('My Sheet')\n"
                         "d['A1']=1\nd['A2']=2\nd['A3']=4\nd['B1']=\"='My Sheet'!A2&\\\"!\\\"\"\n"
                         "m['A1']='=Data!A2*10'\nm['A2']='=SUM(Data!A1:A3)'\nm['A3']='=Data!A1+Data!$A$3'\n"
                         "wb.save(sys.argv[1])\n");
  shell("/usr/bin/python3 '" + dir + "/make.py' '" + dir + "/p.xlsx'");
  auto sheets = [](Edr *doc, CompactTable **data, CompactTable **mine) {
    CompactTable_Workbook *wb = CompactTable_Workbook_retrieveFromEdr(doc);
    *data = (CompactTable *)wb->sheets->content;
    *mine = (CompactTable *)wb->sheets->next->content;
  };
  auto value = [](CompactTable *t, int32_t row, int32_t column) {
    CompactTable_CellAddress a = {row, column};
    CompactTable_CellFormat scratch;
    const CompactTable_CellFormat *v = CompactTable_getCellValue(t, &a, &scratch);
    if (v == nullptr) return std::string("-");
    if (v->type == CompactTable_Value_Int) return std::to_string(v->value.integer);
    if (v->type == CompactTable_Value_Double) return std::to_string((int)v->value.number);
    if (v->type == CompactTable_Value_Error) return std::string(v->value.error);
    return std::string("?");
  };
  int save = -1;
  ASSERT_EQ(withWorkbook("p.xlsx", [&](Edr *doc) {
              CompactTable *data = nullptr, *mine = nullptr;
              sheets(doc, &data, &mine);
              EXPECT_EQ(value(mine, 0, 0) + " " + value(mine, 1, 0) + " " + value(mine, 2, 0), "20 7 5");
              Edr_writeLockDocumentNonInterruptible(doc);
              EXPECT_EQ(CompactTable_insertRowAt(ctx, data, 0, 1), 0); // everything one row down
              EXPECT_EQ(CompactTable_insertColumnAt(ctx, data, 0, 1), 0); // and one column right
              Edr_writeUnlockDocument(doc);
              save = saveAs(doc, "out.xlsx");
            }),
            0);
  ASSERT_EQ(save, 0);
  std::string mine = member("out.xlsx", "xl/worksheets/sheet2.xml");
  for (const char *e : {"<f>Data!B3*10</f>", "<f>SUM(Data!B2:B4)</f>", "<f>Data!B2+Data!$B$4</f>"})
    EXPECT_NE(mine.find(e), std::string::npos) << e << "\n" << mine;
  std::string data = member("out.xlsx", "xl/worksheets/sheet1.xml");
  EXPECT_NE(data.find("<c r=\"C2\" t=\"str\"><f>'My Sheet'!A2&amp;&quot;!&quot;</f><v>7!</v>"), std::string::npos)
      << data;
  ASSERT_EQ(withWorkbook("out.xlsx", [&](Edr *doc) {
              CompactTable *d = nullptr, *m = nullptr;
              sheets(doc, &d, &m);
              EXPECT_EQ(value(m, 0, 0) + " " + value(m, 1, 0) + " " + value(m, 2, 0), "20 7 5");
            }),
            0);
  run([this] { SSheet_finalise(ctx); });
}

} // namespace

// Charts of corpus workbooks saved unchanged keep what openpyxl reads of
// their series, references and caches alike.
TEST_F(SsmlSave, CorpusChartsKeepTheirSeries) {
  int compared = 0;
  for (const char *name : {"WithChart.xlsx", "chart_sheet.xlsx"}) {
    std::string path = std::string(KELDA_CORPUS_DIR) + "/xlsx/" + name;
    if (access(path.c_str(), R_OK) != 0) continue;
    SCOPED_TRACE(name);
    copyPackage(path);
    Spit(dir + "/in.xlsx", Slurp(dir + "/p.xlsx"));
    int save = -1;
    ASSERT_EQ(withWorkbook("in.xlsx", [&](Edr *doc) { save = saveAs(doc, "out.xlsx"); }), 0);
    ASSERT_EQ(save, 0);
    std::string script = "/usr/bin/python3 -W ignore '" KELDA_SOURCE_DIR "/libraries/spreadsheetml/tests/xlsx_charts.py' '";
    std::string before = shell(script + dir + "/in.xlsx' 2>&1"), after = shell(script + dir + "/out.xlsx' 2>&1");
    EXPECT_FALSE(before.empty());
    EXPECT_EQ(after, before) << member("out.xlsx", "xl/charts/chart1.xml");
    compared++;
  }
  if (compared == 0) GTEST_SKIP() << "corpus absent";
}

namespace {

std::string ChartAnchor(int row, const std::string &rid) {
  std::string r = std::to_string(row);
  return "<xdr:twoCellAnchor><xdr:from><xdr:col>0</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>" + r +
         "</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:from><xdr:to><xdr:col>4</xdr:col><xdr:colOff>0</xdr:colOff>"
         "<xdr:row>" + std::to_string(row + 5) + "</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:to>" +
         SsmlChartFrame(rid) + "</xdr:twoCellAnchor>";
}

} // namespace

void SsmlSave::writeChartWorkbook() {
  const std::string cNs = "http://schemas.openxmlformats.org/drawingml/2006/chart";
  std::string prefixed =
      "<?xml version=\"1.0\"?><c:chartSpace xmlns:c=\"" + cNs + "\"><c:chart><c:plotArea><c:barChart>"
      "<c:barDir val=\"col\"/><c:ser><c:idx val=\"0\"/><c:order val=\"0\"/><c:tx><c:strRef><c:f>'Year''s end'!$D$1</c:f>"
      "<c:strCache><c:ptCount val=\"1\"/><c:pt idx=\"0\"><c:v>old</c:v></c:pt></c:strCache></c:strRef></c:tx>"
      "<c:cat><c:numRef><c:f>'Year''s end'!$A$2:$C$2</c:f><c:numCache><c:formatCode>General</c:formatCode>"
      "<c:ptCount val=\"3\"/><c:pt idx=\"0\"><c:v>7</c:v></c:pt></c:numCache></c:numRef></c:cat>"
      "<c:val><c:numRef><c:f>'Year''s end'!$A$1:$C$1</c:f><c:numCache><c:formatCode>General</c:formatCode>"
      "<c:ptCount val=\"3\"/><c:pt idx=\"0\"><c:v>1</c:v></c:pt><c:pt idx=\"1\"><c:v>2</c:v></c:pt>"
      "<c:pt idx=\"2\"><c:v>3</c:v></c:pt></c:numCache></c:numRef></c:val></c:ser><c:axId val=\"1\"/>"
      "<c:axId val=\"2\"/></c:barChart><c:catAx><c:axId val=\"1\"/></c:catAx><c:valAx><c:axId val=\"2\"/></c:valAx>"
      "</c:plotArea></c:chart></c:chartSpace>";
  std::string unprefixed =
      "<?xml version=\"1.0\"?><chartSpace xmlns=\"" + cNs + "\"><chart><plotArea><lineChart><ser><idx val=\"0\"/>"
      "<order val=\"0\"/><val><numRef><f>'Year''s end'!$A$2</f><numCache><ptCount val=\"1\"/><pt idx=\"0\"><v>3</v>"
      "</pt></numCache></numRef></val></ser><axId val=\"1\"/><axId val=\"2\"/></lineChart><catAx><axId val=\"1\"/>"
      "</catAx><valAx><axId val=\"2\"/></valAx></plotArea></chart></chartSpace>";
  // Points out of order: our reader refuses the chart, which then stays
  // as the source has it.
  std::string unread =
      "<?xml version=\"1.0\"?><c:chartSpace xmlns:c=\"" + cNs + "\"><c:chart><c:plotArea><c:barChart>"
      "<c:barDir val=\"col\"/><c:ser><c:idx val=\"0\"/><c:order val=\"0\"/><c:val><c:numRef>"
      "<c:f>'Year''s end'!$B$2:$C$2</c:f><c:numCache><c:ptCount val=\"2\"/><c:pt idx=\"1\"><c:v>9</c:v></c:pt>"
      "<c:pt idx=\"0\"><c:v>8</c:v></c:pt></c:numCache></c:numRef></c:val></c:ser><c:axId val=\"1\"/>"
      "<c:axId val=\"2\"/></c:barChart><c:catAx><c:axId val=\"1\"/></c:catAx><c:valAx><c:axId val=\"2\"/>"
      "</c:valAx></c:plotArea></c:chart></c:chartSpace>";
  writeWorkbook(
      WorkbookPart("<sheets><sheet name=\"Year's end\" sheetId=\"1\" r:id=\"rId1\"/></sheets>"),
      {{"rId1=/xl/worksheets/sheet1.xml:worksheet",
        Sheet("<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"C1\"><v>3</v></c>"
              "<c r=\"D1\" t=\"inlineStr\"><is><t>Sales</t></is></c></row>"
              "<row r=\"2\"><c r=\"A2\"><v>7</v></c><c r=\"B2\"><v>8</v></c><c r=\"C2\"><v>9</v></c></row>",
              "<drawing r:id=\"d1\"/>")},
       {"!/xl/worksheets/_rels/sheet1.xml.rels", SheetRels(Rel("d1", "drawing", "../drawings/drawing1.xml"))},
       {"!/xl/drawings/drawing1.xml",
        "<?xml version=\"1.0\"?><xdr:wsDr xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/"
        "spreadsheetDrawing\" xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\">" +
            ChartAnchor(3, "c1") + ChartAnchor(10, "c2") + ChartAnchor(17, "c3") + "</xdr:wsDr>"},
       {"!/xl/drawings/_rels/drawing1.xml.rels",
        SheetRels(Rel("c1", "chart", "../charts/chart1.xml") + Rel("c2", "chart", "../charts/chart2.xml") +
                  Rel("c3", "chart", "../charts/chart3.xml"))},
       {"!/xl/charts/chart1.xml", prefixed},
       {"!/xl/charts/chart2.xml", unprefixed},
       {"!/xl/charts/chart3.xml", unread}});
  // The chart parts reach the save through the drawing's relationships only
  // when the package names their kinds.
  std::string charts;
  for (int i = 1; i <= 3; i++)
    charts += "<Override PartName=\"/xl/charts/chart" + std::to_string(i) +
              ".xml\" ContentType=\"application/vnd.openxmlformats-officedocument.drawingml.chart+xml\"/>";
  AddOverrides(dir, charts);
}

// Chart parts follow the model on save: series references (a quoted sheet
// name with its apostrophe doubled) and cached points from the cells as
// edited, numbers at full precision, empty cells as gaps; numeric
// categories, a chart in the default namespace and a part no chart object
// came from.
TEST_F(SsmlSave, ChartCachesFollowTheCells) {
  writeChartWorkbook();
  int save = -1;
  ASSERT_EQ(withWorkbook("in.xlsx", [&](Edr *doc) {
              Edr_writeLockDocumentNonInterruptible(doc);
              CompactTable_Workbook *wb = CompactTable_Workbook_retrieveFromEdrLocked(doc);
              CompactTable *sheet = (CompactTable *)wb->sheets->content;
              // A1 and C1 take values "%.17g" shows in full; B1 has no cell.
              CompactTable_CellAddress a1 = {0, 0}, c1 = {0, 2};
              ASSERT_EQ(CompactTable_materializeCellValue(sheet, &a1), 0);
              ASSERT_EQ(CompactTable_materializeCellValue(sheet, &c1), 0);
              CompactTable_CellFormat *value = CompactTable_findCellFormat(sheet->cellFormats, &a1);
              ASSERT_NE(value, nullptr);
              value->value.number = 0.1;
              value->type = CompactTable_Value_Double;
              value = CompactTable_findCellFormat(sheet->cellFormats, &c1);
              ASSERT_NE(value, nullptr);
              value->type = CompactTable_Value_Double;
              value->value.number = -1.2345678901234567e-300;
              Edr_writeUnlockDocument(doc);
              save = saveAs(doc, "out.xlsx");
            }),
            0);
  ASSERT_EQ(save, 0);
  std::string one = member("out.xlsx", "xl/charts/chart1.xml");
  EXPECT_NE(one.find("<c:f>'Year''s end'!$A$1:$C$1</c:f><c:numCache><c:formatCode>General</c:formatCode>"
                     "<c:ptCount val=\"3\"/><c:pt idx=\"0\"><c:v>0.10000000000000001</c:v></c:pt>"
                     "<c:pt idx=\"2\"><c:v>-1.23456789012345"),
            std::string::npos)
      << one;
  // The series name follows its cell; numeric categories stay as they were.
  EXPECT_NE(one.find("<c:f>'Year''s end'!$D$1</c:f><c:strCache><c:ptCount val=\"1\"/><c:pt idx=\"0\"><c:v>Sales</c:v>"),
            std::string::npos)
      << one;
  EXPECT_NE(one.find("<c:ptCount val=\"3\"/><c:pt idx=\"0\"><c:v>7</c:v></c:pt></c:numCache></c:numRef></c:cat>"),
            std::string::npos)
      << one;
  std::string two = member("out.xlsx", "xl/charts/chart2.xml");
  EXPECT_NE(two.find("<f>'Year''s end'!$A$2</f><numCache><ptCount val=\"1\"/><pt idx=\"0\"><v>7</v></pt></numCache>"),
            std::string::npos)
      << two;
  EXPECT_EQ(member("out.xlsx", "xl/charts/chart3.xml"), member("in.xlsx", "xl/charts/chart3.xml"));
  // What openpyxl makes of the rewritten parts: every digit came through.
  std::string facts = shell("/usr/bin/python3 -W ignore '" KELDA_SOURCE_DIR
                            "/libraries/spreadsheetml/tests/xlsx_charts.py' '" + dir + "/out.xlsx' 2>&1");
  EXPECT_EQ(facts, "C\t'Year''s end'!$A$2:$C$2\t7\n"
                   "S\t'Year''s end'!$A$1:$C$1\t0.10000000000000001,-1.2345678901234568e-300\n"
                   "S\t'Year''s end'!$A$2\t7\n"
                   "S\t'Year''s end'!$B$2:$C$2\t8,9\n");
  // Our reader reads the saved charts back.
  std::vector<std::string> seen;
  ASSERT_EQ(withWorkbook("out.xlsx", [&](Edr *doc) {
              Edr_Chart_Index *list = nullptr;
              ASSERT_EQ(Edr_Chart_indexGroups(doc, &list, 0), 0);
              for (Edr_Chart_Index *i = list; i != nullptr; i = i->next) {
                Edr_Chart *chart = nullptr;
                ASSERT_EQ(Edr_Chart_captureFromEdr(doc, i->group, nullptr, &chart), 0);
                std::string values;
                const Edr_Chart_Series &s = chart->seriesCollection.series[0];
                for (int32_t k = 0; k < s.values.count; k++) values += std::to_string(s.values.entries[k].number) + " ";
                seen.push_back(values);
                Edr_Chart_destroy(chart);
              }
              Edr_Chart_destroyIndex(&list);
            }),
            0);
  EXPECT_EQ(seen, (std::vector<std::string>{"7.000000 ", "0.100000 0.000000 -0.000000 "}));
}

namespace {

// Edits as the application makes them: typed cell text, a number format
// and an inserted row through cell editing, then sheets added, moved and
// deleted through the document's editing forwarders; the saved file holds
// them all (read by openpyxl).
TEST_F(SsmlSave, EditsThroughTheForwardersReachTheFile) {
  writeWorkbook(WorkbookPart("<sheets><sheet name=\"One\" sheetId=\"1\" r:id=\"rId1\"/>"
                             "<sheet name=\"Two\" sheetId=\"2\" r:id=\"rId2\"/>"
                             "<sheet name=\"Three\" sheetId=\"3\" r:id=\"rId3\"/></sheets>"),
                {{"rId1=/xl/worksheets/sheet1.xml:worksheet",
                  Sheet("<row r=\"1\"><c r=\"A1\"><v>1.5</v></c><c r=\"B1\"><v>2</v></c></row>"
                        "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>x</t></is></c></row>",
                        "<mergeCells count=\"1\"><mergeCell ref=\"C2:D2\"/></mergeCells>")},
                 {"rId2=/xl/worksheets/sheet2.xml:worksheet", Sheet("<row r=\"1\"><c r=\"A1\"><v>2</v></c></row>")},
                 {"rId3=/xl/worksheets/sheet3.xml:worksheet", Sheet("<row r=\"1\"><c r=\"A1\"><v>3</v></c></row>")}});
  addOverrides();
  int save = -1, added = -1;
  ASSERT_EQ(withWorkbook("in.xlsx", [&](Edr *doc) {
              EXPECT_TRUE(Edr_isEditable(doc));
              Edr_writeLockDocumentNonInterruptible(doc);
              CompactTable_Workbook *wb = CompactTable_Workbook_retrieveFromEdrLocked(doc);
              CompactTable *one = (CompactTable *)wb->sheets->content;
              CompactTable_CellAddress b1 = {0, 1}, a1 = {0, 0}, c1 = {0, 2};
              EXPECT_EQ(CompactTable_setCellContent(ctx, one, &b1, 0, 0, (const uint16_t *)u"42", 0), 0);
              EXPECT_EQ(CompactTable_setCellContent(ctx, one, &c1, 0, 0, (const uint16_t *)u"'007", 0), 0);
              EXPECT_EQ(CompactTable_setCellFormatString(ctx, one, &a1, (const uint16_t *)u"0.00%"), 0);
              EXPECT_EQ(CompactTable_insertRowAt(ctx, one, 0, 1), 0);
              Edr_writeUnlockDocument(doc);
              // Sheets through the forwarders (sections count from 0).
              EXPECT_EQ(Edr_Document_Edit_moveSection(doc, 2, 0), 0);
              EXPECT_EQ(Edr_Document_Edit_deleteSection(doc, 2), 0);
              added = Edr_Document_Edit_addSection(doc, 2);
              save = saveAs(doc, "out.xlsx");
            }),
            0);
  ASSERT_EQ(save, 0);
  std::string facts = shell("/usr/bin/python3 -W ignore -c \"import openpyxl,sys\n"
                            "wb=openpyxl.load_workbook(sys.argv[1])\n"
                            "print(wb.sheetnames)\n"
                            "ws=wb['One']\n"
                            "print(ws['A1'].value, ws['A2'].value, ws['A2'].number_format, ws['B2'].value, ws['C2'].value,"
                            " ws['A3'].value, ws.merged_cells.ranges)\n\" '" + dir + "/out.xlsx' 2>&1");
  // The inserted row pushed everything down one row, the merge included.
  EXPECT_EQ(facts.substr(facts.find('\n') + 1), "None 1.5 0.00% 42 007 x [<MergedCellRange C3:D3>]\n") << facts;
  // Three moved to the front, then the third section (Two) deleted; an
  // added sheet (where sections can be added) comes last.
  EXPECT_EQ(facts.substr(0, facts.find('\n')), added == 0 ? "['Three', 'One', 'Sheet3']" : "['Three', 'One']")
      << facts;
}

// A workbook made by openpyxl with a hyperlink, a comment, a table and
// column widths: a row inserted above them and a column deleted left of
// them move them all, in the model and in the saved file; a row deleted
// under a hyperlink's only cell drops it; a column through the table and a
// row taking the comment's cell are refused.
TEST_F(SsmlSave, RowAndColumnEditsMoveLinksCommentsTablesAndWidths) {
  if (shell("/usr/bin/python3 -c 'import openpyxl; print(1)'") != "1\n") GTEST_SKIP() << "no openpyxl";
  Spit(dir + "/make.py", "import openpyxl,sys\n"
                         "from openpyxl.comments import Comment\n"
                         "from openpyxl.worksheet.table import Table\n"
                         "wb=openpyxl.Workbook(); ws=wb.active; ws.title='One'\n"
                         "for r in range(1,10):\n"
                         "  for c in range(1,7): ws.cell(r,c,r*10+c)\n"
                         "ws['C6']='h1'; ws['D6']='h2'\n"
                         "ws.add_table(Table(displayName='T',ref='C6:D8'))\n"
                         "ws['D4'].hyperlink='https://example.com/'\n"
                         "ws['B9'].hyperlink='https://example.org/'\n"
                         "ws['E5'].comment=Comment('note','me')\n"
                         "ws.column_dimensions['E'].width=30\n"
                         "ws.column_dimensions['F'].width=12\n"
                         "wb.save(sys.argv[1])\n");
  shell("/usr/bin/python3 -W ignore '" + dir + "/make.py' '" + dir + "/p.xlsx'");
  auto links = [](CompactTable *t) {
    std::string out;
    CompactTable_AttachedKind *k = CompactTable_getAttachedObjectList(t, Ssml_AttachedObj_Hyperlink_destructor);
    std::vector<std::string> all;
    for (CompactTable_AttachedObject *o = k != nullptr ? k->first : nullptr; o != nullptr; o = o->next)
      all.push_back(std::to_string(o->firstRow) + "," + std::to_string(o->firstColumn));
    std::sort(all.begin(), all.end());
    for (auto &a : all) out += a + " ";
    return out;
  };
  int save = -1;
  ASSERT_EQ(withWorkbook("p.xlsx", [&](Edr *doc) {
              Edr_writeLockDocumentNonInterruptible(doc);
              CompactTable_Workbook *wb = CompactTable_Workbook_retrieveFromEdrLocked(doc);
              CompactTable *one = (CompactTable *)wb->sheets->content;
              EXPECT_EQ(links(one), "3,3 8,1 ");
              EXPECT_EQ(CompactTable_insertRowAt(ctx, one, 1, 1), 0);
              EXPECT_EQ(links(one), "4,3 9,1 ");
              EXPECT_EQ(CompactTable_deleteColumnAt(ctx, one, 0, 1), 0);
              EXPECT_EQ(links(one), "4,2 9,0 ");
              EXPECT_EQ(CompactTable_deleteRowAt(ctx, one, 9, 1), 0);
              EXPECT_EQ(links(one), "4,2 ");
              // The table (now B7:C9) cannot grow a column or lose a row.
              EXPECT_EQ(CompactTable_deleteColumnAt(ctx, one, 2, 1), 0x6708);
              EXPECT_EQ(CompactTable_insertRowAt(ctx, one, 7, 1), 0x6708);
              // A comment's note shape cannot go with its cell.
              EXPECT_EQ(CompactTable_deleteRowAt(ctx, one, 5, 1), 0x6708);
              CompactTable_AttachedKind *comments =
                  CompactTable_getAttachedObjectList(one, Ssml_AttachedObj_Comments_destructor);
              ASSERT_NE(comments, nullptr);
              EXPECT_EQ(comments->first->firstRow, 5);
              EXPECT_EQ(comments->first->firstColumn, 3);
              Edr_writeUnlockDocument(doc);
              save = saveAs(doc, "out.xlsx");
            }),
            0);
  ASSERT_EQ(save, 0);
  std::string facts = shell("/usr/bin/python3 -W ignore -c \"import openpyxl,sys\n"
                            "ws=openpyxl.load_workbook(sys.argv[1])['One']\n"
                            "print([(c.coordinate, c.hyperlink.target) for r in ws.iter_rows() for c in r if c.hyperlink])\n"
                            "print([(c.coordinate, c.comment.text) for r in ws.iter_rows() for c in r if c.comment])\n"
                            "print(ws.tables['T'].ref, ws['B7'].value, ws['C9'].value)\n"
                            "print(ws.column_dimensions['D'].width, ws.column_dimensions['E'].width)\n\" '" +
                            dir + "/out.xlsx' 2>&1");
  EXPECT_EQ(facts, "[('C5', 'https://example.com/')]\n[('D6', 'note')]\nB7:C9 h1 84\n30.0 12.0\n");
  // openpyxl binds the prefixes on the elements using them.
  std::string v = member("out.xlsx", "xl/drawings/commentsDrawing1.vml");
  EXPECT_NE(v.find(":Row>5</"), std::string::npos) << v;
  EXPECT_NE(v.find(":Column>3</"), std::string::npos) << v;
  EXPECT_EQ(shell("/usr/bin/python3 -c \"import sys,zipfile; from lxml import etree; z=zipfile.ZipFile(sys.argv[1]);"
                  " [etree.fromstring(z.read(n)) for n in z.namelist() if n.endswith(('.xml','.vml','.rels'))]; print('ok')\" '" +
                  dir + "/out.xlsx' 2>&1"),
            "ok\n");
}

} // namespace

namespace {

// Every allocation of a save that rewrites chart parts may fail: the save
// reports it and leaves the source and the folder as they were.
TEST_F(SsmlSave, EveryAllocationFailureOfAChartSaveLeavesTheSource) {
  writeChartWorkbook();
  unlink((dir + "/p.xlsx").c_str());
  SaveWithEveryAllocationFailing(this, dir);
  // The last, successful save rewrote the charts.
  EXPECT_NE(member("in.xlsx", "xl/charts/chart1.xml").find("<c:f>'Year''s end'!$A$1:$C$1</c:f>"), std::string::npos);
}

} // namespace

namespace {

// A styles part with named styles (one of them the only user of a fill and
// with alignment and protection of its own) and colours given by theme
// with tint, palette index, as automatic and by RGB, on fonts, fills and
// borders.
const char *const NamedStyles =
    "<?xml version=\"1.0\"?><styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
    "<numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"&quot;$&quot;#,##0.00\"/></numFmts>"
    "<fonts count=\"4\"><font><sz val=\"11\"/><color theme=\"1\"/><name val=\"Calibri\"/></font>"
    "<font><u/><sz val=\"11\"/><color theme=\"10\"/><name val=\"Calibri\"/></font>"
    "<font><b/><sz val=\"11\"/><color theme=\"4\" tint=\"-0.249977111117893\"/><name val=\"Calibri\"/></font>"
    "<font><sz val=\"11\"/><color auto=\"1\"/><name val=\"Calibri\"/></font></fonts>"
    "<fills count=\"5\"><fill><patternFill patternType=\"none\"/></fill><fill><patternFill patternType=\"gray125\"/></fill>"
    "<fill><patternFill patternType=\"solid\"><fgColor theme=\"5\" tint=\"0.79998168889431442\"/><bgColor indexed=\"64\"/>"
    "</patternFill></fill>"
    "<fill><patternFill patternType=\"solid\"><fgColor indexed=\"13\"/><bgColor indexed=\"64\"/></patternFill></fill>"
    "<fill><patternFill patternType=\"solid\"><fgColor rgb=\"FF92D050\"/><bgColor indexed=\"64\"/></patternFill></fill>"
    "</fills><borders count=\"2\"><border><left/><right/><top/><bottom/><diagonal/></border>"
    "<border><left style=\"thin\"><color auto=\"1\"/></left><right style=\"thin\"><color indexed=\"10\"/></right>"
    "<top style=\"thin\"><color theme=\"3\" tint=\"0.5\"/></top><bottom style=\"medium\"><color rgb=\"FF00B050\"/></bottom>"
    "<diagonal/></border></borders>"
    "<cellStyleXfs count=\"4\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/>"
    "<xf numFmtId=\"0\" fontId=\"1\" fillId=\"0\" borderId=\"0\" applyNumberFormat=\"0\" applyFill=\"0\" applyBorder=\"0\" "
    "applyAlignment=\"0\" applyProtection=\"0\"/>"
    "<xf numFmtId=\"164\" fontId=\"0\" fillId=\"0\" borderId=\"0\" applyFont=\"0\"><alignment horizontal=\"right\"/>"
    "<protection locked=\"0\"/></xf><xf numFmtId=\"0\" fontId=\"0\" fillId=\"4\" borderId=\"1\"/></cellStyleXfs>"
    "<cellXfs count=\"6\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
    "<xf numFmtId=\"0\" fontId=\"1\" fillId=\"0\" borderId=\"0\" xfId=\"1\" applyFont=\"1\"/>"
    "<xf numFmtId=\"164\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"2\" applyNumberFormat=\"1\"/>"
    "<xf numFmtId=\"0\" fontId=\"2\" fillId=\"2\" borderId=\"1\" xfId=\"0\" applyFont=\"1\" applyFill=\"1\" "
    "applyBorder=\"1\"/>"
    "<xf numFmtId=\"0\" fontId=\"3\" fillId=\"3\" borderId=\"0\" xfId=\"0\" applyFont=\"1\" applyFill=\"1\"/>"
    "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"3\"/></cellXfs>"
    "<cellStyles count=\"4\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/>"
    "<cellStyle name=\"Hyperlink\" xfId=\"1\" builtinId=\"8\"/><cellStyle name=\"Currency\" xfId=\"2\" builtinId=\"4\"/>"
    "<cellStyle name=\"Accent\" xfId=\"3\"/></cellStyles><dxfs count=\"0\"/>"
    "<tableStyles count=\"0\" defaultTableStyle=\"TableStyleMedium2\" defaultPivotStyle=\"PivotStyleLight16\"/>"
    "</styleSheet>";

std::string StylesDump(const std::string &path) {
  return shell("/usr/bin/python3 '" KELDA_SOURCE_DIR "/libraries/spreadsheetml/tests/xlsx_styles.py' dump '" + path +
               "' 2>&1");
}

bool HaveOpenpyxl() { return shell("/usr/bin/python3 -c 'import openpyxl; print(1)' 2>/dev/null") == "1\n"; }

class SsmlSaveStyles : public SsmlSave {
protected:
  // dir/in.xlsx: cells A1-A6 of one format each (plain, Hyperlink,
  // Currency, theme colours, automatic and indexed ones, Accent) and B4
  // like A4.
  void writeStyledWorkbook() {
    writeWorkbook(WorkbookPart("<sheets><sheet name=\"One\" sheetId=\"1\" r:id=\"rId1\"/></sheets>"),
                  {{"rId1=/xl/worksheets/sheet1.xml:worksheet",
                    Sheet("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row><row r=\"2\"><c r=\"A2\" s=\"1\"><v>2</v></c></row>"
                          "<row r=\"3\"><c r=\"A3\" s=\"2\"><v>12.5</v></c></row>"
                          "<row r=\"4\"><c r=\"A4\" s=\"3\"><v>4</v></c><c r=\"B4\" s=\"3\"><v>5</v></c></row>"
                          "<row r=\"5\"><c r=\"A5\" s=\"4\"><v>5</v></c></row><row r=\"6\"><c r=\"A6\" s=\"5\"><v>6</v></c></row>")},
                   {"/xl/styles.xml:styles", NamedStyles}});
    addOverrides();
  }
};

// The named styles and every colour reference read back by openpyxl as
// they were: names and the cells' styles, theme colours with their tints,
// palette indexes, automatic colours and RGB, on fonts, fills and borders
// of cells and of named styles; the cell formats still name their styles.
TEST_F(SsmlSaveStyles, NamedStylesAndColourReferencesSurvive) {
  writeStyledWorkbook();
  int save = -1;
  ASSERT_EQ(withWorkbook("in.xlsx", [&](Edr *doc) { save = saveAs(doc, "out.xlsx"); }), 0);
  ASSERT_EQ(save, 0);
  std::string css = member("out.xlsx", "xl/styles.xml");
  // The source's fills and borders keep their places, the named styles and
  // their names come through as they were.
  EXPECT_NE(css.find("<cellStyleXfs count=\"4\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/>"),
            std::string::npos)
      << css;
  EXPECT_NE(css.find("<protection locked=\"0\"/></xf><xf numFmtId=\"0\" fontId=\"0\" fillId=\"4\" borderId=\"1\"/>"
                     "</cellStyleXfs><cellXfs count=\"6\">"),
            std::string::npos)
      << css;
  EXPECT_NE(css.find("<cellStyle name=\"Accent\" xfId=\"3\"/></cellStyles>"), std::string::npos) << css;
  EXPECT_NE(css.find("<fills count=\"5\">"), std::string::npos) << css;
  EXPECT_NE(css.find("<fgColor theme=\"5\" tint=\"0.79998168889431442\"/><bgColor indexed=\"64\"/>"), std::string::npos)
      << css;
  EXPECT_NE(css.find("<color theme=\"4\" tint=\"-0.249977111117893\"/>"), std::string::npos) << css;
  EXPECT_NE(css.find("<xf numFmtId=\"164\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"2\""), std::string::npos)
      << css;
  EXPECT_EQ(roundTrip(dir + "/in.xlsx", dir + "/out.xlsx"), "OK\n");
  if (!HaveOpenpyxl()) GTEST_SKIP() << "no openpyxl";
  std::string before = StylesDump(dir + "/in.xlsx");
  const char *const seen[] = {
      "named: ['Normal', 'Hyperlink', 'Currency', 'Accent']",
      "style Accent: font theme:1:0.0 | fill solid rgb:FF92D050:0.0 indexed:64:0.0 | left thin auto:True:0.0",
      "One!A2 Hyperlink: font theme:10:0.0",
      "One!A3 Currency: font theme:1:0.0",
      ("One!A4 Normal: font theme:4:-0.249977111117893 | fill solid theme:5:0.7999816888943144 indexed:64:0.0 | "
       "left thin auto:True:0.0 | right thin indexed:10:0.0 | top thin theme:3:0.5 | bottom medium rgb:FF00B050:0.0"),
      "One!A5 Normal: font auto:True:0.0 | fill solid indexed:13:0.0 indexed:64:0.0",
      "One!A6 Accent: font theme:1:0.0",
  };
  for (const char *line : seen) EXPECT_NE(before.find(line), std::string::npos) << line << "\n" << before;
  EXPECT_EQ(StylesDump(dir + "/out.xlsx"), before);
}

// Colours edited as the viewer edits them (a cell's rule with its fill,
// merged with the new colour, set back on the cell) are saved as edited,
// by RGB; what the edit left alone keeps its reference, and an edited
// cell keeps its named style.
TEST_F(SsmlSaveStyles, EditedColoursWinOverTheirReferences) {
  if (!HaveOpenpyxl()) GTEST_SKIP() << "no openpyxl";
  writeStyledWorkbook();
  auto paint = [&](CompactTable *sheet, int32_t row, int32_t column, int32_t property, const uint8_t rgba[4]) {
    CompactTable_CellAddress at = {row, column};
    Edr_StyleRule *rule = nullptr;
    ASSERT_EQ(CompactTable_getCellAttributes(sheet, &at, &rule, 0), 0);
    if (rule == nullptr) ASSERT_EQ(Edr_StyleRule_create(&rule), 0);
    Edr_Style_Property p;
    Edr_Style_initialiseProperty(&p);
    Edr_Style_setPropertyColor(&p, property, rgba);
    int added = 0;
    ASSERT_EQ(Edr_StyleRule_addPropertyUnique(rule, &p, &added), 0);
    ASSERT_EQ(CompactTable_setCellAttributes(ctx, sheet, &at, &rule, nullptr), 0);
  };
  const uint8_t red[4] = {255, 0, 0, 255}, blue[4] = {0, 0, 255, 255}, green[4] = {0x12, 0x34, 0x56, 255};
  int save = -1;
  ASSERT_EQ(withWorkbook("in.xlsx", [&](Edr *doc) {
              Edr_writeLockDocumentNonInterruptible(doc);
              CompactTable *one = (CompactTable *)CompactTable_Workbook_retrieveFromEdrLocked(doc)->sheets->content;
              paint(one, 3, 0, Edr_StyleP_Color, red);             // A4's text
              paint(one, 4, 0, Edr_StyleP_BackgroundColor, blue);  // A5's fill
              paint(one, 2, 0, Edr_StyleP_BackgroundColor, green); // A3's fill
              Edr_writeUnlockDocument(doc);
              save = saveAs(doc, "out.xlsx");
            }),
            0);
  ASSERT_EQ(save, 0);
  std::string after = StylesDump(dir + "/out.xlsx");
  const char *const seen[] = {
      "One!A3 Currency: font theme:1:0.0 | fill solid rgb:FF123456:0.0",
      ("One!A4 Normal: font rgb:FFFF0000:0.0 | fill solid theme:5:0.7999816888943144 indexed:64:0.0 | "
       "left thin auto:True:0.0 | right thin indexed:10:0.0 | top thin theme:3:0.5 | bottom medium rgb:FF00B050:0.0"),
      ("One!B4 Normal: font theme:4:-0.249977111117893 | fill solid theme:5:0.7999816888943144 indexed:64:0.0 | "
       "left thin auto:True:0.0"),
      "One!A5 Normal: font auto:True:0.0 | fill solid rgb:FF0000FF:0.0",
      "style Accent: font theme:1:0.0 | fill solid rgb:FF92D050:0.0 indexed:64:0.0",
  };
  for (const char *line : seen) EXPECT_NE(after.find(line), std::string::npos) << line << "\n" << after;
}

// A table style gives the header cell a bold white copy of its font, whose
// colour the styles part named by theme 1: the copy is saved by its own
// RGB, not under the name of the colour it was copied from.
TEST_F(SsmlSaveStyles, FontsRecolouredWhileReadingKeepTheirOwnColour) {
  std::string sheet = std::string("<?xml version=\"1.0\"?><worksheet ") + SsmlNs() +
                      "><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>h</t></is></c></row>"
                      "<row r=\"2\"><c r=\"A2\"><v>1</v></c></row></sheetData>"
                      "<tableParts count=\"1\"><tablePart r:id=\"t1\"/></tableParts></worksheet>";
  std::string tablePart = std::string("<?xml version=\"1.0\"?><table ") + SsmlNs() +
                          " id=\"1\" name=\"T\" ref=\"A1:A2\"><tableColumns count=\"1\"><tableColumn id=\"1\" "
                          "name=\"h\"/></tableColumns><tableStyleInfo name=\"TableStyleMedium2\" "
                          "showRowStripes=\"true\"/></table>";
  writeWorkbook(WorkbookPart("<sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets>"),
                {{"rId1=/xl/ws1.xml:worksheet", sheet},
                 {"!/xl/_rels/ws1.xml.rels",
                  "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
                  "relationships\"><Relationship Id=\"t1\" Type=\"http://schemas.openxmlformats.org/officeDocument/"
                  "2006/relationships/table\" Target=\"table1.xml\"/></Relationships>"},
                 {"!/xl/table1.xml", tablePart},
                 {"/xl/styles.xml:styles",
                  "<?xml version=\"1.0\"?><styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                  "<fonts count=\"1\"><font><sz val=\"11\"/><color theme=\"1\"/><name val=\"Calibri\"/></font></fonts>"
                  "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill><fill><patternFill "
                  "patternType=\"gray125\"/></fill></fills><borders count=\"1\"><border/></borders>"
                  "<cellXfs count=\"1\"><xf/></cellXfs></styleSheet>"}});
  int save = -1;
  ASSERT_EQ(withWorkbook("p.xlsx", [&](Edr *doc) { save = saveAs(doc, "out.xlsx"); }), 0);
  ASSERT_EQ(save, 0);
  std::string css = member("out.xlsx", "xl/styles.xml");
  EXPECT_NE(css.find("<fonts count=\"2\"><font><sz val=\"11\"/><color theme=\"1\"/><name val=\"Calibri\"/></font>"
                     "<font><b/><sz val=\"11\"/><color rgb=\"FFFFFFFF\"/>"),
            std::string::npos)
      << css;
}

// Every allocation of a save that writes named styles and kept colours may
// fail: the save reports it and leaves the source as it was.
TEST_F(SsmlSaveStyles, EveryAllocationFailureLeavesTheSource) {
  writeStyledWorkbook();
  unlink((dir + "/p.xlsx").c_str());
  SaveWithEveryAllocationFailing(this, dir);
}

// Corpus workbooks saved unchanged: openpyxl reads the same named styles,
// cell styles and colour references from the saved copy as from the source.
TEST_F(SsmlSaveStyles, CorpusNamedStylesAndColoursSurvive) {
  std::vector<std::string> files = corpus();
  if (files.empty()) GTEST_SKIP() << "corpus absent";
  if (!HaveOpenpyxl()) GTEST_SKIP() << "no openpyxl";
  int compared = 0;
  for (const std::string &f : files) {
    SCOPED_TRACE(f);
    copyPackage(std::string(KELDA_CORPUS_DIR) + "/xlsx/" + f);
    Spit(dir + "/in.xlsx", Slurp(dir + "/p.xlsx"));
    int save = -1;
    if (withWorkbook("in.xlsx", [&](Edr *doc) { save = saveAs(doc, "out.xlsx"); }) != 0) continue;
    ASSERT_EQ(save, 0);
    std::string before = StylesDump(dir + "/in.xlsx");
    if (before.rfind("named: ", 0) != 0) continue; // a source openpyxl does not read
    compared++;
    EXPECT_EQ(StylesDump(dir + "/out.xlsx"), before);
    unlink((dir + "/out.xlsx").c_str());
  }
  EXPECT_GT(compared, 0);
}

} // namespace
