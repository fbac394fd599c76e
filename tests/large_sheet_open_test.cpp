// A workbook whose sheet is far larger than the screen, opened by the
// viewer process as an application opens it: it loads, lays out and shows
// its first cells within the engine's memory cap, and the engine's peak
// stays well below the cap; panned to its far corner, the view shows the
// sheet's last cell. The workbooks are written at run time by the Python
// peer (openpyxl, and ssconvert for the binary form); the tests skip
// themselves without it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "libraries/core/tests/support/kept_folder.h"
#include "tests/made_documents.h"
#include "tests/open_harness.h"
#include "tests/viewer_run.h"
#include "tests/viewer_script.h"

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
  // The engine heap's peak is reported by the test viewer over the framework.
  OpenHarness_Options options;
  options.framework = true;
  OpenHarness_Result r = OpenHarness_open(path, options);
  fs::remove_all(dir);
  ASSERT_TRUE(r.ran) << r.output;
  EXPECT_EQ(r.loadCode, 0) << r.output;
  EXPECT_TRUE(r.clean) << r.findings << r.output;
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

// The text printf makes of format and its arguments.
std::string formatted(const char *format, ...) {
  va_list a, b;
  va_start(a, format);
  va_copy(b, a);
  std::string text((size_t)vsnprintf(nullptr, 0, format, a), '\0');
  vsnprintf(text.data(), text.size() + 1, format, b);
  va_end(b);
  va_end(a);
  return text;
}

// A large fixture made once for the cases of a run that use the same one:
// what make writes, kept in the tests' temporary folder under a name from
// key (the text of what makes it) and copied to path. The first case to ask
// makes it while the others wait for it; without a temporary folder, or
// when it is not kept, make writes path itself. False when make fails.
bool keptFixture(const std::string &key, const std::string &path,
                 const std::function<bool(const std::string &)> &make) {
  // Kept under one name for every case, with the extension the case asks.
  const fs::path name = "fixture" + fs::path(path).extension().string();
  const fs::path kept = KeldaTest_keptFolder("large-sheet-", key + "\n" + name.string(),
                                             [&](const fs::path &work) { return make((work / name).string()); });
  std::error_code ec;
  if (kept.empty() || !fs::copy_file(kept / name, path, fs::copy_options::overwrite_existing, ec)) return make(path);
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add, ec);
  return true;
}

// Writes a workbook of rows rows of 8 numbers (A1:H<rows>, the general
// format) by the Python peer's zipfile alone; with texts, A, C, E and G
// hold shared strings (1,000 of them) in place of numbers; shuffled, the
// rows come in a shuffled order. False when the peer fails. Made once for
// the cases of a run that write the same.
bool writeNumberRows(const std::string &path, int rows, bool texts = false, bool shuffled = false) {
  if (access("/usr/bin/python3", X_OK) != 0) return false;
  auto scriptFor = [&](const std::string &out) {
    return formatted(
          "import zipfile\n"
          "ns = 'http://schemas.openxmlformats.org/'\n"
          "rel = ns + 'officeDocument/2006/relationships/'\n"
          "import random\n"
          "texts = %d\n"
          "order = list(range(1, %d))\n"
          "if %d: random.Random(5).shuffle(order)\n"
          "def cell(r, i, c):\n"
          "    if texts and i %% 2 == 0:\n"
          "        return '<c r=\"%%s%%d\" t=\"s\"><v>%%d</v></c>' %% (c, r, (r * 4 + i // 2) %% 1000)\n"
          "    return '<c r=\"%%s%%d\"><v>%%d</v></c>' %% (c, r, r * 10 + i)\n"
          "def row(r):\n"
          "    return '<row r=\"%%d\">%%s</row>' %% (r, ''.join(cell(r, i, c) for i, c in enumerate('ABCDEFGH')))\n"
          "parts = {\n"
          " '[Content_Types].xml': '<Types xmlns=\"' + ns + 'package/2006/content-types\">'\n"
          "  '<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>'\n"
          "  '<Default Extension=\"xml\" ContentType=\"application/xml\"/>'\n"
          "  '<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/"
          "vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>'\n"
          "  '<Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"application/"
          "vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>'\n"
          "  '<Override PartName=\"/xl/sst.xml\" ContentType=\"application/"
          "vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/></Types>',\n"
          " '_rels/.rels': '<Relationships xmlns=\"' + ns + 'package/2006/relationships\">'\n"
          "  '<Relationship Id=\"rId1\" Type=\"' + rel + 'officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>',\n"
          " 'xl/workbook.xml': '<workbook xmlns=\"' + ns + 'spreadsheetml/2006/main\" xmlns:r=\"' + rel[:-1] + '\">'\n"
          "  '<sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>',\n"
          " 'xl/_rels/workbook.xml.rels': '<Relationships xmlns=\"' + ns + 'package/2006/relationships\">'\n"
          "  '<Relationship Id=\"rId1\" Type=\"' + rel + 'worksheet\" Target=\"worksheets/sheet1.xml\"/>'\n"
          "  '<Relationship Id=\"rId2\" Type=\"' + rel + 'sharedStrings\" Target=\"sst.xml\"/></Relationships>',\n"
          " 'xl/sst.xml': '<sst xmlns=\"' + ns + 'spreadsheetml/2006/main\">'\n"
          "  + ''.join('<si><t>item %%d</t></si>' %% i for i in range(1000)) + '</sst>',\n"
          " 'xl/worksheets/sheet1.xml': '<worksheet xmlns=\"' + ns + 'spreadsheetml/2006/main\"><sheetData>'\n"
          "  + ''.join(row(r) for r in order) + '</sheetData></worksheet>',\n"
          "}\n"
          "with zipfile.ZipFile('%s', 'w', zipfile.ZIP_DEFLATED, compresslevel=1) as z:\n"
          "    for name, text in parts.items(): z.writestr(name, text)\n",
          texts ? 1 : 0, rows + 1, shuffled ? 1 : 0, out.c_str());
  };
  return keptFixture(scriptFor("rows.xlsx"), path, [&](const std::string &out) {
    std::string script = fs::path(out).replace_extension(".py").string();
    FILE *f = fopen(script.c_str(), "w");
    if (f == nullptr) return false;
    fputs(scriptFor(out).c_str(), f);
    fclose(f);
    std::string command = "/usr/bin/python3 " + script + " 2>/dev/null";
    return system(command.c_str()) == 0 && access(out.c_str(), R_OK) == 0;
  });
}

// The page count the viewer last reported ("ViewGlue: page changed <page>
// <count>"), or -1; with page, the page it was on.
int lastPageCount(const std::string &output) {
  size_t at = output.rfind("ViewGlue: page changed ");
  long page = -1, count = -1;
  if (at == std::string::npos || sscanf(output.c_str() + at, "ViewGlue: page changed %ld %ld", &page, &count) != 2)
    return -1;
  return (int)count;
}

// Pixels of dark text in the picture.
int darkPixels(const OpenHarness_Image &screen) {
  int dark = 0;
  for (int y = 0; y < screen.height; y++)
    for (int x = 0; x < screen.width; x++) {
      uint32_t p = screen.at(x, y);
      if (((p >> 16) & 255) < 96 && ((p >> 8) & 255) < 96 && (p & 255) < 96) dark++;
    }
  return dark;
}

// A sheet of 300,000 rows of 8 numbers, or of texts and numbers by turns
// (2.4 million cells: more than the engine's memory holds at 32 bytes a
// cell, its numbers and shared strings kept as runs of their values), opens
// within the memory cap, is laid out to its last row (pages of about a
// thousand rows each), shows its first cells, and End shows its last page;
// so too with its rows written in a shuffled order.
void expectManyRowsOpen(bool texts, bool shuffled = false) {
  char dir[] = "/tmp/large-rows-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string d = dir, path = d + "/rows.xlsx";
  if (!writeNumberRows(path, 300000, texts, shuffled)) {
    fs::remove_all(d);
    GTEST_SKIP() << "no Python peer";
  }
  std::string shot = d + "/first.png", last = d + "/last.png", script = d + "/script";
  FILE *f = fopen(script.c_str(), "w");
  ASSERT_NE(f, nullptr);
  fprintf(f, "0 wait idle 300000\n+100 screenshot %s\n+100 exit\n", shot.c_str());
  fclose(f);
  // The engine heap's peak, from the test viewer.
  ViewerRun run = ViewerRun_start({"--headless", "--script", script, "--size", "640x480"},
                                  {"KELDA_DIRECTORY=" + d, "KELDA_VIEW_OPEN=rows.xlsx"});
  // End in the application: its last page.
  std::string endScript = d + "/end-script";
  f = fopen(endScript.c_str(), "w");
  ASSERT_NE(f, nullptr);
  fprintf(f, "0 wait idle 300000\n+100 key down 0xF057\n+150 key up 0xF057\n+200 wait idle 300000\n"
             "+100 screenshot %s\n+100 exit\n", last.c_str());
  fclose(f);
  fs::create_directories(d + "/home");
  ViewerRun app = ViewerRun_exec(KELDA_START_VIEWER, {"--headless", "--script", endScript, "--size", "640x480", "rows.xlsx"},
                                 {"HOME=/home", "KELDA_DIRECTORY=" + d,
                                  std::string("KELDA_DIRECTORY_RO=") + KELDA_RESOURCE_DIR});
  OpenHarness_Image screen, end;
  bool shown = OpenHarness_readPng(shot, &screen), ended = OpenHarness_readPng(last, &end);
  fs::remove_all(d);
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  ASSERT_NE(run.out.find("ViewGlue: load 0 0"), std::string::npos) << run.out;
  long peak = idlePeak(run.out);
  ASSERT_GT(peak, 0) << run.out;
  EXPECT_LT(peak, 64L << 20) << run.out;
  EXPECT_GE(lastPageCount(run.out), 290) << run.out;
  ASSERT_TRUE(shown) << run.out;
  EXPECT_GT(darkPixels(screen), 500);
  // The application opened it, and End went to the last of its pages.
  EXPECT_TRUE(WIFEXITED(app.status) && WEXITSTATUS(app.status) == 0) << app.out;
  size_t at = app.out.rfind("FileViewer: page ");
  int page = -1, pages = -1;
  ASSERT_NE(at, std::string::npos) << app.out;
  ASSERT_EQ(sscanf(app.out.c_str() + at, "FileViewer: page %d/%d", &page, &pages), 2) << app.out;
  EXPECT_GE(pages, 290) << app.out;
  EXPECT_EQ(page, pages) << app.out;
  ASSERT_TRUE(ended) << app.out;
  EXPECT_GT(darkPixels(end), 500);
}

TEST(LargeSheet, ManyRowsOfNumbersOpenWithinTheMemoryCap) { expectManyRowsOpen(false); }

TEST(LargeSheet, ManyRowsOfTextsAndNumbersOpenWithinTheMemoryCap) { expectManyRowsOpen(true); }

TEST(LargeSheet, ManyShuffledRowsOfTextsAndNumbersOpenWithinTheMemoryCap) { expectManyRowsOpen(true, true); }

// Writes a grid of rows x columns texts "R<row>C<column>" to path (.xlsx,
// or .xls converted by ssconvert), the last cell's text in red; false when
// a peer is missing or fails.
bool writeGrid(const std::string &path, int rows, int columns) {
  if (access("/usr/bin/python3", X_OK) != 0) return false;
  bool binary = fs::path(path).extension() == ".xls";
  std::string xlsx = binary ? fs::path(path).replace_extension(".xlsx").string() : path;
  std::string script = fs::path(path).replace_extension(".py").string();
  FILE *f = fopen(script.c_str(), "w");
  if (f == nullptr) return false;
  fprintf(f,
          "import openpyxl\n"
          "from openpyxl.styles import Font\n"
          "wb = openpyxl.Workbook()\n"
          "ws = wb.active\n"
          "for r in range(1, %d):\n"
          "    for c in range(1, %d):\n"
          "        ws.cell(row=r, column=c, value='R%%dC%%d' %% (r, c))\n"
          "ws.cell(row=%d, column=%d).font = Font(color='FFFF0000')\n"
          "wb.save('%s')\n",
          rows + 1, columns + 1, rows, columns, xlsx.c_str());
  fclose(f);
  std::string command = "/usr/bin/python3 " + script + " 2>/dev/null";
  if (system(command.c_str()) != 0) return false;
  if (binary) {
    // ssconvert sizes the columns it writes by the fonts fontconfig finds:
    // it is given the tests' fonts alone.
    command = ViewerRun_peerFonts() + " ssconvert " + xlsx + " " + path + " >/dev/null 2>&1";
    if (system(command.c_str()) != 0) return false;
  }
  return access(path.c_str(), R_OK) == 0;
}

int reported(const std::string &output, const char *what, int at) {
  size_t p = output.find(what);
  if (p == std::string::npos) return -1;
  int v[3] = {-1, -1, -1};
  sscanf(output.c_str() + p + strlen(what), "%d %d %d", &v[0], &v[1], &v[2]);
  return v[at];
}

bool red(uint32_t p) { return (p >> 16) > 160 && ((p >> 8) & 255) < 96 && (p & 255) < 96; }

// Opens path in the viewer with its pages drawn.
OpenHarness_Result openWithPages(const std::string &path) {
  OpenHarness_Options options;
  options.pages = true;
  return OpenHarness_open(path, options);
}

// The viewer ran, loaded the file and was clean.
void expectLoadedCleanly(const OpenHarness_Result &r) {
  ASSERT_TRUE(r.ran) << r.output;
  ASSERT_EQ(r.loadCode, 0) << r.output;
  EXPECT_TRUE(r.clean) << r.findings << r.output;
}

class SheetPanned : public ::testing::TestWithParam<const char *> {};

// A sheet of 200 rows and 30 columns, far larger than the screen, is one
// page as large as the sheet: dragged until that page's bottom-right corner
// is on the screen, the view shows the sheet's last cell with its value.
TEST_P(SheetPanned, ToItsFarCornerShowsTheLastCell) {
  char dir[] = "/tmp/sheet-panned-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string path = std::string(dir) + "/grid." + GetParam();
  if (!writeGrid(path, 200, 30)) {
    fs::remove_all(dir);
    GTEST_SKIP() << "no Python peer with openpyxl, or no ssconvert";
  }
  // The page's size: its picture at 48 dots per inch.
  OpenHarness_Result r = openWithPages(path);
  ASSERT_NO_FATAL_FAILURE(expectLoadedCleanly(r));
  ASSERT_EQ(r.pages, 1) << r.output;
  OpenHarness_Image page, screen;
  ASSERT_TRUE(OpenHarness_readPng(r.folder + "/page-1.png", &page));
  ASSERT_TRUE(OpenHarness_readPng(r.png, &screen));
  int dpi = reported(r.output, "ViewGlue: shown ", 2);
  ASSERT_GT(dpi, 0) << r.output;
  const int W = screen.width, H = screen.height;
  const int pageW = page.width * dpi / 48, pageH = page.height * dpi / 48;
  // Far more than a screenful either way: the whole sheet, not a default
  // page (8.25 by 11.7 inches).
  EXPECT_GT(page.width, 48 * 15) << "the page is " << page.width << " dots wide";
  EXPECT_GT(page.height, 48 * 30) << "the page is " << page.height << " dots high";
  int redFirst = 0;
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) redFirst += red(screen.at(x, y));
  EXPECT_EQ(redFirst, 0) << "the last cell is not on the first screen";

  // Drag the page's corner to 80 and 60 pixels inside the screen's.
  const int x0 = W - 40, y0 = H - 30, x1 = x0 + (W - 80) - pageW, y1 = y0 + (H - 60) - pageH;
  OpenHarness_Options panned;
  panned.framework = true; // the page's place is reported by the test viewer over the framework
  panned.then = "0 touch down 0 " + std::to_string(x0) + " " + std::to_string(y0) + "\n0 touch move 0 " +
                std::to_string(x1) + " " + std::to_string(y1) + "\n0 touch up 0 " + std::to_string(x1) + " " +
                std::to_string(y1) + "\n";
  OpenHarness_Result p = OpenHarness_open(path, panned);
  fs::remove_all(dir);
  ASSERT_TRUE(p.ran) << p.output;
  EXPECT_TRUE(p.clean) << p.findings << p.output;
  int px = reported(p.output, "ViewGlue: page at ", 0), py = reported(p.output, "ViewGlue: page at ", 1);
  ASSERT_NE(p.output.find("ViewGlue: page at "), std::string::npos) << p.output;
  const int cornerX = px + pageW, cornerY = py + pageH;
  ASSERT_TRUE(cornerX > W / 2 && cornerX < W && cornerY > H / 2 && cornerY < H) << cornerX << " " << cornerY;
  OpenHarness_Image end;
  ASSERT_TRUE(OpenHarness_readPng(p.thenPng, &end)) << p.output;
  if (const char *keep = getenv("KELDA_VIEW_PNG")) {
    std::error_code ec;
    fs::copy_file(r.png, fs::path(keep) / (std::string("grid-") + GetParam() + "-first.png"),
                  fs::copy_options::overwrite_existing, ec);
    fs::copy_file(p.thenPng, fs::path(keep) / (std::string("grid-") + GetParam() + "-end.png"),
                  fs::copy_options::overwrite_existing, ec);
  }
  // White paper up to the corner, the grey around the page beyond it.
  EXPECT_EQ(end.at(cornerX - 6, cornerY - 6), 0xFFFFFFu);
  EXPECT_NE(end.at(cornerX + 6, cornerY - 6), 0xFFFFFFu);
  EXPECT_NE(end.at(cornerX - 6, cornerY + 6), 0xFFFFFFu);
  // The last cell's red value, in the last row and column: above the
  // bottom margin (at most 1.5 inches), and its left edge within a column
  // and a margin (at most 1.5 inches) of the edge. The column's width is
  // the writer's (ssconvert's follow the fonts it has), so it is measured
  // on the screen: the cell before it on its row, R200C29, is as wide in
  // black (its digits as wide as the red one's), so the two texts' right
  // edges lie one column apart.
  int rx0 = W, ry0 = H, rx1 = -1, ry1 = -1;
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++)
      if (red(end.at(x, y))) {
        rx0 = std::min(rx0, x), ry0 = std::min(ry0, y);
        rx1 = std::max(rx1, x), ry1 = std::max(ry1, y);
      }
  ASSERT_GE(rx1, 0) << "no red text on the screen";
  EXPECT_LE(rx1, cornerX);
  auto dark = [](uint32_t p) { return ((p >> 16) & 255) < 96 && ((p >> 8) & 255) < 96 && (p & 255) < 96; };
  auto darkColumn = [&](int x) {
    for (int y = ry0; y <= ry1; y++)
      if (dark(end.at(x, y))) return true;
    return false;
  };
  int before = rx0 - 1; // the right edge of the text before it
  while (before >= 0 && !darkColumn(before)) before--;
  ASSERT_GE(before, 0) << "no text before the last cell's on its row";
  const int column = rx1 - before;
  EXPECT_GT(column, dpi / 4) << "the columns are " << column << " pixels apart";
  EXPECT_GT(rx0, cornerX - column - 3 * dpi / 2) << "column " << column << ", dpi " << dpi;
  // No other text right of the last cell on the page.
  int beyond = 0;
  for (int y = ry0; y <= ry1; y++)
    for (int x2 = rx1 + 1; x2 < cornerX - 1; x2++) beyond += dark(end.at(x2, y));
  EXPECT_EQ(beyond, 0) << "dark pixels right of the last cell";
  EXPECT_LT(ry1, cornerY);
  EXPECT_GT(ry0, cornerY - 3 * dpi / 2 - dpi / 2);
}

INSTANTIATE_TEST_SUITE_P(Formats, SheetPanned, ::testing::Values("xlsx", "xls"));

// A sheet of 3,000 rows, far taller than a page may be, is laid out as
// pages of whole rows one after another: every page is drawn, the first
// holds the first row and not the last, and the last page shows the last
// row's red value near its bottom, above the bottom margin.
TEST(LargeSheet, ATallSheetShowsItsLastRowOnItsLastPage) {
  char dir[] = "/tmp/tall-sheet-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string path = std::string(dir) + "/tall.xlsx";
  if (!writeGrid(path, 3000, 2)) {
    fs::remove_all(dir);
    GTEST_SKIP() << "no Python peer with openpyxl";
  }
  OpenHarness_Result r = openWithPages(path);
  ASSERT_NO_FATAL_FAILURE(expectLoadedCleanly(r));
  // About 625 inches of rows: at least three pages.
  ASSERT_GE(r.pages, 3) << r.output;
  OpenHarness_Image first, last;
  ASSERT_TRUE(OpenHarness_readPng(r.folder + "/page-1.png", &first));
  ASSERT_TRUE(OpenHarness_readPng(r.folder + "/page-" + std::to_string(r.pages) + ".png", &last));
  fs::remove_all(dir);
  int redFirst = 0, dark = 0;
  for (int y = 0; y < first.height; y++)
    for (int x = 0; x < first.width; x++) {
      uint32_t p = first.at(x, y);
      redFirst += red(p);
      if (((p >> 16) & 255) < 96 && ((p >> 8) & 255) < 96 && (p & 255) < 96) dark++;
    }
  EXPECT_EQ(redFirst, 0);
  EXPECT_GT(dark, 500);
  int ry0 = last.height, ry1 = -1;
  for (int y = 0; y < last.height; y++)
    for (int x = 0; x < last.width; x++)
      if (red(last.at(x, y))) ry0 = std::min(ry0, y), ry1 = std::max(ry1, y);
  ASSERT_GE(ry1, 0) << "no red text on the last page";
  // 48 dots per inch: within the last row, above a bottom margin of at
  // most four inches.
  EXPECT_LT(ry1, last.height);
  EXPECT_GT(ry0, last.height - 48 * 4 - 48);
}


// The pages the viewer reported current, in order, each once where it
// repeats, from the first report of every page of the sheet ("1/pages"):
// the count settles behind the load.
std::vector<std::string> pagesShown(const std::string &out, int pages) {
  std::vector<std::string> shown;
  const std::string all = "1/" + std::to_string(pages);
  for (size_t at = out.find("FileViewer: page "); at != std::string::npos; at = out.find("FileViewer: page ", at + 1)) {
    std::string page = out.substr(at + 17, out.find('\n', at) - at - 17);
    if (shown.empty() && page != all) continue;
    if (shown.empty() || shown.back() != page) shown.push_back(page);
  }
  return shown;
}

// A press of key (an X key symbol) dt after the line before, then a wait
// for the view to settle.
void press(ViewerScript &s, int dt, const char *key) {
  s.at(dt, std::string("key down ") + key);
  s.at(30, std::string("key up ") + key);
  s.at(10, "wait idle 120000");
}

// A swipe of the finger from y0 to y1 down the screen's middle, then a wait
// for the view to settle.
void swipe(ViewerScript &s, int y0, int y1) {
  s.at(20, "touch down 0 500 " + std::to_string(y0));
  for (int i = 1; i <= 3; i++) s.at(30, "touch move 0 500 " + std::to_string(y0 + (y1 - y0) * i / 4));
  s.at(30, "touch up 0 500 " + std::to_string(y1));
  s.at(10, "wait idle 120000");
}

// A sheet of 5,000 rows (five pages of rows) is read down with Page Down
// press by press, as a document is: from row 1 each press goes on from a
// page into the next, through every page, until the last row, in red, is
// shown on the last page; Page Up then goes back up through every page to
// the screen the sheet opened on, its first row under the top of page 1.
TEST(LargeSheet, PageDownCrossesFromEachPageOfATallSheetIntoTheNext) {
  char dir[] = "/tmp/tall-keys-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  fs::path folder = dir;
  if (!writeGrid((folder / "tall.xlsx").string(), 5000, 8)) {
    fs::remove_all(dir);
    GTEST_SKIP() << "no Python peer with openpyxl";
  }
  // A screen's press moves some forty rows: 5,000 rows take about 130.
  const int Presses = 170;
  ViewerScript s("wait idle 300000");
  s.at(0, "screenshot " + (folder / "top.png").string());
  for (int i = 0; i < Presses; i++) press(s, 20, "0xF056");
  s.at(0, "screenshot " + (folder / "bottom.png").string());
  for (int i = 0; i < Presses; i++) press(s, 20, "0xF055");
  s.at(0, "screenshot " + (folder / "back.png").string());
  s.at(0, "exit");
  ASSERT_TRUE(s.write((folder / "script").string()));
  ViewerRun run = ViewerRun_exec(KELDA_START_VIEWER, {"--headless", "--script", (folder / "script").string(), "tall.xlsx"},
                                 {"HOME=/home", "KELDA_DIRECTORY=" + folder.string(),
                                  std::string("KELDA_DIRECTORY_RO=") + KELDA_RESOURCE_DIR});
  ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  // Every page made current in turn, none skipped, down and back up.
  EXPECT_EQ(pagesShown(run.out, 5),
            (std::vector<std::string>{"1/5", "2/5", "3/5", "4/5", "5/5", "4/5", "3/5", "2/5", "1/5"}))
      << run.out;
  OpenHarness_Image top, bottom, back;
  ASSERT_TRUE(OpenHarness_readPng((folder / "top.png").string(), &top)) << run.out;
  ASSERT_TRUE(OpenHarness_readPng((folder / "bottom.png").string(), &bottom)) << run.out;
  ASSERT_TRUE(OpenHarness_readPng((folder / "back.png").string(), &back)) << run.out;
  int redShown = 0;
  for (int y = 0; y < bottom.height; y++)
    for (int x = 0; x < bottom.width; x++) redShown += red(bottom.at(x, y));
  EXPECT_GT(redShown, 10) << "the last row is not shown after Page Down";
  EXPECT_TRUE(top.rgb == back.rgb) << "Page Up did not come back to the first screen";
  if (!HasFailure()) fs::remove_all(dir);
  else printf("kept for a look: %s\n", dir);
}

// On the same sheet, the arrows and the swipes cross between its last two
// pages both ways: from the top of the last page (End), Up goes into page
// 4 and Down back into page 5; a swipe down the screen goes into page 4 and
// swipes up the screen back into page 5. Each step moves the view.
TEST(LargeSheet, ArrowsAndSwipesCrossBetweenPagesOfATallSheetBothWays) {
  char dir[] = "/tmp/tall-arrows-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  fs::path folder = dir;
  if (!writeGrid((folder / "tall.xlsx").string(), 5000, 8)) {
    fs::remove_all(dir);
    GTEST_SKIP() << "no Python peer with openpyxl";
  }
  struct Step {
    const char *what;
    std::function<void(ViewerScript &)> add;
    const char *page; // the page current after it
  };
  const Step steps[] = {
      {"End", [](ViewerScript &s) { press(s, 20, "0xF057"); }, "5/5"},
      {"Up", [](ViewerScript &s) { press(s, 20, "0xF052"); }, "4/5"},
      {"Down", [](ViewerScript &s) { for (int i = 0; i < 8; i++) press(s, 20, "0xF054"); }, "5/5"},
      {"a swipe down", [](ViewerScript &s) { swipe(s, 200, 600); }, "4/5"},
      {"swipes up", [](ViewerScript &s) { for (int i = 0; i < 3; i++) swipe(s, 600, 200); }, "5/5"},
  };
  ViewerScript s("wait idle 300000");
  for (size_t i = 0; i < std::size(steps); i++) {
    steps[i].add(s);
    s.at(0, "screenshot " + (folder / ("step-" + std::to_string(i) + ".png")).string());
  }
  s.at(0, "exit");
  ASSERT_TRUE(s.write((folder / "script").string()));
  ViewerRun run = ViewerRun_exec(KELDA_START_VIEWER, {"--headless", "--script", (folder / "script").string(), "tall.xlsx"},
                                 {"HOME=/home", "KELDA_DIRECTORY=" + folder.string(),
                                  std::string("KELDA_DIRECTORY_RO=") + KELDA_RESOURCE_DIR});
  ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  std::vector<std::string> expected = {"1/5"};
  for (const Step &step : steps) expected.push_back(step.page);
  EXPECT_EQ(pagesShown(run.out, 5), expected) << run.out;
  OpenHarness_Image before;
  for (size_t i = 0; i < std::size(steps); i++) {
    OpenHarness_Image after;
    ASSERT_TRUE(OpenHarness_readPng((folder / ("step-" + std::to_string(i) + ".png")).string(), &after)) << run.out;
    if (i > 0) EXPECT_NE(before.rgb, after.rgb) << steps[i].what << " left the screen as it was";
    before = after;
  }
  if (!HasFailure()) fs::remove_all(dir);
  else printf("kept for a look: %s\n", dir);
}

class TallSheetLoad : public ::testing::TestWithParam<const char *> {};

// A sheet far taller than a page opened in the application is reported
// loaded once its first page is laid out: before the load's end the
// application has heard of that page alone, the later pages being laid out
// behind the report. The page count then settles to every page of the
// sheet, and End goes to the last, which shows its cells.
TEST_P(TallSheetLoad, EndsWithItsFirstPageAndLaysOutTheRestBehind) {
  char dir[] = "/tmp/tall-load-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string d = dir, name = std::string("tall.") + GetParam(), path = d + "/" + name;
  if (!writeGrid(path, 5000, 2)) {
    fs::remove_all(d);
    GTEST_SKIP() << "no Python peer with openpyxl, or no ssconvert";
  }
  std::string last = d + "/last.png", script = d + "/script";
  FILE *f = fopen(script.c_str(), "w");
  ASSERT_NE(f, nullptr);
  fprintf(f, "0 wait idle 300000\n+100 key down 0xF057\n+150 key up 0xF057\n+200 wait idle 300000\n"
             "+100 screenshot %s\n+100 exit\n", last.c_str());
  fclose(f);
  fs::create_directories(d + "/home");
  ViewerRun app = ViewerRun_exec(KELDA_START_VIEWER, {"--headless", "--script", script, "--size", "640x480", name},
                                 {"HOME=/home", "KELDA_DIRECTORY=" + d,
                                  std::string("KELDA_DIRECTORY_RO=") + KELDA_RESOURCE_DIR});
  OpenHarness_Image end;
  bool ended = OpenHarness_readPng(last, &end);
  fs::remove_all(d);
  EXPECT_TRUE(WIFEXITED(app.status) && WEXITSTATUS(app.status) == 0) << app.out;
  size_t loaded = app.out.find("FileViewer: loaded ");
  ASSERT_NE(loaded, std::string::npos) << app.out;
  // Each page report: where, and its page and count.
  struct Report {
    size_t at;
    int page, pages;
  };
  std::vector<Report> reports;
  for (size_t at = app.out.find("FileViewer: page "); at != std::string::npos;
       at = app.out.find("FileViewer: page ", at + 1)) {
    Report r = {at, -1, -1};
    if (sscanf(app.out.c_str() + at, "FileViewer: page %d/%d", &r.page, &r.pages) == 2) reports.push_back(r);
  }
  ASSERT_FALSE(reports.empty()) << app.out;
  int before = 0;
  for (const Report &r : reports)
    if (r.at < loaded) before = std::max(before, r.pages);
  EXPECT_EQ(before, 1) << app.out;
  // Settled: every page, End on the last.
  EXPECT_GE(reports.back().pages, 4) << app.out;
  EXPECT_EQ(reports.back().page, reports.back().pages) << app.out;
  ASSERT_TRUE(ended) << app.out;
  EXPECT_GT(darkPixels(end), 500);
}

INSTANTIATE_TEST_SUITE_P(Formats, TallSheetLoad, ::testing::Values("xlsx", "xls"));

// Writes a workbook of one sheet holding 1 in A1 and the text "Farcell" in
// the cell far, in row farRow, by the Python peer's zipfile alone; with
// table, A1:B3 is a table with a banded style (a header row and two rows
// below it); without near (and without a table), the far cell is the
// sheet's only one. False when the peer fails.
bool writeFarCells(const std::string &path, const char *far, int farRow, bool table = false, bool near = true) {
  if (access("/usr/bin/python3", X_OK) != 0) return false;
  std::string script = fs::path(path).replace_extension(".py").string();
  FILE *f = fopen(script.c_str(), "w");
  if (f == nullptr) return false;
  fprintf(f,
          "import zipfile\n"
          "table = %s\n"
          "near = %s\n"
          "ns = 'http://schemas.openxmlformats.org/'\n"
          "rel = ns + 'officeDocument/2006/relationships/'\n"
          "parts = {\n"
          " '[Content_Types].xml': '<Types xmlns=\"' + ns + 'package/2006/content-types\">'\n"
          "  '<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>'\n"
          "  '<Default Extension=\"xml\" ContentType=\"application/xml\"/>'\n"
          "  '<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/"
          "vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>'\n"
          "  '<Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"application/"
          "vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>'\n"
          "  '<Override PartName=\"/xl/tables/table1.xml\" ContentType=\"application/"
          "vnd.openxmlformats-officedocument.spreadsheetml.table+xml\"/></Types>',\n"
          " '_rels/.rels': '<Relationships xmlns=\"' + ns + 'package/2006/relationships\">'\n"
          "  '<Relationship Id=\"rId1\" Type=\"' + rel + 'officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>',\n"
          " 'xl/workbook.xml': '<workbook xmlns=\"' + ns + 'spreadsheetml/2006/main\" xmlns:r=\"' + rel[:-1] + '\">'\n"
          "  '<sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>',\n"
          " 'xl/_rels/workbook.xml.rels': '<Relationships xmlns=\"' + ns + 'package/2006/relationships\">'\n"
          "  '<Relationship Id=\"rId1\" Type=\"' + rel + 'worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>',\n"
          " 'xl/worksheets/sheet1.xml': '<worksheet xmlns=\"' + ns + 'spreadsheetml/2006/main\" xmlns:r=\"' + rel[:-1] + '\">'\n"
          "  '<sheetData>' + ('<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"B1\"><v>2</v></c></row>'\n"
          "  '<row r=\"2\"><c r=\"A2\"><v>3</v></c></row><row r=\"3\"><c r=\"A3\"><v>4</v></c></row>' if near else '') +\n"
          "  '<row r=\"%d\"><c r=\"%s\" t=\"inlineStr\"><is><t>Farcell</t></is></c></row></sheetData>'\n"
          "  + ('<tableParts count=\"1\"><tablePart r:id=\"rId1\"/></tableParts>' if table else '') + '</worksheet>',\n"
          "}\n"
          "if table:\n"
          "    parts['xl/worksheets/_rels/sheet1.xml.rels'] = '<Relationships xmlns=\"' + ns + 'package/2006/relationships\">'"
          " + '<Relationship Id=\"rId1\" Type=\"' + rel + 'table\" Target=\"../tables/table1.xml\"/></Relationships>'\n"
          "    parts['xl/tables/table1.xml'] = '<table xmlns=\"' + ns + 'spreadsheetml/2006/main\" id=\"1\" name=\"T\" '"
          " + 'displayName=\"T\" ref=\"A1:B3\"><tableColumns count=\"2\"><tableColumn id=\"1\" name=\"1\"/>'"
          " + '<tableColumn id=\"2\" name=\"2\"/></tableColumns><tableStyleInfo name=\"TableStyleMedium2\" '"
          " + 'showRowStripes=\"1\"/></table>'\n"
          "with zipfile.ZipFile('%s', 'w', zipfile.ZIP_DEFLATED) as z:\n"
          "    for name, text in parts.items(): z.writestr(name, text)\n",
          table ? "True" : "False", near || table ? "True" : "False", farRow, far, path.c_str());
  fclose(f);
  std::string command = "/usr/bin/python3 " + script + " 2>/dev/null";
  return system(command.c_str()) == 0 && access(path.c_str(), R_OK) == 0;
}

// Writes a workbook whose cells hold more text than the engine may take:
// 40 shared strings of a million characters each (80 MB as the engine
// holds text), one in each of A1 to A40, by the Python peer's zipfile
// alone. False when the peer fails.
bool writeBeyondCap(const std::string &path) {
  if (access("/usr/bin/python3", X_OK) != 0) return false;
  std::string script = fs::path(path).replace_extension(".py").string();
  FILE *f = fopen(script.c_str(), "w");
  if (f == nullptr) return false;
  fprintf(f,
          "import zipfile\n"
          "ns = 'http://schemas.openxmlformats.org/'\n"
          "rel = ns + 'officeDocument/2006/relationships/'\n"
          "ct = 'application/vnd.openxmlformats-officedocument.spreadsheetml.'\n"
          "parts = {\n"
          " '[Content_Types].xml': '<Types xmlns=\"' + ns + 'package/2006/content-types\">'\n"
          "  '<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>'\n"
          "  '<Default Extension=\"xml\" ContentType=\"application/xml\"/>'\n"
          "  '<Override PartName=\"/xl/workbook.xml\" ContentType=\"' + ct + 'sheet.main+xml\"/>'\n"
          "  '<Override PartName=\"/xl/sharedStrings.xml\" ContentType=\"' + ct + 'sharedStrings+xml\"/>'\n"
          "  '<Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"' + ct + 'worksheet+xml\"/></Types>',\n"
          " '_rels/.rels': '<Relationships xmlns=\"' + ns + 'package/2006/relationships\">'\n"
          "  '<Relationship Id=\"rId1\" Type=\"' + rel + 'officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>',\n"
          " 'xl/workbook.xml': '<workbook xmlns=\"' + ns + 'spreadsheetml/2006/main\" xmlns:r=\"' + rel[:-1] + '\">'\n"
          "  '<sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>',\n"
          " 'xl/_rels/workbook.xml.rels': '<Relationships xmlns=\"' + ns + 'package/2006/relationships\">'\n"
          "  '<Relationship Id=\"rId1\" Type=\"' + rel + 'worksheet\" Target=\"worksheets/sheet1.xml\"/>'\n"
          "  '<Relationship Id=\"rId2\" Type=\"' + rel + 'sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>',\n"
          " 'xl/worksheets/sheet1.xml': '<worksheet xmlns=\"' + ns + 'spreadsheetml/2006/main\"><sheetData>'\n"
          "  + ''.join('<row r=\"%%d\"><c r=\"A%%d\" t=\"s\"><v>%%d</v></c></row>' %% (i + 1, i + 1, i) for i in range(40))\n"
          "  + '</sheetData></worksheet>',\n"
          "}\n"
          "with zipfile.ZipFile('%s', 'w', zipfile.ZIP_DEFLATED) as z:\n"
          "    for name, text in parts.items(): z.writestr(name, text)\n"
          "    with z.open('xl/sharedStrings.xml', 'w') as sst:\n"
          "        sst.write(('<sst xmlns=\"' + ns + 'spreadsheetml/2006/main\" count=\"40\" uniqueCount=\"40\">').encode())\n"
          "        for i in range(40): sst.write(('<si><t>%%d' %% i + 'x' * 1000000 + '</t></si>').encode())\n"
          "        sst.write(b'</sst>')\n",
          path.c_str());
  fclose(f);
  std::string command = "/usr/bin/python3 " + script + " 2>/dev/null";
  return system(command.c_str()) == 0 && access(path.c_str(), R_OK) == 0;
}

double grey(uint32_t p) { return (((p >> 16) & 255) + ((p >> 8) & 255) + (p & 255)) / 3.0; }

// A sheet whose cells hold more than the engine may take does not open:
// the application shows its error sheet, never reports the document
// loaded, and the viewer started on it ends with status 3.
TEST(LargeSheet, ALayoutBeyondTheMemoryCapEndsInTheErrorSheet) {
  char dir[] = "/tmp/sheet-cap-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string path = std::string(dir) + "/beyond.xlsx";
  if (!writeBeyondCap(path)) {
    fs::remove_all(dir);
    GTEST_SKIP() << "no Python peer";
  }
  OpenHarness_Result r = OpenHarness_open(path);
  fs::remove_all(dir);
  ASSERT_TRUE(r.ran) << r.output;
  // Translation failed ("The document could not be opened."), or, when the
  // engine's report of memory running out reaches the application before
  // the failed load does (a busy machine), out of memory ("This document is
  // too large to open."): both say it did not open.
  EXPECT_TRUE(r.loadCode == 0x10004 || r.loadCode == 0x10008) << std::hex << r.loadCode << "\n" << r.output;
  EXPECT_EQ(r.output.find("FileViewer: loaded "), std::string::npos) << r.output;
  EXPECT_EQ(r.exitStatus, 3) << r.output;
  EXPECT_TRUE(r.clean) << r.findings << r.output;
  // The sheet's light face at the bottom of the screen.
  OpenHarness_Image screen;
  ASSERT_TRUE(OpenHarness_readPng(r.png, &screen)) << r.output;
  EXPECT_GT(grey(screen.at(screen.width / 2, screen.height - 60)), 200.0);
}


// The engine heap's peak the viewer reported once the screen settled.
struct FarCell {
  const char *extension;
  const char *cell; // the far cell, in the last row and column of the format
  int row;
  bool tallLastPage; // the last page's rows reach below the screen
  bool table;        // A1:B3 is a styled table
};

class SheetFarCell : public ::testing::TestWithParam<FarCell> {};

// A sheet of a few cells near A1 (with or without a table over them) and
// one in the format's last row and column opens within a few MiB of the
// engine heap (its memory and its load follow its cells, not the far
// cell's address), and the far cell is there: the framework's search finds
// its text and brings it into view, where it is drawn.
TEST_P(SheetFarCell, OpensInAFewMiBAndShowsTheFarCell) {
  const FarCell &p = GetParam();
  char dir[] = "/tmp/sheet-far-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string d = dir, name = std::string("far.") + p.extension, path = d + "/" + name;
  bool binary = strcmp(p.extension, "xls") == 0;
  bool made = writeFarCells(binary ? d + "/far.xlsx" : path, p.cell, p.row, p.table);
  if (made && binary) {
    std::string command = ViewerRun_peerFonts() + " ssconvert " + d + "/far.xlsx " + path + " >/dev/null 2>&1";
    made = system(command.c_str()) == 0 && access(path.c_str(), R_OK) == 0;
  }
  if (!made) {
    fs::remove_all(d);
    GTEST_SKIP() << "no Python peer, or no ssconvert";
  }
  std::string before = d + "/before.png", found = d + "/found.png", script = d + "/script";
  const std::string wait = " wait idle 300000\n";
  // The search brings the far cell's page into view, at its left edge; a
  // drag far to the left (and up, when the page's rows reach below the
  // screen) then takes the view to the page's end, where its last row and
  // column meet.
  const char *up = p.tallLastPage ? "-4000000" : "400";
  std::string text = "0" + wait + "0 screenshot " + before + "\n" + "1000 key down f\n1100 key up f\n" + "3000" +
                     wait + "3500" + wait + "3600 touch down 0 600 400\n3700 touch move 0 300 " + std::string(up) +
                     "\n3800 touch move 0 -4000000 " + up + "\n3900 touch up 0 -4000000 " + up + "\n" + "4000" + wait +
                     "4500" + wait +
                     "4600 screenshot " + found + "\n" + "5000" + wait + "5100 exit\n";
  FILE *f = fopen(script.c_str(), "w");
  ASSERT_NE(f, nullptr);
  fputs(ViewerScript::fromClock(text).text().c_str(), f);
  fclose(f);
  ViewerRun run = ViewerRun_start({"--headless", "--script", script, "--size", "640x480"},
                                  {"KELDA_DIRECTORY=" + d, "KELDA_VIEW_OPEN=" + name, "KELDA_VIEW_NO_GLIDE=1",
                                   "KELDA_VIEW_FIND=Farcell", "KELDA_VIEW_SETINT=FV_InitialZoom=6553600;FitSmallImages=0"});
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  ASSERT_NE(run.out.find("ViewGlue: load 0 0"), std::string::npos) << run.out;
  long peak = idlePeak(run.out);
  ASSERT_GT(peak, 0) << run.out;
  EXPECT_LT(peak, 8L << 20) << run.out;
  // Found (status 0x10000, no error cause, forward).
  ASSERT_NE(run.out.find("ViewGlue: found 10000 10000 10000 "), std::string::npos) << run.out;
  OpenHarness_Image a, b;
  ASSERT_TRUE(OpenHarness_readPng(before, &a)) << run.out;
  ASSERT_TRUE(OpenHarness_readPng(found, &b)) << run.out;
  if (const char *keep = getenv("KELDA_VIEW_PNG")) {
    std::error_code ec;
    fs::copy_file(before, fs::path(keep) / (std::string("far-") + p.extension + (p.table ? "-table" : "") + "-before.png"),
                  fs::copy_options::overwrite_existing, ec);
    fs::copy_file(found, fs::path(keep) / (std::string("far-") + p.extension + (p.table ? "-table" : "") + "-found.png"),
                  fs::copy_options::overwrite_existing, ec);
  }
  fs::remove_all(d);
  // The far cell on the screen: the search's highlight over its cell, and
  // its text drawn dark within it. The first screen has neither.
  const uint32_t Highlight = 0xC6EBE7;
  auto dark = [](uint32_t q) { return ((q >> 16) & 255) < 96 && ((q >> 8) & 255) < 96 && (q & 255) < 96; };
  int lit = 0, litBefore = 0, x0 = b.width, y0 = b.height, x1 = -1, y1 = -1;
  for (int y = 0; y < a.height; y++)
    for (int x = 0; x < a.width; x++) litBefore += a.at(x, y) == Highlight;
  for (int y = 0; y < b.height; y++)
    for (int x = 0; x < b.width; x++)
      if (b.at(x, y) == Highlight) {
        lit++;
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
      }
  EXPECT_EQ(litBefore, 0);
  ASSERT_GT(lit, 500) << "no highlighted cell on the screen";
  int inked = 0;
  for (int y = y0; y <= y1; y++)
    for (int x = x0; x <= x1; x++) inked += dark(b.at(x, y));
  EXPECT_GT(inked, 40) << "no text in the highlighted cell";
}

INSTANTIATE_TEST_SUITE_P(Formats, SheetFarCell,
                         ::testing::Values(FarCell{"xlsx", "XFD1048576", 1048576, true, false},
                                           FarCell{"xlsx", "XFD1048576", 1048576, true, true},
                                           FarCell{"xls", "IV65536", 65536, false, false}),
                         [](const ::testing::TestParamInfo<FarCell> &i) {
                           return std::string(i.param.extension) + i.param.cell + (i.param.table ? "Table" : "");
                         });
} // namespace

namespace {

class SheetFarRow : public ::testing::TestWithParam<bool> {};

// A sheet of a few cells near A1 (with or without a table over them) and
// one in its last row is laid out as the pages that hold them: its first
// rows, and the rows of the far cell, whose text is drawn near the bottom
// of that second page; the empty rows between make no pages.
TEST_P(SheetFarRow, IsLaidOutAsThePagesThatHoldItsCells) {
  char dir[] = "/tmp/sheet-far-row-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string path = std::string(dir) + "/far-row.xlsx";
  if (!writeFarCells(path, "A1048576", 1048576, GetParam())) {
    fs::remove_all(dir);
    GTEST_SKIP() << "no Python peer";
  }
  OpenHarness_Result r = openWithPages(path);
  ASSERT_NO_FATAL_FAILURE(expectLoadedCleanly(r));
  ASSERT_EQ(r.pages, 2) << r.output;
  OpenHarness_Image last;
  ASSERT_TRUE(OpenHarness_readPng(r.folder + "/page-2.png", &last));
  if (const char *keep = getenv("KELDA_VIEW_PNG")) {
    std::error_code ec;
    fs::copy_file(r.folder + "/page-2.png",
                  fs::path(keep) / (std::string("far-row") + (GetParam() ? "-table" : "") + "-page-2.png"),
                  fs::copy_options::overwrite_existing, ec);
  }
  fs::remove_all(dir);
  // The far cell's text: dark pixels in the page's last inches (48 dots
  // per inch), within its first column.
  int y0 = last.height, y1 = -1;
  for (int y = 0; y < last.height; y++)
    for (int x = 0; x < last.width && x < 48 * 3; x++) {
      uint32_t p = last.at(x, y);
      if (((p >> 16) & 255) < 96 && ((p >> 8) & 255) < 96 && (p & 255) < 96) y0 = std::min(y0, y), y1 = std::max(y1, y);
    }
  ASSERT_GE(y1, 0) << "no text on the second page";
  EXPECT_GT(y0, last.height - 48 * 6);
}

INSTANTIATE_TEST_SUITE_P(Tables, SheetFarRow, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &i) { return i.param ? "WithATable" : "Plain"; });

} // namespace

namespace {

struct FirstScreen {
  const char *name;
  bool table; // A1:B3 a styled table of numbers beside the far cell; else the far cell alone
};

class SheetFarCellFirstScreen : public ::testing::TestWithParam<FirstScreen> {};

// A sheet whose cells lie far out opens readable through the application:
// a sheet of one cell at XFD1048576 shows that cell's text on its first
// screen, and one with a table at A1 besides (too wide to fit readably)
// shows the table's numbers at its top left, at a size that reads.
TEST_P(SheetFarCellFirstScreen, ShowsItsCellsReadably) {
  const FirstScreen &p = GetParam();
  char dir[] = "/tmp/sheet-far-first-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string path = std::string(dir) + "/far.xlsx";
  if (!writeFarCells(path, "XFD1048576", 1048576, p.table, false)) {
    fs::remove_all(dir);
    GTEST_SKIP() << "no Python peer";
  }
  OpenHarness_Options options;
  options.width = 1024, options.height = 768;
  OpenHarness_Result r = OpenHarness_open(path, options);
  ASSERT_NO_FATAL_FAILURE(expectLoadedCleanly(r));
  OpenHarness_Image screen;
  ASSERT_TRUE(OpenHarness_readPng(r.png, &screen)) << r.output;
  if (const char *keep = getenv("KELDA_VIEW_PNG")) {
    std::error_code ec;
    fs::copy_file(r.png, fs::path(keep) / (std::string("far-first-") + p.name + ".png"),
                  fs::copy_options::overwrite_existing, ec);
  }
  // The dark text on the sheet: right of its row numbers, below the top
  // bar, the sheet's tabs, its column names and the file's name over them.
  auto dark = [](uint32_t q) { return ((q >> 16) & 255) < 96 && ((q >> 8) & 255) < 96 && (q & 255) < 96; };
  int x0 = screen.width, y0 = screen.height, x1 = -1, y1 = -1;
  for (int y = 150; y < screen.height; y++)
    for (int x = 40; x < screen.width; x++)
      if (dark(screen.at(x, y))) x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
  ASSERT_GE(x1, 0) << "no text on the first screen";
  // Its last line: the rows with dark pixels up from the lowest, to the
  // first gap of more than two rows.
  auto inked = [&](int y) {
    for (int x = x0; x <= x1; x++)
      if (dark(screen.at(x, y))) return true;
    return false;
  };
  int top = y1;
  for (int gap = 0; top > y0 && gap <= 2; top--) gap = inked(top - 1) ? 0 : gap + 1;
  while (!inked(top)) top++;
  // Text of a readable size: the line at least 7 pixels high (10-point
  // digits at half size), the far cell's word read back.
  EXPECT_GE(y1 - top + 1, 7) << "a line of text " << y1 - top + 1 << " pixels high";
  if (p.table) {
    // The table's numbers below its header row: 3 in A2 over 4 in A3, two
    // lines of text one above the other; and its style's header fill and
    // row stripe each cover a cell or more (some 50 by 20 pixels).
    EXPECT_GT(top - y0, 12) << "one line of text, from " << y0 << " to " << y1;
    int header = 0, stripe = 0;
    for (int y = 0; y < screen.height; y++)
      for (int x = 0; x < screen.width; x++) {
        header += OpenHarness_nearColour(screen.at(x, y), 0x4F81BD);
        stripe += OpenHarness_nearColour(screen.at(x, y), 0xDCE6F1);
      }
    EXPECT_GT(header, 400);
    EXPECT_GT(stripe, 400);
  } else {
    std::string read = OpenHarness_ocr(r.png, std::max(0, x0 - 6), std::max(0, top - 6), x1 - x0 + 13, y1 - top + 13, 300);
    EXPECT_NE(read.find("arcel"), std::string::npos) << "read \"" << read << "\"";
  }
  fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Cells, SheetFarCellFirstScreen,
                         ::testing::Values(FirstScreen{"Alone", false}, FirstScreen{"BesideATable", true}),
                         [](const ::testing::TestParamInfo<FirstScreen> &i) { return std::string(i.param.name); });

} // namespace

namespace {

// A workbook package of one sheet (its worksheet XML) with cell formats:
// 0 the default (filled when defaultFilled), 1 a solid yellow fill, 2 thin
// borders on every side, 3 both.
std::string filledWorkbook(const std::string &sheet, bool defaultFilled) {
  const std::string main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
  const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
  const std::string pkg = "http://schemas.openxmlformats.org/package/2006/";
  const std::string sml = "application/vnd.openxmlformats-officedocument.spreadsheetml.";
  const std::string fill0 = defaultFilled ? "2" : "0";
  return MadeDocuments_zip(
      {{"[Content_Types].xml",
        "<Types xmlns=\"" + pkg + "content-types\"><Default Extension=\"rels\" ContentType=\"application/"
        "vnd.openxmlformats-package.relationships+xml\"/><Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Override PartName=\"/xl/workbook.xml\" ContentType=\"" + sml + "sheet.main+xml\"/>"
        "<Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"" + sml + "worksheet+xml\"/>"
        "<Override PartName=\"/xl/styles.xml\" ContentType=\"" + sml + "styles+xml\"/></Types>"},
       {"_rels/.rels", "<Relationships xmlns=\"" + pkg + "relationships\"><Relationship Id=\"rId1\" Type=\"" + rel +
                           "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
       {"xl/workbook.xml", "<workbook xmlns=\"" + main + "\" xmlns:r=\"" + rel +
                               "\"><sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
       {"xl/_rels/workbook.xml.rels",
        "<Relationships xmlns=\"" + pkg + "relationships\"><Relationship Id=\"rId1\" Type=\"" + rel +
            "/worksheet\" Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" Type=\"" + rel +
            "/styles\" Target=\"styles.xml\"/></Relationships>"},
       {"xl/styles.xml",
        "<styleSheet xmlns=\"" + main + "\"><fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font>"
        "</fonts><fills count=\"3\"><fill><patternFill patternType=\"none\"/></fill><fill><patternFill "
        "patternType=\"gray125\"/></fill><fill><patternFill patternType=\"solid\"><fgColor rgb=\"FFFFFF00\"/>"
        "<bgColor indexed=\"64\"/></patternFill></fill></fills><borders count=\"2\"><border><left/><right/><top/>"
        "<bottom/><diagonal/></border><border><left style=\"thin\"/><right style=\"thin\"/><top style=\"thin\"/>"
        "<bottom style=\"thin\"/><diagonal/></border></borders><cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"" +
            fill0 + "\" borderId=\"0\"/></cellStyleXfs><cellXfs count=\"4\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"" +
            fill0 + "\" borderId=\"0\" xfId=\"0\"/><xf numFmtId=\"0\" fontId=\"0\" fillId=\"2\" borderId=\"0\" "
                    "xfId=\"0\" applyFill=\"1\"/><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"1\" "
                    "xfId=\"0\" applyBorder=\"1\"/><xf numFmtId=\"0\" fontId=\"0\" fillId=\"2\" borderId=\"1\" "
                    "xfId=\"0\" applyFill=\"1\" applyBorder=\"1\"/></cellXfs><cellStyles count=\"1\"><cellStyle name=\"Normal\" "
                    "xfId=\"0\" builtinId=\"0\"/></cellStyles></styleSheet>"},
       {"xl/worksheets/sheet1.xml", "<worksheet xmlns=\"" + main + "\">" + sheet + "</worksheet>"}});
}

std::string inlineCell(const std::string &ref, const std::string &text, int style) {
  return "<c r=\"" + ref + "\"" + (style != 0 ? " s=\"" + std::to_string(style) + "\"" : std::string()) +
         " t=\"inlineStr\"><is><t>" + text + "</t></is></c>";
}

// The rows of a made sheet: A1's text, a far cell (its row and its
// reference), each styled with style.
std::string firstAndFar(int style, int farRow, const std::string &far) {
  return "<row r=\"1\">" + inlineCell("A1", "Filled", style) + "</row><row r=\"" + std::to_string(farRow) + "\">" +
         inlineCell(far, "Farcell", style) + "</row>";
}

bool yellow(uint32_t p) { return (p >> 16) > 200 && ((p >> 8) & 255) > 200 && (p & 255) < 80; }

} // namespace

// Sheets whose fill covers the whole sheet ("select all, fill": every
// column styled with a solid fill, the default format filled, or a hundred
// filled rows) with one cell far out, every column styled with borders and
// a cell in the last row and column (alone, and with every 97th row styled
// with borders too), and a whole-column SUM, COUNT and SUM
// over three columns without stored values over a column whose last cell
// is the sheet's last row: each opens in the application within the
// engine's memory, its first screen painted with its fill, and the sums
// show their values. The bordered sheet holds its row lines in a few MiB.
// And 500 filled rows that do not touch (every other one, filled, or
// filled and bordered) with one cell in the last column, below them or in
// the last row: each opens, and End shows the far cell.
TEST(LargeSheet, FarCellsUnderASheetWideFillAndWholeColumnSumsOpen) {
  char dir[] = "/tmp/far-fill-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string cols = "<cols><col min=\"1\" max=\"16384\" width=\"9.14\" style=\"1\"/></cols>";
  const std::string bordered = "<cols><col min=\"1\" max=\"16384\" style=\"2\"/></cols>";
  std::string rows104;
  for (int r = 1; r <= 104; r++)
    rows104 += "<row r=\"" + std::to_string(r) + "\" s=\"1\" customFormat=\"1\">" +
               inlineCell("A" + std::to_string(r), "Row " + std::to_string(r), 1) + "</row>";
  rows104 += "<row r=\"1048576\">" + inlineCell("XFD1048576", "Farcell", 0) + "</row>";
  // Every 97th row to 200,000 styled with borders, under the bordered columns.
  std::string borderedRows;
  for (int r = 1; r <= 200000; r += 97)
    borderedRows += "<row r=\"" + std::to_string(r) + "\" s=\"2\" customFormat=\"1\"/>";
  borderedRows += "<row r=\"1048576\">" + inlineCell("XFD1048576", "Farcell", 2) + "</row>";
  auto apart = [](int style, int farRow) {
    std::string rows;
    for (int r = 1; r <= 999; r += 2)
      rows += "<row r=\"" + std::to_string(r) + "\" s=\"" + std::to_string(style) + "\" customFormat=\"1\"/>";
    std::string far = "XFD" + std::to_string(farRow);
    return "<sheetData>" + rows + "<row r=\"" + std::to_string(farRow) + "\">" + inlineCell(far, "Farcell", 0) +
           "</row></sheetData>";
  };
  // The sums, and beside them (in a folder of its own, under the same
  // name) the same sheet with their values stored.
  std::string sums[2];
  for (int stored = 0; stored < 2; stored++) {
    for (int r = 1; r <= 100; r++) {
      std::string row = std::to_string(r);
      sums[stored] += "<row r=\"" + row + "\"><c r=\"A" + row + "\"><v>" + row + "</v></c>";
      const char *const formulas[] = {"SUM(A:A)", "COUNT(A:A)", "SUM(A:C)", "VLOOKUP(100,A:C,1,FALSE)",
                                      "HLOOKUP(1,A1:C1048576,100,FALSE)"},
                        *const values[] = {"5051", "101", "5051", "100", "100"};
      if (r <= 5)
        sums[stored] += stored ? "<c r=\"E" + row + "\"><v>" + values[r - 1] + "</v></c>"
                               : "<c r=\"E" + row + "\"><f>" + formulas[r - 1] + "</f></c>";
      sums[stored] += "</row>";
    }
    sums[stored] += "<row r=\"1048576\"><c r=\"A1048576\"><v>1</v></c></row>";
  }
  const struct {
    const char *name;
    std::string sheet;
    bool defaultFilled;
    bool end = false; // End pressed before the screen is taken
  } made[] = {
      {"apart-XFD1001.xlsx", apart(1, 1001), false, true},
      {"apart-XFD1048576.xlsx", apart(1, 1048576), false, true},
      {"apart-bordered-XFD1001.xlsx", apart(3, 1001), false, true},
      {"apart-bordered-XFD1048576.xlsx", apart(3, 1048576), false, true},
      {"cols-XFD1048576.xlsx", cols + "<sheetData>" + firstAndFar(1, 1048576, "XFD1048576") + "</sheetData>", false},
      {"cols-XFD200.xlsx", cols + "<sheetData>" + firstAndFar(1, 200, "XFD200") + "</sheetData>", false},
      {"default-J1048576.xlsx", "<sheetData>" + firstAndFar(0, 1048576, "J1048576") + "</sheetData>", true},
      {"rows-XFD1048576.xlsx", "<sheetData>" + rows104 + "</sheetData>", false},
      {"borders-XFD1048576.xlsx",
       bordered + "<sheetData><row r=\"1048576\">" + inlineCell("XFD1048576", "Farcell", 2) + "</row></sheetData>",
       false},
      {"borders-rows-XFD1048576.xlsx", bordered + "<sheetData>" + borderedRows + "</sheetData>", false},
      {"formulas/sums.xlsx", "<sheetData>" + sums[0] + "</sheetData>", false},
      {"values/sums.xlsx", "<sheetData>" + sums[1] + "</sheetData>", false},
  };
  fs::create_directories(std::string(dir) + "/formulas");
  fs::create_directories(std::string(dir) + "/values");
  const size_t made_count = sizeof made / sizeof made[0];
  std::vector<OpenHarness_File> files;
  for (const auto &m : made) {
    std::ofstream(std::string(dir) + "/" + m.name, std::ios::binary) << filledWorkbook(m.sheet, m.defaultFilled);
    files.push_back({m.name, m.end ? "0 key down 0xF057\n0 key up 0xF057\n" : "", ""});
  }
  OpenHarness_Batch run = OpenHarness_openEach(dir, files, true, 800, 1000);
  ASSERT_TRUE(run.ran) << run.output;
  EXPECT_TRUE(run.clean) << run.findings << run.output;
  ASSERT_EQ(run.files.size(), files.size()) << run.output;
  for (const OpenHarness_Opened &f : run.files) {
    EXPECT_TRUE(f.ended) << f.name << f.trace;
    EXPECT_EQ(f.loadCode, 0) << f.name << f.trace;
    OpenHarness_Image screen;
    ASSERT_TRUE(OpenHarness_readPng(f.png, &screen)) << f.name;
    int painted = 0;
    for (int y = 0; y < screen.height; y++)
      for (int x = 0; x < screen.width; x++) painted += yellow(screen.at(x, y));
    if (f.name.find("apart") == 0) {
      // End shows the far cell, at the screen's right: its text the
      // darkest there but for the borders of the bordered rows.
      EXPECT_NE(f.trace.find("FileViewer: page "), std::string::npos) << f.name << f.trace;
      if (f.name.find("bordered") != std::string::npos) continue;
      int dark = 0;
      for (int y = 0; y < screen.height; y++)
        for (int x = screen.width / 2; x < screen.width; x++) {
          uint32_t p = screen.at(x, y);
          dark += ((p >> 16) & 255) < 96 && ((p >> 8) & 255) < 96 && (p & 255) < 96;
        }
      EXPECT_GT(dark, 20) << f.name;
    } else if (f.name.find("sums.xlsx") != std::string::npos) {
      EXPECT_EQ(painted, 0) << f.name;
    } else if (f.name.find("borders") == 0) {
      // The cells' borders: lines across and down the screen.
      int lines = 0;
      for (int y = 0; y < screen.height; y++)
        for (int x = 0; x < screen.width; x++) {
          uint32_t p = screen.at(x, y);
          lines += (p & 255) < 150 && ((p >> 8) & 255) < 150 && ((p >> 16) & 255) < 150;
        }
      EXPECT_GT(lines, screen.width * 10) << f.name;
    } else {
      // Most of the screen below the top of the sheet is the fill.
      EXPECT_GT(painted, screen.width * screen.height / 3) << f.name;
      // A fill every row shows makes no page by itself: the pages are
      // those of the sheet without it, the first and the far cell's.
      int page = 0, pages = 0;
      for (size_t at = f.trace.find("FileViewer: page "); at != std::string::npos;
           at = f.trace.find("FileViewer: page ", at + 1))
        sscanf(f.trace.c_str() + at, "FileViewer: page %d/%d", &page, &pages);
      EXPECT_GE(pages, 1) << f.name << f.trace;
      EXPECT_LE(pages, 2) << f.name << f.trace;
    }
  }
  // The sums show 5051, 101 and 5051 (the far cell's 1 counted), the
  // lookups over whole columns 100 and 100: the screen
  // is the one of their stored values below the top bar, the sheet tabs and
  // the title and page lozenges, which show and hide on their own time (a
  // busy machine takes a screen with the top bar shown for one and hidden
  // for the other): their lowest edge stands at row 137, over the sheet's
  // first row.
  OpenHarness_Image computed, stored;
  ASSERT_TRUE(OpenHarness_readPng(run.files[made_count - 2].png, &computed));
  ASSERT_TRUE(OpenHarness_readPng(run.files[made_count - 1].png, &stored));
  ASSERT_EQ(computed.width, stored.width);
  ASSERT_EQ(computed.height, stored.height);
  int differ = 0, x0 = computed.width, y0 = computed.height, x1 = -1, y1 = -1;
  for (int y = 138; y < computed.height; y++)
    for (int x = 0; x < computed.width; x++)
      if (computed.at(x, y) != stored.at(x, y)) {
        differ++;
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
      }
  EXPECT_EQ(differ, 0) << "between " << x0 << "," << y0 << " and " << x1 << "," << y1;
  // The bordered sheet's million row lines, alike, are held as runs of
  // them: once its screen shows, the engine holds a few MiB, not 16 MiB
  // more for a line of each row (the test viewer says its memory).
  OpenHarness_Options framed;
  framed.framework = true;
  OpenHarness_Result framedRun = OpenHarness_open(std::string(dir) + "/borders-XFD1048576.xlsx", framed);
  EXPECT_EQ(framedRun.loadCode, 0) << framedRun.output;
  long inUse = -1, peak = -1;
  size_t at = framedRun.output.find("ViewGlue: memory idle ");
  if (at != std::string::npos) sscanf(framedRun.output.c_str() + at, "ViewGlue: memory idle %ld %ld", &inUse, &peak);
  EXPECT_GE(inUse, 0) << framedRun.output;
  EXPECT_LT(inUse, 8l << 20);
  EXPECT_LT(peak, 10l << 20);
  fs::remove_all(dir);
}

namespace {

// A sheet of 22 columns of numbers and 60 rows, wider than an 800-pixel
// screen shows readably at its fit, opens at the smallest zoom at which its
// text reads, scrolled to its cells: its first screen shows the numbers in
// lines at least 7 pixels high (10-point digits at half size), A1's at the
// top left.
TEST(SheetOpeningFit, AWideSheetOpensReadableAtItsCells) {
  char dir[] = "/tmp/sheet-wide-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string path = std::string(dir) + "/wide.xlsx";
  std::string script = std::string(dir) + "/wide.py";
  FILE *f = fopen(script.c_str(), "w");
  ASSERT_NE(f, nullptr);
  fprintf(f,
          "import openpyxl\n"
          "wb = openpyxl.Workbook()\n"
          "ws = wb.active\n"
          "for r in range(1, 61):\n"
          "    ws.append([1000 + r * 100 + c for c in range(22)])\n"
          "wb.save('%s')\n",
          path.c_str());
  fclose(f);
  if (access("/usr/bin/python3", X_OK) != 0 || system(("/usr/bin/python3 " + script + " 2>/dev/null").c_str()) != 0) {
    fs::remove_all(dir);
    GTEST_SKIP() << "no Python peer with openpyxl";
  }
  OpenHarness_Options options;
  options.width = 800, options.height = 600;
  OpenHarness_Result r = OpenHarness_open(path, options);
  ASSERT_NO_FATAL_FAILURE(expectLoadedCleanly(r));
  OpenHarness_Image screen;
  ASSERT_TRUE(OpenHarness_readPng(r.png, &screen)) << r.output;
  if (const char *keep = getenv("KELDA_VIEW_PNG")) {
    std::error_code ec;
    fs::copy_file(r.png, fs::path(keep) / "wide-sheet.png", fs::copy_options::overwrite_existing, ec);
  }
  // The dark text on the sheet, right of its row numbers and below its
  // column names.
  auto dark = [](uint32_t q) { return ((q >> 16) & 255) < 96 && ((q >> 8) & 255) < 96 && (q & 255) < 96; };
  int x0 = screen.width, y0 = screen.height, x1 = -1, y1 = -1;
  for (int y = 150; y < screen.height; y++)
    for (int x = 40; x < screen.width; x++)
      if (dark(screen.at(x, y))) x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
  ASSERT_GE(x1, 0) << "no text on the first screen";
  // Its first line: the rows with dark pixels down from the highest, to the
  // first gap of more than two rows.
  auto inked = [&](int y) {
    for (int x = x0; x <= x1; x++)
      if (dark(screen.at(x, y))) return true;
    return false;
  };
  int bottom = y0;
  for (int gap = 0; bottom < y1 && gap <= 2; bottom++) gap = inked(bottom + 1) ? 0 : gap + 1;
  while (!inked(bottom)) bottom--;
  EXPECT_GE(bottom - y0 + 1, 7) << "a line of text " << bottom - y0 + 1 << " pixels high";
  // The cells from A1 on: the text starts near the screen's left.
  EXPECT_LT(x0, 200) << "the text starts at " << x0;
  fs::remove_all(dir);
}

} // namespace

// A merge added through the cell blades to a sheet of 300,000 rows of texts
// and numbers (its cells held packed) on a phone-sized screen, then saved:
// the merge takes the cells it covers alone, so it has the memory it needs.
// The first cell's text spans both columns, the grid line between them
// gone, and the saved workbook holds the merge, the first cell's text and
// every row.
TEST(LargeSheet, AMergeAddedToManyRowsIsSaved) {
  char dir[] = "/tmp/large-merge-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string d = dir, path = d + "/rows.xlsx";
  if (!writeNumberRows(path, 300000, true)) {
    fs::remove_all(d);
    GTEST_SKIP() << "no Python peer";
  }
  // A1 (item 4) at (30..84, 127..147), B1 to its right; the bottom row of
  // option blades at y 708 and the save question's "Save" at (394, 763).
  ViewerScript s("wait idle 300000");
  auto settle = [&] { s.at(40, "wait idle 300000"); };
  auto tap = [&](int x, int y) {
    std::string p = std::to_string(x) + " " + std::to_string(y);
    s.at(60, "touch down 0 " + p);
    s.at(60, "touch up 0 " + p);
    settle();
  };
  tap(57, 137);
  s.at(0, "screenshot " + d + "/selected.png");
  // The selection's end handle, below A1's bottom-right corner, dragged
  // over B1.
  s.at(60, "touch down 0 84 153");
  for (int i = 1; i <= 4; i++)
    s.at(50, "touch move 0 " + std::to_string(84 + 46 * i / 4) + " " + std::to_string(153 - 8 * i / 4));
  s.at(50, "touch up 0 130 145");
  settle();
  tap(48, 708);  // format
  tap(180, 708); // the align blade
  tap(440, 740); // merge
  s.at(0, "screenshot " + d + "/merged.png");
  s.at(0, "exit");
  s.at(0, "wait idle 120000");
  // The save of 300,000 rows takes about two minutes on two busy cores.
  s.at(60, "touch down 0 394 763");
  s.at(60, "touch up 0 394 763");
  s.at(40, "wait idle 300000");
  ASSERT_TRUE(s.write(d + "/script"));
  ViewerRun app = ViewerRun_exec(KELDA_START_VIEWER, {"--headless", "--script", d + "/script", "--size", "480x800", "rows.xlsx"},
                                 {"KELDA_DIRECTORY=" + d, std::string("KELDA_DIRECTORY_RO=") + KELDA_RESOURCE_DIR});
  EXPECT_TRUE(WIFEXITED(app.status) && WEXITSTATUS(app.status) == 0) << app.out;
  EXPECT_EQ(app.out.find("out of memory"), std::string::npos) << app.out;
  EXPECT_EQ(OpenHarness_findings(app.out), "") << app.out;
  OpenHarness_Image selected, merged;
  ASSERT_TRUE(OpenHarness_readPng(d + "/selected.png", &selected)) << app.out;
  ASSERT_TRUE(OpenHarness_readPng(d + "/merged.png", &merged)) << app.out;
  auto gridPixels = [](const OpenHarness_Image &image) {
    int n = 0;
    for (int x = 83; x <= 85; x++)
      for (int y = 129; y < 146; y++) {
        uint32_t p = image.at(x, y);
        n += ((p >> 16) & 255) < 200 && ((p >> 8) & 255) < 200 && (p & 255) < 200;
      }
    return n;
  };
  EXPECT_GT(gridPixels(selected), 10);
  EXPECT_EQ(gridPixels(merged), 0);
  EXPECT_TRUE(OpenHarness_nearColour(merged.at(420, 760), 0xFFCA28)); // the merge button is on
  // The saved sheet: the merge, A1's shared string and B1 without a value,
  // and its 300,000 rows.
  std::string check = d + "/check.py";
  FILE *f = fopen(check.c_str(), "w");
  ASSERT_NE(f, nullptr);
  fprintf(f,
          "import re, sys, zipfile\n"
          "s = zipfile.ZipFile(sys.argv[1]).read('xl/worksheets/sheet1.xml').decode()\n"
          "row = re.search(r'<row r=\"1\"[^>]*>(.*?)</row>', s).group(1)\n"
          "a1 = re.search(r'<c r=\"A1\"[^>]*t=\"s\"[^>]*><v>(\\d+)</v>', row)\n"
          "b1 = re.search(r'<c r=\"B1\"[^>]*?(/>|>(.*?)</c>)', row)\n"
          "print(re.findall(r'<mergeCell ref=\"([^\"]+)\"', s), a1.group(1) if a1 else None,\n"
          "      'B1 empty' if b1 and '<v>' not in b1.group(0) else 'B1 ' + str(b1 and b1.group(0)),\n"
          "      s.count('<row '))\n");
  fclose(f);
  std::string saved = ViewerRun_output("/usr/bin/python3 " + check + " " + path + " 2>&1");
  fs::remove_all(d);
  EXPECT_EQ(saved, "['A1:B1'] 4 B1 empty 300000\n") << app.out;
}

namespace {

// Writes rows rows of every kind of cell by the peer sheet_kinds.py (kinds)
// to path, made once for the cases of a run that write as many; false
// without openpyxl.
bool writeKinds(const std::string &kinds, const std::string &path, int rows) {
  std::ifstream tool(kinds, std::ios::binary);
  std::string key((std::istreambuf_iterator<char>(tool)), std::istreambuf_iterator<char>());
  return keptFixture(key + "\nmake " + std::to_string(rows), path, [&](const std::string &out) {
    return system(("/usr/bin/python3 -c 'import openpyxl' 2>/dev/null && /usr/bin/python3 '" + kinds + "' make '" + out +
                   "' " + std::to_string(rows))
                      .c_str()) == 0;
  });
}

} // namespace

// A sheet of 150,000 rows of the kinds of cell other writers store (numbers
// beside inline strings, booleans, and formulas with their cached values:
// two shared down their columns, two written out in each cell) opens within
// the memory cap (each formula held as a record, 600,000 of them, it did
// not), End shows its last page, and saved through the top bar's
// "Save as" over itself it holds, as openpyxl reads it, every cell of the
// kind and value it held, each formula in the form it was read (the shared
// groups shared, the others each with its own text).
TEST(LargeSheet, ManyRowsOfEveryKindOpenAndSaveAsRead) {
  char dir[] = "/tmp/large-kinds-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string d = dir, docs = d + "/home/Documents", path = docs + "/kinds.xlsx";
  std::string kinds = std::string(KELDA_SOURCE_DIR) + "/tests/sheet_kinds.py";
  fs::create_directories(docs);
  fs::create_directories(d + "/home/.config/kelda");
  if (!writeKinds(kinds, path, 150000)) {
    fs::remove_all(d);
    GTEST_SKIP() << "no Python peer with openpyxl";
  }
  // On a 1280 x 800 screen: the top bar, its file option, the file popup's
  // "Save as", the chooser's save option and the question's "Yes".
  ViewerScript s("wait idle 300000");
  auto tap = [&](int x, int y, int boundMs = 300000) {
    std::string p = std::to_string(x) + " " + std::to_string(y);
    s.at(60, "touch down 0 " + p);
    s.at(60, "touch up 0 " + p);
    s.at(40, "wait idle " + std::to_string(boundMs));
  };
  s.at(100, "key down 0xF057");
  s.at(150, "key up 0xF057");
  s.at(200, "wait idle 300000");
  s.at(100, "screenshot " + d + "/last.png");
  tap(640, 20);
  tap(144, 20);
  tap(122, 90);
  tap(869, 708);
  // "Yes" saves the 1,200,000 cells: minutes on two cores shared with
  // other work.
  tap(1194, 762, 300000);
  s.at(100, "exit");
  ASSERT_TRUE(s.write(d + "/script"));
  ViewerRun app = ViewerRun_exec(KELDA_START_VIEWER,
                                 {"--headless", "--script", d + "/script", "--size", "1280x800", "home/Documents/kinds.xlsx"},
                                 {"HOME=/home", "KELDA_DIRECTORY=" + d, std::string("KELDA_DIRECTORY_RO=") + KELDA_RESOURCE_DIR});
  OpenHarness_Image end;
  bool ended = OpenHarness_readPng(d + "/last.png", &end);
  std::string same = ViewerRun_output("/usr/bin/python3 -W ignore '" + kinds + "' check '" + path + "' 150000 2>&1");
  fs::remove_all(d);
  EXPECT_TRUE(WIFEXITED(app.status) && WEXITSTATUS(app.status) == 0) << app.out;
  EXPECT_EQ(OpenHarness_findings(app.out), "") << app.out;
  size_t at = app.out.rfind("FileViewer: page ");
  int page = -1, pages = -1;
  ASSERT_NE(at, std::string::npos) << app.out;
  ASSERT_EQ(sscanf(app.out.c_str() + at, "FileViewer: page %d/%d", &page, &pages), 2) << app.out;
  EXPECT_GE(pages, 140) << app.out;
  EXPECT_EQ(page, pages) << app.out;
  ASSERT_TRUE(ended) << app.out;
  EXPECT_GT(darkPixels(end), 500);
  EXPECT_NE(app.out.find("top bar action 110"), std::string::npos) << app.out;
  EXPECT_EQ(same, "same 1650000\nforms 299998 300000\n") << app.out;
}

// A sheet of 30,000 rows of the same kinds, its 120,000 formulas held in
// runs, opened under a 24 MiB cap (a record for each formula, some 12 MB,
// would not fit): C5, which D5 and J5 read, edited through the cell's text
// entry (a double tap, "1000" typed after its 51, Return), and D8, a cell
// of D's shared group, typed over with a formula of its own ("7" after its
// "=C8*2"); leaving the document and keeping the changes saves them. As
// openpyxl reads the saved file, those four cells hold what was typed and
// what it gives (D5 and J5 recalculated) and every other cell its kind,
// value and formula as written, the other cells of the shared groups still
// written as shared.
TEST(LargeSheet, ValuesTypedIntoAFormulaSheetRecalculateTheirDependantsAndSave) {
  char dir[] = "/tmp/large-typed-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string d = dir, docs = d + "/home/Documents", path = docs + "/kinds.xlsx";
  std::string kinds = std::string(KELDA_SOURCE_DIR) + "/tests/sheet_kinds.py";
  fs::create_directories(docs);
  fs::create_directories(d + "/home/.config/kelda");
  if (!writeKinds(kinds, path, 30000)) {
    fs::remove_all(d);
    GTEST_SKIP() << "no Python peer with openpyxl";
  }
  ViewerScript s("wait idle 300000");
  auto edit = [&](int x, int y, const std::string &keys) {
    s.tap(1900, x, y);
    s.tap(100, x, y);
    s.at(1500, "wait idle 300000");
    for (char c : keys) {
      s.at(50, std::string("key down ") + c);
      s.at(50, std::string("key up ") + c);
    }
    s.at(1500, "wait idle 300000");
    s.at(1900, "key down 10");
    s.at(50, "key up 10");
    s.at(1500, "wait idle 300000");
  };
  // C5 and D8 once the top bar has gone; leaving asks to keep the changes.
  edit(364, 222, "1000");
  edit(418, 285, "7");
  s.at(0, "exit");
  s.at(0, "wait idle 120000");
  s.tap(0, 938, 730);
  ASSERT_TRUE(s.write(d + "/script"));
  ViewerRun app = ViewerRun_exec(KELDA_START_VIEWER, {"--headless", "--script", d + "/script", "home/Documents/kinds.xlsx"},
                                 {"HOME=/home", "KELDA_DIRECTORY=" + d,
                                  std::string("KELDA_DIRECTORY_RO=") + KELDA_RESOURCE_DIR, "KELDA_START_CHROME_MS=100",
                                  "KELDA_START_MEMORY_CAP=24"});
  std::string saved = ViewerRun_output("/usr/bin/python3 -W ignore '" + kinds + "' check '" + path + "' 30000 2>&1");
  fs::remove_all(d);
  EXPECT_TRUE(WIFEXITED(app.status) && WEXITSTATUS(app.status) == 0) << app.out;
  EXPECT_EQ(OpenHarness_findings(app.out), "") << app.out;
  EXPECT_EQ(app.out.find("Error_OutOfMemory"), std::string::npos) << app.out;
  EXPECT_EQ(saved, "('Kinds', 'C5', 'n', 51, 51) != ('Kinds', 'C5', 'n', 511000, 511000)\n"
                   "('Kinds', 'D5', 'f', '=C5*2', 102) != ('Kinds', 'D5', 'f', '=C5*2', 1022000)\n"
                   "('Kinds', 'J5', 'f', '=$C$1*C5', 561) != ('Kinds', 'J5', 'f', '=$C$1*C5', 5621000)\n"
                   "('Kinds', 'D8', 'f', '=C8*2', 162) != ('Kinds', 'D8', 'f', '=C8*27', 2187)\n"
                   "forms 59997 60000\n")
      << app.out;
}

// A row inserted above row 5 of a sheet of 30,000 rows whose formulas lie
// in runs (sheet_kinds.py), under a lowered cap: C5 chosen, the row blade's
// "insert row above" tapped, and the changes kept on leaving. As openpyxl
// reads the saved file, every cell from row 5 on lies one row down, each
// formula moved as openpyxl's translator moves it and holding the result it
// held (the sheet worked out again after the edit), and row 5 is empty.
TEST(LargeSheet, ARowInsertedIntoAFormulaSheetMovesItsFormulasAndSaves) {
  char dir[] = "/tmp/large-inserted-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string d = dir, docs = d + "/home/Documents", path = docs + "/kinds.xlsx";
  std::string kinds = std::string(KELDA_SOURCE_DIR) + "/tests/sheet_kinds.py";
  fs::create_directories(docs);
  fs::create_directories(d + "/home/.config/kelda");
  if (!writeKinds(kinds, path, 30000)) {
    fs::remove_all(d);
    GTEST_SKIP() << "no Python peer with openpyxl";
  }
  ViewerScript s("wait idle 300000");
  // C5 once the top bar has gone, its popup's row and column button, the
  // blade's first button.
  for (auto [x, y] : {std::pair{364, 222}, {545, 150}, {224, 150}}) {
    s.tap(1900, x, y);
    s.at(1500, "wait idle 300000");
  }
  s.at(0, "exit");
  s.at(0, "wait idle 120000");
  s.tap(0, 938, 730);
  ASSERT_TRUE(s.write(d + "/script"));
  ViewerRun app = ViewerRun_exec(KELDA_START_VIEWER, {"--headless", "--script", d + "/script", "home/Documents/kinds.xlsx"},
                                 {"HOME=/home", "KELDA_DIRECTORY=" + d,
                                  std::string("KELDA_DIRECTORY_RO=") + KELDA_RESOURCE_DIR, "KELDA_START_CHROME_MS=100",
                                  "KELDA_START_MEMORY_CAP=24"});
  std::string saved =
      ViewerRun_output("/usr/bin/python3 -W ignore '" + kinds + "' inserted '" + path + "' 30000 5 2>&1");
  fs::remove_all(d);
  EXPECT_TRUE(WIFEXITED(app.status) && WEXITSTATUS(app.status) == 0) << app.out;
  EXPECT_EQ(OpenHarness_findings(app.out), "") << app.out;
  EXPECT_EQ(app.out.find("Error_OutOfMemory"), std::string::npos) << app.out;
  EXPECT_EQ(saved, "same 330000\n") << app.out;
}

// Column C deleted from a sheet of 150,000 rows of every kind
// (sheet_kinds.py) at the engine's cap: C5 chosen, the row blade's "delete
// column" tapped, and the changes kept on leaving. The cells of the
// deleted column and its undo record are held as runs (a record for each
// of its cells, and for each of the 300,000 formulas reading it, ran the
// engine out of memory and left the file as it was). The screen shows the
// columns moved up, the headers ending at J, no memory message; as
// openpyxl reads the saved file, every cell from D on lies one column to
// the left, each reference to C is #REF! and a formula reading one holds
// the error, the other formulas read the columns moved.
TEST(LargeSheet, AColumnDeletedFromAFormulaSheetAtTheCapMovesItsCellsAndSaves) {
  char dir[] = "/tmp/large-deleted-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string d = dir, docs = d + "/home/Documents", path = docs + "/kinds.xlsx";
  std::string kinds = std::string(KELDA_SOURCE_DIR) + "/tests/sheet_kinds.py";
  fs::create_directories(docs);
  fs::create_directories(d + "/home/.config/kelda");
  if (!writeKinds(kinds, path, 150000)) {
    fs::remove_all(d);
    GTEST_SKIP() << "no Python peer with openpyxl";
  }
  ViewerScript s("wait idle 120000");
  // C5 once the top bar has gone, its popup's row and column button, the
  // blade's last button; each waited for twice, the popup coming once the
  // large sheet has settled.
  for (auto [x, y] : {std::pair{364, 222}, {545, 150}, {504, 150}}) {
    s.tap(1900, x, y);
    s.at(1500, "wait idle 120000");
    s.at(1500, "wait idle 120000");
  }
  s.at(100, "screenshot " + d + "/deleted.png");
  s.at(0, "exit");
  s.at(0, "wait idle 20000");
  // "Yes" saves the 1,500,000 cells: minutes on two shared cores.
  s.tap(0, 938, 730);
  s.at(0, "wait idle 300000");
  ASSERT_TRUE(s.write(d + "/script"));
  ViewerRun app = ViewerRun_exec(KELDA_START_VIEWER, {"--headless", "--script", d + "/script", "home/Documents/kinds.xlsx"},
                                 {"HOME=/home", "KELDA_DIRECTORY=" + d,
                                  std::string("KELDA_DIRECTORY_RO=") + KELDA_RESOURCE_DIR, "KELDA_START_CHROME_MS=100"});
  OpenHarness_Image shot;
  bool shown = OpenHarness_readPng(d + "/deleted.png", &shot);
  std::string saved = ViewerRun_output("/usr/bin/python3 -W ignore '" + kinds + "' deleted '" + path + "' 150000 2>&1");
  fs::remove_all(d);
  EXPECT_TRUE(WIFEXITED(app.status) && WEXITSTATUS(app.status) == 0) << app.out;
  EXPECT_EQ(OpenHarness_findings(app.out), "") << app.out;
  EXPECT_EQ(app.out.find("Error_OutOfMemory"), std::string::npos) << app.out;
  EXPECT_EQ(app.out.find("returns NULL"), std::string::npos) << app.out;
  EXPECT_EQ(saved, "same 1500000\n") << app.out;
  ASSERT_TRUE(shown) << app.out;
  EXPECT_GT(darkPixels(shot), 500);
  // No memory message across the top; the column headers end at J, not K
  // (the header of K began at x 770).
  int yellow = 0, headerText = 0;
  for (int y = 0; y < 76; y++)
    for (int x = 0; x < shot.width; x++) {
      uint32_t p = shot.at(x, y);
      int r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
      yellow += r > 240 && g > 220 && b < 215;
      headerText += y < 18 && x >= 775 && x < 830 && r < 96 && g < 96 && b < 96;
    }
  EXPECT_EQ(yellow, 0);
  EXPECT_EQ(headerText, 0);
}

// A sheet of 1,000 rows by 16 columns of numbers exported as PDF through
// the test viewer: its first page holds every cell, some 80,000 content
// operations, which the export gathers without running the engine out of
// memory, and the PDF (read by pdfinfo and pdftotext) shows the first and
// the last cell's values. Its text is read in the order it is drawn: the
// reader's own reading order, worked out over the page's 16,000 words,
// takes it seconds and gives the same words.
TEST(LargeSheet, AFullSheetPageExportsAsPdf) {
  char dir[] = "/tmp/sheet-export-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const int Rows = 1000, Columns = 16;
  std::string rows;
  for (int r = 1; r <= Rows; r++) {
    rows += "<row r=\"" + std::to_string(r) + "\">";
    for (int k = 0; k < Columns; k++)
      rows += "<c r=\"" + std::string(1, (char)('A' + k)) + std::to_string(r) + "\"><v>" + std::to_string(r * 16 + k) +
              "</v></c>";
    rows += "</row>";
  }
  const std::string path = std::string(dir) + "/numbers.xlsx";
  std::ofstream(path, std::ios::binary) << filledWorkbook("<sheetData>" + rows + "</sheetData>", false);
  const std::string pdf = std::string(dir) + "/numbers.pdf";
  OpenHarness_Options options;
  options.exportPdf = pdf;
  OpenHarness_Result r = OpenHarness_open(path, options);
  EXPECT_TRUE(r.ran) << r.output;
  EXPECT_EQ(r.loadCode, 0) << r.output;
  EXPECT_TRUE(r.clean) << r.findings;
  EXPECT_EQ(r.exportResult, 0) << r.output;
  std::string info = OpenHarness_commandOutput("pdfinfo '" + pdf + "' 2>&1");
  EXPECT_NE(info.find("Pages:"), std::string::npos) << info;
  std::string text = OpenHarness_commandOutput("pdftotext -raw '" + pdf + "' - 2>/dev/null");
  std::vector<std::string> words;
  for (size_t at = 0; at < text.size();) {
    size_t from = text.find_first_not_of(" \n\f", at);
    if (from == std::string::npos) break;
    size_t to = text.find_first_of(" \n\f", from);
    words.push_back(text.substr(from, to == std::string::npos ? std::string::npos : to - from));
    at = to == std::string::npos ? text.size() : to;
  }
  EXPECT_GE(words.size(), (size_t)(Rows * Columns) / 2) << info;
  for (const char *value : {"16", "31", "16015"})
    EXPECT_NE(std::find(words.begin(), words.end(), value), words.end()) << value;
  fs::remove_all(dir);
}
