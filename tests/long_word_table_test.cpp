// A Word document of one long table, opened by the viewer process: it
// loads within the engine's memory cap (the table's layout does not keep
// every cell's style context), every one of its pages is drawn, and the
// last page shows the table's last row, which the first does not.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "tests/made_documents.h"
#include "tests/open_harness.h"
#include "tests/viewer_run.h"
#include "tests/viewer_script.h"

namespace fs = std::filesystem;

namespace {

// The parts appended to s in turn (a fixture of many thousand cells is
// written without a string made for each piece).
void add(std::string &s, std::initializer_list<std::string_view> parts) {
  for (std::string_view part : parts) s += part;
}

// rows x 4 cells of short texts in a bordered grid, with a paragraph
// before the table; the last row's first cell says LASTCELL in red (and,
// marked, the second row's second cell FIRSTCELL).
std::string longTable(int rows, bool markFirst = false) {
  std::string body = "<w:p><w:r><w:t>A long table</w:t></w:r></w:p><w:tbl><w:tblPr><w:tblW w:w=\"0\" "
                     "w:type=\"auto\"/><w:tblBorders>";
  for (const char *side : {"top", "left", "bottom", "right", "insideH", "insideV"})
    add(body, {"<w:", side, " w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/>"});
  body += "</w:tblBorders></w:tblPr><w:tblGrid>";
  for (int c = 0; c < 4; c++) body += "<w:gridCol w:w=\"2254\"/>";
  body += "</w:tblGrid>";
  for (int r = 1; r <= rows; r++) {
    body += "<w:tr>";
    for (int c = 1; c <= 4; c++) {
      body += "<w:tc><w:tcPr><w:tcW w:w=\"2254\" w:type=\"dxa\"/></w:tcPr><w:p><w:r>";
      if (r == rows && c == 1)
        body += "<w:rPr><w:color w:val=\"FF0000\"/><w:sz w:val=\"40\"/></w:rPr><w:t>LASTCELL</w:t>";
      else if (markFirst && r == 2 && c == 2)
        body += "<w:rPr><w:color w:val=\"FF0000\"/><w:sz w:val=\"40\"/></w:rPr><w:t>FIRSTCELL</w:t>";
      else
        add(body, {"<w:t>r", std::to_string(r), "c", std::to_string(c), "</w:t>"});
      body += "</w:r></w:p></w:tc>";
    }
    body += "</w:tr>";
  }
  return body + "</w:tbl><w:p/>";
}

// count small tables of 4 x 4 short texts, a paragraph before each; the
// last row's first cell of each of the last marked tables says LASTCELL in
// red.
std::string smallTables(int count, int marked = 1) {
  std::string body;
  for (int t = 1; t <= count; t++) {
    add(body, {"<w:p><w:r><w:t>Table ", std::to_string(t),
               "</w:t></w:r></w:p><w:tbl><w:tblPr><w:tblW w:w=\"0\" w:type=\"auto\"/><w:tblBorders>"});
    for (const char *side : {"top", "left", "bottom", "right", "insideH", "insideV"})
      add(body, {"<w:", side, " w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/>"});
    body += "</w:tblBorders></w:tblPr><w:tblGrid>";
    for (int c = 0; c < 4; c++) body += "<w:gridCol w:w=\"2254\"/>";
    body += "</w:tblGrid>";
    for (int r = 1; r <= 4; r++) {
      body += "<w:tr>";
      for (int c = 1; c <= 4; c++) {
        body += "<w:tc><w:tcPr><w:tcW w:w=\"2254\" w:type=\"dxa\"/></w:tcPr><w:p><w:r>";
        if (t > count - marked && r == 4 && c == 1)
          body += "<w:rPr><w:color w:val=\"FF0000\"/><w:sz w:val=\"40\"/></w:rPr><w:t>LASTCELL</w:t>";
        else
          add(body, {"<w:t>t", std::to_string(t), "r", std::to_string(r), "c", std::to_string(c), "</w:t>"});
        body += "</w:r></w:p></w:tc>";
      }
      body += "</w:tr>";
    }
    body += "</w:tbl>";
  }
  return body + "<w:p/>";
}

bool red(uint32_t p) { return (p >> 16) > 160 && ((p >> 8) & 255) < 96 && (p & 255) < 96; }

int redPixels(const OpenHarness_Image &image) {
  int n = 0;
  for (int y = 0; y < image.height; y++)
    for (int x = 0; x < image.width; x++) n += red(image.at(x, y));
  return n;
}

// What the test viewer says of the engine heap once the screen settled
// ("ViewGlue: memory idle <now> <peak> <ms>"; stage "shown": once it
// settled with a middle page shown): the heap held then (held), else its
// peak until then; -1 when it says nothing.
long idleMemory(const std::string &output, bool held, const std::string &stage = "idle") {
  std::string line = "ViewGlue: memory " + stage + " ";
  size_t at = output.find(line);
  long now = 0, peak = -1, ms = 0;
  if (at == std::string::npos || sscanf(output.c_str() + at + line.size(), "%ld %ld %ld", &now, &peak, &ms) != 3)
    return -1;
  return held ? now : peak;
}

long idlePeak(const std::string &output) { return idleMemory(output, false); }

// 4,000 rows of 4 cells: a table whose layout held every cell's style
// context (some 1.5 KB each, with its row's) ran out of the 64 MiB.
TEST(LongWordTable, OpensWithinTheMemoryCapAndItsLastPageShowsItsLastRow) {
  char dir[] = "/tmp/kelda-longtable-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string path = std::string(dir) + "/long.docx";
  std::ofstream(path, std::ios::binary) << MadeDocuments_wordPackage(longTable(4000));
  OpenHarness_Options options;
  options.pages = true;
  options.waitMs = 240000;
  OpenHarness_Result r = OpenHarness_open(path, options);
  fs::remove_all(dir);
  ASSERT_TRUE(r.ran) << r.output;
  ASSERT_EQ(r.loadCode, 0) << r.output;
  EXPECT_TRUE(r.clean) << r.findings << r.output;
  long peak = idlePeak(r.output);
  ASSERT_GT(peak, 0) << r.output;
  EXPECT_LT(peak, 48L << 20) << r.output;
  // Some 80 pages of 50 rows each.
  ASSERT_GT(r.pages, 60) << r.output;
  OpenHarness_Image first, last;
  ASSERT_TRUE(OpenHarness_readPng(r.folder + "/page-1.png", &first));
  ASSERT_TRUE(OpenHarness_readPng(r.folder + "/page-" + std::to_string(r.pages) + ".png", &last));
  if (const char *keep = getenv("KELDA_VIEW_PNG")) {
    std::error_code ec;
    fs::copy_file(r.folder + "/page-" + std::to_string(r.pages) + ".png", fs::path(keep) / "long-table-last.png",
                  fs::copy_options::overwrite_existing, ec);
  }
  EXPECT_EQ(redPixels(first), 0);
  EXPECT_GT(redPixels(last), 20) << "no red word on the last page";
}

// Larger tables: equal rows and cells share their records and style lists
// in the document, so that the model fits beside the layout. Each was
// refused for the heap before (the long table near 7,000 rows, the small
// tables near 2,000).
TEST(LongWordTable, LongerTablesAndManySmallTablesOpenWithinTheMemoryCap) {
  struct Case {
    const char *name;
    std::string body;
    int minPages;
  } cases[] = {
      {"long", longTable(8000), 130},   // some 143 pages
      {"small", smallTables(2200), 180}, // some 194 pages
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    char dir[] = "/tmp/kelda-longtable-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string path = std::string(dir) + "/" + c.name + ".docx";
    std::ofstream(path, std::ios::binary) << MadeDocuments_wordPackage(c.body);
    OpenHarness_Options options;
    options.pages = true;
    options.waitMs = 240000;
    OpenHarness_Result r = OpenHarness_open(path, options);
    fs::remove_all(dir);
    ASSERT_TRUE(r.ran) << r.output;
    ASSERT_EQ(r.loadCode, 0) << r.output;
    EXPECT_TRUE(r.clean) << r.findings << r.output;
    long peak = idlePeak(r.output);
    ASSERT_GT(peak, 0) << r.output;
    EXPECT_LT(peak, 56L << 20) << r.output;
    ASSERT_GT(r.pages, c.minPages) << r.output;
    OpenHarness_Image last;
    ASSERT_TRUE(OpenHarness_readPng(r.folder + "/page-" + std::to_string(r.pages) + ".png", &last));
    EXPECT_GT(redPixels(last), 20) << "no red word on the last page";
  }
}

// 5,000 small tables through the application, as a person opens them:
// the document fits in the engine's 64 MiB beside the viewer's own screens
// (each cell's box points at the sides equal cells share, the document's
// per-object records lie in chunks, and pages far from the screen give
// their objects back, those that begin inside a table among them), and End
// shows the last table. Refused for the heap before (4,000 did not open:
// every page that begins inside a table was kept).
TEST(LongWordTable, ManySmallTablesOpenInTheApplicationAndEndShowsTheLastOne) {
  char dir[] = "/tmp/kelda-longtable-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string path = std::string(dir) + "/small.docx";
  std::ofstream(path, std::ios::binary) << MadeDocuments_wordPackage(smallTables(5000));
  OpenHarness_Options options;
  options.width = 800;
  options.height = 600;
  options.waitMs = 240000;
  options.then = "+100 key down 0xF057\n+150 key up 0xF057\n";
  OpenHarness_Result r = OpenHarness_open(path, options);
  fs::remove_all(dir);
  ASSERT_TRUE(r.ran) << r.output;
  ASSERT_EQ(r.loadCode, 0) << r.output;
  EXPECT_EQ(r.output.find("This document is too large to open."), std::string::npos) << r.output;
  EXPECT_TRUE(r.clean) << r.findings << r.output;
  OpenHarness_Image first, end;
  ASSERT_TRUE(OpenHarness_readPng(r.png, &first));
  ASSERT_FALSE(r.thenPng.empty()) << r.output;
  ASSERT_TRUE(OpenHarness_readPng(r.thenPng, &end));
  if (const char *keep = getenv("KELDA_VIEW_PNG")) {
    std::error_code ec;
    fs::copy_file(r.thenPng, fs::path(keep) / "small-tables-end.png", fs::copy_options::overwrite_existing, ec);
  }
  EXPECT_EQ(redPixels(first), 0);
  EXPECT_GT(redPixels(end), 20) << "no red word at the end\n" << r.output;
  // The counter names the last page once End is pressed.
  size_t at = r.output.rfind("FileViewer: page ");
  int shown = 0, count = 0;
  ASSERT_NE(at, std::string::npos) << r.output;
  ASSERT_EQ(sscanf(r.output.c_str() + at, "FileViewer: page %d/%d", &shown, &count), 2);
  EXPECT_EQ(shown, count);
  EXPECT_GT(count, 400); // some 439 pages
}

// A red word on the last page of a long table and one on its first,
// double tapped and typed over through the application under a cap that
// holds the table's model and a few pages' layouts but not every page's
// (8,000 rows, some 140 pages, under 34 MiB), then saved by leaving with
// "Save": each typed word shows and python-docx reads back every row with
// the typed words in place of the red ones (memory may run short as End
// lays the last page out again: the warning says so, and the page is
// drawn once memory is back). The table's pages start at its rows, so that
// those far from the screen give their layout back and each is laid out
// again from its own row (before, no page inside the table could be: the
// layout after each edit ran out, and neither typed word showed).
TEST(LongWordTable, WordsTypedOnItsLastAndFirstPagesNearTheCapShowAndAreSavedWithEveryRow) {
  if (system("/usr/bin/python3 -c 'import docx' 2>/dev/null") != 0) GTEST_SKIP() << "python3-docx is missing";
  char dir[] = "/tmp/kelda-longtable-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string folder = dir;
  const int rows = 8000;
  std::ofstream(folder + "/long.docx", std::ios::binary) << MadeDocuments_wordPackage(longTable(rows, true));
  // End, the red word of the last row typed over; Home, the red word of
  // the second row typed over; each screen shot before and after. Where
  // the words lie on the 1024 x 768 screen with the test fonts.
  ViewerScript script("wait idle 240000");
  auto key = [&](const char *code) {
    script.at(100, std::string("key down ") + code);
    script.at(100, std::string("key up ") + code);
  };
  auto typeOver = [&](int x, int y) {
    script.tap(100, x, y);
    script.tap(100, x, y);
    script.at(1500, "wait idle 240000");
    for (int i = 0; i < 12; i++) key("W");
  };
  key("0xF057");
  script.settledShot(1500, folder + "/end.png", 240000);
  typeOver(304, 690);
  script.settledShot(1500, folder + "/end-typed.png", 240000);
  key("0xF050");
  script.settledShot(1500, folder + "/home.png", 240000);
  typeOver(398, 98);
  script.settledShot(1500, folder + "/home-typed.png", 240000);
  script.at(100, "exit");
  script.at(0, "wait idle 30000");
  script.tap(0, 938, 730);
  ASSERT_TRUE(script.write(folder + "/script"));
  ViewerRun run = ViewerRun_exec("/usr/bin/timeout",
                                 {"900", KELDA_START_VIEWER, "--headless", "--script", folder + "/script", "long.docx"},
                                 {"KELDA_DIRECTORY=" + folder, "KELDA_START_MEMORY_CAP=34",
                                  std::string("KELDA_DIRECTORY_RO=") + KELDA_RESOURCE_DIR});
  ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  EXPECT_EQ(OpenHarness_findings(run.out), "") << run.out;
  for (const char *place : {"end", "home"}) {
    SCOPED_TRACE(place);
    OpenHarness_Image before, after;
    ASSERT_TRUE(OpenHarness_readPng(folder + "/" + place + ".png", &before)) << run.out;
    ASSERT_TRUE(OpenHarness_readPng(folder + "/" + place + "-typed.png", &after)) << run.out;
    int was = redPixels(before), is = redPixels(after);
    ASSERT_GT(was, 20) << "no red word to type over";
    EXPECT_GT(is * 2, was * 3) << "the typed word does not show: red " << was << " -> " << is;
  }
  // Every row, the typed words in place of the red ones, the other cells
  // as they were.
  const std::string read = ViewerRun_output(
      "/usr/bin/python3 -c \"import docx,sys\n"
      "from docx.oxml.ns import qn\n"
      "t=docx.Document(sys.argv[1]).tables[0]\n"
      "r=[[''.join(x.text or '' for x in c.iter(qn('w:t'))) for c in w.tc_lst] for w in t._tbl.tr_lst]\n"
      "print(len(r), r[1][1], r[-1][0], r[-1][1])\n"
      "print(sum(1 for i,w in enumerate(r) if w[2:]==['r%dc3'%(i+1),'r%dc4'%(i+1)]))\" '" +
      folder + "/long.docx' 2>&1");
  unsigned count = 0, kept = 0;
  char first[64] = "", last[64] = "", beside[64] = "";
  ASSERT_EQ(sscanf(read.c_str(), "%u %63s %63s %63s %u", &count, first, last, beside, &kept), 5) << read;
  EXPECT_EQ(count, (unsigned)rows) << read;
  EXPECT_EQ(kept, (unsigned)rows) << read;
  EXPECT_EQ(std::string(beside), "r8000c2") << read;
  EXPECT_EQ(std::string(first), std::string(12, 'W')) << read;
  EXPECT_EQ(std::string(last), std::string(12, 'W')) << read;
  fs::remove_all(folder);
}

// A tap on the last row puts the caret there; the on-screen keyboard comes
// up and the view lifts the caret above it, which leaves room below the
// document's end. Home then shows the first page from its top, the red word
// of its second row in the top band, whether the keyboard was put away
// first or is still up (the place kept showed the first page from its 26th
// row). Headless, without the memory cap: the table is four pages.
TEST(LongWordTable, HomeShowsTheFirstPageFromItsTopAfterTheCaretWasLiftedAboveTheKeyboard) {
  char dir[] = "/tmp/kelda-longtable-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string folder = dir;
  std::ofstream(folder + "/short.docx", std::ios::binary) << MadeDocuments_wordPackage(longTable(160, true));
  ViewerScript script("wait idle 60000");
  auto key = [&](const char *code) {
    script.at(100, std::string("key down ") + code);
    script.at(100, std::string("key up ") + code);
  };
  for (const char *round : {"hidden", "up"}) {
    key("0xF057");
    script.settledShot(1500, folder + "/" + round + "-end.png");
    script.tap(100, 400, 690);
    script.settledShot(1500, folder + "/" + round + "-caret.png");
    if (std::string(round) == "hidden") script.at(0, "keyboard hide");
    key("0xF050");
    script.settledShot(1500, folder + "/" + round + "-home.png");
  }
  script.at(100, "exit");
  ASSERT_TRUE(script.write(folder + "/script"));
  ViewerRun run = ViewerRun_exec(KELDA_START_VIEWER, {"--headless", "--script", folder + "/script", "short.docx"},
                                 {"KELDA_DIRECTORY=" + folder, std::string("KELDA_DIRECTORY_RO=") + KELDA_RESOURCE_DIR});
  ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  EXPECT_EQ(OpenHarness_findings(run.out), "") << run.out;
  EXPECT_GE(OpenHarness_count(run.out, "Host: keyboard shown"), 2) << run.out;
  auto redIn = [](const OpenHarness_Image &image, int y0, int y1) {
    int n = 0;
    for (int y = y0; y < y1 && y < image.height; y++)
      for (int x = 0; x < image.width; x++) n += red(image.at(x, y));
    return n;
  };
  for (const char *round : {"hidden", "up"}) {
    SCOPED_TRACE(round);
    OpenHarness_Image end, caret, home;
    ASSERT_TRUE(OpenHarness_readPng(folder + "/" + round + "-end.png", &end)) << run.out;
    ASSERT_TRUE(OpenHarness_readPng(folder + "/" + round + "-caret.png", &caret)) << run.out;
    ASSERT_TRUE(OpenHarness_readPng(folder + "/" + round + "-home.png", &home)) << run.out;
    // End showed the last row at the foot of the screen, and the caret
    // lifted it (with the page's end) above the keyboard's top.
    ASSERT_GT(redIn(end, 640, 768), 20) << "the last row is not at the foot after End";
    ASSERT_GT(redIn(caret, 160, 400), 20) << "the caret was not lifted above the keyboard";
    EXPECT_GT(redIn(home, 60, 130), 20) << "Home does not show the first page from its top";
  }
  fs::remove_all(folder);
}

// rows x 4 cells of a table whose first two cells' texts take two lines
// each; the second cell of each of the last marked rows begins with
// LASTCELL.
std::string tallRowsTable(int rows, int marked) {
  std::string body = "<w:tbl><w:tblGrid>";
  for (int c = 0; c < 4; c++) body += "<w:gridCol w:w=\"2000\"/>";
  body += "</w:tblGrid>";
  const char *open = "<w:tc><w:p><w:r><w:t>", *close = "</w:t></w:r></w:p></w:tc>";
  for (int r = 0; r < rows; r++)
    add(body, {"<w:tr>", open, "Row ", std::to_string(r), " of the long table here", close, open,
               r >= rows - marked ? "LASTCELL" : "cell", " b and some more words", close, open, "c ",
               std::to_string(r), close, open, "d", close, "</w:tr>"});
  return body + "</w:tbl><w:p/>";
}

// count paragraphs of two dozen words; each of the last marked begins with
// LASTCELL.
std::string longBook(int count, int marked) {
  static const char *words[] = {"the", "quick", "brown", "fox", "jumps", "over", "a", "lazy", "dog", "while"};
  std::string body;
  for (int p = 0; p < count; p++) {
    body += "<w:p><w:r><w:t xml:space=\"preserve\">";
    body += p >= count - marked ? "LASTCELL" : std::to_string(p) + ".";
    for (int w = 0; w < 24; w++) add(body, {" ", words[(p + w) % 10]});
    body += "</w:t></w:r></w:p>";
  }
  return body;
}

// A search through the application over a document whose layout does not
// fit in the engine's memory whole, the word in its last three tables or
// rows: the search lays out, reads and gives back one page after another
// (a search that kept every page laid out said memory ran out on both),
// finds the first of them on one of the last pages, Next steps to the
// second and the third, Previous back to the second, within the engine's
// heap: the memory warning never shows. In a book of 100,000 paragraphs
// each page laid out again once walked the document from its start.
struct LongSearchCase {
  const char *name;
  std::string body;
  int minPage; // the first hit's page (0-based) is after it
};

class LongWordTableSearch : public testing::TestWithParam<int> {};

TEST_P(LongWordTableSearch, FindsTheLastWordsAndStepsThroughThem) {
  const LongSearchCase c = GetParam() == 0   ? LongSearchCase{"5,000 small tables", smallTables(5000, 3), 400}
                           : GetParam() == 1 ? LongSearchCase{"10,000 rows", tallRowsTable(10000, 3), 300}
                                             : LongSearchCase{"100,000 paragraphs", longBook(100000, 3), 3000};
  SCOPED_TRACE(c.name);
  char dir[] = "/tmp/kelda-longtable-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string path = std::string(dir) + "/long.docx";
  std::ofstream(path, std::ios::binary) << MadeDocuments_wordPackage(c.body);
  OpenHarness_Options options;
  options.width = 1024;
  options.height = 768;
  options.waitMs = 240000;
  // The top bar, its file popup's search, the question's field, the word
  // and Return; then the blade's Next twice and Previous once.
  std::string then;
  int t = 0;
  auto at = [&](int dt, const std::string &what) {
    t += dt;
    then += "+" + std::to_string(t) + " " + what + "\n";
  };
  auto wait = [&](int ms) {
    at(0, "wait idle " + std::to_string(ms));
    t = 0;
  };
  auto tap = [&](int x, int y) {
    at(100, "touch down 0 " + std::to_string(x) + " " + std::to_string(y));
    at(60, "touch up 0 " + std::to_string(x) + " " + std::to_string(y));
  };
  // The first tap waits for the screen to settle: the load ends before the
  // pages behind it are laid out, and a tap on the top bar's place while
  // they are was seen to miss it.
  wait(60000);
  for (auto [x, y] : {std::pair{650, 20}, {144, 20}, {282, 84}, {512, 643}}) {
    tap(x, y);
    wait(60000);
  }
  const std::string word = "LASTCELL";
  for (char c : word) {
    at(20, std::string("key down ") + c);
    at(50, std::string("key up ") + c);
  }
  wait(60000);
  at(20, "key down 0xF00D");
  at(50, "key up 0xF00D");
  at(1500, "wait idle 600000");
  t = 0;
  for (auto [x, y] : {std::pair{510, 676}, {510, 676}, {170, 676}}) {
    tap(x, y);
    at(1500, "wait idle 120000");
    t = 0;
  }
  options.then = then;
  OpenHarness_Result r = OpenHarness_open(path, options);
  fs::remove_all(dir);
  ASSERT_TRUE(r.ran) << r.output;
  size_t asked = r.output.find("FileViewer: top bar action 118");
  ASSERT_NE(asked, std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("AlienError_error: 65542", asked), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("memory ran out", asked), std::string::npos) << r.output;
  // The hits in the order they were shown (forward 10000, back 10001) and
  // their pages.
  std::vector<std::pair<int, int>> hits;
  for (size_t at = r.output.find("FileViewer: search 10000 reason 10000 direction ", asked); at != std::string::npos;
       at = r.output.find("FileViewer: search 10000 reason 10000 direction ", at + 1)) {
    unsigned direction = 0;
    int page = 0;
    if (sscanf(r.output.c_str() + at, "FileViewer: search 10000 reason 10000 direction %x page %d", &direction,
               &page) == 2 &&
        direction != 0x10002)
      hits.push_back({(int)direction, page});
  }
  ASSERT_EQ(hits.size(), 4u) << r.output;
  EXPECT_EQ(hits[0].first, 0x10000);
  EXPECT_EQ(hits[1].first, 0x10000);
  EXPECT_EQ(hits[2].first, 0x10000);
  EXPECT_EQ(hits[3].first, 0x10001);
  EXPECT_GT(hits[0].second, c.minPage) << r.output; // of some 439, 334 and 3,300 pages
  EXPECT_LE(hits[0].second, hits[1].second);
  EXPECT_LE(hits[1].second, hits[2].second);
  EXPECT_EQ(hits[3].second, hits[1].second);
  // The load itself is refused one allocation; the search none that
  // count (some 8,000 while every page was made again at once).
  size_t at2 = r.output.rfind(" engine allocations refused");
  long refused = 0;
  if (at2 != std::string::npos) {
    size_t from = r.output.rfind(' ', at2 - 1);
    refused = atol(r.output.c_str() + from + 1);
  }
  EXPECT_LT(refused, 10) << r.output;
  OpenHarness_Image shown;
  ASSERT_TRUE(OpenHarness_readPng(r.thenPng, &shown)) << r.output;
  if (const char *keep = getenv("KELDA_VIEW_PNG")) {
    std::error_code ec;
    fs::copy_file(r.thenPng, fs::path(keep) / ("long-search-" + std::to_string(GetParam()) + ".png"),
                  fs::copy_options::overwrite_existing, ec);
  }
  // The current hit is lit on the screen (the search's highlight).
  int lit = 0;
  for (int y = 0; y < shown.height; y++)
    for (int x = 0; x < shown.width; x++) lit += OpenHarness_nearColour(shown.at(x, y), 0xC6EBE7);
  EXPECT_GT(lit, 100) << r.output;
}

INSTANTIATE_TEST_SUITE_P(Documents, LongWordTableSearch, testing::Values(0, 1, 2));

// The heap a cell of small tables costs while the document is open, the
// peak above that of ten tables over the extra cells: a short text stays
// 16-bit where narrow it would take as large a block (so that the line
// showing it needs no copy of it), and a group of the model takes one
// 64-byte block. Some 1,030 bytes a cell before, 895 with both; 870 with
// the heap's 48-byte smallest block; some 773 once the one paragraph of a
// cell draws no box of its own where it draws nothing. Once the load has
// ended, the pages far from the screen give their layout back: some 470
// bytes a cell are held then, 769 while every page keeps its own.
TEST(LongWordTable, ACellOfSmallTablesCostsUnderABoundOfHeap) {
  long peaks[2] = {-1, -1}, held[2] = {-1, -1}, shown[2] = {-1, -1};
  const int counts[2] = {10, 500};
  for (int i = 0; i < 2; i++) {
    char dir[] = "/tmp/kelda-longtable-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string path = std::string(dir) + "/small.docx";
    std::ofstream(path, std::ios::binary) << MadeDocuments_wordPackage(smallTables(counts[i]));
    OpenHarness_Options options;
    options.width = 800;
    options.height = 1000;
    options.waitMs = 240000;
    options.framework = true; // the test viewer, which says the heap's peak
    // Then a middle page shown: it gave its layout back, and is laid out
    // again, which a pass over the whole document follows.
    options.then = "+100 key down m\n+100 key up m\n";
    OpenHarness_Result r = OpenHarness_open(path, options);
    fs::remove_all(dir);
    ASSERT_TRUE(r.ran) << r.output;
    ASSERT_EQ(r.loadCode, 0) << r.output;
    peaks[i] = idlePeak(r.output);
    held[i] = idleMemory(r.output, true);
    shown[i] = idleMemory(r.output, true, "shown");
    ASSERT_GT(peaks[i], 0) << r.output;
    ASSERT_GT(held[i], 0) << r.output;
    ASSERT_GT(shown[i], 0) << r.output;
  }
  double perCell = (double)(peaks[1] - peaks[0]) / ((counts[1] - counts[0]) * 16);
  EXPECT_LT(perCell, 815.0) << "bytes a cell at the peak: " << perCell;
  double heldPerCell = (double)(held[1] - held[0]) / ((counts[1] - counts[0]) * 16);
  EXPECT_LT(heldPerCell, 500.0) << "bytes a cell held once settled: " << heldPerCell;
  double shownPerCell = (double)(shown[1] - shown[0]) / ((counts[1] - counts[0]) * 16);
  EXPECT_LT(shownPerCell, 500.0) << "bytes a cell held with a middle page shown: " << shownPerCell;
}

} // namespace
