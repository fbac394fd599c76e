// Workbooks whose first sheet is hidden, opened by the viewer process as a
// person opens them: the first visible sheet is the page shown and
// reported (page 1, never "page 0" of a sheet that has no page), it is
// drawn where a workbook of the visible sheets alone draws it, and its
// first page exports to PDF with that sheet's text, not the hidden ones'.
// Hidden sheets are no pages: the page count is the visible sheets'.
// Workbooks of both formats made by the test, and the corpus's binary one
// (skipped without the corpus). With KELDA_VIEW_PNG naming a folder, the
// screens are kept there.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/made_documents.h"
#include "tests/open_harness.h"

namespace fs = std::filesystem;

namespace {

bool have(const char *tool) {
  return system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// A folder of its own for the made workbooks, removed at the end.
struct Folder {
  fs::path path;
  Folder() {
    char dir[] = "/tmp/kelda-hidden-sheets-XXXXXX";
    if (mkdtemp(dir) != nullptr) path = dir;
  }
  ~Folder() {
    std::error_code ec;
    if (!path.empty()) fs::remove_all(path, ec);
  }
  std::string write(const std::string &name, const std::string &bytes) const {
    std::ofstream(path / name, std::ios::binary) << bytes;
    return (path / name).string();
  }
};

// The "FileViewer: page <n>/<count>" reports of a run, in order.
std::vector<std::pair<int, int>> pageReports(const std::string &output) {
  std::vector<std::pair<int, int>> pages;
  for (const std::string &line : OpenHarness_linesWith(output, {"FileViewer: page "})) {
    int page = 0, count = 0;
    if (sscanf(line.c_str(), "FileViewer: page %d/%d", &page, &count) == 2) pages.push_back({page, count});
  }
  return pages;
}

// The box of the screen's white paper (the sheet's cells and margins;
// the headers and the surround are not white); empty when there is none.
struct Paper {
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
  long pixels = 0;
};
Paper paperOf(const OpenHarness_Image &image) {
  Paper p;
  for (int y = 0; y < image.height; y++)
    for (int x = 0; x < image.width; x++)
      if (image.at(x, y) == 0xFFFFFFu) {
        p.x0 = std::min(p.x0, x), p.y0 = std::min(p.y0, y);
        p.x1 = std::max(p.x1, x), p.y1 = std::max(p.y1, y);
        p.pixels++;
      }
  return p;
}

const int Width = 1024, Height = 768;

// Opens path through the application; the run's result, with the page
// reports and the screen's paper checked against what a workbook of
// pages visible sheets shows.
struct Shown {
  Paper paper;
  bool ok = false;
};
Shown openShown(const std::string &path, int pages) {
  Shown s;
  OpenHarness_Options options;
  options.width = Width;
  options.height = Height;
  options.clearScreen = true; // the top bar and the file's name gone from over the sheet
  OpenHarness_Result r = OpenHarness_open(path, options);
  EXPECT_TRUE(r.ran) << r.output;
  EXPECT_EQ(r.loadCode, 0) << r.output;
  EXPECT_TRUE(r.clean) << r.findings;
  std::vector<std::pair<int, int>> reports = pageReports(r.output);
  EXPECT_FALSE(reports.empty()) << r.output;
  for (const auto &[page, count] : reports) {
    // 1-based: 0 would be the page of a sheet that lays out none.
    EXPECT_GE(page, 1) << r.output;
    EXPECT_LE(count, pages) << r.output;
  }
  if (!reports.empty()) {
    EXPECT_EQ(reports.back().first, 1) << r.output;
    EXPECT_EQ(reports.back().second, pages) << r.output;
  }
  OpenHarness_Image screen;
  if (!OpenHarness_readPng(r.png, &screen)) {
    ADD_FAILURE() << "no screen for " << path;
    return s;
  }
  s.paper = paperOf(screen);
  // Not a blank grey screen: a sheet's paper, much of it.
  EXPECT_GT(s.paper.pixels, (long)Width * Height / 8) << path;
  s.ok = true;
  return s;
}

// Exports the first page of a copy of source (named apart, for the screen
// kept of each run) through the test viewer; the PDF's text.
std::string exportedText(const Folder &folder, const std::string &source) {
  fs::path from = source;
  std::string path = (folder.path / (from.stem().string() + "-export" + from.extension().string())).string();
  std::error_code ec;
  fs::copy_file(from, path, fs::copy_options::overwrite_existing, ec);
  EXPECT_FALSE(ec) << ec.message();
  char tmpl[] = "/tmp/kelda_hidden_sheet_pdf_XXXXXX";
  int fd = mkstemp(tmpl);
  EXPECT_GE(fd, 0);
  if (fd < 0) return "";
  close(fd);
  OpenHarness_Options options;
  options.exportPdf = tmpl;
  OpenHarness_Result r = OpenHarness_open(path, options);
  EXPECT_TRUE(r.ran) << r.output;
  EXPECT_EQ(r.loadCode, 0) << r.output;
  EXPECT_TRUE(r.clean) << r.findings;
  EXPECT_EQ(r.exportResult, 0) << r.output;
  std::string info = OpenHarness_commandOutput(std::string("pdfinfo ") + tmpl + " 2>&1");
  size_t at = info.find("Pages:");
  EXPECT_EQ(at == std::string::npos ? -1 : atoi(info.c_str() + at + 6), 1) << info;
  std::string text = OpenHarness_commandOutput(std::string("pdftotext ") + tmpl + " - 2>/dev/null");
  unlink(tmpl);
  return text;
}

// Four sheets, the first and the third hidden: two pages.
const std::vector<MadeDocuments_Sheet> Sheets = {
    {"Secret", 1, "HiddenText"}, {"Shown", 0, "VisibleText"}, {"Buried", 2, "BuriedText"}, {"Last", 0, "LastText"}};
// The workbook of the visible sheets alone, for where its page is drawn.
const std::vector<MadeDocuments_Sheet> VisibleSheets = {{"Shown", 0, "VisibleText"}, {"Last", 0, "LastText"}};

struct Format {
  const char *name;
  std::string (*make)(const std::vector<MadeDocuments_Sheet> &);
};
void PrintTo(const Format &f, std::ostream *os) { *os << f.name; }

class HiddenSheets : public ::testing::TestWithParam<Format> {};

TEST_P(HiddenSheets, TheFirstVisibleSheetIsShownAndExported) {
  const Format &f = GetParam();
  Folder folder;
  ASSERT_FALSE(folder.path.empty());
  std::string hidden = folder.write(std::string("hidden.") + f.name, f.make(Sheets));
  std::string visible = folder.write(std::string("visible.") + f.name, f.make(VisibleSheets));
  Shown withHidden = openShown(hidden, 2);
  Shown alone = openShown(visible, 2);
  if (withHidden.ok && alone.ok) {
    // Placed as the same sheet is when it comes first.
    EXPECT_NEAR(withHidden.paper.x0, alone.paper.x0, 2);
    EXPECT_NEAR(withHidden.paper.y0, alone.paper.y0, 2);
    EXPECT_NEAR(withHidden.paper.x1, alone.paper.x1, 2);
    EXPECT_NEAR(withHidden.paper.y1, alone.paper.y1, 2);
  }
  if (!have("pdftotext") || !have("pdfinfo")) GTEST_SKIP() << "poppler-utils missing";
  std::string text = exportedText(folder, hidden);
  EXPECT_NE(text.find("VisibleText"), std::string::npos) << text;
  for (const char *gone : {"HiddenText", "BuriedText", "LastText"})
    EXPECT_EQ(text.find(gone), std::string::npos) << gone << " in:\n" << text;
}

// The current tab's delete button, confirmed, deletes the sheet on that
// tab ("Shown", the first tab), not the hidden sheet before it: one page
// is left, the last visible sheet's, and it is shown.
TEST_P(HiddenSheets, DeletingTheFirstTabsSheetKeepsTheHiddenSheets) {
  const Format &f = GetParam();
  Folder folder;
  ASSERT_FALSE(folder.path.empty());
  std::string name = std::string("tabs.") + f.name;
  std::string path = folder.write(name, f.make(Sheets));
  OpenHarness_Options options;
  options.width = Width;
  options.height = Height;
  options.clearScreen = true; // the taps come once the screen has settled
  auto tap = [](int x, int y) {
    std::string at = std::to_string(x) + " " + std::to_string(y);
    return "0 touch down 0 " + at + "\n0 touch up 0 " + at + "\n0 wait idle 30000\n";
  };
  // The top bar comes back with the tabs ("Shown" first with its delete
  // button, then "Last"); the delete button, then the question's
  // confirming button, the rightmost of the sheet at the bottom.
  const int ConfirmX = Width - 16 - 70, ConfirmY = Height - 16 - 22;
  options.then = tap(Width / 2, 20) + tap(75, 76) + tap(ConfirmX, ConfirmY);
  OpenHarness_Result r = OpenHarness_open(path, options);
  ASSERT_TRUE(r.ran) << r.output;
  EXPECT_EQ(r.loadCode, 0) << r.output;
  EXPECT_TRUE(r.clean) << r.findings;
  std::vector<std::pair<int, int>> reports = pageReports(r.output);
  ASSERT_FALSE(reports.empty()) << r.output;
  EXPECT_EQ(reports.back(), std::make_pair(1, 1)) << r.output;
  OpenHarness_Image screen;
  ASSERT_TRUE(OpenHarness_readPng(r.thenPng, &screen)) << r.output;
  EXPECT_GT(paperOf(screen).pixels, (long)Width * Height / 8);
}

INSTANTIATE_TEST_SUITE_P(Formats, HiddenSheets,
                         ::testing::Values(Format{"xls", MadeDocuments_binaryWorkbook},
                                           Format{"xlsx", MadeDocuments_sheetPackage}),
                         [](const auto &info) { return std::string(info.param.name); });

// The corpus's workbook: Sheet1 hidden, Sheet2 shown, each with its name
// and cell in A1.
TEST(HiddenSheetsCorpus, TwoSheetsOneHiddenShowsAndExportsItsSecondSheet) {
  std::string path = std::string(KELDA_CORPUS_DIR) + "/xls/TwoSheetsOneHidden.xls";
  if (access(path.c_str(), R_OK) != 0) GTEST_SKIP() << "no corpus";
  openShown(path, 1);
  if (!have("pdftotext") || !have("pdfinfo")) GTEST_SKIP() << "poppler-utils missing";
  Folder folder;
  ASSERT_FALSE(folder.path.empty());
  std::string text = exportedText(folder, path);
  EXPECT_NE(text.find("Sheet2A1"), std::string::npos) << text;
  EXPECT_EQ(text.find("Sheet1A1"), std::string::npos) << text;
}

} // namespace
