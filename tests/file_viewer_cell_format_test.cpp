// The cell format blade over a real spreadsheet, through the host's real
// entry headless on a phone-sized screen: a workbook made by the test
// (python3-xlsxwriter; skipped without it) is opened, and the start
// build's cell format stage (tests/cell_format_stage.cpp,
// KELDA_START_CELLFORMAT) slides the blade up, applies currency to one cell
// and the date "m/d;@" to another, and saves the workbook in place. Each
// cell's code is read back through the engine after the change, the
// screenshot shows the blade over the sheet, and a second run reads the
// saved codes back.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/open_harness.h"
#include "tests/viewer_run.h"

namespace fs = std::filesystem;

namespace file_viewer_cell_format {

// The workbook: two numbers in the first column.
bool makeWorkbook(const fs::path &path) {
  std::string command = "/usr/bin/python3 -c \"import sys, xlsxwriter\n"
                        "b = xlsxwriter.Workbook(sys.argv[1])\n"
                        "s = b.add_worksheet()\n"
                        "s.write_number(0, 0, 1234.5)\n"
                        "s.write_number(1, 0, 45000.25)\n"
                        "b.close()\" " +
                        path.string() + " >/dev/null 2>&1";
  return system(command.c_str()) == 0 && fs::exists(path);
}

// The viewer over the workbook with the stage in the mode given; the
// stage's lines without their prefix.
std::vector<std::string> stage(const fs::path &folder, const std::string &mode, std::string *out) {
  std::ofstream script(folder / "script");
  script << "0 wait idle 120000\n0 wait idle 60000\n"
         << "0 screenshot " << (folder / (mode + ".png")).string() << "\n0 exit\n";
  script.close();
  ViewerRun run = ViewerRun_exec(KELDA_START_VIEWER,
                                 {"--headless", "--size", "480x800", "--script", (folder / "script").string(),
                                  "cells.xlsx"},
                                 {"KELDA_DIRECTORY=" + folder.string(),
                                  std::string("KELDA_DIRECTORY_RO=") + KELDA_RESOURCE_DIR,
                                  "KELDA_START_CELLFORMAT=" + mode});
  *out = run.out;
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  EXPECT_EQ(OpenHarness_findings(run.out), "") << run.out;
  std::vector<std::string> seen = OpenHarness_linesWith(run.out, {"CellFormat: "});
  for (std::string &line : seen) line.erase(0, line.find("CellFormat: ") + 12);
  return seen;
}

TEST(FileViewerCellFormat, CurrencyThenADateAppliedSavedAndReadBack) {
  char dir[] = "/tmp/kelda-fvcellformat-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  fs::path folder = dir;
  if (!makeWorkbook(folder / "cells.xlsx")) {
    fs::remove_all(folder);
    GTEST_SKIP() << "python3-xlsxwriter is not installed";
  }
  std::string out;
  EXPECT_EQ(stage(folder, "apply", &out),
            (std::vector<std::string>{"cell 1234.5 General", "blade shown", "currency [$£-809]#,##0",
                                      "cell 45000.25 General", "date m/d;@", "save started", "done"}))
      << out;
  OpenHarness_Image png;
  OpenHarness_readPng((folder / "apply.png").string(), &png);
  ASSERT_EQ(png.width, 480) << out;
  ASSERT_EQ(png.height, 800);
  // The sub-blade rests at the bottom over the sheet: its two wheels (dark)
  // side by side, each with the chosen row under the band (blue-grey).
  for (int x : {20, 470}) {
    uint32_t wheel = png.at(x, 620), band = png.at(x == 20 ? 20 : 250, 677);
    EXPECT_LT(wheel >> 16 & 0xFF, 0x30u) << x << " " << std::hex << wheel;
    EXPECT_GT(band & 0xFF, (band >> 16 & 0xFF) + 0x30) << x << " " << std::hex << band;
  }
  // Between the wheels the blade's own background shows (#22303C).
  uint32_t gap = png.at(240, 620);
  for (int shift : {0, 8, 16})
    EXPECT_NEAR((int)(gap >> shift & 0xFF), (int)(0x22303Cu >> shift & 0xFF), 6) << std::hex << gap;
  EXPECT_EQ(stage(folder, "read", &out),
            (std::vector<std::string>{"cell 1234.5 [$£-809]#,##0", "cell below 15/03/2023 06:00:00 m/d;@", "done"}))
      << out;
  if (getenv("KELDA_KEEP_SHOTS") == nullptr) fs::remove_all(folder);
}

} // namespace file_viewer_cell_format
