// Functions over areas of many more cells than the engine's memory cap
// would leave room for were each cell of their areas copied before they
// ran: a sheet of 12,500 rows of 16 numbers (200,000 cells) with sums,
// counts and maxima over whole columns, each area given three times in one
// call, and a lookup, all uncached, opens in the viewer within a part of
// the cap and shows what they compute (one cell joins their results into
// one word, which a search of the document finds). The workbook is written at run time by a
// Python script (the test skips itself without Python); openpyxl reads it
// back first where it is installed.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/viewer_run.h"

namespace fs = std::filesystem;

namespace {

const int Rows = 12500;

// Rows of D n, E 2n and F:S 1, their cells without addresses but the first
// of each row, and in A1 the formula over them, uncached.
bool writeWorkbook(const std::string &path) {
  if (access("/usr/bin/python3", X_OK) != 0) return false;
  std::string script = fs::path(path).replace_extension(".py").string();
  FILE *f = fopen(script.c_str(), "w");
  if (f == nullptr) return false;
  fprintf(f,
          "import sys, zipfile\n"
          "ns = 'http://schemas.openxmlformats.org/'\n"
          "rel = ns + 'officeDocument/2006/relationships/'\n"
          "formulas = ['\"v\"&VLOOKUP(%d,D:S,2,FALSE)&\"s\"&SUM(F:S,F:S,F:S)&\"c\"&COUNT(D:S,D:S,D:S)&\"m\"&MAX(D:S,D:S,D:S)&\"a\"&AVERAGE(E:E)']\n"
          "def row(r):\n"
          "    head = '<c r=\"A%%d\" t=\"str\"><f>%%s</f></c>' %% (r, formulas[r - 1].replace('&', '&amp;').replace('\"', '&quot;')) if r <= len(formulas) else ''\n"
          "    ones = '<c><v>1</v></c>' * 14\n"
          "    return '<row r=\"%%d\">%%s<c r=\"D%%d\"><v>%%d</v></c><c><v>%%d</v></c>%%s</row>' %% (r, head, r, r, 2 * r, ones)\n"
          "parts = {\n"
          " '[Content_Types].xml': '<Types xmlns=\"' + ns + 'package/2006/content-types\">'\n"
          "  '<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>'\n"
          "  '<Default Extension=\"xml\" ContentType=\"application/xml\"/>'\n"
          "  '<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/"
          "vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>'\n"
          "  '<Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"application/"
          "vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/></Types>',\n"
          " '_rels/.rels': '<Relationships xmlns=\"' + ns + 'package/2006/relationships\">'\n"
          "  '<Relationship Id=\"rId1\" Type=\"' + rel + 'officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>',\n"
          " 'xl/workbook.xml': '<workbook xmlns=\"' + ns + 'spreadsheetml/2006/main\" xmlns:r=\"' + rel[:-1] + '\">'\n"
          "  '<sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>',\n"
          " 'xl/_rels/workbook.xml.rels': '<Relationships xmlns=\"' + ns + 'package/2006/relationships\">'\n"
          "  '<Relationship Id=\"rId1\" Type=\"' + rel + 'worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>',\n"
          " 'xl/worksheets/sheet1.xml': '<worksheet xmlns=\"' + ns + 'spreadsheetml/2006/main\"><sheetData>'\n"
          "  + ''.join(row(r) for r in range(1, %d)) + '</sheetData></worksheet>',\n"
          "}\n"
          "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
          "    for name, text in parts.items(): z.writestr(name, text)\n"
          "try:\n"
          "    import openpyxl\n"
          "except ImportError:\n"
          "    sys.exit(0)\n"
          "ws = openpyxl.load_workbook(sys.argv[1], read_only=True).active\n"
          "got = [list(r) for r in ws.iter_rows(min_row=%d, max_row=%d, values_only=True)]\n"
          "want = [[None, None, None, %d, %d] + [1] * 14]\n"
          "first = next(ws.iter_rows(min_row=1, max_row=1, values_only=True))\n"
          "sys.exit(0 if got == want and first[0].startswith('=\"v\"&VLOOKUP(') and first[3] == 1 else 1)\n",
          Rows - 1, Rows + 1, Rows, Rows, Rows, 2 * Rows);
  fclose(f);
  std::string command = "/usr/bin/python3 " + script + " " + path + " 2>&1";
  return system(command.c_str()) == 0 && access(path.c_str(), R_OK) == 0;
}

} // namespace

TEST(SheetAreaFormulas, WholeColumnFunctionsOverManyCellsComputeWithinTheCap) {
  char dir[] = "/tmp/sheet-areas-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string d = dir, script = d + "/script";
  if (!writeWorkbook(d + "/areas.xlsx")) {
    fs::remove_all(d);
    GTEST_SKIP() << "no Python to write the workbook";
  }
  FILE *f = fopen(script.c_str(), "w");
  ASSERT_NE(f, nullptr);
  fputs("0 wait idle 60000\n+100 key down f\n+100 key up f\n+500 wait idle 60000\n+100 exit\n", f);
  fclose(f);
  // The VLOOKUP, the sum of F:S three times, the count of D:S three times,
  // the greatest of D:S and the average of E:E.
  ViewerRun run = ViewerRun_start({"--headless", "--script", script, "--size", "640x480"},
                                  {"KELDA_DIRECTORY=" + d, "KELDA_VIEW_OPEN=areas.xlsx",
                                   "KELDA_VIEW_FIND=v24998s525000c600000m25000a12501"});
  fs::remove_all(d);
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  ASSERT_NE(run.out.find("ViewGlue: load 0 0"), std::string::npos) << run.out;
  // Found: status 0x10000, no error cause, forward.
  EXPECT_NE(run.out.find("ViewGlue: found 10000 10000 10000 "), std::string::npos) << run.out;
  size_t at = run.out.find("ViewGlue: memory idle ");
  long now = 0, peak = -1, ms = 0;
  ASSERT_NE(at, std::string::npos) << run.out;
  ASSERT_EQ(sscanf(run.out.c_str() + at, "ViewGlue: memory idle %ld %ld %ld", &now, &peak, &ms), 3) << run.out;
  EXPECT_LT(peak, 32L << 20) << run.out;
}
