// Every formula of the corpus workbooks with a cached result, evaluated
// over the sheet the reader builds, gives that result: the value openpyxl
// reads at the cell with data_only, the file's cached value.
#include <gtest/gtest.h>

#include <dirent.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "libraries/excel/compact_table.h"
#include "libraries/excel/formula_list.h"
#include "libraries/excel/workbook.h"
#include "libraries/formula/ssheet_error.h"
#include "libraries/formula/ssheet_evaluator.h"
#include "libraries/formula/ssheet_language.h"
#include "libraries/formula/ssheet_utils.h"
#include "libraries/spreadsheetml/tests/ssml_fixture.h"
#include "libraries/strings/containers/arraylist.h"

namespace {

// The cached values of the formula cells: "sheet\trow\tcolumn" (the
// worksheet's index, both from 0) to "kind\tvalue", kind n a number, b a
// boolean (0 or 1), e an error's text, s a text.
const char Script[] = R"(import sys, openpyxl
f = openpyxl.load_workbook(sys.argv[1])
v = openpyxl.load_workbook(sys.argv[1], data_only=True)
for i, ws in enumerate(f.worksheets):
    for row in ws.iter_rows():
        for c in row:
            if c.data_type != 'f':
                continue
            x = v.worksheets[i].cell(row=c.row, column=c.column).value
            if x is None:
                continue
            if isinstance(x, bool):
                kind, text = 'b', str(int(x))
            elif isinstance(x, (int, float)):
                kind, text = 'n', repr(float(x))
            elif isinstance(x, str) and x in ('#NULL!', '#DIV/0!', '#VALUE!', '#REF!', '#NAME?', '#NUM!', '#N/A'):
                kind, text = 'e', x
            else:
                kind, text = 's', str(x)
            print('%d\t%d\t%d\t%s\t%s' % (i, c.row - 1, c.column - 1, kind, text))
)";

// Each 16-bit unit is encoded on its own, up to a zero unit; a null pointer gives an empty string.
std::string utf8(const uint16_t *s) {
  std::string out;
  for (; s != nullptr && *s != 0; s++) {
    uint32_t c = *s;
    if (c < 0x80) {
      out += (char)c;
    } else if (c < 0x800) {
      // Two bytes: 0xE9 becomes C3 A9.
      out += (char)(0xC0 | c >> 6);
      out += (char)(0x80 | (c & 0x3F));
    } else {
      // Three bytes: 0x20AC becomes E2 82 AC.
      out += (char)(0xE0 | c >> 12);
      out += (char)(0x80 | ((c >> 6) & 0x3F));
      out += (char)(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// The value as the script writes it; the number itself in *number.
std::string described(int err, const SSheet_Value &v, double *number) {
  // A failed evaluation is described by its code alone, whatever v holds, so it can match a cached
  // error such as #DIV/0!.
  if (err != 0) return std::string("e\t") + SSheet_Error_getBoolErr(SSheet_errorValueFromCode(err))->text;
  switch (v.kind) {
  case SSheet_Kind_Integer:
  case SSheet_Kind_Number:
  // Numbers return a bare "n" without their value, so that the caller compares them within a
  // tolerance instead of digit by digit.
  case SSheet_Kind_DirectNumber: *number = SSheet_Value_getValue(&v); return "n";
  case SSheet_Kind_Boolean: return std::string("b\t") + (v.u.boolean ? "1" : "0");
  case SSheet_Kind_String: return "s\t" + utf8(v.u.string.text);
  case SSheet_Kind_Error: return std::string("e\t") + SSheet_Error_getBoolErr(v.u.error)->text;
  // An empty result counts as the number 0.
  case SSheet_Kind_Empty: *number = 0; return "n";
  // This text matches no cached entry, as those start with one letter and a tab; the test then
  // fails and shows the kind.
  default: return "kind " + std::to_string(v.kind);
  }
}

// The workbooks read with the formula engine started, as the engine starts it.
class SsmlRecalcCorpus : public SsmlTest {
protected:
  void SetUp() override {
    SsmlTest::SetUp();
    // The base class goes first, since the engine starts on its ctx.
    run([this] { ASSERT_EQ(SSheet_initialise(ctx), 0); });
  }
  void TearDown() override {
    // The reverse order of SetUp: the engine is finalised while the fixture is still up.
    run([this] { SSheet_finalise(ctx); });
    SsmlTest::TearDown();
  }
};

} // namespace

// Builds a map of cached results for each workbook from the script's output, then loads a copy of
// the same workbook and looks up each formula by sheet, row and column.
TEST_F(SsmlRecalcCorpus, FormulasGiveTheirCachedResults) {
  std::string folder = std::string(KELDA_CORPUS_DIR) + "/xlsx";
  DIR *d = opendir(folder.c_str());
  if (d == nullptr) GTEST_SKIP() << "no corpus";
  if (RunCommand("/usr/bin/python3 -c 'import openpyxl; print(1)'") != "1\n") {
    // GTEST_SKIP returns at once, so the folder is closed before it.
    closedir(d);
    GTEST_SKIP() << "openpyxl is not installed";
  }
  std::vector<std::string> files;
  while (dirent *e = readdir(d))
    if (strstr(e->d_name, ".xlsx") != nullptr) files.push_back(e->d_name);
  closedir(d);
  // readdir promises no order; sorting keeps runs and their failure messages comparable.
  std::sort(files.begin(), files.end());
  Spit(dir + "/cached.py", Script);
  int compared = 0;
  for (const std::string &name : files) {
    std::string listing = RunCommand("/usr/bin/python3 '" + dir + "/cached.py' '" + folder + "/" + name + "' 2>/dev/null");
    // Nothing is printed for a workbook openpyxl cannot load or one without cached results, and it
    // is passed over.
    if (listing.empty()) continue;
    std::map<std::string, std::string> cached;
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);) {
      // Splits at the third tab: "0\t4\t1\tn\t10.0" gives the key "0\t4\t1" and the value
      // "n\t10.0".
      size_t third = line.find('\t', line.find('\t', line.find('\t') + 1) + 1);
      if (third != std::string::npos) cached[line.substr(0, third)] = line.substr(third + 1);
    }
    copyPackage(folder + "/" + name);
    translate([&](const Ssml_Context *c) {
      if (c->workbook == nullptr) return;
      int index = 0;
      for (CompactTable_Worksheet *w = c->workbook->sheets; w != nullptr; w = w->next) {
        // Skipped sheets leave index as it is, because the script numbers openpyxl's worksheets,
        // which leave out chart sheets.
        if (w->kind != CompactTable_SheetKind_Worksheet || w->content == nullptr) continue;
        auto *t = (CompactTable *)w->content;
        // Every formula, those held in runs too.
        EXPECT_EQ(CompactTable_unpackFormulaRuns(t), 0) << name;
        // Counted after the unpacking, which adds the formulas of the runs to this list.
        int n = t->formulas != nullptr ? ArrayListPtr_size(t->formulas) : 0;
        for (int i = 0; i < n; i++) {
          void *e = nullptr;
          ArrayListPtr_get(t->formulas, i, &e);
          auto *f = (const CompactTable_Formula *)e;
          // Must have the form of the script's key, with row and column from 0.
          std::string at = std::to_string(index) + "\t" + std::to_string(f->row) + "\t" + std::to_string(f->column);
          auto it = cached.find(at);
          if (it == cached.end() || f->bytecode == nullptr || f->tokenLength < 2) continue; // kept as text
          SSheet_ParserContext pc;
          SSheet_setupParserContext(&pc, (const uint8_t *)f->bytecode, f->tokenLength, f->totalLength, t, ctx, nullptr, f);
          // Zeroed because v.kind is read below even when the parser returns an error.
          SSheet_Value v = {};
          double number = 0;
          int err = SSheet_formulaParser(&pc, &v);
          std::string ours = described(err, v, &number);
          // Only after described has copied the text out of v.
          if (v.kind == SSheet_Kind_String) SSheet_Value_finalise(&v);
          const std::string &theirs = it->second;
          if (ours == "n" && theirs.compare(0, 2, "n\t") == 0) {
            double want = atof(theirs.c_str() + 2);
            // The tolerance is relative above 1 and absolute below it: 0.002 for a cached 2000000,
            // 1e-9 for 0.5.
            EXPECT_LE(fabs(number - want), 1e-9 * std::max(1.0, fabs(want))) << name << " " << at << ": " << number;
          } else {
            // Also reached when only one side is a number; a bare "n" equals no cached entry, so
            // the differing kinds fail.
            EXPECT_EQ(ours, theirs) << name << " " << at;
          }
          compared++;
        }
        index++;
      }
    });
  }
  printf("xlsx formulas: %d compared with their cached results\n", compared);
  // Without this the test would pass when every workbook or formula had been skipped.
  EXPECT_GT(compared, 0);
}
