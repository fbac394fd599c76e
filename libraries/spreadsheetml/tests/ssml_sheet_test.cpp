// Worksheets read into sheet tables: what every corpus workbook's sheets
// hold compared with openpyxl's reading, and small sheets for the cells,
// rows, columns, formulas, merges, panes, grid lines and hostile numbers.
#include <gtest/gtest.h>

#include <dirent.h>
#include <string.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "libraries/excel/border_lists.h"
#include "libraries/excel/cell_edit.h"
#include "libraries/excel/cell_fills.h"
#include "libraries/excel/table_styles.h"
#include "libraries/excel/cell_format.h"
#include "libraries/excel/compact_table.h"
#include "libraries/excel/formula_list.h"
#include "libraries/excel/workbook.h"
#include "libraries/formula/cell_entry.h"
#include "libraries/formula/ssheet_error.h"
#include "libraries/formula/ssheet_language.h"
#include "libraries/formula/ssheet_utils.h"
#include "libraries/edr/tree/edr_groupstyle.h"
#include "libraries/edr/tree/edr_object.h"
#include "libraries/styles/edr_style.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/styles/edr_style_values.h"
#include "libraries/platform/memory/heap.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "libraries/spreadsheetml/tests/ssml_fixture.h"

namespace {

std::string Esc(const std::string &s) {
  std::string out;
  for (char ch : s) {
    if (ch == '\\') out += "\\\\";
    else if (ch == '\t') out += "\\t";
    else if (ch == '\n') out += "\\n";
    else if (ch == '\r') out += "\\r";
    else out += ch;
  }
  return out;
}

std::string Ref(int32_t row, int32_t column) {
  char buffer[32];
  SSheet_Utils_getCellRefString(column, row, 0, 0, buffer);
  return buffer;
}

std::string Range(int32_t r0, int32_t c0, int32_t r1, int32_t c1) {
  return r0 == r1 && c0 == c1 ? Ref(r0, c0) : Ref(r0, c0) + ":" + Ref(r1, c1);
}

std::string Number(double v) {
  char buffer[64];
  snprintf(buffer, sizeof buffer, "%.15g", v);
  return buffer;
}

template <typename T>
void eachObject(CompactTable *t, CompactTable_AttachedObjectFn kind, T fn) {
  CompactTable_AttachedKind *k = CompactTable_getAttachedObjectList(t, kind);
  for (CompactTable_AttachedObject *o = k != nullptr ? k->first : nullptr; o != nullptr; o = o->next)
    fn(o, CompactTable_attachedObjectData(o));
}

// The facts of xlsx_sheets.py, read from the workbook's sheet tables.
std::string DumpSheets(const CompactTable_Workbook *wb) {
  std::vector<std::string> lines;
  for (CompactTable_Worksheet *w = wb->sheets; w != nullptr; w = w->next) {
    if (w->kind != CompactTable_SheetKind_Worksheet || w->content == nullptr) continue;
    CompactTable *t = (CompactTable *)w->content;
    std::string name = Esc(Utf8Of(w->name));
    CompactTable_ValueWalk walk;
    CompactTable_ValueWalk_start(&walk, t);
    for (const CompactTable_CellFormat *f; (f = CompactTable_ValueWalk_next(&walk, nullptr)) != nullptr;) {
      std::string at = "V\t" + name + "\t" + Ref(f->row, f->column) + "\t";
      switch (f->type) {
      case CompactTable_Value_Bool: lines.push_back(at + "b\t" + std::to_string(f->value.integer)); break;
      case CompactTable_Value_Int: lines.push_back(at + "n\t" + Number(f->value.integer)); break;
      case CompactTable_Value_Double: lines.push_back(at + "n\t" + Number(f->value.number)); break;
      case CompactTable_Value_Error: lines.push_back(at + "e\t" + f->value.error); break;
      case CompactTable_Value_String: {
        const uint16_t *text = f->sharedString >= 0 ? wb->sharedStrings[f->sharedString].text
                                                    : CompactTable_CellFormat_inlineText(f);
        lines.push_back(at + "s\t" + Esc(text != nullptr ? Utf8Of(text) : ""));
        break;
      }
      default: break;
      }
    }
    for (int i = 0; i < t->store->mergeCount; i++) {
      const CompactTable_MergeArea &m = t->store->merges[i];
      lines.push_back("M\t" + name + "\t" + Range(m.firstRow, m.firstColumn, m.lastRow, m.lastColumn));
    }
    eachObject(t, Ssml_AttachedObj_Column_destructor, [&](CompactTable_AttachedObject *o, void *p) {
      const Ssml_ColumnData *d = (const Ssml_ColumnData *)p;
      for (int32_t col = o->firstColumn; col <= o->lastColumn && col < t->sizes->columnCount; col++)
        lines.push_back("C\t" + name + "\t" + std::to_string(col) + "\t" + std::to_string(d->width) + "\t" +
                        std::to_string(d->hidden));
    });
    eachObject(t, Ssml_AttachedObj_Row_destructor, [&](CompactTable_AttachedObject *o, void *p) {
      const Ssml_RowData *d = (const Ssml_RowData *)p;
      // An object stands for a run of rows alike.
      for (int32_t row = o->firstRow; (d->height != 0 || d->hidden) && row <= o->lastRow && row < t->sizes->rowCount;
           row++)
        lines.push_back("R\t" + name + "\t" + std::to_string(row) + "\t" + std::to_string(d->height) + "\t" +
                        std::to_string(d->hidden));
    });
    eachObject(t, Ssml_AttachedObj_Pane_destructor, [&](CompactTable_AttachedObject *, void *p) {
      const Ssml_PaneData *d = (const Ssml_PaneData *)p;
      static const char *const States[] = {"frozen", "frozenSplit", "split"};
      lines.push_back("P\t" + name + "\t" + States[d->state] + "\t" + Ref(d->topLeftRow, d->topLeftColumn));
    });
    eachObject(t, Ssml_AttachedObj_Hyperlink_destructor, [&](CompactTable_AttachedObject *o, void *p) {
      const Ssml_HyperlinkData *d = (const Ssml_HyperlinkData *)p;
      lines.push_back("H\t" + name + "\t" + Range(o->firstRow, o->firstColumn, o->lastRow, o->lastColumn) + "\t" +
                      Esc(d->target ? d->target : "") + "\t" + Esc(d->location ? d->location : ""));
    });
    eachObject(t, Ssml_AttachedObj_Table_destructor, [&](CompactTable_AttachedObject *o, void *p) {
      const Ssml_NamedObjectData *d = (const Ssml_NamedObjectData *)p;
      lines.push_back("T\t" + name + "\t" + Esc(d->name ? Utf8Of(d->name) : "") + "\t" +
                      Range(o->firstRow, o->firstColumn, o->lastRow, o->lastColumn));
    });
    eachObject(t, Ssml_AttachedObj_Comments_destructor, [&](CompactTable_AttachedObject *o, void *p) {
      const Ssml_CommentData *d = (const Ssml_CommentData *)p;
      lines.push_back("K\t" + name + "\t" + Ref(o->firstRow, o->firstColumn) + "\t" +
                      Esc(d->author != nullptr ? Utf8Of(d->author) : "") + "\t" +
                      Esc(d->text != nullptr ? Utf8Of(d->text) : ""));
    });
  }
  std::sort(lines.begin(), lines.end());
  std::string out;
  for (const std::string &l : lines) out += l + "\n";
  return out;
}

// The sizes of each sheet, for leaving out rows and columns the table trims.
struct Size {
  std::string name;
  int32_t rows, columns;
};

std::string Trimmed(const std::string &expected, const std::vector<Size> &sizes) {
  std::istringstream in(expected);
  std::string line, out;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    if (line[0] == 'C' || line[0] == 'R') {
      std::vector<std::string> f;
      std::istringstream fields(line);
      std::string part;
      while (std::getline(fields, part, '\t')) f.push_back(part);
      bool inside = true;
      for (const Size &s : sizes)
        if (f.size() > 2 && s.name == f[1]) inside = atoi(f[2].c_str()) < (line[0] == 'C' ? s.columns : s.rows);
      if (!inside) continue;
    }
    out += line + "\n";
  }
  return out;
}

class SsmlSheet : public SsmlTest {
protected:
  // The workbook of one sheet part (the given body inside <worksheet>),
  // with optional styles and shared strings.
  void writeSheet(const std::string &body, const std::string &styles = "", const std::string &sst = "") {
    std::map<std::string, std::string> parts = {
        {"rId1=/xl/ws1.xml:worksheet",
         std::string("<?xml version=\"1.0\"?><worksheet ") + SsmlNs() + ">" + body + "</worksheet>"}};
    if (!styles.empty())
      parts["/xl/styles.xml:styles"] = std::string("<?xml version=\"1.0\"?><styleSheet ") + SsmlNs() + ">" + styles +
                                       "</styleSheet>";
    if (!sst.empty())
      parts["/xl/sst.xml:sharedStrings"] = std::string("<?xml version=\"1.0\"?><sst ") + SsmlNs() + ">" + sst + "</sst>";
    writeWorkbook(WorkbookPart("<sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets>"), parts);
  }

  // The first sheet's table, looked at before the document goes.
  int withTable(std::function<void(CompactTable *, const Ssml_Context *)> look) {
    return translate([&](const Ssml_Context *c) {
      ASSERT_NE(c->workbook, nullptr);
      CompactTable_Worksheet *w = c->workbook->sheets;
      ASSERT_NE(w, nullptr);
      ASSERT_NE(w->content, nullptr);
      look((CompactTable *)w->content, c);
    });
  }
};

TEST_F(SsmlSheet, CorpusAgreesWithOpenpyxl) {
  std::string folder = std::string(KELDA_CORPUS_DIR) + "/xlsx";
  DIR *d = opendir(folder.c_str());
  if (d == nullptr) GTEST_SKIP() << "no corpus";
  if (RunCommand("/usr/bin/python3 -c 'import openpyxl; print(1)'") != "1\n") {
    closedir(d);
    GTEST_SKIP() << "openpyxl is not installed";
  }
  std::vector<std::string> files;
  while (dirent *e = readdir(d))
    if (strstr(e->d_name, ".xlsx") != nullptr) files.push_back(e->d_name);
  closedir(d);
  std::sort(files.begin(), files.end());
  std::string script = std::string(KELDA_SOURCE_DIR) + "/libraries/spreadsheetml/tests/xlsx_sheets.py";
  int compared = 0;
  for (const std::string &name : files) {
    std::string expected = RunCommand("/usr/bin/python3 '" + script + "' '" + folder + "/" + name + "' 2>/dev/null");
    copyPackage(folder + "/" + name);
    std::string ours;
    std::vector<Size> sizes;
    int err = translate([&](const Ssml_Context *c) {
      if (c->workbook == nullptr) return;
      ours = DumpSheets(c->workbook);
      for (CompactTable_Worksheet *w = c->workbook->sheets; w != nullptr; w = w->next)
        if (w->kind == CompactTable_SheetKind_Worksheet && w->content != nullptr)
          sizes.push_back({Esc(Utf8Of(w->name)), ((CompactTable *)w->content)->sizes->rowCount,
                           ((CompactTable *)w->content)->sizes->columnCount});
    });
    if (err != 0 || expected.empty()) {
      printf("  %s: ours %d, openpyxl %s\n", name.c_str(), err, expected.empty() ? "refuses it" : "reads it");
      continue;
    }
    EXPECT_EQ(ours, Trimmed(expected, sizes)) << name;
    compared++;
  }
  printf("xlsx sheets: %d files, %d compared with openpyxl\n", (int)files.size(), compared);
  EXPECT_GT(compared, 10);
}

// Cells, values and their kinds, one small sheet each.
TEST_F(SsmlSheet, CellValues) {
  const struct {
    const char *body;
    const char *values; // the DumpSheets lines of V
  } cases[] = {
      // Rows and cells without r continue the numbering.
      {"<sheetData><row><c><v>1</v></c><c><v>2</v></c></row><row><c t=\"b\"><v>1</v></c></row></sheetData>",
       "V\tS\tA1\tn\t1\nV\tS\tA2\tb\t1\nV\tS\tB1\tn\t2\n"},
      // Ten digits: an integer within 32 bits, a double above; a signed exponent.
      {"<sheetData><row r=\"1\"><c r=\"A1\"><v>1234567890</v></c><c r=\"B1\"><v>3000000000</v></c>"
       "<c r=\"C1\"><v>-2147483648</v></c><c r=\"D1\"><v>1E+3</v></c><c r=\"E1\"><v>2.5</v></c></row></sheetData>",
       "V\tS\tA1\tn\t1234567890\nV\tS\tB1\tn\t3000000000\nV\tS\tC1\tn\t-2147483648\nV\tS\tD1\tn\t1000\n"
       "V\tS\tE1\tn\t2.5\n"},
      // Duplicate cells: the last one read stands; reverse order is sorted.
      {"<sheetData><row r=\"2\"><c r=\"B2\"><v>5</v></c><c r=\"A2\"><v>4</v></c></row>"
       "<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"A1\"><v>2</v></c></row></sheetData>",
       "V\tS\tA1\tn\t2\nV\tS\tA2\tn\t4\nV\tS\tB2\tn\t5\n"},
      // Inline strings with runs, errors, strings of formulas.
      {"<sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><r><t>ab</t></r><r><rPr><b/></rPr><t>cd</t></r></is>"
       "</c><c r=\"B1\" t=\"e\"><v>#DIV/0!</v></c><c r=\"C1\" t=\"str\"><f>\"x\"&amp;\"y\"</f><v>xy</v></c>"
       "</row></sheetData>",
       "V\tS\tA1\ts\tabcd\nV\tS\tB1\te\t#DIV/0!\nV\tS\tC1\ts\txy\n"},
      // Elements of another namespace are no cells: a cell that binds the
      // default namespace to a foreign one, and a row that binds the
      // main namespace's prefix x to one; the bindings end with their
      // elements, and the cells after them are read.
      {"<sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"B1\" xmlns=\"urn:foreign\"><v>2</v></c>"
       "<c r=\"C1\"><v>3</v></c></row></sheetData>",
       "V\tS\tA1\tn\t1\nV\tS\tC1\tn\t3\n"},
      {"<x:sheetData xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
       "<x:row r=\"1\" xmlns:x=\"urn:foreign\"><x:c r=\"A1\"><x:v>1</x:v></x:c></x:row>"
       "<x:row r=\"2\"><x:c r=\"A2\"><x:v>4</x:v></x:c></x:row></x:sheetData>",
       "V\tS\tA2\tn\t4\n"},
      // A prefix bound below the root holds only there.
      {"<sheetData><row r=\"1\" xmlns:y=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
       "<y:c r=\"A1\"><y:v>5</y:v></y:c></row><row r=\"2\"><y:c r=\"A2\"><y:v>6</y:v></y:c></row></sheetData>",
       "V\tS\tA1\tn\t5\n"},
      // Whole numbers of up to nine digits, signed or with leading zeros,
      // beside texts that are read as numbers by the general reader.
      {"<sheetData><row r=\"1\"><c r=\"A1\"><v>007</v></c><c r=\"B1\"><v>-0</v></c><c r=\"C1\"><v>999999999</v></c>"
       "<c r=\"D1\"><v>-999999999</v></c><c r=\"E1\"><v>2147483647</v></c><c r=\"F1\"><v>+5</v></c>"
       "<c r=\"G1\"><v>-</v></c><c r=\"H1\"><v>12a</v></c></row></sheetData>",
       "V\tS\tA1\tn\t7\nV\tS\tB1\tn\t0\nV\tS\tC1\tn\t999999999\nV\tS\tD1\tn\t-999999999\n"
       "V\tS\tE1\tn\t2147483647\nV\tS\tF1\tn\t5\nV\tS\tG1\tn\t0\nV\tS\tH1\tn\t12\n"},
      // Addresses of every form: small letters, dollars, three letters up
      // to the last column, the last row, a range's first cell.
      {"<sheetData><row r=\"1\"><c r=\"a1\"><v>1</v></c><c r=\"$B$1\"><v>2</v></c><c r=\"AB1\"><v>3</v></c>"
       "<c r=\"XFD1\"><v>4</v></c></row><row r=\"1048576\"><c r=\"A1048576\"><v>5</v></c>"
       "<c r=\"C1048576:D1048576\"><v>6</v></c></row></sheetData>",
       "V\tS\tA1\tn\t1\nV\tS\tA1048576\tn\t5\nV\tS\tAB1\tn\t3\nV\tS\tB1\tn\t2\nV\tS\tC1048576\tn\t6\n"
       "V\tS\tXFD1\tn\t4\n"},
      // Hostile indexes: a style beyond the formats, a row of 0, huge r.
      {"<sheetData><row r=\"0\"><c s=\"99999999999\"><v>7</v></c></row>"
       "<row r=\"99999999\"><c r=\"A1\"><v>8</v></c></row></sheetData>",
       "V\tS\tA1\tn\t8\n"},
  };
  for (const auto &k : cases) {
    writeSheet(k.body);
    std::string values;
    EXPECT_EQ(translate([&](const Ssml_Context *c) {
                std::istringstream in(DumpSheets(c->workbook));
                std::string line;
                while (std::getline(in, line))
                  if (line[0] == 'V') values += line + "\n";
              }),
              0)
        << k.body;
    EXPECT_EQ(values, k.values) << k.body;
  }
}

// A prefix names its namespace part by part: "x:c" is a cell where x is
// bound to the main namespace, and no cell in the next sheet where x names
// another one.
TEST_F(SsmlSheet, PrefixesBoundAgainInEachPart) {
  const std::string main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
  writeWorkbook(WorkbookPart("<sheets><sheet name=\"P\" sheetId=\"1\" r:id=\"rId1\"/>"
                             "<sheet name=\"Q\" sheetId=\"2\" r:id=\"rId2\"/></sheets>"),
                {{"rId1=/xl/ws1.xml:worksheet",
                  "<x:worksheet xmlns:x=\"" + main + "\"><x:sheetData><x:row r=\"1\"><x:c r=\"A1\"><x:v>1</x:v>"
                  "</x:c></x:row></x:sheetData></x:worksheet>"},
                 {"rId2=/xl/ws2.xml:worksheet",
                  "<worksheet xmlns=\"" + main + "\" xmlns:x=\"urn:other\"><sheetData><row r=\"1\"><c r=\"A1\">"
                  "<v>2</v></c><x:c r=\"B1\"><x:v>3</x:v></x:c></row></sheetData></worksheet>"}});
  std::string values;
  EXPECT_EQ(translate([&](const Ssml_Context *c) {
              std::istringstream in(DumpSheets(c->workbook));
              std::string line;
              while (std::getline(in, line))
                if (line[0] == 'V') values += line + "\n";
            }),
            0);
  EXPECT_EQ(values, "V\tP\tA1\tn\t1\nV\tQ\tA1\tn\t2\n");
}

// Numbers, truth values and errors keep no text until shown; the text then
// made is the one their format gives at the column's width, and formats of
// sections or colours, and merged numbers, still get their texts as the
// sheet is read.
TEST_F(SsmlSheet, NumberTextsMadeWhenShown) {
  // XF 1: two sections with a colour; XF 2: two decimals.
  std::string styles =
      "<numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"0.0;[Red]-0.0\"/></numFmts>"
      "<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>"
      "<fills count=\"1\"><fill><patternFill patternType=\"none\"/></fill></fills>"
      "<borders count=\"1\"><border/></borders>"
      "<cellXfs count=\"3\"><xf/><xf numFmtId=\"164\" applyNumberFormat=\"1\"/><xf numFmtId=\"2\" applyNumberFormat=\"1\"/>"
      "</cellXfs>";
  writeSheet("<cols><col min=\"4\" max=\"4\" width=\"3\" customWidth=\"1\"/></cols><sheetData><row r=\"1\">"
             "<c r=\"A1\"><v>12</v></c><c r=\"B1\" t=\"n\"><v>2.5</v></c><c r=\"C1\" s=\"2\"><v>3.14159</v></c>"
             "<c r=\"D1\"><v>123456789</v></c><c r=\"E1\" s=\"1\"><v>-4</v></c><c r=\"F1\"><v>7</v></c>"
             "<c r=\"H1\" t=\"b\"><v>1</v></c><c r=\"I1\" t=\"e\"><v>#N/A</v></c>"
             "<c r=\"J1\" t=\"b\"><v>0</v></c></row></sheetData><mergeCells><mergeCell ref=\"F1:G1\"/></mergeCells>",
             styles);
  EXPECT_EQ(withTable([](CompactTable *t, const Ssml_Context *) {
              const struct {
                int32_t column;
                int32_t typeRead;  // before it is shown
                const char *shown; // its text once shown
              } cells[] = {
                  {0, CompactTable_CellType_Number, "12"},    {1, CompactTable_CellType_Number, "2.5"},
                  {2, CompactTable_CellType_Number, "3.14"},  {3, CompactTable_CellType_Number, "###"},
                  {4, CompactTable_CellType_Unicode, "-4.0"}, {5, CompactTable_CellType_Unicode, "7"},
                  {7, CompactTable_CellType_Number, "TRUE"},  {8, CompactTable_CellType_Number, "#N/A"},
                  {9, CompactTable_CellType_Number, "FALSE"},
              };
              for (const auto &k : cells) {
                CompactTable_CellAddress at = {0, k.column};
                CompactTable_CellData *cell = CompactTable_getCellAtAddress(t, &at, 0);
                ASSERT_NE(cell, nullptr) << k.column;
                EXPECT_EQ(cell->type, k.typeRead) << k.column;
                uint16_t *made = nullptr;
                ASSERT_EQ(CompactTable_numberCellText(t, cell, &made), 0);
                if (k.typeRead == CompactTable_CellType_Number) {
                  ASSERT_NE(made, nullptr);
                  EXPECT_EQ(Utf8Of(made), k.shown) << k.column;
                  EXPECT_EQ(cell->text, nullptr) << k.column;
                } else {
                  EXPECT_EQ(made, nullptr) << k.column;
                }
                Pal_Mem_free(made);
                EXPECT_EQ(CompactTable_showCellText(t, cell), 0);
                EXPECT_EQ(cell->type, CompactTable_CellType_Unicode) << k.column;
                ASSERT_NE(cell->text, nullptr) << k.column;
                EXPECT_EQ(Utf8Of(cell->text), k.shown) << k.column;
                // Shown once: the text stays.
                const uint16_t *text = cell->text;
                EXPECT_EQ(CompactTable_showCellText(t, cell), 0);
                EXPECT_EQ(cell->text, text);
              }
              // The values are the ones read.
              CompactTable_CellAddress at = {0, 1};
              CompactTable_CellFormat scratch;
              const CompactTable_CellFormat *f = CompactTable_getCellValue(t, &at, &scratch);
              ASSERT_NE(f, nullptr);
              EXPECT_EQ(f->type, CompactTable_Value_Double);
              EXPECT_EQ(f->value.number, 2.5);
              at = {0, 0};
              f = CompactTable_getCellValue(t, &at, &scratch);
              ASSERT_NE(f, nullptr);
              EXPECT_EQ(f->type, CompactTable_Value_Int);
              EXPECT_EQ(f->value.integer, 12);
            }),
            0);
}

// The numbers of a column of a format with sections, colours or literal
// text are read without a text of their own once the first of their format
// and value class has shown one: the format is interpreted a few times for
// the sheet, not once a cell (the sheet's allocations are about those of
// the same cells in the General format), and each text, made when shown,
// is the one the format gives, in the colour its section names.
TEST_F(SsmlSheet, FormattedColumnsInterpretTheirFormatsOncePerClass) {
  // XF 1 to 4 and 6 the formats below (6 picks its section by a condition,
  // not by the sign alone), XF 5 General; every XF bordered, so that no
  // cell is packed into runs.
  std::string styles =
      "<numFmts count=\"5\"><numFmt numFmtId=\"164\" formatCode=\"#,##0.00;[Red]-#,##0.00\"/>"
      "<numFmt numFmtId=\"165\" formatCode=\"0.0%;[Red]-0.0%\"/>"
      "<numFmt numFmtId=\"166\" formatCode=\"[$-409]d-mmm-yy\"/>"
      "<numFmt numFmtId=\"167\" formatCode=\"0.00&quot; kg&quot;\"/>"
      "<numFmt numFmtId=\"168\" formatCode=\"[Red][&gt;100]0;0\"/></numFmts>"
      "<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>"
      "<fills count=\"1\"><fill><patternFill patternType=\"none\"/></fill></fills>"
      "<borders count=\"2\"><border/><border><left style=\"thin\"/><bottom style=\"thin\"/></border></borders>"
      "<cellXfs count=\"7\"><xf/><xf numFmtId=\"164\" borderId=\"1\"/><xf numFmtId=\"165\" borderId=\"1\"/>"
      "<xf numFmtId=\"166\" borderId=\"1\"/><xf numFmtId=\"167\" borderId=\"1\"/><xf borderId=\"1\"/>"
      "<xf numFmtId=\"168\" borderId=\"1\"/></cellXfs>";
  const int Rows = 600;
  // Every fourth row negative in A and B; C a date but in row 500, beyond
  // the last date shown; D zero in row 12; E above 100 in every third row.
  auto value = [](int r, int column) -> std::string {
    switch (column) {
    case 0: return r % 4 == 0 ? "-" + std::to_string(r) + ".25" : std::to_string(r * 7) + ".5";
    case 1: return (r % 4 == 0 ? "-" : "") + std::to_string(r / 200.0);
    case 2: return r == 500 ? "3000000" : std::to_string(40000 + r);
    case 3: return r == 12 ? "0" : std::to_string(r) + ".5";
    default: return std::to_string(r % 3 == 0 ? 100 + r : r % 100);
    }
  };
  auto sheet = [&](bool formatted) {
    std::string body = "<cols><col min=\"1\" max=\"4\" width=\"14\" customWidth=\"1\"/></cols><sheetData>";
    for (int r = 1; r <= Rows; r++) {
      body += "<row r=\"" + std::to_string(r) + "\">";
      for (int column = 0; column < 5; column++)
        body += "<c r=\"" + Ref(r - 1, column) + "\" s=\"" +
                std::to_string(!formatted   ? 5
                               : column < 4 ? column + 1
                                            : 6) +
                "\"><v>" + value(r, column) + "</v></c>";
      body += "</row>";
    }
    return body + "</sheetData>";
  };
  size_t allocations[2] = {};
  for (int formatted = 0; formatted < 2; formatted++) {
    writeSheet(sheet(formatted != 0), styles);
    size_t before = 0;
    run([&] { before = Heap_getAllocCount(); });
    EXPECT_EQ(withTable([&](CompactTable *t, const Ssml_Context *) {
                allocations[formatted] = Heap_getAllocCount() - before;
                if (!formatted) return;
                const CompactTable_CellRules *rules = t->workbook->cellRules;
                ASSERT_NE(rules, nullptr);
                const struct {
                  int row, column;
                  const char *shown;
                  int red; // -1: not looked at (a condition's colour)
                } cells[] = {
                    {1, 0, "7.50", 0},     {2, 0, "14.50", 0},     {401, 0, "2,807.50", 0}, {4, 0, "-4.25", 1},
                    {8, 0, "-8.25", 1},    {596, 0, "-596.25", 1}, {2, 1, "1.0%", 0},       {401, 1, "200.5%", 0},
                    {4, 1, "-2.0%", 1},    {8, 1, "-4.0%", 1},     {2, 2, "8-Jul-09", 0},   {3, 2, "9-Jul-09", 0},
                    {12, 3, "0.00 kg", 0}, {13, 3, "13.50 kg", 0}, {3, 4, "103", -1},       {4, 4, "4", -1},
                    {6, 4, "106", -1},     {7, 4, "7", -1},
                };
                int lazy = 0;
                for (const auto &k : cells) {
                  CompactTable_CellAddress at = {k.row - 1, k.column};
                  CompactTable_CellData *cell = CompactTable_getCellAtAddress(t, &at, 0);
                  ASSERT_NE(cell, nullptr) << k.row << "/" << k.column;
                  lazy += cell->type == CompactTable_CellType_Number;
                  // A format with a condition is interpreted for each of its cells.
                  if (k.column == 4) EXPECT_EQ(cell->type, CompactTable_CellType_Unicode) << k.row;
                  ASSERT_EQ(CompactTable_showCellText(t, cell), 0);
                  ASSERT_NE(cell->text, nullptr) << k.row << "/" << k.column;
                  EXPECT_EQ(Utf8Of(cell->text), k.shown) << k.row << "/" << k.column;
                  ASSERT_LT(cell->ruleIndex, rules->count);
                  const Edr_Style_Property *colour =
                      Edr_StyleRule_getProperty(rules->rules[cell->ruleIndex], Edr_StyleP_KeldaAltColor);
                  const uint8_t *rgba = colour != nullptr ? Edr_Style_getPropertyColor(colour) : nullptr;
                  if (k.red >= 0)
                    EXPECT_EQ(rgba != nullptr && rgba[0] == 255 && rgba[1] == 0 && rgba[2] == 0, k.red != 0)
                        << k.row << "/" << k.column;
                }
                EXPECT_GT(lazy, 8);
                // Beyond the last date: hashes across the column.
                CompactTable_CellAddress far = {499, 2};
                CompactTable_CellData *cell = CompactTable_getCellAtAddress(t, &far, 0);
                ASSERT_NE(cell, nullptr);
                ASSERT_EQ(CompactTable_showCellText(t, cell), 0);
                ASSERT_NE(cell->text, nullptr);
                EXPECT_EQ(Utf8Of(cell->text).find_first_not_of('#'), std::string::npos) << Utf8Of(cell->text);
              }),
              0);
  }
  // Interpreted for each cell, the formats took an allocation or more a
  // cell (Rows * 8 at least; the condition's column takes about Rows * 3
  // of its own).
  EXPECT_LT(allocations[1], allocations[0] + Rows * 4) << allocations[0] << " in General, " << allocations[1];
}

// Rows of each kind of constant beside numbers (truth values, errors,
// dates, percentages, cells of a styled row) are held in runs, a few bytes
// a cell, and read back as the values written, shown as their formats
// show them.
TEST_F(SsmlSheet, EveryKindOfConstantPacksBesideNumbers) {
  // XF 1: a date; 2: a percentage; 3: a fill.
  std::string styles =
      "<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>"
      "<fills count=\"3\"><fill><patternFill patternType=\"none\"/></fill><fill><patternFill patternType=\"gray125\"/>"
      "</fill><fill><patternFill patternType=\"solid\"><fgColor rgb=\"FFDDEEFF\"/></patternFill></fill></fills>"
      "<borders count=\"1\"><border/></borders>"
      "<cellXfs count=\"4\"><xf/><xf numFmtId=\"14\" applyNumberFormat=\"1\"/>"
      "<xf numFmtId=\"10\" applyNumberFormat=\"1\"/><xf fillId=\"2\" applyFill=\"1\"/></cellXfs>";
  const char *const errors[] = {"#N/A", "#DIV/0!", "#VALUE!", "#REF!"};
  const struct {
    const char *name;
    std::function<std::string(int r, int column)> cell; // the attributes and value of a kind's cell
    int32_t valueType;
    const char *shownInRow2; // the text of column B in row 2
  } kinds[] = {
      {"bool", [](int r, int column) { return std::string(" t=\"b\"><v>") + ((r + column) % 2 ? "1" : "0") + "</v>"; },
       CompactTable_Value_Bool, "TRUE"},
      {"error", [&](int r, int column) { return std::string(" t=\"e\"><v>") + errors[(r + column) % 4] + "</v>"; },
       CompactTable_Value_Error, "#REF!"},
      {"date", [](int r, int column) { return " s=\"1\"><v>" + std::to_string(40000 + r + column) + "</v>"; },
       CompactTable_Value_Int, nullptr},
      {"percent", [](int r, int column) { return " s=\"2\"><v>0." + std::to_string(r + column) + "</v>"; },
       CompactTable_Value_Double, nullptr},
      {"styled", [](int r, int column) { return " s=\"3\"><v>" + std::to_string(r * 8 + column) + "</v>"; },
       CompactTable_Value_Int, "17"},
  };
  const int Rows = 400;
  for (const auto &kind : kinds) {
    SCOPED_TRACE(kind.name);
    std::string body = "<sheetData>";
    for (int r = 1; r <= Rows; r++) {
      body += std::string("<row r=\"") + std::to_string(r) + "\"" +
              (std::string(kind.name) == "styled" ? " s=\"3\" customFormat=\"1\">" : ">");
      for (int column = 0; column < 8; column++) {
        std::string ref = Ref(r - 1, column);
        body += "<c r=\"" + ref + "\"" +
                (column % 2 == 0 ? "><v>" + std::to_string(r * 8 + column) + "</v>" : kind.cell(r, column)) + "</c>";
      }
      body += "</row>";
    }
    writeSheet(body + "</sheetData>", styles);
    EXPECT_EQ(withTable([&](CompactTable *t, const Ssml_Context *) {
                const CompactTable_CellStore *st = t->store;
                ASSERT_EQ(st->count, Rows * 8);
                int32_t inRuns = 0;
                for (int32_t i = 0; i < st->count; i++) inRuns += CompactTable_CellStore_inRuns(st, i);
                EXPECT_GT(inRuns, Rows * 8 * 9 / 10);
                EXPECT_LE(CompactTable_CellStore_bytes(st), (int64_t)st->count * 12);
                for (int r : {1, 2, 173, Rows}) {
                  CompactTable_CellAddress at = {r - 1, 1};
                  CompactTable_CellFormat scratch;
                  const CompactTable_CellFormat *f = CompactTable_getCellValue(t, &at, &scratch);
                  ASSERT_NE(f, nullptr) << r;
                  EXPECT_EQ(f->type, kind.valueType) << r;
                  std::string written = kind.cell(r, 1);
                  std::string value = written.substr(written.find("<v>") + 3);
                  value = value.substr(0, value.find('<'));
                  switch (kind.valueType) {
                  case CompactTable_Value_Bool: EXPECT_EQ(f->value.integer, atoi(value.c_str())) << r; break;
                  case CompactTable_Value_Error: EXPECT_STREQ(f->value.error, value.c_str()) << r; break;
                  case CompactTable_Value_Int: EXPECT_EQ(f->value.integer, atoi(value.c_str())) << r; break;
                  default: EXPECT_EQ(f->value.number, strtod(value.c_str(), nullptr)) << r; break;
                  }
                }
                if (kind.shownInRow2 != nullptr) {
                  CompactTable_CellAddress at = {1, 1};
                  CompactTable_CellData *cell = CompactTable_getCellAtAddress(t, &at, 0);
                  ASSERT_NE(cell, nullptr);
                  uint16_t *made = nullptr;
                  ASSERT_EQ(CompactTable_numberCellText(t, cell, &made), 0);
                  ASSERT_NE(made, nullptr);
                  EXPECT_EQ(Utf8Of(made), kind.shownInRow2);
                  Pal_Mem_free(made);
                }
              }),
              0);
  }
}

// A cell address written twice, the second time out of order, in a long
// sheet of packed numbers: the last cell read stands, and the cells of
// every other chunk stay packed (none is unpacked to drop the one).
TEST_F(SsmlSheet, ARepeatedAddressIsDroppedWhereItLies) {
  const int Rows = 1500;
  std::string body = "<sheetData>";
  for (int r = 1; r <= Rows; r++) {
    body += "<row r=\"" + std::to_string(r) + "\">";
    for (int column = 0; column < 8; column++)
      body += "<c r=\"" + Ref(r - 1, column) + "\"><v>" + std::to_string(r * 8 + column) + "</v></c>";
    if (r == 1000) body += "<c r=\"C700\" t=\"b\"><v>1</v></c><c r=\"D1000\"><v>-5</v></c>";
    body += "</row>";
  }
  writeSheet(body + "</sheetData>");
  EXPECT_EQ(withTable([&](CompactTable *t, const Ssml_Context *) {
              const CompactTable_CellStore *st = t->store;
              ASSERT_EQ(st->count, Rows * 8);
              EXPECT_EQ(st->flat, nullptr);
              int32_t inRuns = 0;
              for (int32_t i = 0; i < st->count; i++) inRuns += CompactTable_CellStore_inRuns(st, i);
              EXPECT_GT(inRuns, Rows * 8 - 2 * 2 * CompactTable_CellStore_ChunkCells);
              const struct {
                int32_t row, column, valueType, value;
              } expected[] = {{699, 2, CompactTable_Value_Bool, 1}, {999, 3, CompactTable_Value_Int, -5},
                              {999, 2, CompactTable_Value_Int, 8002}, {699, 3, CompactTable_Value_Int, 5603}};
              for (const auto &e : expected) {
                CompactTable_CellAddress at = {e.row, e.column};
                CompactTable_CellFormat scratch;
                const CompactTable_CellFormat *f = CompactTable_getCellValue(t, &at, &scratch);
                ASSERT_NE(f, nullptr) << e.row;
                EXPECT_EQ(f->type, e.valueType) << e.row;
                EXPECT_EQ(f->value.integer, e.value) << e.row;
              }
            }),
            0);
}

// A number format the file defines under an index of the built-in table
// shows as the file defines it: under the locale's year-and-month indexes
// (55 to 58) too, and under another fixed index (15) the fixed form stays.
TEST_F(SsmlSheet, FormatsTheFileDefinesUnderBuiltInIndexes) {
  std::string styles =
      "<numFmts count=\"3\"><numFmt numFmtId=\"57\" formatCode=\"yyyy/mm/dd\"/>"
      "<numFmt numFmtId=\"55\" formatCode=\"mmm yyyy\"/><numFmt numFmtId=\"164\" formatCode=\"d.m.yy\"/></numFmts>"
      "<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>"
      "<fills count=\"1\"><fill><patternFill patternType=\"none\"/></fill></fills>"
      "<borders count=\"1\"><border/></borders>"
      "<cellXfs count=\"5\"><xf/><xf numFmtId=\"57\" applyNumberFormat=\"1\"/><xf numFmtId=\"55\" applyNumberFormat=\"1\"/>"
      "<xf numFmtId=\"164\" applyNumberFormat=\"1\"/><xf numFmtId=\"15\" applyNumberFormat=\"1\"/></cellXfs>";
  writeSheet("<cols><col min=\"1\" max=\"4\" width=\"20\" customWidth=\"1\"/></cols><sheetData><row r=\"1\">"
             "<c r=\"A1\" s=\"1\"><v>45366</v></c><c r=\"B1\" s=\"2\"><v>45366</v></c>"
             "<c r=\"C1\" s=\"3\"><v>45366</v></c><c r=\"D1\" s=\"4\"><v>45366</v></c></row></sheetData>",
             styles);
  EXPECT_EQ(withTable([](CompactTable *t, const Ssml_Context *) {
              const char *want[] = {"2024/03/15", "Mar 2024", "15.3.24", "15-Mar-24"};
              for (int32_t column = 0; column < 4; column++) {
                CompactTable_CellAddress at = {0, column};
                CompactTable_CellData *cell = CompactTable_getCellAtAddress(t, &at, 0);
                ASSERT_NE(cell, nullptr) << column;
                ASSERT_EQ(CompactTable_showCellText(t, cell), 0);
                ASSERT_NE(cell->text, nullptr) << column;
                EXPECT_EQ(Utf8Of(cell->text), want[column]) << column;
              }
            }),
            0);
}

TEST_F(SsmlSheet, SharedStringIndexesAndErrors) {
  const struct {
    const char *v;
    int err;
  } cases[] = {{"1", 0}, {"2", Ssml_Err_BadStringIndex}, {"-1", Ssml_Err_BadStringIndex},
               {"1x", Ssml_Err_BadStringIndex}, {"4294967297", Ssml_Err_BadStringIndex}};
  for (const auto &k : cases) {
    writeSheet(std::string("<sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>") + k.v + "</v></c></row></sheetData>", "",
               "<si><t>zero</t></si><si><t>one</t></si>");
    EXPECT_EQ(translate(), k.err) << k.v;
  }
}

TEST_F(SsmlSheet, SizesMergesAndObjects) {
  writeSheet("<sheetViews><sheetView showGridLines=\"false\"><pane ySplit=\"0\" xSplit=\"2\" topLeftCell=\"C1\" "
             "state=\"frozen\"/></sheetView></sheetViews>"
             "<sheetFormatPr defaultRowHeight=\"15\" defaultColWidth=\"NaN\"/>"
             "<cols><col min=\"2\" max=\"3\" width=\"1e300\" hidden=\"true\"/><col min=\"0\" max=\"4\" width=\"3\"/></cols>"
             "<sheetData><row r=\"2\" ht=\"inf\" hidden=\"1\"><c r=\"A2\"><v>1</v></c></row>"
             "<row r=\"3\" ht=\"20\"/><row r=\"200\"><c r=\"Z200\"><v>2</v></c></row></sheetData>"
             "<mergeCells count=\"999999999\"><mergeCell ref=\"A1:B2\"/><mergeCell ref=\"D5:C4\"/></mergeCells>"
             "<hyperlinks><hyperlink ref=\"A1\" location=\"S!B2\"/><hyperlink location=\"none\"/></hyperlinks>"
             "<pageMargins left=\"1e400\" right=\"-inf\" top=\"0.5\" bottom=\"0.5\" header=\"0.3\" footer=\"0.3\"/>");
  EXPECT_EQ(withTable([](CompactTable *t, const Ssml_Context *) {
              // The cells' extent (no trimming below the used range plus 30 and 20).
              EXPECT_EQ(t->sizes->rowCount, 200);
              EXPECT_EQ(t->sizes->columnCount, 26);
              // Clamped widths: 255 characters, hidden columns take none.
              EXPECT_EQ(t->sizes->columnChars[1], 0);
              EXPECT_EQ(t->sizes->columnChars[3], 2048);
              // A height that is no finite number is none; the hidden row is flat.
              EXPECT_EQ(CompactTable_rowBottom(t->sizes, 1) - CompactTable_rowBottom(t->sizes, 0), 0);
              EXPECT_EQ(CompactTable_rowBottom(t->sizes, 2) - CompactTable_rowBottom(t->sizes, 1), 20 * 65536 / 72);
              ASSERT_EQ(t->store->mergeCount, 2);
              EXPECT_EQ(t->store->merges[1].firstRow, 3); // an inverted range is put right
              EXPECT_EQ(t->store->merges[1].lastColumn, 3);
              std::string dump = DumpSheets(t->workbook);
              EXPECT_NE(dump.find("P\tS\tfrozen\tC1\n"), std::string::npos) << dump;
              EXPECT_NE(dump.find("H\tS\tA1\t\tS!B2\n"), std::string::npos) << dump;
              EXPECT_NE(dump.find("C\tS\t1\t65280\t1\n"), std::string::npos) << dump;
              // The pane of a split of 0 starts at row 0.
              CompactTable_AttachedKind *k = CompactTable_getAttachedObjectList(t, Ssml_AttachedObj_Pane_destructor);
              ASSERT_NE(k, nullptr);
              EXPECT_EQ(k->first->firstRow, 0);
              EXPECT_EQ(k->first->firstColumn, 1);
              // Grid lines hidden: no grid segment but the two white markers.
              int grid = 0;
              for (int32_t r = 0; r <= t->sizes->rowCount; r++)
                for (int32_t s = 0; s < CompactTable_BorderLists_row(t->borders, r)->count; s++)
                  grid += CompactTable_BorderLists_row(t->borders, r)->segments[s].style == CompactTable_Line_Grid;
              EXPECT_EQ(grid, 1);
            }),
            0);
}

// Empty cells below the last row kept (30 rows past the last valued cell)
// are dropped, whether the cells came in order or had to be sorted.
TEST_F(SsmlSheet, EmptyCellsBelowTheKeptRowsAreDropped) {
  for (const char *body :
       {"<sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"B1\"><v>2</v></c></row>"
        "<row r=\"5000\"><c r=\"C5000\"/></row></sheetData>",
        "<sheetData><row r=\"5000\"><c r=\"C5000\"/></row><row r=\"1\"><c r=\"A1\"><v>1</v></c>"
        "<c r=\"B1\"><v>2</v></c></row></sheetData>"}) {
    writeSheet(body);
    EXPECT_EQ(withTable([](CompactTable *t, const Ssml_Context *) {
                EXPECT_EQ(t->sizes->rowCount, 31);
                ASSERT_EQ(t->store->count, 2);
                EXPECT_EQ(CompactTable_CellStore_row(t->store, 1), 0);
                EXPECT_EQ(CompactTable_CellStore_column(t->store, 1), 1);
              }),
              0)
        << body;
  }
}

// A sheet with a cell in its last row and column keeps the rows' bottoms
// only down to its last row of a height of its own, and one horizontal
// grid line for all the rows below: each row is where the default height
// puts it, and each line below is the sheet's grid line.
TEST_F(SsmlSheet, RowsAndLinesBelowTheLastRowOfItsOwnHeightAreNotKept) {
  writeSheet("<sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row><row r=\"40\" ht=\"30\" customHeight=\"1\"/>"
             "<row r=\"1048576\"><c r=\"XFD1048576\"><v>2</v></c></row></sheetData>");
  EXPECT_EQ(withTable([](CompactTable *t, const Ssml_Context *) {
              const CompactTable_TableSizes *z = t->sizes;
              ASSERT_EQ(z->rowCount, 1048576);
              ASSERT_EQ(z->columnCount, 16384);
              EXPECT_EQ(z->rowsStored, 40);
              EXPECT_LE(t->borders->horizontalRuns, 41);
              const int64_t d = z->defaultRowHeight, tall = 30 * 65536 / 72;
              EXPECT_EQ(CompactTable_rowBottom(z, 39) - CompactTable_rowBottom(z, 38), tall);
              EXPECT_EQ(CompactTable_rowBottom(z, 1048575), 1048575 * d + tall);
              EXPECT_EQ(z->totalHeight, CompactTable_rowBottom(z, 1048575));
              EXPECT_EQ(CompactTable_rowAtDepth(z, z->totalHeight - 1), 1048575);
              EXPECT_EQ(CompactTable_rowAtDepth(z, CompactTable_rowBottom(z, 500000)), 500001);
              for (int32_t line : {41, 500000, 1048576}) {
                const CompactTable_BorderLine *l = CompactTable_BorderLists_row(t->borders, line);
                ASSERT_EQ(l->count, 1) << line;
                EXPECT_EQ(l->segments[0].style, CompactTable_Line_Grid) << line;
                EXPECT_EQ(l->segments[0].first, 0) << line;
                EXPECT_EQ(l->segments[0].last, 16383) << line;
              }
            }),
            0);
}

// Every column styled with a solid fill and one cell far out ("select all,
// fill"): the fill hides the grid everywhere, and the lines say so without
// one stored line per row or a segment per cell: every horizontal line is
// the rest's, one blank segment across the sheet, and each vertical line
// one blank segment down it. Filled rows with a plain far cell store only
// the lines of those rows, the far cell's keeping the grid.
TEST_F(SsmlSheet, TheGridUnderASheetWideFillIsKeptByBands) {
  std::string styles =
      "<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>"
      "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
      "<fill><patternFill patternType=\"solid\"><fgColor rgb=\"FFFFFF00\"/></patternFill></fill></fills>"
      "<borders count=\"1\"><border/></borders><cellXfs count=\"2\"><xf/><xf fillId=\"1\" applyFill=\"1\"/></cellXfs>";
  writeSheet("<cols><col min=\"1\" max=\"16384\" style=\"1\"/></cols><sheetData><row r=\"1\"><c r=\"A1\" s=\"1\">"
             "<v>1</v></c></row><row r=\"1048576\"><c r=\"XFD1048576\" s=\"1\"><v>2</v></c></row></sheetData>",
             styles);
  auto blankAcross = [](const CompactTable_BorderLine *l, int32_t last) {
    return l->count == 1 && l->segments[0].style == CompactTable_Line_None && l->segments[0].first == 0 &&
           l->segments[0].last == last;
  };
  EXPECT_EQ(withTable([&](CompactTable *t, const Ssml_Context *) {
              ASSERT_EQ(t->sizes->rowCount, 1048576);
              EXPECT_LE(t->borders->horizontalRuns, 2);
              for (int32_t line : {0, 1, 2, 500000, 1048575, 1048576})
                EXPECT_TRUE(blankAcross(CompactTable_BorderLists_row(t->borders, line), 16383)) << line;
              for (int32_t column : {0, 1, 8000, 16383, 16384})
                EXPECT_TRUE(blankAcross(&t->borders->vertical[column], 1048575)) << column;
            }),
            0);
  std::string rows;
  for (int r = 1; r <= 104; r++)
    rows += "<row r=\"" + std::to_string(r) + "\" s=\"1\" customFormat=\"1\"><c r=\"A" + std::to_string(r) +
            "\" s=\"1\"><v>" + std::to_string(r) + "</v></c></row>";
  writeSheet("<sheetData>" + rows + "<row r=\"1048576\"><c r=\"XFD1048576\"><v>2</v></c></row></sheetData>", styles);
  EXPECT_EQ(withTable([&](CompactTable *t, const Ssml_Context *) {
              EXPECT_LE(t->borders->horizontalRuns, 106);
              for (int32_t line : {0, 50, 104})
                EXPECT_TRUE(blankAcross(CompactTable_BorderLists_row(t->borders, line), 16383)) << line;
              const CompactTable_BorderLine *below = CompactTable_BorderLists_row(t->borders, 105);
              ASSERT_EQ(below->count, 1);
              EXPECT_EQ(below->segments[0].style, CompactTable_Line_Grid);
              const CompactTable_BorderLine &down = t->borders->vertical[100];
              ASSERT_EQ(down.count, 2);
              EXPECT_EQ(down.segments[0].style, CompactTable_Line_None);
              EXPECT_EQ(down.segments[0].last, 103);
              EXPECT_EQ(down.segments[1].style, CompactTable_Line_Grid);
            }),
            0);
  // Filled rows that do not touch, each a blank band on every column's
  // line: the lines of the empty columns hold one shared block between them.
  rows.clear();
  const int Filled = 600;
  for (int k = 0; k < Filled; k++) rows += "<row r=\"" + std::to_string(1 + 97 * k) + "\" s=\"1\" customFormat=\"1\"/>";
  writeSheet("<sheetData>" + rows + "<row r=\"1048576\"><c r=\"XFD1048576\"><v>2</v></c></row></sheetData>", styles);
  EXPECT_EQ(withTable([&](CompactTable *t, const Ssml_Context *) {
              int32_t own = 0;
              for (int32_t column = 0; column <= 16384; column++)
                own += t->borders->vertical[column].count > 0 && !t->borders->vertical[column].shared;
              EXPECT_LE(own, 4);
              EXPECT_LE(t->borders->sharedCount, 16);
              // The row lines: a run for each filled row's two lines and
              // for the plain lines between, not a line for each row.
              EXPECT_LE(t->borders->horizontalRuns, 2 * Filled + 2);
              for (int k : {0, 1, Filled - 1}) {
                const CompactTable_BorderLine *between = CompactTable_BorderLists_row(t->borders, 97 * k + 2);
                ASSERT_EQ(between->count, 1) << k;
                EXPECT_EQ(between->segments[0].style, CompactTable_Line_Grid) << k;
                EXPECT_TRUE(blankAcross(CompactTable_BorderLists_row(t->borders, 97 * k + 1), 16383)) << k;
              }
              for (int32_t column : {0, 1, 8000, 16383, 16384}) {
                const CompactTable_BorderLine &line = t->borders->vertical[column];
                ASSERT_EQ(line.count, 2 * Filled) << column;
                for (int k : {0, 1, Filled / 2, Filled - 1}) {
                  EXPECT_EQ(line.segments[2 * k].style, CompactTable_Line_None) << column << " " << k;
                  EXPECT_EQ(line.segments[2 * k].first, 97 * k) << column << " " << k;
                  EXPECT_EQ(line.segments[2 * k].last, 97 * k) << column << " " << k;
                  EXPECT_EQ(line.segments[2 * k + 1].style, CompactTable_Line_Grid) << column << " " << k;
                }
              }
            }),
            0);
}

// Every column styled with thin borders down the whole sheet and a cell at
// XFD1048576: the row lines are alike over long stretches and held as runs
// of them, a few lines' worth, not one for each of the million rows. Cells
// with thick borders in two rows break the runs only around them.
TEST_F(SsmlSheet, RowLinesUnderBorderedColumnsAreHeldAsRuns) {
  const std::string styles =
      "<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>"
      "<fills count=\"1\"><fill><patternFill patternType=\"none\"/></fill></fills>"
      "<borders count=\"3\"><border/><border><left style=\"thin\"/><right style=\"thin\"/><top style=\"thin\"/>"
      "<bottom style=\"thin\"/></border><border><left style=\"thick\"/><right style=\"thick\"/><top style=\"thick\"/>"
      "<bottom style=\"thick\"/></border></borders><cellXfs count=\"3\"><xf/><xf borderId=\"1\" applyBorder=\"1\"/>"
      "<xf borderId=\"2\" applyBorder=\"1\"/></cellXfs>";
  const std::string cols = "<cols><col min=\"1\" max=\"16384\" style=\"1\"/></cols>";
  auto thinAcross = [](const CompactTable_BorderLine *l) {
    return l->count == 1 && l->segments[0].style == CompactTable_Line_Thin && l->segments[0].first == 0 &&
           l->segments[0].last == 16383;
  };
  const struct {
    const char *name;
    std::string rows;
    int32_t mostRuns;
    std::vector<int32_t> broken; // lines thick at column 2
  } sheets[] = {
      {"far cell only", "<row r=\"1048576\"><c r=\"XFD1048576\" s=\"1\"><v>2</v></c></row>", 2, {}},
      {"two thick cells",
       "<row r=\"3\"><c r=\"C3\" s=\"2\"><v>1</v></c></row><row r=\"500001\"><c r=\"C500001\" "
       "s=\"2\"><v>1</v></c></row>"
       "<row r=\"1048576\"><c r=\"XFD1048576\" s=\"1\"><v>2</v></c></row>",
       8,
       {2, 3, 500000, 500001}},
  };
  for (const auto &sheet : sheets) {
    writeSheet(cols + "<sheetData>" + sheet.rows + "</sheetData>", styles);
    EXPECT_EQ(withTable([&](CompactTable *t, const Ssml_Context *) {
                ASSERT_EQ(t->sizes->rowCount, 1048576);
                const CompactTable_BorderLists *l = t->borders;
                EXPECT_LE(l->horizontalRuns, sheet.mostRuns) << sheet.name;
                EXPECT_LE(l->horizontalCapacity, 64) << sheet.name;
                for (int32_t line : {0, 1, 2, 3, 4, 1000, 499999, 500000, 500001, 500002, 1048575, 1048576}) {
                  const CompactTable_BorderLine *row = CompactTable_BorderLists_row(l, line);
                  bool broken = std::find(sheet.broken.begin(), sheet.broken.end(), line) != sheet.broken.end();
                  EXPECT_EQ(thinAcross(row), !broken) << sheet.name << " line " << line;
                  if (!broken) continue;
                  int32_t k = CompactTable_BorderLine_find(row, 2, nullptr);
                  ASSERT_GE(k, 0) << sheet.name << " line " << line;
                  EXPECT_EQ(row->segments[k].style, CompactTable_Line_Thick) << sheet.name << " line " << line;
                  EXPECT_EQ(row->segments[k].first, 2) << sheet.name << " line " << line;
                  EXPECT_EQ(row->segments[k].last, 2) << sheet.name << " line " << line;
                }
              }),
              0);
  }
}

// Rows styled with borders (or a fill) every 97th row, with or without
// every column bordered, and a cell at XFD1048576: the vertical lines of
// the empty columns are alike, and each pass over them makes one line and
// shares it, so reading costs about a thousand allocations, not one for
// each column line and styled row (850,000; 34,000 for the fills), and
// holds half a megabyte (the column lines' array with a few blocks). The
// bordered columns lay their row lines a stretch of rows without cells at a
// time (they took an allocation for each of the million row lines).
TEST_F(SsmlSheet, StyledRowsOnAWideSheetBuildTheLinesAlikeOnce) {
  const std::string styles =
      "<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>"
      "<fills count=\"3\"><fill><patternFill patternType=\"none\"/></fill><fill><patternFill patternType=\"gray125\"/>"
      "</fill><fill><patternFill patternType=\"solid\"><fgColor rgb=\"FFFFFF00\"/></patternFill></fill></fills>"
      "<borders count=\"2\"><border/><border><left style=\"thin\"/><right style=\"thin\"/><top style=\"thin\"/>"
      "<bottom style=\"thin\"/></border></borders><cellXfs count=\"4\"><xf/>"
      "<xf borderId=\"1\" applyBorder=\"1\"/><xf fillId=\"2\" applyFill=\"1\"/>"
      "<xf borderId=\"1\" fillId=\"2\" applyBorder=\"1\" applyFill=\"1\"/></cellXfs>";
  const int Bands = 50;
  auto rows = [&](int style) {
    std::string out;
    for (int k = 0; k < Bands; k++)
      out += "<row r=\"" + std::to_string(1 + 97 * k) + "\" s=\"" + std::to_string(style) + "\" customFormat=\"1\"/>";
    return out + "<row r=\"1048576\"><c r=\"XFD1048576\"><v>2</v></c></row>";
  };
  const std::string cols = "<cols><col min=\"1\" max=\"16384\" style=\"1\"/></cols>";
  const struct {
    const char *name;
    std::string body;
    int32_t band, between; // the styles down the column lines at a band's row and below it
    unsigned long most;    // allocations
  } sheets[] = {
      {"bordered rows", "<sheetData>" + rows(1) + "</sheetData>", CompactTable_Line_Thin, CompactTable_Line_Grid, 20000},
      {"filled rows", "<sheetData>" + rows(2) + "</sheetData>", CompactTable_Line_None, CompactTable_Line_Grid, 20000},
      {"bordered filled rows", "<sheetData>" + rows(3) + "</sheetData>", CompactTable_Line_Thin, CompactTable_Line_Grid,
       20000},
      {"bordered rows and columns", cols + "<sheetData>" + rows(1) + "</sheetData>", CompactTable_Line_Thin,
       CompactTable_Line_Thin, 20000},
  };
  for (const auto &sheet : sheets) {
    writeSheet(sheet.body, styles);
    size_t before = 0, held = 0;
    run([&] {
      before = Heap_getAllocCount();
      Pal_Mem_Test_failAllocation(sheet.most, 1);
    });
    EXPECT_EQ(withTable([&](CompactTable *t, const Ssml_Context *) {
                held = Heap_getAllocCount() - before;
                ASSERT_EQ(t->sizes->columnCount, 16384) << sheet.name;
                auto styleAt = [](const CompactTable_BorderLine &line, int32_t at) {
                  int32_t i = CompactTable_BorderLine_find(&line, at, nullptr);
                  return i < 0 ? -1 : line.segments[i].style;
                };
                for (int32_t column : {0, 3, 8000, 16383, 16384})
                  for (int k : {0, 1, Bands - 1}) {
                    const CompactTable_BorderLine &line = t->borders->vertical[column];
                    EXPECT_EQ(styleAt(line, 97 * k), sheet.band) << sheet.name << " column " << column << " band " << k;
                    EXPECT_EQ(styleAt(line, 97 * k + 1), sheet.between) << sheet.name << " column " << column;
                  }
                EXPECT_EQ(styleAt(t->borders->vertical[3], 1048575), sheet.between) << sheet.name;
              }),
              0)
        << sheet.name;
    unsigned long refused = 0;
    run([&] {
      refused = Pal_Mem_Test_failuresInjected();
      Pal_Mem_Test_disarm();
    });
    EXPECT_EQ(refused, 0u) << sheet.name << ": " << sheet.most << " allocations or more";
    EXPECT_LT(held, 1u << 20) << sheet.name;
    printf("%s: held %zu bytes\n", sheet.name, held);
  }
}

TEST_F(SsmlSheet, BordersGridAndCentreAcross) {
  // XF 1: thin right border; XF 2: thick left border; XF 3: centre across.
  std::string styles =
      "<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>"
      "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
      "<fill><patternFill patternType=\"solid\"><fgColor rgb=\"FFFFFF00\"/></patternFill></fill></fills>"
      "<borders count=\"3\"><border/><border><right style=\"thin\"/></border><border><left style=\"thick\"/></border>"
      "</borders><cellXfs count=\"5\"><xf/><xf borderId=\"1\" applyBorder=\"1\"/><xf borderId=\"2\" applyBorder=\"1\"/>"
      "<xf applyAlignment=\"1\"><alignment horizontal=\"centerContinuous\"/></xf><xf fillId=\"1\" applyFill=\"1\"/>"
      "</cellXfs>";
  writeSheet("<sheetData><row r=\"1\"><c r=\"A1\" s=\"1\"/><c r=\"B1\" s=\"2\"/></row>"
             "<row r=\"2\"><c r=\"A2\" s=\"3\" t=\"inlineStr\"><is><t>x</t></is></c><c r=\"B2\" s=\"3\"/><c r=\"C2\" s=\"3\"/>"
             "</row><row r=\"4\"><c r=\"B4\" s=\"4\"/></row></sheetData><mergeCells><mergeCell ref=\"E5:G7\"/></mergeCells>",
             styles);
  EXPECT_EQ(withTable([](CompactTable *t, const Ssml_Context *) {
              auto styleAt = [&](const CompactTable_BorderLine &line, int32_t at) {
                int32_t i = CompactTable_BorderLine_find(&line, at, nullptr);
                return i < 0 ? -1 : line.segments[i].style;
              };
              // The thick left side outranks the thin right one on the shared line.
              EXPECT_EQ(styleAt(t->borders->vertical[1], 0), CompactTable_Line_Thick);
              // Centre across: no line between A2, B2 and C2.
              EXPECT_EQ(styleAt(t->borders->vertical[1], 1), CompactTable_Line_None);
              EXPECT_EQ(styleAt(t->borders->vertical[2], 1), CompactTable_Line_None);
              EXPECT_EQ(styleAt(t->borders->vertical[3], 1), CompactTable_Line_Grid);
              // A filled cell shows no grid on its edges.
              EXPECT_EQ(styleAt(*CompactTable_BorderLists_row(t->borders, 3), 1), CompactTable_Line_None);
              EXPECT_EQ(styleAt(t->borders->vertical[2], 3), CompactTable_Line_None);
              // A merged range has no inner lines, its outer ones stay grid.
              EXPECT_EQ(styleAt(t->borders->vertical[5], 5), CompactTable_Line_None);
              EXPECT_EQ(styleAt(*CompactTable_BorderLists_row(t->borders, 6), 5), CompactTable_Line_None);
              EXPECT_EQ(styleAt(t->borders->vertical[4], 5), CompactTable_Line_Grid);
              // Every line is covered end to end, in order.
              for (int32_t r = 0; r <= t->sizes->rowCount; r++) {
                const CompactTable_BorderLine &l = *CompactTable_BorderLists_row(t->borders, r);
                ASSERT_GT(l.count, 0);
                EXPECT_EQ(l.segments[0].first, 0);
                for (int32_t s = 1; s < l.count; s++) EXPECT_EQ(l.segments[s].first, l.segments[s - 1].last + 1);
                EXPECT_EQ(l.segments[l.count - 1].last, t->sizes->columnCount - 1);
              }
            }),
            0);
}

// A span of every column styled with borders over a sheet reaching its
// last column: the lines under it are alike and share one block each way,
// the lines at the one cell have their own segments, and the sheet holds a
// handful of blocks, not one per line.
TEST_F(SsmlSheet, LinesUnderAColumnSpanStyledAlikeShareOneBlock) {
  std::string styles =
      "<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>"
      "<fills count=\"1\"><fill><patternFill patternType=\"none\"/></fill></fills>"
      "<borders count=\"3\"><border/><border><left style=\"thin\"/><top style=\"thin\"/></border>"
      "<border><bottom style=\"thick\"/></border></borders>"
      "<cellXfs count=\"3\"><xf/><xf borderId=\"1\" applyBorder=\"1\"/><xf borderId=\"2\" applyBorder=\"1\"/>"
      "</cellXfs>";
  writeSheet("<cols><col min=\"1\" max=\"16384\" style=\"1\"/></cols>"
             "<sheetData><row r=\"2000\"><c r=\"XFD2000\" s=\"2\"><v>1</v></c></row></sheetData>",
             styles);
  EXPECT_EQ(withTable([](CompactTable *t, const Ssml_Context *) {
              const CompactTable_BorderLists *l = t->borders;
              ASSERT_EQ(t->sizes->columnCount, 16384);
              int32_t rows = t->sizes->rowCount;
              ASSERT_GE(rows, 2000);
              const CompactTable_BorderLine &first = *CompactTable_BorderLists_row(l, 0);
              ASSERT_EQ(first.count, 1);
              EXPECT_EQ(first.segments[0].style, CompactTable_Line_Thin);
              EXPECT_EQ(first.segments[0].last, 16383);
              // The cell (row 1999) has no top: the line above it differs too.
              for (int32_t r = 0; r < rows; r++)
                if (r != 1999 && r != 2000) EXPECT_EQ(CompactTable_BorderLists_row(l, r)->segments, first.segments) << r;
              // Below the cell: its thick bottom, then the column's thin tops.
              ASSERT_EQ(CompactTable_BorderLists_row(l, 2000)->count, 2);
              EXPECT_EQ(CompactTable_BorderLists_row(l, 2000)->segments[1].style, CompactTable_Line_Thick);
              EXPECT_FALSE(CompactTable_BorderLine_equal(CompactTable_BorderLists_row(l, 2000), &first));
              for (int32_t c = 1; c < 16383; c++) EXPECT_EQ(l->vertical[c].segments, l->vertical[0].segments) << c;
              EXPECT_LT(l->sharedCount, 8);
            }),
            0);
}

TEST_F(SsmlSheet, Formulas) {
  writeSheet("<sheetData><row r=\"1\"><c r=\"A1\"><f t=\"shared\" ref=\"A1:A3\" si=\"0\">B1+$C$1</f><v>1</v></c></row>"
             "<row r=\"2\"><c r=\"A2\"><f t=\"shared\" si=\"0\"/><v>1</v></c></row>"
             "<row r=\"3\"><c r=\"A3\"><f t=\"shared\" si=\"7\"/><v>1</v></c>"
             "<c r=\"B3\"><f>NOSUCHFUNCTION((</f><v>0</v></c>"
             "<c r=\"C3\"><f t=\"dataTable\" ref=\"C3:D4\" dt2D=\"true\" r1=\"A1\" r2=\"A2\"/></c></row></sheetData>");
  EXPECT_EQ(withTable([](CompactTable *t, const Ssml_Context *) {
              CompactTable_CellAddress a1 = {0, 0}, a2 = {1, 0}, a3 = {2, 0}, b3 = {2, 1}, c3 = {2, 2};
              CompactTable_Formula *master = CompactTable_findCellFormula(t, &a1);
              CompactTable_Formula *dependent = CompactTable_findCellFormula(t, &a2);
              ASSERT_NE(master, nullptr);
              ASSERT_NE(dependent, nullptr);
              EXPECT_EQ(master->kind, CompactTable_Formula_SharedMaster);
              EXPECT_EQ(dependent->kind, CompactTable_Formula_Shared);
              // A dependent whose index has no first cell gets no formula.
              EXPECT_EQ(CompactTable_findCellFormula(t, &a3), nullptr);
              // Text the compiler does not take is kept as text.
              CompactTable_Formula *text = CompactTable_findCellFormula(t, &b3);
              ASSERT_NE(text, nullptr);
              EXPECT_EQ(text->tokenLength, 1);
              EXPECT_STREQ((const char *)text->bytecode, "NOSUCHFUNCTION((");
              CompactTable_Formula *table = CompactTable_findCellFormula(t, &c3);
              ASSERT_NE(table, nullptr);
              EXPECT_EQ(table->kind, CompactTable_Formula_DataTable);
              EXPECT_EQ(table->flags & 0x20, 0x20);
              ASSERT_NE(CompactTable_Formula_getInput(table, 1), nullptr);
              EXPECT_EQ(CompactTable_Formula_getInput(table, 1)->row, 1);
              if (master->tokenLength != 1) {
                // Compiled: the dependent's relative reference moved one row down.
                ASSERT_EQ(dependent->tokenLength, master->tokenLength);
                EXPECT_NE(memcmp(dependent->bytecode, master->bytecode, master->tokenLength), 0);
              }
            }),
            0);
}

// The shown text and typed value of each listed cell of the first sheet:
// "A1=text|kind:value" lines (kind b, n, e or s; "-" for no value).
std::string CellFacts(CompactTable *t, const std::vector<std::string> &refs) {
  std::string out;
  for (const std::string &ref : refs) {
    int32_t column = 0, row = 0;
    EXPECT_EQ(Ssml_Utils_resolveRefs(ref.c_str(), &column, &row, nullptr, nullptr, nullptr), 0) << ref;
    CompactTable_CellAddress at = {row, column};
    std::string shown;
    CompactTable_CellData *cell = CompactTable_getCellAtAddress(t, &at, 0);
    if (cell != nullptr && cell->type == CompactTable_CellType_Number) {
      uint16_t *made = nullptr;
      EXPECT_EQ(CompactTable_numberCellText(t, cell, &made), 0);
      if (made != nullptr) shown = Utf8Of(made);
      Pal_Mem_free(made);
    } else if (cell != nullptr && cell->text != nullptr) {
      shown = Utf8Of(cell->text);
    }
    std::string value = "-";
    CompactTable_CellFormat scratch;
    const CompactTable_CellFormat *f = CompactTable_getCellValue(t, &at, &scratch);
    if (f != nullptr) {
      switch (f->type) {
      case CompactTable_Value_Bool: value = "b:" + std::to_string(f->value.integer); break;
      case CompactTable_Value_Int: value = "n:" + Number(f->value.integer); break;
      case CompactTable_Value_Double: value = "n:" + Number(f->value.number); break;
      case CompactTable_Value_Error: value = std::string("e:") + f->value.error; break;
      case CompactTable_Value_String: {
        const uint16_t *text = f->sharedString >= 0 ? f->value.string.text : CompactTable_CellFormat_inlineText(f);
        value = "s:" + (text != nullptr ? Utf8Of(text) : std::string());
        break;
      }
      default: value = "?"; break;
      }
    }
    out += ref + "=" + shown + "|" + value + "\n";
  }
  return out;
}

// Sheets read with the formula engine started, as the engine starts it.
class SsmlFormulaValues : public SsmlSheet {
protected:
  void SetUp() override {
    SsmlSheet::SetUp();
    run([this] { ASSERT_EQ(SSheet_initialise(ctx), 0); });
  }
  void TearDown() override {
    run([this] { SSheet_finalise(ctx); });
    SsmlSheet::TearDown();
  }
};

// Formulas written without their results (as openpyxl writes them) show
// the results the engine works out, in the cell's number format: chains in
// either order, ranges holding other such formulas, texts; a loop and an
// unknown function give error values; texts joined with "&"; a reference
// to another sheet reads that sheet.
TEST_F(SsmlFormulaValues, WorkedOutWhenNotStored) {
  if (RunCommand("/usr/bin/python3 -c 'import openpyxl; print(1)'") != "1\n") GTEST_SKIP() << "no openpyxl";
  Spit(dir + "/make.py", "import openpyxl,sys\n"
                         "wb=openpyxl.Workbook()\nws=wb.active\n"
                         "ws['A1']=3\nws['B1']='=A1*2'\nws['C1']='=B1+1'\n"
                         "ws['A2']='=B2+1'\nws['B2']='=C2*2'\nws['C2']=5\n"
                         "ws['A3']=1.5\nws['A4']=2\nws['B3']='=SUM(A3:A4,B1:C1)'\n"
                         "ws['C3']='=UPPER(\"ab\")'\nws['D3']='=A1>2'\n"
                         "ws['B4']='=A1/8'\nws['B4'].number_format='0.00'\n"
                         "ws['D1']='=E1+1'\nws['E1']='=D1+1'\nws['F1']='=D1*2'\n"
                         "ws['D2']='=NOSUCHFUNCTION(1)'\nws['E2']='=Other!A1'\nws['E3']='=D2+1'\n"
                         "ws['G1']=True\nwb.create_sheet('Other')['A1']=5\n"
                         "ws['G2']='=C3&\"-\"&B1&G1'\nws['G3']='=A3&H9'\nws['G4']='=H9&\"\"'\n"
                         "ws['H1']='=D2&\"x\"'\nws['H2']='=LEN(G2)&\"\"'\n"
                         "wb.save(sys.argv[1])\n");
  RunCommand("/usr/bin/python3 '" + dir + "/make.py' '" + dir + "/p.xlsx'");
  std::string facts;
  EXPECT_EQ(withTable([&](CompactTable *t, const Ssml_Context *) {
              facts = CellFacts(t, {"B1", "C1", "A2", "B2", "B3", "C3", "D3", "B4", "D1", "E1", "F1", "D2", "E2", "E3",
                                    "G2", "G3", "G4", "H1", "H2"});
              // Aligned as values read: numbers as a number, truth values
              // and errors as a truth value, texts by the cell's own rule.
              auto rule = [&](int32_t row, int32_t column) {
                CompactTable_CellAddress at = {row, column};
                const CompactTable_CellData *cell = CompactTable_getCellAtAddress(t, &at, 0);
                return cell != nullptr ? (int)cell->ruleIndex : -1;
              };
              int number = rule(0, 0), truth = rule(0, 6);
              EXPECT_NE(number, truth);
              EXPECT_EQ(rule(0, 1), number);  // B1
              EXPECT_EQ(rule(2, 3), truth);   // D3
              EXPECT_EQ(rule(0, 3), truth);   // D1
              EXPECT_EQ(rule(2, 2), 0);       // C3
            }),
            0);
  EXPECT_EQ(facts, "B1=6|n:6\nC1=7|n:7\nA2=11|n:11\nB2=10|n:10\nB3=16.5|n:16.5\nC3=AB|s:AB\nD3=TRUE|b:1\n"
                   "B4=0.38|n:0.375\nD1=#NAME?|e:#NAME?\nE1=#NAME?|e:#NAME?\nF1=#NAME?|e:#NAME?\n"
                   "D2=#NAME?|e:#NAME?\nE2=5|n:5\nE3=#NAME?|e:#NAME?\nG2=AB-6TRUE|s:AB-6TRUE\nG3=1.5|s:1.5\nG4=|s:\n"
                   "H1=#NAME?|e:#NAME?\nH2=8|s:8\n");
}

// The cells of every sheet of a workbook (first sheet first, "!" between
// the sheet and the cell) as CellFacts lines.
std::string WorkbookFacts(CompactTable_Workbook *wb, const std::vector<std::string> &refs) {
  std::string out;
  for (const std::string &qualified : refs) {
    size_t bang = qualified.find('!');
    std::string sheet = qualified.substr(0, bang), ref = qualified.substr(bang + 1);
    for (CompactTable_Worksheet *w = wb->sheets; w != nullptr; w = w->next)
      if (w->kind == CompactTable_SheetKind_Worksheet && w->content != nullptr && Utf8Of(w->name) == sheet)
        out += sheet + "!" + CellFacts((CompactTable *)w->content, {ref});
  }
  return out;
}

// Formulas without their results that read other sheets: worked out once
// every sheet is read, in the order they read each other across sheets
// (either way round), through quoted names, areas and shared formulas; a
// loop through two sheets gets the circular error value as a loop within
// one does, a sheet the workbook does not have #REF!. Saved and read
// again, the formulas keep naming their sheets.
TEST_F(SsmlFormulaValues, OtherSheetsWorkedOut) {
  if (RunCommand("/usr/bin/python3 -c 'import openpyxl; print(1)'") != "1\n") GTEST_SKIP() << "no openpyxl";
  Spit(dir + "/make.py", "import openpyxl,sys\n"
                         "wb=openpyxl.Workbook()\na=wb.active\na.title='First'\n"
                         "b=wb.create_sheet('My Sheet')\nc=wb.create_sheet('Last')\n"
                         "a['A1']=2\na['B1']=\"='My Sheet'!A1*10\"\na['C1']='=B1+1'\n"
                         "a['D1']=\"=SUM('My Sheet'!A1:A3)&\\\"x\\\"\"\n"
                         "a['E1']='=Last!A1'\na['F1']='=Nowhere!A1'\na['G1']='=first!A1+Last!B1'\n"
                         "a['H1']=\"='My Sheet'!C1\"\n"
                         "b['A1']='=First!A1+1'\nb['A2']=4\nb['A3']='=Last!A1*2'\nb['C1']='=First!H1'\n"
                         "c['A1']='=First!C1+100'\nc['B1']='=UPPER(\"b\")'\n"
                         "wb.save(sys.argv[1])\n");
  RunCommand("/usr/bin/python3 '" + dir + "/make.py' '" + dir + "/p.xlsx'");
  const std::vector<std::string> refs = {"First!B1", "First!C1", "First!D1", "First!E1", "First!F1",
                                         "First!G1", "First!H1", "My Sheet!A1", "My Sheet!A3",
                                         "My Sheet!C1", "Last!A1"};
  const std::string expected = "First!B1=30|n:30\nFirst!C1=31|n:31\nFirst!D1=269x|s:269x\nFirst!E1=131|n:131\n"
                               "First!F1=#REF!|e:#REF!\nFirst!G1=#VALUE!|e:#VALUE!\nFirst!H1=#NAME?|e:#NAME?\n"
                               "My Sheet!A1=3|n:3\nMy Sheet!A3=262|n:262\nMy Sheet!C1=#NAME?|e:#NAME?\n"
                               "Last!A1=131|n:131\n";
  std::string facts;
  EXPECT_EQ(translate([&](const Ssml_Context *c) { facts = WorkbookFacts(c->workbook, refs); }), 0);
  EXPECT_EQ(facts, expected);
}

// A shared formula naming another sheet, read without values: each cell
// of the group reads its own row of that sheet.
TEST_F(SsmlFormulaValues, SharedFormulasNamingOtherSheets) {
  const std::string head = std::string("<?xml version=\"1.0\"?><worksheet ") + SsmlNs() + "><sheetData>";
  writeWorkbook(WorkbookPart("<sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/>"
                             "<sheet name=\"Other\" sheetId=\"2\" r:id=\"rId2\"/></sheets>"),
                {{"rId1=/xl/ws1.xml:worksheet",
                  head + "<row r=\"1\"><c r=\"B1\"><f t=\"shared\" ref=\"B1:B3\" si=\"0\">Other!A1*2</f></c></row>"
                         "<row r=\"2\"><c r=\"B2\"><f t=\"shared\" si=\"0\"/></c></row>"
                         "<row r=\"3\"><c r=\"B3\"><f t=\"shared\" si=\"0\"/></c></row></sheetData></worksheet>"},
                 {"rId2=/xl/ws2.xml:worksheet",
                  head + "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row><row r=\"2\"><c r=\"A2\"><v>2</v></c></row>"
                         "<row r=\"3\"><c r=\"A3\"><v>3</v></c></row></sheetData></worksheet>"}});
  std::string facts;
  EXPECT_EQ(withTable([&](CompactTable *t, const Ssml_Context *) { facts = CellFacts(t, {"B1", "B2", "B3"}); }), 0);
  EXPECT_EQ(facts, "B1=2|n:2\nB2=4|n:4\nB3=6|n:6\n");
}

// Formulas read without values that refer to cells past column IV (an
// .xlsx sheet has 16,384 columns) work out their results, in single cells,
// areas and whole columns.
TEST_F(SsmlFormulaValues, ReferencesPastColumnIVCompute) {
  writeSheet("<sheetData><row r=\"1\"><c r=\"A1\"><f>IW1*2</f></c><c r=\"B1\"><f>SUM(IV1:XFD1)</f></c>"
             "<c r=\"C1\"><f>SUM(XFD:XFD)</f></c><c r=\"D1\"><f>$AAA$1+1</f></c>"
             "<c r=\"IV1\"><v>1</v></c><c r=\"IW1\"><v>5</v></c><c r=\"AAA1\"><v>7</v></c>"
             "<c r=\"XFD1\"><v>100</v></c></row><row r=\"9\"><c r=\"XFD9\"><v>3</v></c></row></sheetData>");
  std::string facts;
  EXPECT_EQ(withTable([&](CompactTable *t, const Ssml_Context *) { facts = CellFacts(t, {"A1", "B1", "C1", "D1"}); }),
            0);
  EXPECT_EQ(facts, "A1=10|n:10\nB1=113|n:113\nC1=103|n:103\nD1=8|n:8\n");
}

// Stored results stand even where the engine would work out another; a
// formula without one reads them; an empty text result stays empty; the
// sheet saves the worked-out result as the formula's cached value.
TEST_F(SsmlFormulaValues, StoredResultsStand) {
  writeSheet("<sheetData><row r=\"1\"><c r=\"A1\"><v>3</v></c><c r=\"B1\"><f>A1*2</f><v>99</v></c>"
             "<c r=\"C1\"><f>B1+1</f></c><c r=\"D1\" t=\"str\"><f>\"x\"</f><v></v></c>"
             "<c r=\"E1\" t=\"str\"><f>\"x\"&amp;A1</f><v>stale</v></c><c r=\"F1\"><f>A1+1</f><v/></c></row></sheetData>");
  std::string facts;
  EXPECT_EQ(withTable([&](CompactTable *t, const Ssml_Context *) {
              facts = CellFacts(t, {"B1", "C1", "D1", "E1", "F1"});
            }),
            0);
  EXPECT_EQ(facts, "B1=99|n:99\nC1=100|n:100\nD1=|-\nE1=stale|s:stale\nF1=4|n:4\n");
}

// Formulas held in runs down a column keep what the file says in the order
// it says it: rows in order make one run; a cell written again later keeps
// its last formula (the run read before it gives its cells records); rows
// written backwards make no run. Each cell's content,
// as it would be typed, and value are its own.
TEST_F(SsmlFormulaValues, FormulasHeldInRunsKeepTheOrderRead) {
  const int Rows = 12;
  struct Case {
    const char *name;
    bool backwards, again;
    int32_t runs;
  } cases[] = {{"in order", false, false, 1}, {"B5 again", false, true, 0}, {"backwards", true, false, 0}};
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    std::string rows;
    for (int i = 1; i <= Rows; i++) {
      std::string n = std::to_string(k.backwards ? Rows + 1 - i : i);
      rows += "<row r=\"" + n + "\"><c r=\"A" + n + "\"><v>" + n + "</v></c><c r=\"B" + n + "\"><f>A" + n +
              "*2</f><v>" + std::to_string(2 * std::stoi(n)) + "</v></c></row>";
    }
    if (k.again) rows += "<row r=\"5\"><c r=\"A5\"><v>5</v></c><c r=\"B5\"><f>A5*7</f><v>35</v></c></row>";
    writeSheet("<sheetData>" + rows + "</sheetData>");
    EXPECT_EQ(withTable([&](CompactTable *t, const Ssml_Context *) {
                EXPECT_EQ(t->formulaRuns.count, k.runs);
                EXPECT_EQ(CompactTable_numCellFormulas(t), Rows);
                for (int32_t r = 0; r < Rows; r++) {
                  CompactTable_CellAddress at = {r, 1};
                  uint16_t *text = nullptr;
                  ASSERT_EQ(CompactTable_getCellContent(ctx, t, &at, &text), 0);
                  std::string n = std::to_string(r + 1);
                  bool seven = k.again && r == 4;
                  EXPECT_EQ(text != nullptr ? Utf8Of(text) : "", "=A" + n + (seven ? "*7" : "*2"));
                  Pal_Mem_free(text);
                  std::string v = std::to_string((r + 1) * (seven ? 7 : 2));
                  EXPECT_EQ(CellFacts(t, {"B" + n}), "B" + n + "=" + v + "|n:" + v + "\n");
                }
              }),
              0);
  }
}

// The cells of constants (numbers, truth values, errors, shared strings,
// formulas' cached results of those kinds) hold their values: only strings
// of their own take records. Edits, recalculation and inserted lines see
// and keep the held values, and a cell never has a value both ways.
TEST_F(SsmlFormulaValues, ConstantsHeldByTheirCells) {
  writeSheet("<sheetData><row r=\"1\"><c r=\"A1\"><v>3</v></c><c r=\"B1\"><f>A1*2</f><v>6</v></c>"
             "<c r=\"C1\" t=\"b\"><v>1</v></c><c r=\"D1\" t=\"e\"><v>#N/A</v></c><c r=\"E1\" t=\"s\"><v>0</v></c>"
             "<c r=\"F1\" t=\"inlineStr\"><is><t>own</t></is></c><c r=\"G1\" t=\"str\"><f>\"x\"</f><v>x</v></c>"
             "<c r=\"I1\"><v>2.5</v></c><c r=\"J1\"><f>SUM(A1:B1,I1)</f><v>11.5</v></c></row></sheetData>",
             "", "<si><t>shared</t></si>");
  EXPECT_EQ(withTable([&](CompactTable *t, const Ssml_Context *) {
              auto records = [&] { return t->cellFormats != nullptr ? ArrayListPtr_size(t->cellFormats) : 0; };
              auto held = [&](int32_t row, int32_t column) {
                CompactTable_CellAddress at = {row, column};
                const CompactTable_CellData *cell = CompactTable_getCellAtAddress(t, &at, 0);
                return cell != nullptr ? (int)cell->valueType : -1;
              };
              auto values = [&](const std::vector<std::string> &refs) {
                std::string out, line;
                std::istringstream in(CellFacts(t, refs));
                while (std::getline(in, line)) out += line.substr(line.find('|') + 1) + " ";
                return out;
              };
              EXPECT_EQ(records(), 1); // G1
              EXPECT_EQ(held(0, 0), CompactTable_Value_Int);
              EXPECT_EQ(held(0, 1), CompactTable_Value_Int);
              EXPECT_EQ(held(0, 2), CompactTable_Value_Bool);
              EXPECT_EQ(held(0, 3), CompactTable_Value_Error);
              EXPECT_EQ(held(0, 4), CompactTable_Value_String);
              EXPECT_EQ(held(0, 5), CompactTable_Value_String);
              EXPECT_EQ(held(0, 8), CompactTable_Value_Double);
              EXPECT_EQ(values({"A1", "B1", "C1", "D1", "E1", "F1", "G1", "I1", "J1"}),
                        "n:3 n:6 b:1 e:#N/A s:shared s:own s:x n:2.5 n:11.5 ");
              // The walk gives records and held values in address order.
              std::string order;
              CompactTable_ValueWalk walk;
              CompactTable_ValueWalk_start(&walk, t);
              int isHeld = 0;
              for (const CompactTable_CellFormat *f; (f = CompactTable_ValueWalk_next(&walk, &isHeld)) != nullptr;)
                order += Ref(f->row, f->column) + (isHeld ? "h " : "r ");
              EXPECT_EQ(order, "A1h B1h C1h D1h E1h F1h G1r I1h J1h ");

              // Typing a number: the value stays held, the formulas follow.
              CompactTable_CellAddress a1 = {0, 0};
              ASSERT_EQ(CompactTable_setCellContent(ctx, t, &a1, 0, 0, (const uint16_t *)u"7", 0), 0);
              EXPECT_EQ(values({"A1", "B1", "J1"}), "n:7 n:14 n:23.5 ");
              EXPECT_EQ(held(0, 0), CompactTable_Value_Int);
              EXPECT_EQ(records(), 1);
              // A text: a record in its place, never both (the formula
              // refusing it is told).
              int entered = CompactTable_setCellContent(ctx, t, &a1, 0, 0, (const uint16_t *)u"abc", 0);
              EXPECT_TRUE(entered == 0 || entered == SSheet_Err_Value) << entered;
              EXPECT_EQ(values({"A1", "B1"}), "s:abc e:#VALUE! ");
              EXPECT_EQ(held(0, 0), 0);
              EXPECT_EQ(CompactTable_validateTableStructure(t), 0);
              ASSERT_EQ(CompactTable_setCellContent(ctx, t, &a1, 0, 0, (const uint16_t *)u"4", 0), 0);
              EXPECT_EQ(values({"A1", "B1", "J1"}), "n:4 n:8 n:14.5 ");
              EXPECT_EQ(CompactTable_validateTableStructure(t), 0);

              // Made a record: the same value, now in the list.
              CompactTable_CellAddress i1 = {0, 8};
              ASSERT_EQ(CompactTable_materializeCellValue(t, &i1), 0);
              EXPECT_EQ(held(0, 8), 0);
              EXPECT_NE(CompactTable_findCellFormat(t->cellFormats, &i1), nullptr);
              EXPECT_EQ(values({"I1"}), "n:2.5 ");

              // Lines inserted move the values with their cells.
              ASSERT_EQ(CompactTable_insertRowAt(ctx, t, 0, 1), 0);
              EXPECT_EQ(values({"A1", "A2", "B2", "E2", "F2", "I2"}), "- n:4 n:8 s:shared s:own n:2.5 ");
              ASSERT_EQ(CompactTable_insertColumnAt(ctx, t, 0, 1), 0);
              EXPECT_EQ(values({"A2", "B2", "C2", "E2", "F2", "G2", "J2"}), "- n:4 n:8 e:#N/A s:shared s:own n:2.5 ");
              EXPECT_EQ(held(1, 5), CompactTable_Value_String);
              EXPECT_EQ(CompactTable_validateTableStructure(t), 0);
            }),
            0);
}

TEST_F(SsmlSheet, ProtectedSheetMakesTheWorkbookReadOnly) {
  for (const char *sheet : {"1", "true"}) {
    writeSheet(std::string("<sheetData/><sheetProtection sheet=\"") + sheet + "\"/>");
    int editable = -1;
    EXPECT_EQ(translate([&](const Ssml_Context *c) { editable = c->editable; }), 0);
    EXPECT_EQ(editable, 0) << sheet;
  }
}

// Hostile sheets end with a code or a bounded sheet.
TEST_F(SsmlSheet, HostileSheets) {
  std::string reversed = "<sheetData>";
  for (int r = 3000; r >= 1; r--)
    reversed += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) + "\"><v>" + std::to_string(r) +
                "</v></c></row>";
  reversed += "</sheetData>";
  writeSheet(reversed);
  EXPECT_EQ(withTable([](CompactTable *t, const Ssml_Context *) {
              ASSERT_EQ(t->store->count, 3000);
              for (int32_t i = 1; i < t->store->count; i++) EXPECT_LT(CompactTable_CellStore_row(t->store, i - 1), CompactTable_CellStore_row(t->store, i));
            }),
            0);
  // One cell at the last address under a bordered column of every column.
  writeSheet("<cols><col min=\"1\" max=\"16384\" style=\"1\"/></cols>"
             "<sheetData><row r=\"1048576\"><c r=\"XFD1048576\"><v>1</v></c></row></sheetData>",
             "<borders count=\"2\"><border/><border><left style=\"thin\"/><top style=\"thin\"/></border></borders>"
             "<cellXfs count=\"2\"><xf/><xf borderId=\"1\" applyBorder=\"1\"/></cellXfs>");
  int err = translate();
  EXPECT_TRUE(err == 0 || err == Error_OutOfMemory) << err;
}

} // namespace

namespace {

const char *Xdr = "xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\" "
                  "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
                  "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\"";

std::string Shape(const std::string &name) {
  return "<xdr:sp><xdr:nvSpPr><xdr:cNvPr id=\"2\" name=\"" + name + "\"/><xdr:cNvSpPr/></xdr:nvSpPr><xdr:spPr>"
         "<a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"914400\" cy=\"914400\"/></a:xfrm><a:prstGeom prst=\"rect\"/>"
         "</xdr:spPr></xdr:sp><xdr:clientData/>";
}

} // namespace

// Drawings, comments and VML anchors of a worksheet, and a chart sheet.
TEST_F(SsmlSheet, DrawingsCommentsAndChartSheets) {
  std::string drawing =
      std::string("<?xml version=\"1.0\"?><xdr:wsDr ") + Xdr + ">"
      // An anchor whose shape sits in markup-compatibility blocks: the
      // fallback stands, the choice is left out.
      "<xdr:twoCellAnchor><xdr:from><xdr:col>1</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>1</xdr:row>"
      "<xdr:rowOff>0</xdr:rowOff></xdr:from><xdr:to><xdr:col>30</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>99</xdr:row>"
      "<xdr:rowOff>0</xdr:rowOff></xdr:to><mc:AlternateContent><mc:Choice Requires=\"x\">" + Shape("choice") +
      "</mc:Choice><mc:Fallback>" + Shape("fallback") + "</mc:Fallback></mc:AlternateContent></xdr:twoCellAnchor>"
      // An anchor without a shape, then one whose shape keeps its own anchor.
      "<xdr:absoluteAnchor><xdr:pos x=\"0\" y=\"0\"/><xdr:ext cx=\"1\" cy=\"1\"/><xdr:clientData/></xdr:absoluteAnchor>"
      "<xdr:absoluteAnchor><xdr:pos x=\"914400\" y=\"0\"/><xdr:ext cx=\"914400\" cy=\"914400\"/>" + Shape("third") +
      "</xdr:absoluteAnchor></xdr:wsDr>";
  std::string comments = std::string("<?xml version=\"1.0\"?><comments ") + SsmlNs() +
                         "><commentList><comment ref=\"C5\"><text><t>x</t></text></comment></commentList></comments>";
  std::string vml = "<xml xmlns:v=\"urn:schemas-microsoft-com:vml\" xmlns:x=\"urn:schemas-microsoft-com:office:excel\">"
                    "<v:shape><x:ClientData ObjectType=\"Note\"><x:Anchor>1, 15, 0, 2, 3, 15, 4, 16</x:Anchor>"
                    "</x:ClientData></v:shape></xml>";
  std::map<std::string, std::string> parts = {
      {"rId1=/xl/ws1.xml:worksheet",
       std::string("<?xml version=\"1.0\"?><worksheet ") + SsmlNs() +
           "><sheetData><row r=\"10\"><c r=\"A10\"><v>1</v></c></row></sheetData><drawing r:id=\"d1\"/>"
           "<legacyDrawing r:id=\"v1\"/></worksheet>"},
      {"!/xl/_rels/ws1.xml.rels", SheetRels(Rel("d1", "drawing", "drawing1.xml") + Rel("v1", "vmlDrawing", "v1.vml") +
                                            Rel("c1", "comments", "comments1.xml"))},
      {"!/xl/drawing1.xml", drawing},
      {"!/xl/comments1.xml", comments},
      {"!/xl/v1.vml", vml},
      {"rId2=/xl/cs.xml:chartsheet",
       std::string("<?xml version=\"1.0\"?><chartsheet ") + SsmlNs() + "><drawing r:id=\"d2\"/></chartsheet>"},
      {"!/xl/_rels/cs.xml.rels", SheetRels(Rel("d2", "drawing", "drawing1.xml"))},
  };
  writeWorkbook(WorkbookPart("<sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/>"
                             "<sheet name=\"C\" sheetId=\"2\" r:id=\"rId2\" state=\"hidden\"/></sheets>"),
                parts);
  EXPECT_EQ(translate([&](const Ssml_Context *c) {
              CompactTable_Worksheet *w = c->workbook->sheets;
              ASSERT_NE(w, nullptr);
              CompactTable *t = (CompactTable *)w->content;
              // The two-cell anchor's last cell grows the sheet (used range 31 x 100).
              EXPECT_GE(t->sizes->columnCount, 31);
              EXPECT_GE(t->sizes->rowCount, 100);
              std::string dump = DumpSheets(c->workbook);
              EXPECT_NE(dump.find("K\tS\tC5\t\tx\n"), std::string::npos) << dump;
              ASSERT_NE(w->next, nullptr);
              EXPECT_EQ(w->next->kind, CompactTable_SheetKind_Chart);
              EXPECT_EQ(w->next->visibility, CompactTable_Hidden);
            }),
            0);
  // A one-cell anchor without its extent stops the import.
  parts["!/xl/drawing1.xml"] =
      std::string("<?xml version=\"1.0\"?><xdr:wsDr ") + Xdr + "><xdr:oneCellAnchor><xdr:from><xdr:col>1</xdr:col>"
      "<xdr:colOff>0</xdr:colOff><xdr:row>1</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:from>" + Shape("x") +
      "</xdr:oneCellAnchor></xdr:wsDr>";
  writeWorkbook(WorkbookPart("<sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets>"), parts);
  EXPECT_EQ(translate(), 0x8000);
  // A VML part that is no XML is left out.
  parts["!/xl/drawing1.xml"] = drawing;
  parts["!/xl/v1.vml"] = "<xml><unclosed></xml>";
  writeWorkbook(WorkbookPart("<sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets>"), parts);
  EXPECT_EQ(translate(), 0);
}

// Anchor numbers far beyond the sheet (offsets near 10^16 EMU, a VML
// column of 2^31 - 1) are held to the sheet's last cell before they are
// converted: the import succeeds and the sheet grows to its last column.
TEST_F(SsmlSheet, HostileAnchorNumbersAreHeldToTheSheet) {
  const std::string huge = "9999999999999999";
  std::string drawing =
      std::string("<?xml version=\"1.0\"?><xdr:wsDr ") + Xdr + ">"
      "<xdr:twoCellAnchor><xdr:from><xdr:col>" + huge + "</xdr:col><xdr:colOff>" + huge + "</xdr:colOff><xdr:row>" +
      huge + "</xdr:row><xdr:rowOff>-" + huge + "</xdr:rowOff></xdr:from><xdr:to><xdr:col>2</xdr:col><xdr:colOff>" +
      huge + "</xdr:colOff><xdr:row>3</xdr:row><xdr:rowOff>" + huge + "</xdr:rowOff></xdr:to>" + Shape("a") +
      "</xdr:twoCellAnchor><xdr:oneCellAnchor><xdr:from><xdr:col>1</xdr:col><xdr:colOff>0</xdr:colOff>"
      "<xdr:row>1</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:from><xdr:ext cx=\"" + huge + "\" cy=\"-" + huge + "\"/>" +
      Shape("b") + "</xdr:oneCellAnchor><xdr:absoluteAnchor><xdr:pos x=\"" + huge + "\" y=\"" + huge +
      "\"/><xdr:ext cx=\"" + huge + "\" cy=\"" + huge + "\"/>" + Shape("c") + "</xdr:absoluteAnchor></xdr:wsDr>";
  std::string vml = "<xml xmlns:v=\"urn:schemas-microsoft-com:vml\" xmlns:x=\"urn:schemas-microsoft-com:office:excel\">"
                    "<v:shape><x:ClientData ObjectType=\"Note\"><x:Anchor>2147483647, 2147483647, 2147483647, "
                    "2147483647, 2147483647, 2147483647, 3, 0</x:Anchor></x:ClientData></v:shape></xml>";
  std::map<std::string, std::string> parts = {
      {"rId1=/xl/ws1.xml:worksheet",
       std::string("<?xml version=\"1.0\"?><worksheet ") + SsmlNs() +
           "><sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row></sheetData><drawing r:id=\"d1\"/>"
           "<legacyDrawing r:id=\"v1\"/></worksheet>"},
      {"!/xl/_rels/ws1.xml.rels", SheetRels(Rel("d1", "drawing", "drawing1.xml") + Rel("v1", "vmlDrawing", "v1.vml"))},
      {"!/xl/drawing1.xml", drawing},
      {"!/xl/v1.vml", vml},
  };
  writeWorkbook(WorkbookPart("<sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets>"), parts);
  EXPECT_EQ(translate([&](const Ssml_Context *c) {
              CompactTable_Worksheet *w = c->workbook->sheets;
              ASSERT_NE(w, nullptr);
              CompactTable *t = (CompactTable *)w->content;
              EXPECT_EQ(t->sizes->columnCount, 0x4000);
              EXPECT_GE(t->sizes->rowCount, 4);
              EXPECT_LT(t->sizes->rowCount, 1000);
            }),
            0);

  // The conversions themselves: an edge past the sheet's last row or column
  // is the sheet's end, and lengths beyond 32 bits are held to them.
  int64_t bottoms[2] = {13107, 26214};
  int32_t widths[2] = {65536, 65536};
  CompactTable_TableSizes layout = {};
  layout.totalHeight = 26214;
  layout.totalWidth = 131072;
  layout.defaultRowHeight = 13107;
  layout.defaultColumnWidth = 65536;
  layout.rowCount = 2;
  layout.columnCount = 2;
  layout.rowBottoms = bottoms;
  layout.rowsStored = 2;
  layout.columnWidths = widths;
  EXPECT_GE(toInchesX(nullptr, 0, 10000000000000000LL), 0x7FFFFFFE);
  EXPECT_LE(toInchesX(nullptr, 0, -10000000000000000LL), -0x7FFFFFFE);
  EXPECT_EQ(toInchesY(nullptr, 0, 914400), 65536);
  EXPECT_EQ(toInchesX(&layout, 10000000000000000LL, 0), 0x4000 * 65536); // the sheet's right edge
  EXPECT_EQ(toInchesY(&layout, 10000000000000000LL, 0), 0x7FFFFFFF);
  EXPECT_EQ(toInchesX(&layout, -5, 0), 0);
  EXPECT_EQ(toInchesY(&layout, 2, 914400), 26214 + 65536);
  EXPECT_EQ(toInchesX(&layout, 4, 0), 4 * 65536);
}

namespace {

std::string Slurped(const std::string &path) {
  FILE *f = fopen(path.c_str(), "rb");
  if (f == nullptr) return "";
  std::string s;
  char buffer[65536];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) s.append(buffer, n);
  fclose(f);
  return s;
}

} // namespace

// The built-in styles' tables: Medium2 and Medium1 as the styles define
// them; the generator gives the committed tables again from the jar.
TEST(SsmlTableStyles, BuiltInRowsAndTheirSource) {
  std::string inc = Slurped(std::string(KELDA_SOURCE_DIR) + "/libraries/spreadsheetml/ssml_table_data.inc");
  ASSERT_FALSE(inc.empty());
  EXPECT_NE(inc.find("60 table styles, 84 pivot styles, 672 DXFs, 32 fonts, 48 fills, 331 borders"), std::string::npos);
  // Rows 26 (Medium2) and 27 (Medium1) of the table rows: wholeTable,
  // headerRow, totalRow, firstColumn, lastColumn, row and column stripes.
  size_t rows = inc.find("defTableStyleElems[60][13] = {\n");
  ASSERT_NE(rows, std::string::npos);
  std::istringstream in(inc.substr(rows));
  std::string line;
  std::getline(in, line);
  std::vector<std::string> table;
  while (std::getline(in, line) && line != "};") table.push_back(line);
  ASSERT_EQ(table.size(), 60u);
  EXPECT_EQ(table[26].rfind("    {{0, 78}, {9, 35}, {10, 77}, {8, 1}, {7, 1}, {5, 76}, {3, 76}, {-1, -1}", 0), 0u) << table[26];
  EXPECT_EQ(table[27].rfind("    {{0, 80}, {9, 37}, {10, 79}, {8, 1}, {7, 1}, {5, 22}, {3, 22}, {-1, -1}", 0), 0u) << table[27];
  // DXF 35 (Medium2's header row): a bold font of theme 0, a fill of theme 4.
  EXPECT_NE(inc.find("const Ssml_BuiltInDxf defTableDxfs[672]"), std::string::npos);
  const char *jars[] = {"/usr/share/java/poi-ooxml-4.0.1.jar", getenv("KELDA_POI_JAR")};
  for (const char *jar : jars) {
    if (jar == nullptr || access(jar, R_OK) != 0) continue;
    std::string again = RunCommand("/usr/bin/python3 '" + std::string(KELDA_SOURCE_DIR) + "/scripts/table_styles.py' '" +
                                   jar + "'");
    EXPECT_EQ(again, inc);
    return;
  }
  printf("  the jar is not installed: the tables are not generated again\n");
}

// A table styled with TableStyleMedium2, row stripes and a totals row:
// stripes fill every other data row, never the totals row; the header
// takes the bold white font.
TEST_F(SsmlSheet, BuiltInTableStyle) {
  std::string sheet = std::string("<?xml version=\"1.0\"?><worksheet ") + SsmlNs() +
                      "><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>h</t></is></c></row>"
                      "<row r=\"2\"><c r=\"A2\"><v>1</v></c></row><row r=\"3\"><c r=\"A3\"><v>2</v></c></row>"
                      "<row r=\"4\"><c r=\"A4\"><v>3</v></c></row><row r=\"5\"><c r=\"A5\"><v>4</v></c></row>"
                      "</sheetData><tableParts count=\"1\"><tablePart r:id=\"t1\"/></tableParts></worksheet>";
  std::string tablePart = std::string("<?xml version=\"1.0\"?><table ") + SsmlNs() +
                          " id=\"1\" name=\"T\" ref=\"A1:B5\" totalsRowCount=\"1\"><tableColumns count=\"1\">"
                          "<tableColumn id=\"1\" name=\"h\"/></tableColumns><tableStyleInfo name=\"TableStyleMedium2\" "
                          "showRowStripes=\"true\"/></table>";
  writeWorkbook(WorkbookPart("<sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets>"),
                {{"rId1=/xl/ws1.xml:worksheet", sheet},
                 {"!/xl/_rels/ws1.xml.rels",
                  "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
                  "relationships\"><Relationship Id=\"t1\" Type=\"http://schemas.openxmlformats.org/officeDocument/"
                  "2006/relationships/table\" Target=\"table1.xml\"/></Relationships>"},
                 {"!/xl/table1.xml", tablePart}});
  EXPECT_EQ(withTable([](CompactTable *t, const Ssml_Context *c) {
              CompactTable_Fill fill = {};
              auto filled = [&](int32_t row) {
                CompactTable_CellAddress a = {row, 0};
                return CompactTable_Tbl_getFill(t, &a, &fill);
              };
              EXPECT_TRUE(filled(0));  // the header row
              EXPECT_TRUE(filled(1));  // first data row: the first stripe
              EXPECT_FALSE(filled(2)); // the gap between stripes
              EXPECT_TRUE(filled(3));
              EXPECT_FALSE(filled(4)); // the totals row takes no stripe
              CompactTable_CellAddress header = {0, 0};
              CompactTable_CellData *cell = CompactTable_getCellAtAddress(t, &header, 0);
              ASSERT_NE(cell, nullptr);
              ASSERT_GT(cell->fontIndex, 0);
              const Ssml_Font *font = c->fonts[cell->fontIndex - 1];
              EXPECT_EQ(font->weight, 34);
              EXPECT_EQ(font->colour[0], 255); // theme 0 (light 1) through the swap of the first pairs
            }),
            0);
}

// A workbook's own table style gives its parts' fonts whole: the header's
// italic, double underline and red, the first row stripe's bold and
// strike-through (stripes of the data rows only), the first column's blue
// over the stripe's (its part ranks above the stripes); a data row outside
// the stripe keeps its plain font.
TEST_F(SsmlSheet, TableStyleFontsTakeEveryPropertyOfEveryPart) {
  std::string rows;
  for (int r = 1; r <= 4; r++)
    rows += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) + "\"><v>" + std::to_string(r) +
            "</v></c><c r=\"B" + std::to_string(r) + "\"><v>" + std::to_string(10 * r) + "</v></c></row>";
  std::string sheet = std::string("<?xml version=\"1.0\"?><worksheet ") + SsmlNs() + "><sheetData>" + rows +
                      "</sheetData><tableParts count=\"1\"><tablePart r:id=\"t1\"/></tableParts></worksheet>";
  std::string tablePart = std::string("<?xml version=\"1.0\"?><table ") + SsmlNs() +
                          " id=\"1\" name=\"T\" ref=\"A1:B4\"><tableColumns count=\"2\"><tableColumn id=\"1\" "
                          "name=\"a\"/><tableColumn id=\"2\" name=\"b\"/></tableColumns><tableStyleInfo "
                          "name=\"Own\" showRowStripes=\"1\" showFirstColumn=\"1\"/></table>";
  std::string styles = std::string("<?xml version=\"1.0\"?><styleSheet ") + SsmlNs() +
                       "><fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>"
                       "<cellXfs count=\"1\"><xf fontId=\"0\"/></cellXfs><dxfs count=\"3\">"
                       "<dxf><font><i/><u val=\"double\"/><color rgb=\"FFFF0000\"/></font></dxf>"
                       "<dxf><font><b/><strike/><color rgb=\"FF00FF00\"/></font></dxf>"
                       "<dxf><font><color rgb=\"FF0000FF\"/></font></dxf></dxfs>"
                       "<tableStyles count=\"1\"><tableStyle name=\"Own\" count=\"3\">"
                       "<tableStyleElement type=\"headerRow\" dxfId=\"0\"/>"
                       "<tableStyleElement type=\"firstRowStripe\" dxfId=\"1\"/>"
                       "<tableStyleElement type=\"firstColumn\" dxfId=\"2\"/></tableStyle></tableStyles></styleSheet>";
  writeWorkbook(WorkbookPart("<sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets>"),
                {{"rId1=/xl/ws1.xml:worksheet", sheet},
                 {"/xl/styles.xml:styles", styles},
                 {"!/xl/_rels/ws1.xml.rels",
                  "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
                  "relationships\"><Relationship Id=\"t1\" Type=\"http://schemas.openxmlformats.org/officeDocument/"
                  "2006/relationships/table\" Target=\"table1.xml\"/></Relationships>"},
                 {"!/xl/table1.xml", tablePart}});
  EXPECT_EQ(withTable([](CompactTable *t, const Ssml_Context *c) {
              auto fontAt = [&](int32_t row, int32_t column) -> const Ssml_Font * {
                CompactTable_CellAddress a = {row, column};
                CompactTable_CellData *cell = CompactTable_getCellAtAddress(t, &a, 0);
                if (cell == nullptr) return nullptr;
                int32_t index = cell->fontIndex != 0 ? cell->fontIndex - 1 : 0;
                return index < c->fontCount ? c->fonts[index] : nullptr;
              };
              const struct {
                int32_t row, column;
                bool bold, italic, strike;
                int32_t underline;
                uint8_t red, green, blue;
              } cells[] = {
                  {0, 1, false, true, false, 2, 255, 0, 0}, // the header
                  {0, 0, false, true, false, 2, 255, 0, 0}, // the header ranks above the first column
                  {1, 1, true, false, true, 0, 0, 255, 0},  // the first stripe
                  {1, 0, true, false, true, 0, 0, 0, 255},  // the first column's colour over the stripe's
                  {2, 1, false, false, false, 0, 0, 0, 0},  // the second stripe: none given
                  {3, 1, true, false, true, 0, 0, 255, 0},  // the first stripe again
              };
              for (const auto &k : cells) {
                SCOPED_TRACE(std::to_string(k.row) + "," + std::to_string(k.column));
                const Ssml_Font *f = fontAt(k.row, k.column);
                ASSERT_NE(f, nullptr);
                EXPECT_EQ(f->weight == 34, k.bold);
                EXPECT_EQ((f->flags & Ssml_Font_Italic) != 0, k.italic);
                EXPECT_EQ((f->flags & Ssml_Font_Strike) != 0, k.strike);
                EXPECT_EQ(f->underline, k.underline);
                EXPECT_EQ(f->colour[0], k.red);
                EXPECT_EQ(f->colour[1], k.green);
                EXPECT_EQ(f->colour[2], k.blue);
              }
            }),
            0);
}

// A relationship prefix declared on the sheet element itself (as some
// writers do) still names the sheet's part.
// A sheet large enough for its cell array to be sized before the first
// cell: by the dimension element when it is believable, else by the cells
// its bytes hold, the cell tags counted (in the main namespace under its
// own prefix too) once the cells outgrow that room. Whatever
// the hint claims, the cells all come, in order, in an array with no room
// left over, and the read never holds a second copy of the array.
TEST_F(SsmlSheet, CellArrayTakenOnce) {
  const int Rows = 500, Columns = 40, Cells = Rows * Columns;
  struct Case {
    const char *name, *prefix, *dimension;
    bool reversed;
    bool once; // the array taken once for all
    bool addressed = true; // each cell with its address
  } const cases[] = {
      {"no dimension", "", nullptr, false, true},
      // Cells of fewer bytes than the room taken allows: counted, the
      // array growing to the count.
      {"short cells", "", nullptr, false, true, false},
      {"prefixed", "x", nullptr, false, true},
      {"true dimension", "", "A1:AN500", false, true},
      {"claims every cell", "", "A1:XFD1048576", false, true},
      {"claims one cell", "", "A1", false, true},
      {"damaged dimension", "", "A0:!", false, true},
      {"cells in reverse", "", nullptr, true, true},
      {"reverse under a true dimension", "x", "A1:AN500", true, true},
      // Believed, then outgrown: the cells are counted and the array
      // grows to the count.
      {"dimension short of the cells", "", "A1:AN400", false, false},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    std::string p = k.prefix[0] != 0 ? std::string(k.prefix) + ":" : "";
    std::string sheet = "<?xml version=\"1.0\"?><" + p + "worksheet xmlns" +
                        (p.empty() ? "" : ":" + std::string(k.prefix)) +
                        "=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
    if (k.dimension != nullptr) sheet += "<" + p + "dimension ref=\"" + k.dimension + "\"/>";
    // A comment and a foreign element of the cell's name may be counted
    // without harm: the room is only a bound.
    sheet += "<!-- <c r=\"A1\"/> --><" + p + "sheetData>";
    for (int i = 0; i < Rows; i++) {
      int r = k.reversed ? Rows - i : i + 1;
      sheet += "<" + p + "row r=\"" + std::to_string(r) + "\">";
      // Styled empty cells hold nothing but their record; the short text
      // ending each row (which keeps every column in the sheet's size)
      // takes a block after the array as it fills.
      for (int col = 0; col < Columns; col++)
        sheet += col < Columns - 1 ? "<" + p + "c " + (k.addressed ? "r=\"" + Ref(r - 1, col) + "\" " : "") +
                                         "s=\"1\" t=\"n\"/>"
                                   : "<" + p + "c r=\"" + Ref(r - 1, col) + "\" t=\"str\"><" + p + "v>" +
                                         std::to_string(r) + "</" + p + "v></" + p + "c>";
      sheet += "</" + p + "row>";
    }
    sheet += "</" + p + "sheetData></" + p + "worksheet>";
    ASSERT_GT(sheet.size(), 64u * 1024);
    writeWorkbook(WorkbookPart("<sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets>"),
                  {{"rId1=/xl/ws1.xml:worksheet", sheet},
                   {"/xl/styles.xml:styles",
                    std::string("<?xml version=\"1.0\"?><styleSheet ") + SsmlNs() +
                        "><cellXfs count=\"2\"><xf/><xf numFmtId=\"2\"/></cellXfs></styleSheet>"}});
    size_t before = 0, held = 0, peak = 0;
    run([&] {
      Heap_resetPeakAlloc();
      before = Heap_getAllocCount();
    });
    EXPECT_EQ(withTable([&](CompactTable *t, const Ssml_Context *) {
                held = Heap_getAllocCount() - before;
                peak = Heap_getPeakAlloc() - before;
                ASSERT_EQ(t->store->count, Cells);
                // No room beyond the cells (in chunks, or one array once out of order).
                EXPECT_LE(CompactTable_CellStore_bytes(t->store),
                          (int64_t)Cells * (int64_t)sizeof(CompactTable_CellData) * 9 / 8);
                for (int32_t i = 0; i < Cells; i++) {
                  const CompactTable_CellData cell = CompactTable_CellStore_copy(t->store, i);
                  ASSERT_EQ(cell.row, i / Columns);
                  ASSERT_EQ(cell.column, i % Columns);
                }
              }),
              0);
    // Growing the array by half again would hold both copies at its last
    // step (well over half the array more than the table keeps).
    if (k.once) EXPECT_LT(peak, held + Cells * sizeof(CompactTable_CellData) / 4) << "peak " << peak << " held " << held;
  }
}

// A sheet part whose archive entry claims a gigabyte: the room taken for
// its cells before they come follows a bounded share of that claim, not
// the claim (which no bytes read bear out).
TEST_F(SsmlSheet, APartClaimingAHugeSizeTakesBoundedRoom) {
  std::string sheet = std::string("<?xml version=\"1.0\"?><worksheet ") + SsmlNs() + "><sheetData>";
  for (int r = 1; r <= 2000; r++)
    sheet += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) + "\"><v>" + std::to_string(r) +
             "</v></c><c r=\"B" + std::to_string(r) + "\"><v>1</v></c></row>";
  sheet += "</sheetData></worksheet>";
  ASSERT_GT(sheet.size(), 64u * 1024);
  writeWorkbook(WorkbookPart("<sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets>"),
                {{"rId1=/xl/ws1.xml:worksheet", sheet}});
  // The entry's uncompressed size, in its local header and in the
  // central directory, made 1 GiB.
  Spit(dir + "/claim.py", "import struct,sys\n"
                          "b=bytearray(open(sys.argv[1],'rb').read())\n"
                          "for sig,at,name in ((b'PK\\x03\\x04',22,30),(b'PK\\x01\\x02',24,46)):\n"
                          "  i=b.find(sig)\n"
                          "  while i>=0:\n"
                          "    n=struct.unpack_from('<H',b,i+name-4 if sig==b'PK\\x03\\x04' else i+28)[0]\n"
                          "    if bytes(b[i+name:i+name+n])==b'xl/ws1.xml': struct.pack_into('<I',b,i+at,1<<30)\n"
                          "    i=b.find(sig,i+4)\n"
                          "open(sys.argv[1],'wb').write(b)\n");
  RunCommand("/usr/bin/python3 '" + dir + "/claim.py' '" + dir + "/p.xlsx'");
  size_t before = 0, peak = 0;
  run([&] {
    Heap_resetPeakAlloc();
    before = Heap_getAllocCount();
  });
  translate([&](const Ssml_Context *) { peak = Heap_getPeakAlloc() - before; });
  if (peak == 0) run([&] { peak = Heap_getPeakAlloc() - before; });
  EXPECT_LT(peak, (size_t)12 << 20) << "peak " << peak;
}

TEST_F(SsmlSheet, PrefixDeclaredBelowTheRoot) {
  writeWorkbook("<?xml version=\"1.0\"?><workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                "<sheets><sheet xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
                "name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>",
                {{"rId1=/xl/ws1.xml:worksheet", std::string("<?xml version=\"1.0\"?><worksheet ") + SsmlNs() +
                                                    "><sheetData><row r=\"1\"><c r=\"A1\"><v>5</v></c></row>"
                                                    "</sheetData></worksheet>"}});
  EXPECT_EQ(withTable([](CompactTable *t, const Ssml_Context *) { EXPECT_EQ(t->store->count, 1); }), 0);
}

namespace {


// The pivot area registered with the sheet, or null.
const CompactTable_TblInfo *PivotArea(const CompactTable *t) {
  if (t->tableStyles == nullptr || t->tableStyles->areas == nullptr) return nullptr;
  for (int i = 0; i < ArrayListStruct_size(t->tableStyles->areas); i++) {
    void *p = nullptr;
    ArrayListStruct_getPtr(t->tableStyles->areas, i, &p);
    if (((const CompactTable_TblInfo *)p)->pivot != nullptr) return (const CompactTable_TblInfo *)p;
  }
  return nullptr;
}

std::string Indexes(const CompactTable_Tbl_Indexes &x) {
  std::string out;
  for (int32_t i = 0; i < x.count; i++) out += (i ? "," : "") + std::to_string(x.values[i]);
  return out;
}

// Blocks oldest first, each "row:column ..." separated by '|'.
std::string Blocks(const CompactTable_Tbl_CellBlock *b) {
  std::vector<std::string> blocks;
  for (; b != nullptr; b = b->next) {
    std::string s;
    for (int32_t i = 0; i < b->count; i++)
      s += (i ? " " : "") + std::to_string(b->cells[i].row) + ":" + std::to_string(b->cells[i].column);
    blocks.insert(blocks.begin(), s);
  }
  std::string out;
  for (size_t i = 0; i < blocks.size(); i++) out += (i ? "|" : "") + blocks[i];
  return out;
}

} // namespace

namespace {

class SsmlPivot : public SsmlSheet {
public:
  void write(const std::string &cells, const std::string &attributes, const std::string &body) {
    std::string sheet = std::string("<?xml version=\"1.0\"?><worksheet ") + SsmlNs() + "><sheetData>" + cells +
                        "</sheetData></worksheet>";
    std::string pivot = std::string("<?xml version=\"1.0\"?><pivotTableDefinition ") + SsmlNs() +
                        " name=\"P\" cacheId=\"1\" " + attributes + ">" + body + "</pivotTableDefinition>";
    writeWorkbook(WorkbookPart("<sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets>"),
                  {{"rId1=/xl/ws1.xml:worksheet", sheet},
                   {"!/xl/_rels/ws1.xml.rels",
                    "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
                    "relationships\"><Relationship Id=\"p1\" Type=\"http://schemas.openxmlformats.org/"
                    "officeDocument/2006/relationships/pivotTable\" Target=\"pivot1.xml\"/></Relationships>"},
                   {"!/xl/pivot1.xml", pivot}});
  }
};

const char *const PivotStyle = "<pivotTableStyleInfo name=\"PivotStyleLight16\" showRowHeaders=\"1\" "
                               "showColHeaders=\"1\" showRowStripes=\"0\"/>";

// A compact pivot with two row fields, one column field, page fields and
// both grand totals: headings of the outer row field only, the column
// field's headings across the data columns, a column subtotal, a band
// marker for a data item of the second data field, and the grand totals.
TEST_F(SsmlPivot, CompactLayout) {
  write("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Page</t></is></c></row>"
        "<row r=\"3\"><c r=\"A3\" t=\"inlineStr\"><is><t>Sum</t></is></c></row>",
        "",
        "<i/>" // outside an item list: ignored
        "<location ref=\"A3:D9\" firstHeaderRow=\"1\" firstDataRow=\"2\" firstDataCol=\"1\" rowPageCount=\"1\" "
        "colPageCount=\"1\"/><rowFields count=\"2\"><field x=\"0\"/><field x=\"1\"/></rowFields>"
        "<rowItems count=\"5\"><i><x/></i><i r=\"1\"><x/></i><i><x v=\"1\"/></i><i r=\"1\"><x/></i>"
        "<i t=\"grand\"><x/></i></rowItems><colFields count=\"1\"><field x=\"2\"/></colFields>"
        "<colItems count=\"3\"><i i=\"1\"/><i t=\"varP\"/><i t=\"grand\"/></colItems>"
        "<dataFields count=\"1\"><dataField fld=\"3\"/></dataFields>" +
            std::string(PivotStyle));
  EXPECT_EQ(withTable([](CompactTable *t, const Ssml_Context *) {
              const CompactTable_TblInfo *area = PivotArea(t);
              ASSERT_NE(area, nullptr);
              const CompactTable_Tbl_Pivot *p = area->pivot;
              EXPECT_EQ(area->firstRow, 2);
              EXPECT_EQ(area->lastColumn, 3);
              const int32_t layout[9] = {1, 2, 0, 0, 1, 1, 2, 1, 1};
              for (int k = 0; k < 9; k++) EXPECT_EQ(p->layout[k], layout[k]) << k;
              // Rows relative to the pivot's first row: the inner field's items make none.
              EXPECT_EQ(Indexes(p->rowHeadings[0]), "2,4");
              EXPECT_EQ(Indexes(p->rowHeadings[1]), "");
              EXPECT_EQ(Indexes(p->grandTotalRow), "6");
              EXPECT_EQ(Indexes(p->grandTotalColumn), "3");
              EXPECT_EQ(Indexes(p->firstColumnSubTotal), "0");
              EXPECT_EQ(Blocks(p->columnHeadings[0]), "1:1 1:2 1:3");
              EXPECT_EQ(Blocks(p->columnSubTotals[0]), "3:2"); // absolute: the header row, column C
              EXPECT_EQ(Blocks(p->tabularRowHeadings[0]), "");
            }),
            0);
}

// Tabular form: the outer row field heads its column in every row but the
// subtotal and blank rows; the subtotal and blank rows are listed; an unknown
// item type is a data item.
TEST_F(SsmlPivot, TabularLayout) {
  write("", "compact=\"0\" outline=\"0\"",
        "<location ref=\"A1:C8\" firstHeaderRow=\"1\" firstDataRow=\"1\" firstDataCol=\"2\"/>"
        "<rowFields count=\"2\"><field x=\"0\"/><field x=\"1\"/></rowFields>"
        "<rowItems count=\"7\"><i/><i r=\"1\"/><i t=\"sum\"/><i t=\"blank\"/><i/><i t=\"grand\"/>"
        "<i t=\"bogus\"/></rowItems>" +
            std::string(PivotStyle));
  EXPECT_EQ(withTable([](CompactTable *t, const Ssml_Context *) {
              const CompactTable_TblInfo *area = PivotArea(t);
              ASSERT_NE(area, nullptr);
              const CompactTable_Tbl_Pivot *p = area->pivot;
              EXPECT_EQ(p->layout[3], 2);
              EXPECT_EQ(Blocks(p->tabularRowHeadings[0]), "1:0 2:0 5:0 6:0 7:0");
              EXPECT_EQ(Indexes(p->rowSubTotals[0]), "3");
              EXPECT_EQ(Blocks(p->blankRows), "4:0");
              EXPECT_EQ(Indexes(p->grandTotalRow), "6");
              EXPECT_EQ(Indexes(p->rowHeadings[0]), ""); // tabular form lists no plain headings
            }),
            0);
}

// A subtotal at the top of its group (repeat 0) followed by a deeper
// subtotal takes the group's subtotal back and closes the list.
TEST_F(SsmlPivot, SubtotalAtTopWithdrawn) {
  write("", "",
        "<location ref=\"A1:B6\" firstHeaderRow=\"1\" firstDataRow=\"1\" firstDataCol=\"1\"/>"
        "<rowFields count=\"3\"/><rowItems count=\"4\"><i t=\"sum\"/><i r=\"1\" t=\"sum\"/><i t=\"sum\"/>"
        "</rowItems>" + std::string(PivotStyle));
  EXPECT_EQ(withTable([](CompactTable *t, const Ssml_Context *) {
              const CompactTable_TblInfo *area = PivotArea(t);
              ASSERT_NE(area, nullptr);
              EXPECT_EQ(Indexes(area->pivot->rowSubTotals[0]), "");
              EXPECT_EQ(Indexes(area->pivot->rowSubTotals[1]), "");
            }),
            0);
}

// Hostile counts and ranges end without lists past the cap, and a pivot
// without a style name registers no layout.
TEST_F(SsmlPivot, HostileCountsAndNoStyle) {
  struct Case {
    std::string body;
    bool registered;
  } cases[] = {
      {"<location ref=\"A2:XFD1048576\" firstHeaderRow=\"99999999999\" firstDataRow=\"-5\" firstDataCol=\"9\"/>"
       "<colFields count=\"2000000000\"/><rowItems count=\"4000000000\"><i r=\"99\" t=\"blank\"/></rowItems>" +
           std::string(PivotStyle),
       true},
      {"<location ref=\"B2:C3\" firstDataRow=\"1\" firstDataCol=\"1\"/><colFields count=\"900\"/>"
       "<colItems><i t=\"sum\" r=\"7\"/><i/><i/><i/></colItems><pivotTableStyleInfo showRowHeaders=\"1\"/>",
       false},
  };
  for (const Case &k : cases) {
    write("", "", k.body);
    EXPECT_EQ(withTable([&](CompactTable *t, const Ssml_Context *) {
                EXPECT_EQ(PivotArea(t) != nullptr, k.registered) << k.body;
              }),
              0)
        << k.body;
  }
}

} // namespace

namespace {

int CountPaths(Edr_Obj group) {
  int n = 0;
  for (Edr_Obj o = Edr_getFirstObjectInGroup(group); o != nullptr; o = Edr_getNextObjectInGroup(o)) {
    if (Edr_getObjectType(o) == Edr_ObjectType_Path) n++;
    else if (Edr_getObjectType(o) == Edr_ObjectType_Group) n += CountPaths(o);
  }
  return n;
}

} // namespace

namespace {

// Notes of a sheet: a note the sheet shows is drawn, a hidden one is not;
// each comment's cell gets its mark.
TEST_F(SsmlSheet, NotesShownOrMarked) {
  auto note = [](int row, int column, bool shown) {
    return std::string("<v:shape type=\"#t202\" style=\"position:absolute;width:100pt;height:50pt;visibility:") +
           (shown ? "visible" : "hidden") + "\"><x:ClientData ObjectType=\"Note\"><x:Anchor>" +
           std::to_string(column + 1) + ", 15, " + std::to_string(row) + ", 2, " + std::to_string(column + 3) +
           ", 15, " + std::to_string(row + 4) + ", 16</x:Anchor><x:Row>" + std::to_string(row) + "</x:Row><x:Column>" +
           std::to_string(column) + "</x:Column>" + (shown ? "<x:Visible/>" : "") + "</x:ClientData></v:shape>";
  };
  struct Case {
    bool firstShown, secondShown;
    int paths; // shown notes' outlines and the two marks
  } cases[] = {{false, false, 2}, {false, true, 3}, {true, true, 4}};
  for (const Case &k : cases) {
    std::string vml = "<xml xmlns:v=\"urn:schemas-microsoft-com:vml\" xmlns:x=\"urn:schemas-microsoft-com:office:excel\">"
                      "<v:shapetype id=\"t202\" coordsize=\"21600,21600\" path=\"m,l,21600r21600,l21600,xe\"/>" +
                      note(1, 1, k.firstShown) + note(3, 2, k.secondShown) + "</xml>";
    std::string comments = std::string("<?xml version=\"1.0\"?><comments ") + SsmlNs() +
                           "><commentList><comment ref=\"B2\"><text><t>a</t></text></comment>"
                           "<comment ref=\"C4\"><text><t>b</t></text></comment></commentList></comments>";
    writeWorkbook(WorkbookPart("<sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets>"),
                  {{"rId1=/xl/ws1.xml:worksheet",
                    std::string("<?xml version=\"1.0\"?><worksheet ") + SsmlNs() +
                        "><sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row></sheetData>"
                        "<legacyDrawing r:id=\"v1\"/></worksheet>"},
                   {"!/xl/_rels/ws1.xml.rels",
                    SheetRels(Rel("v1", "vmlDrawing", "v1.vml") + Rel("c1", "comments", "comments1.xml"))},
                   {"!/xl/comments1.xml", comments},
                   {"!/xl/v1.vml", vml}});
    int paths = -1;
    EXPECT_EQ(translate([&](const Ssml_Context *c) { paths = CountPaths(Edr_getRootGroup(c->ooxml->document)); }), 0);
    EXPECT_EQ(paths, k.paths) << k.firstShown << k.secondShown;
  }
}

// The K lines of DumpSheets, each from its offset on.
std::string CommentLines(const CompactTable_Workbook *wb, size_t offset) {
  std::istringstream in(DumpSheets(wb));
  std::string line, out;
  while (std::getline(in, line))
    if (line.rfind("K\t", 0) == 0) out += line.substr(offset) + "\n";
  return out;
}

// The texts of the document's text objects, depth first, each after the
// marks of its run's inline rule: "*" bold, "/" italic, "!" red.
void NoteTexts(Edr *doc, Edr_Obj group, std::string &out, const std::string &marks = "") {
  Edr_Obj o = nullptr;
  Edr_Obj_getFirstChild(doc, group, &o);
  while (o != nullptr) {
    if (Edr_getObjectType(o) == Edr_ObjectType_Group) {
      std::string own;
      Edr_StyleRule *rule = nullptr;
      Edr_Obj_getGroupInlineStyleRule(doc, o, &rule);
      if (rule != nullptr) {
        const Edr_Style_Property *weight = Edr_StyleRule_getProperty(rule, Edr_StyleP_FontWeight);
        const Edr_Style_Property *style = Edr_StyleRule_getProperty(rule, Edr_StyleP_FontStyle);
        const Edr_Style_Property *colour = Edr_StyleRule_getProperty(rule, Edr_StyleP_Color);
        int bold = weight != nullptr ? Edr_Style_getPropertyValue(weight) : 0;
        if (bold == Edr_StyleV_Bold || bold == Edr_StyleV_W700) own += "*";
        if (style != nullptr && Edr_Style_getPropertyValue(style) == Edr_StyleV_Italic) own += "/";
        const uint8_t *rgba = colour != nullptr ? Edr_Style_getPropertyColor(colour) : nullptr;
        if (rgba != nullptr && rgba[0] == 255 && rgba[1] == 0 && rgba[2] == 0) own += "!";
        Edr_StyleRule_destroy(rule);
      }
      NoteTexts(doc, o, out, own.empty() ? marks : own);
    } else if (const Edr_Text *t = Edr_getObjectType(o) == Edr_ObjectType_Text ? Edr_getTextData(o) : nullptr) {
      out += marks;
      for (int32_t i = 0; i < t->length; i++) out += t->chars[i] == 11 ? '|' : (char)t->chars[i];
      out += "\n";
    }
    Edr_Obj next = nullptr;
    Edr_Obj_getNextSibling(doc, o, &next);
    Edr_Obj_releaseHandle(doc, o);
    o = next;
  }
}

// Comments written by openpyxl (one in rich text): authors and texts as
// openpyxl reads them; shown notes carry their comment's formatted text;
// without a VML drawing no note is drawn but each comment's cell is marked.
TEST_F(SsmlSheet, CommentsAsOpenpyxlReadsThem) {
  std::string script = std::string(KELDA_SOURCE_DIR) + "/libraries/spreadsheetml/tests/xlsx_comments.py";
  if (RunCommand("/usr/bin/python3 -c 'import openpyxl; print(1)'") != "1\n") GTEST_SKIP() << "no openpyxl";
  RunCommand("/usr/bin/python3 '" + script + "' make '" + dir + "'");
  const struct {
    const char *file;
    const char *texts; // NoteTexts of the document
    int paths;         // note outlines and marks
  } cases[] = {
      {"notes.xlsx", "Plain note text by Alice\n*!Bob:\n|rich \n/italic big\n", 4},
      {"novml.xlsx", "", 2},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.file);
    std::string expected = RunCommand("/usr/bin/python3 '" + script + "' dump '" + dir + "/" + k.file + "'");
    ASSERT_NE(expected, "");
    copyPackage(dir + "/" + k.file);
    std::string ours, texts;
    int paths = -1;
    EXPECT_EQ(translate([&](const Ssml_Context *c) {
                ours = CommentLines(c->workbook, 2);
                Edr_Obj root = Edr_getRootGroup(c->ooxml->document);
                NoteTexts(c->ooxml->document, root, texts);
                paths = CountPaths(root);
              }),
              0);
    EXPECT_EQ(ours, expected);
    EXPECT_EQ(texts, k.texts);
    EXPECT_EQ(paths, k.paths);
  }
}

// The first comment of a cell stands, one without a ref is left out, an
// author past the list is none, phonetic text is not the comment's, a huge
// text is cut; a ref that is no reference (or names a cell outside the
// sheet) stops the import.
TEST_F(SsmlSheet, BadCommentsLeftOutOrRefused) {
  const std::string huge(100000, 'x');
  const struct {
    std::string list;
    int result;
    std::string comments; // DumpSheets lines of K
  } cases[] = {
      {"<comment ref=\"B2\" authorId=\"5\"><text><t>far</t></text></comment>"
       "<comment ref=\"B2\" authorId=\"0\"><text><t>again</t></text></comment>"
       "<comment authorId=\"0\"><text><t>nowhere</t></text></comment>"
       "<comment ref=\"C3\" authorId=\"x\"><text><r><t>ke</t></r><rPh sb=\"0\" eb=\"1\"><t>yomi</t></rPh>"
       "<r><rPr><b/></rPr><t>pt</t></r></text></comment>"
       "<comment ref=\"D4\" authorId=\"0\"/>",
       0, "K\tS\tB2\t\tfar\nK\tS\tC3\t\tkept\nK\tS\tD4\tA\t\n"},
      {"<comment ref=\"E5\" authorId=\"0\"><text><t>" + huge + "</t><r><t>more</t></r></text></comment>", 0,
       "K\tS\tE5\tA\t" + huge.substr(0, 32767) + "\n"},
      {"<comment ref=\"junk\"><text><t>x</t></text></comment>", Ssml_Err_BadReference, ""},
      {"<comment ref=\"XFE1\"><text><t>wide</t></text></comment>", Ssml_Err_BadReference, ""},
      {"<comment ref=\"A1048577\"><text><t>deep</t></text></comment>", Ssml_Err_BadReference, ""},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.list.substr(0, 200));
    writeWorkbook(WorkbookPart("<sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets>"),
                  {{"rId1=/xl/ws1.xml:worksheet",
                    std::string("<?xml version=\"1.0\"?><worksheet ") + SsmlNs() +
                        "><sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row></sheetData></worksheet>"},
                   {"!/xl/_rels/ws1.xml.rels", SheetRels(Rel("c1", "comments", "comments1.xml"))},
                   {"!/xl/comments1.xml", std::string("<?xml version=\"1.0\"?><comments ") + SsmlNs() +
                                              "><authors><author>A</author></authors><commentList>" + k.list +
                                              "</commentList></comments>"}});
    std::string ours;
    int paths = -1;
    EXPECT_EQ(translate([&](const Ssml_Context *c) {
                ours = CommentLines(c->workbook, 0);
                paths = CountPaths(Edr_getRootGroup(c->ooxml->document));
              }),
              k.result);
    if (k.result != 0) continue;
    EXPECT_EQ(ours, k.comments);
    // One mark for each comment kept.
    EXPECT_EQ(paths, (int)std::count(k.comments.begin(), k.comments.end(), '\n'));
  }
}

} // namespace

namespace {

// Lines of a sheet's texts, cells joined by tabs, each line's trailing
// tabs and the trailing empty lines dropped.
std::vector<std::string> TrimmedLines(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    while (!line.empty() && (line.back() == '\t' || line.back() == '\r')) line.pop_back();
    lines.push_back(line);
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

// The texts each cell of the sheet shows, as the sheet's number formats
// give them.
std::string ShownTexts(CompactTable *t) {
  std::string out;
  int32_t rows = t->sizes->rowCount, columns = t->sizes->columnCount;
  if ((int64_t)rows * columns > 4000000) return "";
  for (int32_t r = 0; r < rows; r++) {
    std::string line;
    for (int32_t c = 0; c < columns; c++) {
      const uint16_t *text = nullptr;
      CompactTable_getFormattedCellValue(t, r, c, nullptr, &text, nullptr);
      if (c > 0) line += '\t';
      if (text != nullptr) line += Utf8Of(text);
    }
    out += line + "\n";
  }
  return out;
}

// Where our texts and the peer's may differ, and why.
struct TextException {
  const char *file;
  int sheet; // -1 every sheet
  const char *reason;
};

const TextException TextExceptions[] = {
    // General numbers: the peer shortens them to fit its own column widths
    // (0.05 shows as 0.1, 2.05 as 2); the sheet gives every digit.
    {"DataValidations-49244.xlsx", 0, "General shortened to the peer's column widths"},
    // Likewise in narrow columns: the peer shows 10 as 1E+01 and writes its
    // minus as U+2212.
    {"conditional_formatting_multiple_ranges.xlsx", 0, "General shortened to the peer's column widths"},
    // Built-in format 14 is the locale's short date: ours gives day first
    // (the test locale), the peer month first with a two-digit year.
    {"noSharedStringTable.xlsx", 0, "the short date follows the locale"},
};

const char *ExceptionFor(const std::string &file, int sheet) {
  for (const TextException &e : TextExceptions)
    if (file == e.file && (e.sheet < 0 || e.sheet == sheet)) return e.reason;
  return nullptr;
}

} // namespace

namespace {

// Every corpus worksheet shows, cell by cell, the texts the peer's export
// of formatted values gives, apart from the listed exceptions.
TEST_F(SsmlSheet, CorpusTextsAgreeWithSsconvert) {
  std::string folder = std::string(KELDA_CORPUS_DIR) + "/xlsx";
  DIR *d = opendir(folder.c_str());
  if (d == nullptr) GTEST_SKIP() << "no corpus";
  if (access("/usr/bin/ssconvert", X_OK) != 0) {
    closedir(d);
    GTEST_SKIP() << "ssconvert is not installed";
  }
  std::vector<std::string> files;
  while (dirent *e = readdir(d))
    if (strstr(e->d_name, ".xlsx") != nullptr) files.push_back(e->d_name);
  closedir(d);
  std::sort(files.begin(), files.end());
  int compared = 0, excepted = 0;
  for (const std::string &name : files) {
    RunCommand("rm -f '" + dir + "'/shown_*.txt; /usr/bin/ssconvert -S --export-type=Gnumeric_stf:stf_assistant "
               "-O 'format=preserve separator=\"\t\" quoting-mode=never eol=unix' '" + folder + "/" + name + "' '" +
               dir + "/shown_%n.txt' >/dev/null 2>&1");
    copyPackage(folder + "/" + name);
    std::vector<std::string> ours;
    int err = translate([&](const Ssml_Context *c) {
      if (c->workbook == nullptr) return;
      for (CompactTable_Worksheet *w = c->workbook->sheets; w != nullptr; w = w->next)
        ours.push_back(w->kind == CompactTable_SheetKind_Worksheet && w->content != nullptr
                           ? ShownTexts((CompactTable *)w->content)
                           : std::string("\x01"));
    });
    if (err != 0) continue;
    for (size_t n = 0; n < ours.size(); n++) {
      std::string theirs = Slurped(dir + "/shown_" + std::to_string(n) + ".txt");
      if (ours[n] == "\x01" || access((dir + "/shown_" + std::to_string(n) + ".txt").c_str(), R_OK) != 0) continue;
      if (const char *why = ExceptionFor(name, (int)n)) {
        printf("  %s sheet %zu excepted: %s\n", name.c_str(), n, why);
        excepted++;
        continue;
      }
      std::vector<std::string> a = TrimmedLines(ours[n]), b = TrimmedLines(theirs);
      int shown = 0;
      for (size_t i = 0; i < std::max(a.size(), b.size()) && shown < 3; i++) {
        std::string x = i < a.size() ? a[i] : "", y = i < b.size() ? b[i] : "";
        if (x != y) {
          ADD_FAILURE() << name << " sheet " << n << " row " << i + 1 << "\n ours:   " << Esc(x) << "\n theirs: " << Esc(y);
          shown++;
        }
      }
      compared++;
    }
  }
  printf("xlsx texts: %d sheets compared with ssconvert, %d excepted\n", compared, excepted);
  EXPECT_GT(compared, 10);
}

} // namespace

// A cell format made while the workbook is read (here by merging cells)
// copies its model's font record; the import frees each record once.
TEST_F(SsmlSheet, FormatsMadeWhileReadingShareFontRecords) {
  writeSheet("<sheetData><row r=\"1\"><c r=\"A1\"><v>3</v></c><c r=\"I1\"><v>2.5</v></c></row></sheetData>");
  EXPECT_EQ(withTable([&](CompactTable *t, const Ssml_Context *) {
              int before = t->workbook->xfCount;
              CompactTable_MergeArea m = {7, 0, 8, 0}; // H1:I1
              EXPECT_EQ(CompactTable_addMergeArea(ctx, t, &m, 0), 0);
              EXPECT_GT(t->workbook->xfCount, before);
              EXPECT_EQ(t->workbook->xfs[t->workbook->xfCount - 1].fontRef, t->workbook->xfs[0].fontRef);
            }),
            0);
  // A second free of a shared record would have broken the heap by now.
  for (int i = 0; i < 64; i++) Pal_Mem_free(Pal_Mem_malloc(32 + 16 * i));
}

namespace {

// Every cell of the table with what it shows and how (its rule named by the
// first cell of an equal rule, as rule indexes follow the order the rules
// were made in), and every border line's segments.
std::string DumpCellsAndLines(CompactTable *t) {
  std::ostringstream out;
  const CompactTable_CellStore *st = t->store;
  const CompactTable_CellRules *rules = t->workbook->cellRules;
  std::vector<std::pair<const Edr_StyleRule *, int32_t>> seen;
  auto ruleName = [&](int32_t index, uint16_t rule) {
    const Edr_StyleRule *r = rules != nullptr && rule < rules->count ? rules->rules[rule] : nullptr;
    for (const auto &s : seen)
      if (s.first == r || (s.first != nullptr && r != nullptr && Edr_StyleRule_areRulesEqual(s.first, r)))
        return s.second;
    seen.push_back({r, index});
    return index;
  };
  for (int32_t i = 0; i < st->count; i++) {
    CompactTable_CellData copy;
    const CompactTable_CellData *c = CompactTable_CellStore_read(st, i, &copy);
    out << Ref(c->row, c->column) << " type " << (int)c->type << " xf " << c->xfIndex << " font " << c->fontIndex
        << " rule " << ruleName(i, c->ruleIndex) << " value " << (int)c->valueType;
    if (c->valueType == CompactTable_Value_Double) out << " " << Number(c->held.number);
    if (c->valueType == CompactTable_Value_Int || c->valueType == CompactTable_Value_Bool) out << " " << c->held.integer;
    for (const CompactTable_CellData *run = c; run != nullptr; run = CompactTable_CellData_nextRun(run))
      out << " [" << (run->text != nullptr ? Utf8Of(run->text) : "") << "]";
    if (c->type == CompactTable_CellType_SharedString && c->sharedString >= 0 &&
        c->sharedString < t->workbook->sharedStringCount) {
      const CompactTable_SharedString *string = &t->workbook->sharedStrings[c->sharedString];
      // Inline texts take their places in the order they are read.
      if (string->extra == CompactTable_SharedString_Inline) out << " inline string";
      else out << " string " << c->sharedString;
      out << (c->text == string->text ? " its text" : " a text of its own") << " used " << string->references;
    }
    uint16_t *made = nullptr;
    if (c->type == CompactTable_CellType_Number && CompactTable_numberCellText(t, c, &made) == 0 && made != nullptr)
      out << " shows " << Utf8Of(made);
    Pal_Mem_free(made);
    out << "\n";
  }
  auto line = [&](const char *kind, int32_t at, const CompactTable_BorderLine *l) {
    out << kind << at << ":";
    for (int32_t s = 0; s < l->count; s++)
      out << " " << l->segments[s].first << "-" << l->segments[s].last << "/" << l->segments[s].style;
    out << "\n";
  };
  for (int32_t r = 0; r <= t->sizes->rowCount; r++) line("row", r, CompactTable_BorderLists_row(t->borders, r));
  for (int32_t c = 0; c <= t->sizes->columnCount; c++) line("column", c, &t->borders->vertical[c]);
  return out.str();
}

} // namespace

namespace {

// The sheet data of rows 1 to rows, each made by row: in order, with the
// first row last, and in a shuffled order; each ended by tail.
struct SheetOrders {
  static const int Count = 3;
  std::string sheets[Count];
  static const char *name(int k) { return k == 0 ? "in order" : k == 1 ? "the first row last" : "rows shuffled"; }
};
SheetOrders rowsInAndOutOfOrder(const std::function<std::string(int)> &row, int rows, const std::string &tail) {
  SheetOrders o = {{"<sheetData>", "<sheetData>", "<sheetData>"}};
  for (int r = 1; r <= rows; r++) o.sheets[0] += row(r);
  for (int r = 2; r <= rows; r++) o.sheets[1] += row(r);
  o.sheets[1] += row(1);
  std::vector<int> order;
  for (int r = 1; r <= rows; r++) order.push_back(r);
  uint32_t seed = 2024;
  for (int i = rows - 1; i > 0; i--) {
    seed = seed * 1103515245u + 12345u;
    std::swap(order[i], order[(seed >> 8) % (uint32_t)(i + 1)]);
  }
  for (int r : order) o.sheets[2] += row(r);
  for (std::string &sheet : o.sheets) sheet += tail;
  return o;
}

int32_t numberChunksOf(const CompactTable_CellStore *st) {
  int32_t n = 0;
  for (int32_t c = 0; st->chunks != nullptr && c < st->chunkCount; c++) n += st->chunks[c].cells == nullptr;
  return n;
}

} // namespace

// Numbers of plain formats are packed into runs of their values as they are
// read, in order or not; the table is the one built from the same cells read
// out of order, cell for cell and line for line: in merge areas,
// beside borders, centred text and texts, after formulas, with rows of a
// style of their own.
TEST_F(SsmlSheet, PackedNumbersBuildTheTableTheirRecordsBuild) {
  // XF 1: two decimals; 2: two sections with a colour; 3: a thin border;
  // 4: centre across; 5: a fill.
  std::string styles =
      "<numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"0.0;[Red]-0.0\"/></numFmts>"
      "<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>"
      "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
      "<fill><patternFill patternType=\"solid\"><fgColor rgb=\"FFFFFF00\"/></patternFill></fill></fills>"
      "<borders count=\"2\"><border/><border><left style=\"thin\"/><bottom style=\"thin\"/></border></borders>"
      "<cellXfs count=\"6\"><xf/><xf numFmtId=\"2\" applyNumberFormat=\"1\"/>"
      "<xf numFmtId=\"164\" applyNumberFormat=\"1\"/><xf borderId=\"1\" applyBorder=\"1\"/>"
      "<xf applyAlignment=\"1\"><alignment horizontal=\"centerContinuous\"/></xf><xf fillId=\"1\" applyFill=\"1\"/>"
      "</cellXfs>";
  auto row = [](int r) {
    std::string cells;
    auto c = [&](int column, const std::string &attrs, const std::string &inner) {
      cells += "<c r=\"" + Ref(r - 1, column) + "\"" + attrs + ">" + inner + "</c>";
    };
    if (r == 200) {
      c(0, " s=\"4\" t=\"inlineStr\"", "<is><t>centred</t></is>");
      c(1, " s=\"4\"", "");
      c(2, " s=\"4\"", "");
    }
    for (int column = r == 200 ? 3 : 0; column < 9; column++) {
      std::string v = "<v>" + std::to_string(r * 10 + column) + (column % 3 == 1 ? ".25" : "") + "</v>";
      if (column == 4) c(column, " s=\"2\"", "<v>-" + std::to_string(r) + "</v>");
      else if (column == 6 && r % 7 == 0) c(column, " s=\"3\"", v);
      else if (column == 7 && r % 5 == 0) c(column, " t=\"inlineStr\"", "<is><t>t" + std::to_string(r) + "</t></is>");
      else if (column == 8 && r == 400) c(column, "", "<f>A400*2</f><v>8000</v>");
      else if (column == 8 && r % 11 == 0) c(column, " t=\"b\"", "<v>1</v>");
      else c(column, column == 2 ? " s=\"1\"" : "", v);
    }
    return "<row r=\"" + std::to_string(r) + "\"" + (r == 500 ? " s=\"5\" customFormat=\"1\"" : "") + ">" + cells +
           "</row>";
  };
  const int Rows = 600;
  std::string tail = "</sheetData><mergeCells count=\"2\"><mergeCell ref=\"B100:C101\"/><mergeCell ref=\"D300:F300\"/>"
                     "</mergeCells>";
  const SheetOrders data = rowsInAndOutOfOrder(row, Rows, tail);
  std::string dumps[SheetOrders::Count];
  int32_t chunks[SheetOrders::Count] = {};
  for (int k = 0; k < SheetOrders::Count; k++) {
    SCOPED_TRACE(SheetOrders::name(k));
    writeSheet(data.sheets[k], styles);
    EXPECT_EQ(withTable([&](CompactTable *t, const Ssml_Context *) {
                EXPECT_EQ(t->store->flat, nullptr);
                chunks[k] = numberChunksOf(t->store);
                dumps[k] = DumpCellsAndLines(t);
              }),
              0);
    EXPECT_GT(chunks[k], 10);
    EXPECT_EQ(chunks[k], chunks[0]);
    EXPECT_EQ(dumps[k], dumps[0]);
  }
  // What the dump says holds: the numbers packed in a merge area show their
  // texts, made up front; outside one a number's text is made when shown.
  EXPECT_NE(dumps[0].find("B100 type 1 xf 0 font 0 rule 0 value 3 1001.25 [1001.25]\n"), std::string::npos);
  EXPECT_NE(dumps[0].find("C100 type 1 xf 1 font 0 rule 0 value 2 1002 [1002.00]\n"), std::string::npos);
  EXPECT_NE(dumps[0].find("C102 type 5 xf 1 font 0 rule 0 value 2 1022 [] shows 1022.00\n"), std::string::npos);
}

// Shared strings in the columns between numbers are packed with them, read
// in order or not; the table is the one built from the same cells read out
// of order, cell for
// cell (each string's text and uses too) and line for line: beside a
// string with runs, texts of the text format, bordered ones and one in a
// merge area.
TEST_F(SsmlSheet, PackedStringsBuildTheTableTheirRecordsBuild) {
  // XF 1: the text format; 2: a thin border.
  std::string styles =
      "<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>"
      "<fills count=\"1\"><fill><patternFill patternType=\"none\"/></fill></fills>"
      "<borders count=\"2\"><border/><border><left style=\"thin\"/><bottom style=\"thin\"/></border></borders>"
      "<cellXfs count=\"3\"><xf/><xf numFmtId=\"49\" applyNumberFormat=\"1\"/><xf borderId=\"1\" applyBorder=\"1\"/>"
      "</cellXfs>";
  std::string sst = "<si><t>north</t></si><si><t>south</t></si><si><t>east</t></si><si><t>west</t></si>"
                    "<si><r><rPr><b/></rPr><t>bold</t></r><r><t> plain</t></r></si>";
  auto row = [](int r) {
    std::string cells;
    for (int column = 0; column < 8; column++) {
      std::string ref = Ref(r - 1, column);
      if (column % 2 == 1) {
        cells += "<c r=\"" + ref + "\"><v>" + std::to_string(r * 8 + column) + "</v></c>";
        continue;
      }
      int xf = column == 2 && r % 4 == 0 ? 1 : column == 4 && r % 9 == 0 ? 2 : 0;
      cells += "<c r=\"" + ref + "\"" + (xf != 0 ? " s=\"" + std::to_string(xf) + "\"" : "") + " t=\"s\"><v>" +
               std::to_string((r + column) % 5) + "</v></c>";
    }
    return "<row r=\"" + std::to_string(r) + "\">" + cells + "</row>";
  };
  const int Rows = 600;
  std::string tail = "</sheetData><mergeCells count=\"1\"><mergeCell ref=\"C50:D51\"/></mergeCells>";
  const SheetOrders data = rowsInAndOutOfOrder(row, Rows, tail);
  std::string dumps[SheetOrders::Count];
  for (int k = 0; k < SheetOrders::Count; k++) {
    SCOPED_TRACE(SheetOrders::name(k));
    writeSheet(data.sheets[k], styles, sst);
    EXPECT_EQ(withTable([&](CompactTable *t, const Ssml_Context *) {
                const CompactTable_CellStore *st = t->store;
                int32_t packedStrings = 0;
                CompactTable_CellData copy;
                for (int32_t i = 0; i < st->count; i++)
                  packedStrings += CompactTable_CellStore_inRuns(st, i) &&
                                   CompactTable_CellStore_read(st, i, &copy)->type == CompactTable_CellType_SharedString;
                EXPECT_GT(packedStrings, Rows * 4 * 3 / 4);
                dumps[k] = DumpCellsAndLines(t);
              }),
              0);
    EXPECT_EQ(dumps[k], dumps[0]);
  }
  EXPECT_NE(dumps[0].find("A1 type 128 xf 0 font 0 rule 0 value 5 [south] string 1 its text used "), std::string::npos);
  EXPECT_NE(dumps[0].find("[bold] [ plain]"), std::string::npos);
}

// A corpus workbook read with its rows shuffled and every other row's cells
// backwards builds the sheets its original builds, cell for cell and line
// for line, with as many chunks of packed cells.
TEST_F(SsmlSheet, ShuffledCorpusSheetsBuildTheTablesOfTheirOriginals) {
  std::string folder = std::string(KELDA_CORPUS_DIR) + "/xlsx";
  DIR *d = opendir(folder.c_str());
  if (d == nullptr) GTEST_SKIP() << "no corpus";
  std::vector<std::string> files;
  while (dirent *e = readdir(d))
    if (strstr(e->d_name, ".xlsx") != nullptr) files.push_back(e->d_name);
  closedir(d);
  std::sort(files.begin(), files.end());
  std::string script = std::string(KELDA_SOURCE_DIR) + "/libraries/spreadsheetml/tests/xlsx_shuffle.py";
  std::string shuffled = dir + "/shuffled.xlsx";
  int compared = 0;
  for (const std::string &name : files) {
    SCOPED_TRACE(name);
    std::string path = folder + "/" + name;
    if (atoi(RunCommand("/usr/bin/python3 '" + script + "' '" + path + "' '" + shuffled + "' 2>/dev/null").c_str()) == 0)
      continue;
    std::vector<std::string> dumps[2];
    int32_t chunks[2] = {};
    int errs[2] = {};
    for (int k = 0; k < 2; k++) {
      copyPackage(k == 0 ? path : shuffled);
      errs[k] = translate([&](const Ssml_Context *c) {
        if (c->workbook == nullptr) return;
        for (CompactTable_Worksheet *w = c->workbook->sheets; w != nullptr; w = w->next) {
          if (w->kind != 0 || w->content == nullptr) continue;
          CompactTable *t = (CompactTable *)w->content;
          chunks[k] += numberChunksOf(t->store);
          dumps[k].push_back(DumpCellsAndLines(t));
        }
      });
    }
    EXPECT_EQ(errs[1], errs[0]);
    EXPECT_EQ(chunks[1], chunks[0]);
    ASSERT_EQ(dumps[1].size(), dumps[0].size());
    for (size_t i = 0; i < dumps[0].size(); i++) EXPECT_TRUE(dumps[1][i] == dumps[0][i]) << "sheet " << i;
    compared += errs[0] == 0;
  }
  if (compared == 0) GTEST_SKIP() << "no workbook of the corpus could be shuffled";
}

// Cell borders of a sheet without turned text are laid a run at a time;
// a sheet whose styles turn text (here an XF no cell uses) lays them a
// cell at a time. The two give every line the same segments, over cells of
// many border styles and colours whose sides meet (ranked), styled rows
// and columns beneath them, gaps, a centred span and a merge area.
TEST_F(SsmlSheet, CellBordersInRunsMatchThemLaidOneByOne) {
  const char *styles[] = {"thin", "medium", "thick", "dashed", "double", "dotted", "hair"};
  const char *colours[] = {"FF000000", "FFFF0000", "FF0000FF"};
  uint32_t seed = 7;
  auto next = [&](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  std::string borders = "<border/>";
  for (int i = 0; i < 20; i++) {
    borders += "<border>";
    for (const char *side : {"left", "right", "top", "bottom"})
      borders += next(10) < 6 ? std::string("<") + side + " style=\"" + styles[next(7)] + "\"><color rgb=\"" +
                                    colours[next(3)] + "\"/></" + side + ">"
                              : std::string("<") + side + "/>";
    borders += "</border>";
  }
  std::string xfs = "<xf/>";
  for (int i = 1; i <= 20; i++) xfs += "<xf borderId=\"" + std::to_string(i) + "\" applyBorder=\"1\"/>";
  xfs += "<xf borderId=\"3\" applyBorder=\"1\" applyAlignment=\"1\"><alignment horizontal=\"centerContinuous\"/></xf>";
  std::string rows;
  for (int r = 1; r <= 120; r++) {
    bool styled = r % 17 == 0;
    rows += "<row r=\"" + std::to_string(r) + "\"" + (styled ? " s=\"5\" customFormat=\"1\"" : "") + ">";
    for (int c = 0; c < 10; c++) {
      if (next(7) == 0) continue;
      std::string ref = Ref(r - 1, c);
      if (r % 40 == 3 && c < 4) {
        rows += "<c r=\"" + ref + "\" s=\"21\"" + (c == 0 ? "><v>1</v></c>" : "/>");
        continue;
      }
      int style = next(3) == 0 ? 0 : 1 + (int)(next(2) == 0 ? next(20) : (r / 6 + c / 3) % 20);
      rows += "<c r=\"" + ref + "\" s=\"" + std::to_string(style) + "\"><v>" + std::to_string(r * 10 + c) + "</v></c>";
    }
    rows += "</row>";
  }
  const std::string body = "<cols><col min=\"4\" max=\"5\" style=\"7\"/></cols><sheetData>" + rows +
                           "</sheetData><mergeCells><mergeCell ref=\"B50:C52\"/></mergeCells>";
  auto lines = [&](const std::string &moreXfs) {
    int count = 22 + (moreXfs.empty() ? 0 : 1);
    writeSheet(body, "<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>"
                     "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill><fill><patternFill "
                     "patternType=\"gray125\"/></fill></fills><borders count=\"21\">" +
                         borders + "</borders><cellXfs count=\"" + std::to_string(count) + "\">" + xfs + moreXfs +
                         "</cellXfs>");
    std::vector<std::string> out;
    EXPECT_EQ(withTable([&](CompactTable *t, const Ssml_Context *) {
                auto text = [](const CompactTable_BorderLine &e) {
                  std::string o;
                  for (int i = 0; i < e.count; i++) {
                    const CompactTable_BorderSegment &g = e.segments[i];
                    o += " " + std::to_string(g.first) + "-" + std::to_string(g.last) + ":" + std::to_string(g.style) +
                         "#" + std::to_string(g.colourIndex);
                    for (int b = 0; b < 4; b++) o += "." + std::to_string(g.colour[b]);
                  }
                  return o;
                };
                for (int32_t c = 0; c <= t->sizes->columnCount; c++) out.push_back("v" + text(t->borders->vertical[c]));
                for (int32_t r = 0; r <= t->sizes->rowCount; r++)
                  out.push_back("h" + text(*CompactTable_BorderLists_row(t->borders, r)));
              }),
              0);
    return out;
  };
  std::vector<std::string> inRuns = lines(""), oneByOne = lines("<xf applyAlignment=\"1\"><alignment textRotation=\"45\"/></xf>");
  ASSERT_EQ(inRuns.size(), oneByOne.size());
  ASSERT_GT(inRuns.size(), 100u);
  for (size_t i = 0; i < inRuns.size(); i++) EXPECT_EQ(inRuns[i], oneByOne[i]) << "line " << i;
}

// A bordered grid's cells lay their lines without an allocation for each
// row line (its two horizontal lines were stored a line at a time).
TEST_F(SsmlSheet, BorderedGridLaysItsLinesWithoutAnAllocationPerRow) {
  const int Rows = 4000;
  std::string rows;
  for (int r = 1; r <= Rows; r++) {
    rows += "<row r=\"" + std::to_string(r) + "\">";
    for (int c = 0; c < 8; c++) rows += "<c r=\"" + Ref(r - 1, c) + "\" s=\"1\"><v>" + std::to_string(r + c) + "</v></c>";
    rows += "</row>";
  }
  writeSheet("<sheetData>" + rows + "</sheetData>",
             "<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts><fills count=\"2\">"
             "<fill><patternFill patternType=\"none\"/></fill><fill><patternFill patternType=\"gray125\"/></fill>"
             "</fills><borders count=\"2\"><border/><border><left style=\"thin\"/><right style=\"thin\"/><top "
             "style=\"thin\"/><bottom style=\"thin\"/></border></borders><cellXfs count=\"2\"><xf/><xf "
             "borderId=\"1\" applyBorder=\"1\"/></cellXfs>");
  const unsigned long Most = 3000;
  run([&] { Pal_Mem_Test_failAllocation(Most, 1); });
  EXPECT_EQ(withTable([&](CompactTable *t, const Ssml_Context *) {
              EXPECT_EQ(t->sizes->rowCount, Rows);
              for (int32_t r : {0, 1, Rows / 2, Rows}) {
                const CompactTable_BorderLine *line = CompactTable_BorderLists_row(t->borders, r);
                ASSERT_GE(line->count, 1);
                EXPECT_EQ(line->segments[0].style, CompactTable_Line_Thin) << r;
                EXPECT_EQ(line->segments[0].last, 7) << r;
              }
              for (int32_t c = 0; c <= 8; c++) {
                const CompactTable_BorderLine &line = t->borders->vertical[c];
                ASSERT_GE(line.count, 1);
                EXPECT_EQ(line.segments[0].style, CompactTable_Line_Thin) << c;
                EXPECT_EQ(line.segments[0].last, Rows - 1) << c;
              }
            }),
            0);
  unsigned long refused = 0;
  run([&] {
    refused = Pal_Mem_Test_failuresInjected();
    Pal_Mem_Test_disarm();
  });
  EXPECT_EQ(refused, 0u) << Most << " allocations or more";
}
