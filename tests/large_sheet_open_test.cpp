// A workbook whose sheet is far larger than the screen, opened by the
// viewer process as an application opens it: it loads, lays out and shows
// its first cells within the engine's memory cap, and the engine's peak
// stays well below the cap. The workbook is written at run time by the
// Python peer (openpyxl); the test skips itself without it.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/open_harness.h"

namespace fs = std::filesystem;

namespace {

// Writes rows x 10 cells (a header row, then numbers and short strings in
// turn) to path; false when the peer is missing or fails.
bool writeWorkbook(const std::string &path, int rows) {
  if (access("/usr/bin/python3", X_OK) != 0) return false;
  std::string script = fs::path(path).replace_extension(".py").string();
  FILE *f = fopen(script.c_str(), "w");
  if (f == nullptr) return false;
  fprintf(f,
          "import openpyxl\n"
          "wb = openpyxl.Workbook(write_only=True)\n"
          "ws = wb.create_sheet('Data')\n"
          "ws.append(['H%%d' %% c for c in range(10)])\n"
          "for r in range(1, %d):\n"
          "    ws.append([r * 10 + c if c %% 2 == 0 else 'r%%dc%%d' %% (r, c) for c in range(10)])\n"
          "wb.save('%s')\n",
          rows, path.c_str());
  fclose(f);
  std::string command = "/usr/bin/python3 " + script + " 2>/dev/null";
  return system(command.c_str()) == 0 && access(path.c_str(), R_OK) == 0;
}

// The peak of the engine heap that the viewer reported once the screen
// settled ("ViewGlue: memory idle <now> <peak> <ms>"), or -1.
long idlePeak(const std::string &output) {
  size_t at = output.find("ViewGlue: memory idle ");
  if (at == std::string::npos) return -1;
  long now = 0, peak = -1, ms = 0;
  if (sscanf(output.c_str() + at, "ViewGlue: memory idle %ld %ld %ld", &now, &peak, &ms) != 3) return -1;
  return peak;
}

TEST(LargeSheet, OpensWithinTheMemoryCap) {
  char dir[] = "/tmp/large-sheet-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  // 300,000 cells: laid out whole, their text objects alone would take
  // more than half the cap on top of the cells themselves.
  std::string path = std::string(dir) + "/rows30000.xlsx";
  if (!writeWorkbook(path, 30000)) {
    fs::remove_all(dir);
    GTEST_SKIP() << "no Python peer with openpyxl";
  }
  OpenHarness_Result r = OpenHarness_open(path);
  fs::remove_all(dir);
  ASSERT_TRUE(r.ran) << r.output;
  EXPECT_EQ(r.loadCode, 0) << r.output;
  EXPECT_TRUE(r.clean) << r.findings;
  long peak = idlePeak(r.output);
  ASSERT_GT(peak, 0) << r.output;
  EXPECT_LT(peak, 56L << 20) << r.output;
  // The first cells show: dark text on white in the sheet's first rows.
  OpenHarness_Image screen;
  ASSERT_TRUE(OpenHarness_readPng(r.png, &screen));
  int dark = 0;
  for (int y = 0; y < screen.height; y++)
    for (int x = 0; x < screen.width; x++) {
      uint32_t p = screen.at(x, y);
      if (((p >> 16) & 255) < 96 && ((p >> 8) & 255) < 96 && (p & 255) < 96) dark++;
    }
  EXPECT_GT(dark, 500);
}

} // namespace
