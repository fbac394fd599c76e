// The viewer's page strips driven through the host's real entry, headless:
// a spreadsheet's sheet tabs under the top bar switch the sheet shown, and
// a presentation's slide strip reorders the deck by dragging slide 2 to
// place 5, which the saved file keeps; on a phone the slide strip comes down
// behind the top bar. The strips are also looked at as a reader sees them:
// small number badges on the slides, the current slide framed, the strip's
// own colour and end mark, the held slide's popup over a strip that stays
// in view, and the sheet tabs' delete and add pictures; sheets taller and
// wider than the first, chosen from the tabs, are drawn in view. Corpus
// documents (and a workbook the test makes with python3-xlsxwriter); each
// test skips
// itself without them (the drag panel's own tests cover the behaviour over
// small fixtures). Screenshots are taken after the screen settles; with
// KELDA_VIEW_PNG naming a folder they are kept there.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include "tests/open_harness.h"
#include "tests/viewer_run.h"

namespace fs = std::filesystem;

namespace {

const int W = 1280, H = 800;

std::vector<std::string> tap(int x, int y) {
  std::string at = std::to_string(x) + " " + std::to_string(y);
  return {"0 touch down 0 " + at, "0 touch up 0 " + at, "0 wait idle 30000"};
}

// The slide strip at the right: 160 wide, cells of 120 under the bar.
const int StripTop = 56, Cell = 120;
// "%Yn" is the middle of slide n in the strip, "%Mk" step k of 12 from
// slide 2 to slide 5.
std::string expand(std::string line) {
  size_t at = line.find("%Y");
  if (at != std::string::npos) {
    int n = std::stoi(line.substr(at + 2));
    line = line.substr(0, at) + std::to_string(StripTop + (n - 1) * Cell + Cell / 2);
  }
  at = line.find("%M");
  if (at != std::string::npos) {
    int k = std::stoi(line.substr(at + 2));
    line = line.substr(0, at) + std::to_string(StripTop + Cell + Cell / 2 + k * 3 * Cell / 12);
  }
  return line;
}

struct Session {
  fs::path folder, document;
  ViewerRun run;
};

// Copies the corpus document (or the file at an absolute path) into a
// fresh folder and runs the viewer on it with the script's steps ("%s" is
// the folder); withIndex makes the folder of the document index first.
bool start(const std::string &corpusFile, const std::string &name,
           const std::vector<std::vector<std::string>> &steps, Session *s, int width = W, int height = H,
           bool withIndex = false) {
  fs::path corpus = fs::path(KELDA_CORPUS_DIR) / corpusFile;
  if (access(corpus.c_str(), R_OK) != 0) return false;
  char dir[] = "/tmp/kelda-fvdrag-XXXXXX";
  if (mkdtemp(dir) == nullptr) return false;
  s->folder = dir;
  s->document = s->folder / name;
  fs::copy_file(corpus, s->document);
  fs::permissions(s->document, fs::perms::owner_read | fs::perms::owner_write);
  // The document index lives in the host's settings folder, which the
  // viewer reaches under its root.
  const char *home = getenv("HOME"), *config = getenv("XDG_CONFIG_HOME");
  std::string settings = config != nullptr && config[0] == '/' ? std::string(config) + "/kelda"
                         : home != nullptr && home[0] == '/'   ? std::string(home) + "/.config/kelda"
                                                               : "";
  if (withIndex && !settings.empty()) fs::create_directories(s->folder / settings.substr(1));
  std::ofstream script(s->folder / "script");
  for (const auto &step : steps)
    for (std::string line : step) {
      size_t at = line.find("%s");
      if (at != std::string::npos) line.replace(at, 2, s->folder.string());
      script << expand(line) << "\n";
    }
  script.close();
  s->run = ViewerRun_exec(KELDA_START_VIEWER,
                          {"--headless", "--size", std::to_string(width) + "x" + std::to_string(height), "--script",
                           (s->folder / "script").string(), s->document.filename().string()},
                          {"KELDA_DIRECTORY=" + s->folder.string(),
                           std::string("KELDA_DIRECTORY_RO=") + KELDA_RESOURCE_DIR});
  return true;
}

void keep(const Session &s, const std::vector<std::string> &shots, const std::string &prefix) {
  const char *folder = getenv("KELDA_VIEW_PNG");
  if (folder == nullptr) return;
  for (const std::string &shot : shots)
    if (fs::exists(s.folder / (shot + ".png")))
      fs::copy_file(s.folder / (shot + ".png"), fs::path(folder) / (prefix + shot + ".png"),
                    fs::copy_options::overwrite_existing);
}

// The bounding box of the pixels of a rectangle that match, and how many
// matched.
struct Found {
  int left = INT_MAX, top = INT_MAX, right = -1, bottom = -1, count = 0;
  int width() const { return count > 0 ? right - left + 1 : 0; }
  int height() const { return count > 0 ? bottom - top + 1 : 0; }
};

Found find(const OpenHarness_Image &img, int x0, int y0, int x1, int y1,
           const std::function<bool(uint32_t)> &match) {
  Found f;
  for (int y = y0; y < y1 && y < img.height; y++)
    for (int x = x0; x < x1 && x < img.width; x++) {
      if (!match(img.at(x, y))) continue;
      f.left = std::min(f.left, x), f.right = std::max(f.right, x);
      f.top = std::min(f.top, y), f.bottom = std::max(f.bottom, y);
      f.count++;
    }
  return f;
}

std::function<bool(uint32_t)> near(uint32_t colour) {
  return [colour](uint32_t c) { return OpenHarness_nearColour(c, colour); };
}
bool white(uint32_t c) { return (c & 0xFF) > 220 && (c >> 8 & 0xFF) > 220 && (c >> 16 & 0xFF) > 220; }
bool dark(uint32_t c) { return (c & 0xFF) < 100 && (c >> 8 & 0xFF) < 100 && (c >> 16 & 0xFF) < 100; }

// The white sign drawn on a tile of that colour somewhere in the
// rectangle: the tile's box and the white pixels inside it.
struct Tile {
  Found box;
  int sign = 0;
};
Tile tile(const OpenHarness_Image &img, int x0, int y0, int x1, int y1, uint32_t colour) {
  Tile t;
  t.box = find(img, x0, y0, x1, y1, near(colour));
  if (t.box.count > 0) t.sign = find(img, t.box.left, t.box.top, t.box.right + 1, t.box.bottom + 1, white).count;
  return t;
}

// The workbook opens as on a device whose document index can be made (the
// index folder under the viewer's root), editable; the tapped tab becomes
// the light active one and its name stays readable, dark on it.
TEST(FileViewerDragPanel, SheetTabsSwitchTheSheet) {
  Session s;
  std::vector<std::vector<std::string>> steps = {{"0 wait idle 120000"}, tap(W / 2, 20), {"0 screenshot %s/tabs.png"},
                                                 tap(150, 76), {"0 screenshot %s/second.png"}, {"0 exit"}};
  if (!start("xlsx/SampleSS.xlsx", "book.xlsx", steps, &s, W, H, true)) GTEST_SKIP() << "no corpus";
  ASSERT_TRUE(WIFEXITED(s.run.status) && WEXITSTATUS(s.run.status) == 0) << s.run.out;
  EXPECT_EQ(OpenHarness_findings(s.run.out), "") << s.run.out;
  std::vector<std::string> pages = OpenHarness_linesWith(s.run.out, {"FileViewer: page "});
  ASSERT_FALSE(pages.empty()) << s.run.out;
  EXPECT_EQ(pages.back(), "FileViewer: page 2/3") << s.run.out;
  OpenHarness_Image second;
  ASSERT_TRUE(OpenHarness_readPng((s.folder / "second.png").string(), &second));
  int light = 0, dark = 0;
  for (int y = 60; y < 92; y++)
    for (int x = 100; x < 200; x++) {
      uint32_t c = second.at(x, y);
      int grey = ((c >> 16 & 0xFF) + (c >> 8 & 0xFF) + (c & 0xFF)) / 3;
      light += grey > 220;
      dark += grey < 100;
    }
  EXPECT_GT(light, 1000) << "the active tab";
  EXPECT_GT(dark, 30) << "its name";
  keep(s, {"tabs", "second"}, "sheets-");
  fs::remove_all(s.folder);
}

// A workbook whose later sheets are taller and wider than the first: a
// short sheet of text, a tall one filled red, a wide one filled blue.
bool makeSheets(const fs::path &path) {
  std::string command = "/usr/bin/python3 -c \"import sys, xlsxwriter\n"
                        "b = xlsxwriter.Workbook(sys.argv[1])\n"
                        "s = b.add_worksheet('Short')\n"
                        "for r in range(3):\n"
                        "  for c in range(3): s.write(r, c, 'A%d' % (r * 3 + c))\n"
                        "red = b.add_format({'bg_color': '#C00000'})\n"
                        "blue = b.add_format({'bg_color': '#0000C0'})\n"
                        "t = b.add_worksheet('Tall')\n"
                        "for r in range(300):\n"
                        "  for c in range(4): t.write(r, c, r * 10 + c, red)\n"
                        "w = b.add_worksheet('Wide')\n"
                        "for r in range(3):\n"
                        "  for c in range(60): w.write(r, c, c, blue)\n"
                        "b.close()\" " +
                        path.string() + " >/dev/null 2>&1";
  return system(command.c_str()) == 0 && fs::exists(path);
}

// A sheet chosen from the tabs keeps the keys: Page Down then moves down
// the tall sheet as it does before any tab was tapped.
TEST(FileViewerDragPanel, ASheetChosenFromTheTabsTakesTheKeys) {
  char dir[] = "/tmp/kelda-fvsheets-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  fs::path made = fs::path(dir) / "sheets.xlsx";
  if (!makeSheets(made)) {
    fs::remove_all(dir);
    GTEST_SKIP() << "no python3-xlsxwriter";
  }
  Session s;
  ASSERT_TRUE(start(made.string(), "sheets.xlsx",
                    {{"0 wait idle 120000"}, tap(W / 2, 20), tap(88, 76), {"0 screenshot %s/tall.png"},
                     {"0 key down 0xF056", "0 key up 0xF056", "0 wait idle 30000"}, {"0 screenshot %s/paged.png"},
                     {"0 exit"}},
                    &s));
  fs::remove_all(dir);
  ASSERT_TRUE(WIFEXITED(s.run.status) && WEXITSTATUS(s.run.status) == 0) << s.run.out;
  EXPECT_EQ(OpenHarness_findings(s.run.out), "") << s.run.out;
  std::vector<std::string> pages = OpenHarness_linesWith(s.run.out, {"FileViewer: page "});
  ASSERT_FALSE(pages.empty()) << s.run.out;
  EXPECT_EQ(pages.back(), "FileViewer: page 2/3") << s.run.out;
  OpenHarness_Image tall, paged;
  ASSERT_TRUE(OpenHarness_readPng((s.folder / "tall.png").string(), &tall));
  ASSERT_TRUE(OpenHarness_readPng((s.folder / "paged.png").string(), &paged));
  // The row headings down the left edge show other numbers after the key.
  int changed = 0;
  for (int y = 150; y < H - 40; y++)
    for (int x = 0; x < 40; x++) changed += tall.at(x, y) != paged.at(x, y);
  EXPECT_GT(changed, 200) << "the key did not move the sheet";
  keep(s, {"tall", "paged"}, "sheets-keys-");
}

// Each sheet chosen from the tabs is drawn where the view shows it, its
// cells under the column and row headings: the tall sheet's red cells, the
// wide sheet's blue ones, and the first sheet's text again when it is
// chosen back.
TEST(FileViewerDragPanel, SheetsOfOtherSizesChosenFromTheTabsAreDrawn) {
  char dir[] = "/tmp/kelda-fvsheets-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  fs::path made = fs::path(dir) / "sheets.xlsx";
  if (!makeSheets(made)) {
    fs::remove_all(dir);
    GTEST_SKIP() << "no python3-xlsxwriter";
  }
  // The tabs as they lie with the named one active (its close mark makes
  // it wider): Tall once the first is active, Wide once Tall is, Short.
  Session s;
  ASSERT_TRUE(start(made.string(), "sheets.xlsx",
                    {{"0 wait idle 120000"}, tap(W / 2, 20), tap(88, 76), {"0 screenshot %s/tall.png"},
                     tap(145, 76), {"0 screenshot %s/wide.png"}, tap(28, 76), {"0 screenshot %s/short.png"},
                     {"0 exit"}},
                    &s));
  fs::remove_all(dir);
  ASSERT_TRUE(WIFEXITED(s.run.status) && WEXITSTATUS(s.run.status) == 0) << s.run.out;
  EXPECT_EQ(OpenHarness_findings(s.run.out), "") << s.run.out;
  std::vector<std::string> pages = OpenHarness_linesWith(s.run.out, {"FileViewer: page "});
  ASSERT_GE(pages.size(), 3u) << s.run.out;
  EXPECT_EQ(std::vector<std::string>(pages.end() - 3, pages.end()),
            (std::vector<std::string>{"FileViewer: page 2/3", "FileViewer: page 3/3", "FileViewer: page 1/3"}))
      << s.run.out;
  keep(s, {"tall", "wide", "short"}, "sheets-");

  auto red = [](uint32_t c) { return (c >> 16 & 0xFF) > 150 && (c >> 8 & 0xFF) < 60 && (c & 0xFF) < 60; };
  auto blue = [](uint32_t c) { return (c >> 16 & 0xFF) < 60 && (c >> 8 & 0xFF) < 60 && (c & 0xFF) > 150; };
  // The view under the headings, and the first rows' band in it.
  const int top = 120, rowsTop = 180, rowsBottom = 240;
  struct Shot {
    const char *name;
    std::function<bool(uint32_t)> fill;
    int least; // filled pixels the sheet's cells give at the least
  };
  for (const Shot &shot : {Shot{"tall", red, 100000}, Shot{"wide", blue, 20000}}) {
    SCOPED_TRACE(shot.name);
    OpenHarness_Image img;
    ASSERT_TRUE(OpenHarness_readPng((s.folder / (std::string(shot.name) + ".png")).string(), &img));
    Found filled = find(img, 0, top, W, H, shot.fill);
    EXPECT_GT(filled.count, shot.least);
    // From the first row on: the sheet's top is in view, not pushed down.
    EXPECT_LT(filled.top, rowsBottom);
  }
  {
    OpenHarness_Image img;
    ASSERT_TRUE(OpenHarness_readPng((s.folder / "short.png").string(), &img));
    EXPECT_EQ(find(img, 0, top, W, H, red).count + find(img, 0, top, W, H, blue).count, 0);
    EXPECT_GT(find(img, 0, top, W, H, white).count, 200000) << "the page";
    EXPECT_GT(find(img, 400, rowsTop, 570, rowsBottom, dark).count, 100) << "its text";
  }
  fs::remove_all(s.folder);
}

// A workbook whose first sheet is laid out as several pages (3,000 rows of
// numbers) and a short second sheet: it opens at a zoom where the numbers
// can be read, not fitted whole to a sliver, and its tabs are its two
// worksheets, the second tab going to the second sheet past all the first
// one's pages; its page counter counts worksheets as the tabs do.
TEST(FileViewerDragPanel, ATallSheetOpensReadableWithOneTabPerWorksheet) {
  char dir[] = "/tmp/kelda-fvtall-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  fs::path made = fs::path(dir) / "tall.xlsx";
  std::string command = "/usr/bin/python3 -c \"import sys, xlsxwriter\n"
                        "b = xlsxwriter.Workbook(sys.argv[1])\n"
                        "s = b.add_worksheet('Data')\n"
                        "for r in range(3000):\n"
                        "  for c in range(5): s.write(r, c, r * 10 + c)\n"
                        "b.add_worksheet('Notes').write(0, 0, 'note')\n"
                        "b.close()\" " +
                        made.string() + " >/dev/null 2>&1";
  if (system(command.c_str()) != 0 || !fs::exists(made)) {
    fs::remove_all(dir);
    GTEST_SKIP() << "no python3-xlsxwriter";
  }
  Session s;
  ASSERT_TRUE(start(made.string(), "tall.xlsx",
                    {{"0 wait idle 120000", "0 screenshot %s/open.png"}, tap(W / 2, 20),
                     {"0 screenshot %s/tabs.png"},
                     // The page counter shows for a second after the turn.
                     {"+0 touch down 0 100 76", "+0 touch up 0 100 76", "+400 screenshot %s/counter1.png",
                      "+300 screenshot %s/counter2.png", "+300 screenshot %s/counter3.png", "+0 wait idle 30000"},
                     {"0 screenshot %s/second.png"}, {"0 exit"}},
                    &s));
  fs::remove_all(dir);
  ASSERT_TRUE(WIFEXITED(s.run.status) && WEXITSTATUS(s.run.status) == 0) << s.run.out;
  EXPECT_EQ(OpenHarness_findings(s.run.out), "") << s.run.out;
  keep(s, {"open", "tabs", "counter1", "counter2", "counter3", "second"}, "tall-sheet-");
  // The zoom it settled at when the load ended.
  std::vector<std::string> lines = OpenHarness_linesWith(s.run.out, {"FileViewer: zoom ", "FileViewer: loaded"});
  long zoom = -1;
  for (const std::string &line : lines) {
    if (line.find("loaded") != std::string::npos) break;
    zoom = strtol(line.c_str() + line.find("zoom ") + 5, nullptr, 16);
  }
  EXPECT_GE(zoom, 0x8000) << s.run.out;
  // Its numbers, dark on the white cells, fill the view.
  OpenHarness_Image open;
  ASSERT_TRUE(OpenHarness_readPng((s.folder / "open.png").string(), &open));
  EXPECT_GT(find(open, 0, 120, W, H, dark).count, 3000) << "the numbers";
  EXPECT_GT(find(open, 0, 120, W, H, white).count, 300000) << "the cells";
  // The page count names the laid-out pages; the second tab is the second
  // worksheet, on the last of them.
  std::vector<std::string> pages = OpenHarness_linesWith(s.run.out, {"FileViewer: page "});
  ASSERT_FALSE(pages.empty()) << s.run.out;
  EXPECT_EQ(pages.back(), "FileViewer: page 4/4") << s.run.out;
  // The page counter agrees with the tabs: the worksheet shown of the
  // workbook's two, when the load has ended and after the second tab.
  std::vector<std::string> counter =
      OpenHarness_linesWith(s.run.out, {"FileViewer: counter ", "FileViewer: loaded"});
  auto loaded = std::find_if(counter.begin(), counter.end(),
                             [](const std::string &l) { return l.find("loaded") != std::string::npos; });
  ASSERT_TRUE(loaded != counter.begin() && loaded != counter.end()) << s.run.out;
  EXPECT_EQ(*(loaded - 1), "FileViewer: counter 1/2") << s.run.out;
  EXPECT_EQ(counter.back(), "FileViewer: counter 2/2") << s.run.out;
  EXPECT_EQ(OpenHarness_count(s.run.out, "FileViewer: counter 2/4"), 0) << s.run.out;
  // Where a screenshot caught the counter (dark at its place, right under
  // the tabs), it reads so.
  for (const char *shot : {"counter1", "counter2", "counter3"}) {
    std::string png = (s.folder / (std::string(shot) + ".png")).string();
    OpenHarness_Image img;
    ASSERT_TRUE(OpenHarness_readPng(png, &img)) << shot;
    if (find(img, W - 200, 104, W - 20, 136, [](uint32_t c) { return OpenHarness_nearColour(c, 0x202124); }).count <
        1000)
      continue;
    std::string text = OpenHarness_ocr(png, W - 210, 100, 200, 42, 300);
    EXPECT_EQ(text, "2/2") << shot;
  }
  OpenHarness_Image second;
  ASSERT_TRUE(OpenHarness_readPng((s.folder / "second.png").string(), &second));
  // Right of the two tabs and the add tab the strip is bare: no tab for
  // each further page.
  uint32_t strip = second.at(W - 10, 76);
  EXPECT_EQ(find(second, 180, 60, W - 10, 92, [strip](uint32_t c) { return !OpenHarness_nearColour(c, strip); }).count, 0)
      << "more tabs";
  fs::remove_all(s.folder);
}

// The deck's pages as the engine read them back, drawn to pictures.
std::vector<OpenHarness_Image> pagesOf(const OpenHarness_Result &r) {
  std::vector<OpenHarness_Image> pages;
  for (int n = 1; n <= r.pages; n++) {
    OpenHarness_Image page;
    if (!OpenHarness_readPng((fs::path(r.png).parent_path() / ("page-" + std::to_string(n) + ".png")).string(),
                             &page))
      break;
    pages.push_back(page);
  }
  return pages;
}

bool same(const OpenHarness_Image &a, const OpenHarness_Image &b) {
  return a.width == b.width && a.height == b.height && a.rgb == b.rgb;
}

TEST(FileViewerDragPanel, DraggingSlideTwoToFiveReordersTheSavedDeck) {
  Session s;
  // A press held on slide 2 starts the drag; the touch then moves down to
  // slide 5 and lets go. The drag's times count from the strip's
  // screenshot, the rest from the end of the wait before each line. The
  // file popup's save keeps the new order.
  std::vector<std::string> drag = {"+300 touch down 0 1200 %Y2"};
  for (int k = 0; k <= 12; k++)
    drag.push_back("+" + std::to_string(1800 + 100 * k) + " touch move 0 1200 %M" + std::to_string(k));
  drag.push_back("+3300 touch up 0 1200 %Y5");
  drag.push_back("+3300 wait idle 30000");
  // The save asks first: its "Save" button is the sheet's rightmost.
  std::vector<std::string> save = {"+0 touch down 0 144 20",   "+0 touch up 0 144 20",   "+0 wait idle 30000",
                                   "+0 touch down 0 42 90",    "+0 touch up 0 42 90",    "+0 wait idle 30000",
                                   "+0 touch down 0 1194 762", "+0 touch up 0 1194 762", "+0 wait idle 30000"};
  if (!start("pptx/shapes.pptx", "deck.pptx",
             {{"0 wait idle 120000"},
              tap(W / 2, 20),
              {"0 screenshot %s/strip.png"},
              drag,
              {"+0 screenshot %s/moved.png"},
              save,
              {"+0 exit"}},
             &s))
    GTEST_SKIP() << "no corpus";
  ASSERT_TRUE(WIFEXITED(s.run.status) && WEXITSTATUS(s.run.status) == 0) << s.run.out;
  EXPECT_EQ(OpenHarness_findings(s.run.out), "") << s.run.out;
  EXPECT_EQ(OpenHarness_linesWith(s.run.out, {"top bar action"}), (std::vector<std::string>{"top bar action 109"}))
      << s.run.out;
  keep(s, {"strip", "moved"}, "slides-");
  // The view follows the moved slide: the press shows slide 2, the drop
  // slide 5, and no other page is reported.
  std::vector<std::string> pages = OpenHarness_linesWith(s.run.out, {"FileViewer: page "});
  ASSERT_GE(pages.size(), 2u) << s.run.out;
  EXPECT_EQ(std::vector<std::string>(pages.end() - 2, pages.end()),
            (std::vector<std::string>{"FileViewer: page 2/6", "FileViewer: page 5/6"}))
      << s.run.out;

  // Read back by the engine: the saved deck's slides are the original's
  // in the order 1, 3, 4, 5, 2, 6.
  OpenHarness_Options all;
  all.pages = true;
  OpenHarness_Result before = OpenHarness_open(std::string(KELDA_CORPUS_DIR) + "/pptx/shapes.pptx", all);
  OpenHarness_Result after = OpenHarness_open(s.document.string(), all);
  std::vector<OpenHarness_Image> original = pagesOf(before), saved = pagesOf(after);
  ASSERT_EQ(original.size(), 6u) << before.output;
  ASSERT_EQ(saved.size(), 6u) << after.output;
  const int order[] = {1, 3, 4, 5, 2, 6};
  for (int i = 0; i < 6; i++) EXPECT_TRUE(same(saved[i], original[order[i] - 1])) << "saved slide " << i + 1;
  EXPECT_FALSE(same(saved[1], original[1]));
  fs::remove_all(s.folder);
}

// On a phone the slide strip comes down from above the screen behind the
// top bar: no frame of its way down covers the bar's right-hand options,
// and it settles under the bar.
TEST(FileViewerDragPanel, OnAPhoneTheSlideStripComesDownBehindTheTopBar) {
  const int PW = 480, PH = 800;
  const uint32_t Bar = 0x182831, Strip = 0x2B3440; // the strip's own dark colour
  Session s;
  std::vector<std::string> frames;
  std::vector<std::string> open = {"0 touch down 0 432 20", "0 touch up 0 432 20"}; // the bar's slides option
  for (int k = 0; k < 4; k++) {
    frames.push_back("f" + std::to_string(k));
    open.push_back("0 screenshot %s/" + frames.back() + ".png");
  }
  open.push_back("0 wait idle 30000");
  frames.push_back("f4");
  open.push_back("0 screenshot %s/f4.png");
  if (!start("pptx/shapes.pptx", "deck.pptx",
             {{"0 wait idle 120000"}, tap(PW / 2, 20), open, {"+5000 screenshot %s/settled.png", "0 exit"}}, &s,
             PW, PH))
    GTEST_SKIP() << "no corpus";
  ASSERT_TRUE(WIFEXITED(s.run.status) && WEXITSTATUS(s.run.status) == 0) << s.run.out;
  EXPECT_EQ(OpenHarness_findings(s.run.out), "") << s.run.out;
  EXPECT_EQ(OpenHarness_linesWith(s.run.out, {"top bar action"}), (std::vector<std::string>{"top bar action 114"}))
      << s.run.out;
  for (const std::string &name : frames) {
    OpenHarness_Image frame;
    ASSERT_TRUE(OpenHarness_readPng((s.folder / (name + ".png")).string(), &frame)) << name;
    for (int x : {330, 400, 470})
      EXPECT_TRUE(OpenHarness_nearColour(frame.at(x, 48), Bar)) << name << " x " << x << " " << std::hex << frame.at(x, 48);
  }
  OpenHarness_Image settled;
  ASSERT_TRUE(OpenHarness_readPng((s.folder / "settled.png").string(), &settled));
  EXPECT_TRUE(OpenHarness_nearColour(settled.at(470, 48), Bar)) << std::hex << settled.at(470, 48);
  EXPECT_TRUE(OpenHarness_nearColour(settled.at(470, 300), Strip)) << std::hex << settled.at(470, 300);
  frames.push_back("settled");
  keep(s, frames, "phone-slides-");
  fs::remove_all(s.folder);
}

// The sheet tabs of an editable workbook: the current tab's delete button
// and the last tab that adds a sheet show their white signs (a cross, a
// plus) on their tiles, not plain coloured squares.
TEST(FileViewerDragPanel, SheetTabButtonsShowTheirPictures) {
  const int SW = 1024, SH = 768, TabsTop = 56, TabsBottom = 96;
  Session s;
  if (!start("xlsx/SampleSS.xlsx", "book.xlsx", {{"0 wait idle 120000"}, tap(SW / 2, 20), {"0 screenshot %s/tabs.png", "0 exit"}},
             &s, SW, SH, true))
    GTEST_SKIP() << "no corpus";
  ASSERT_TRUE(WIFEXITED(s.run.status) && WEXITSTATUS(s.run.status) == 0) << s.run.out;
  EXPECT_EQ(OpenHarness_findings(s.run.out), "") << s.run.out;
  keep(s, {"tabs"}, "sheet-buttons-");
  OpenHarness_Image tabs;
  ASSERT_TRUE(OpenHarness_readPng((s.folder / "tabs.png").string(), &tabs));
  struct Case {
    const char *what;
    uint32_t colour;
    int size, sign;
  } cases[] = {{"delete button", 0xC0392B, 20, 15}, {"add tab", 0x4CAF50, 40, 50}};
  for (const Case &c : cases) {
    Tile t = tile(tabs, 0, TabsTop, SW, TabsBottom, c.colour);
    EXPECT_NEAR(t.box.width(), c.size, 3) << c.what;
    EXPECT_NEAR(t.box.height(), c.size, 3) << c.what;
    EXPECT_GE(t.sign, c.sign) << c.what << ": its sign";
  }
  fs::remove_all(s.folder);
}

// The current tab's delete button asks before the sheet goes, and the
// question says what it asks: its message line is written, not blank.
TEST(FileViewerDragPanel, DeletingASheetAsksInWords) {
  const int SW = 1024, SH = 768;
  Session s;
  if (!start("xlsx/SampleSS.xlsx", "book.xlsx",
             {{"0 wait idle 120000"}, tap(SW / 2, 20), tap(98, 76), {"0 screenshot %s/question.png", "0 exit"}}, &s,
             SW, SH, true))
    GTEST_SKIP() << "no corpus";
  ASSERT_TRUE(WIFEXITED(s.run.status) && WEXITSTATUS(s.run.status) == 0) << s.run.out;
  keep(s, {"question"}, "sheet-delete-");
  OpenHarness_Image question;
  ASSERT_TRUE(OpenHarness_readPng((s.folder / "question.png").string(), &question));
  // The question's panel fills the bottom of the screen; its message sits
  // right of the orange bar, above the buttons.
  ASSERT_TRUE(white(question.at(SW / 2, SH - 140))) << std::hex << question.at(SW / 2, SH - 140);
  EXPECT_GT(find(question, 30, SH - 140, SW - 30, SH - 70, dark).count, 60) << "the question's words";
  fs::remove_all(s.folder);
}

// The slide strip as a reader sees it: each slide's number is a small badge
// over its thumbnail's top-left corner, not a figure as tall as the slide;
// the current slide is framed; the strip keeps its own dark colour with a
// chevron at the bottom while more slides lie below. A slide held in place
// brings up its popup with the delete and duplicate pictures, and the strip
// stays in view behind it.
TEST(FileViewerDragPanel, TheSlideStripShowsSmallNumbersAFrameAndItsPopup) {
  const int SW = 1024, SH = 768, X0 = SW - 160;
  const uint32_t StripColour = 0x2B3440, Badge = 0x8E99A6, Frame = 0x4A90D9;
  Session s;
  // Held for a second and a half, from a second after the strip's shot.
  std::vector<std::string> hold = {"+1000 touch down 0 944 %Y2", "+2500 touch up 0 944 %Y2", "+2500 wait idle 30000",
                                   "+0 screenshot %s/popup.png", "+0 exit"};
  if (!start("pptx/layouts.pptx", "deck.pptx", {{"0 wait idle 120000"}, tap(SW / 2, 20), {"0 screenshot %s/strip.png"}, hold},
             &s, SW, SH))
    GTEST_SKIP() << "no corpus";
  ASSERT_TRUE(WIFEXITED(s.run.status) && WEXITSTATUS(s.run.status) == 0) << s.run.out;
  EXPECT_EQ(OpenHarness_findings(s.run.out), "") << s.run.out;
  keep(s, {"strip", "popup"}, "slide-strip-");
  OpenHarness_Image strip, popup;
  ASSERT_TRUE(OpenHarness_readPng((s.folder / "strip.png").string(), &strip));
  ASSERT_TRUE(OpenHarness_readPng((s.folder / "popup.png").string(), &popup));

  for (int n = 2; n <= 5; n++) {
    int top = StripTop + (n - 1) * Cell;
    Found badge = find(strip, X0, top, SW, top + Cell, near(Badge));
    EXPECT_GT(badge.count, 0) << "slide " << n << "'s number badge";
    if (badge.count == 0) continue;
    EXPECT_LE(badge.height(), 24) << "slide " << n;
    EXPECT_LE(badge.width(), 40) << "slide " << n;
    EXPECT_LT(badge.top - top, 25) << "slide " << n << ": at the thumbnail's top";
    EXPECT_LT(badge.left - X0, 30) << "slide " << n << ": at the thumbnail's left";
    // The figure's ink inside the badge: a small dark number.
    Found ink = find(strip, badge.left, badge.top, badge.right + 1, badge.bottom + 1, dark);
    EXPECT_GE(ink.height(), 6) << "slide " << n;
    EXPECT_LE(ink.height(), 16) << "slide " << n;
  }
  // Nothing in the strip keeps the plain grey of a control without a style
  // (the items' panels round the thumbnails, the strip's ground): no solid
  // 3 x 3 patch of it (the thumbnails' own text has grey edges).
  auto grey = near(0x7B7D7B);
  int patches = 0;
  for (int y = StripTop + 1; y < SH - 1; y++)
    for (int x = X0 + 1; x < SW - 1; x++)
      patches += find(strip, x - 1, y - 1, x + 2, y + 2, grey).count == 9;
  EXPECT_EQ(patches, 0);
  EXPECT_GT(find(strip, X0, StripTop, SW, StripTop + Cell, near(Frame)).count, 300) << "the current slide's frame";
  EXPECT_EQ(find(strip, X0, StripTop + Cell, SW, StripTop + 2 * Cell, near(Frame)).count, 0) << "only there";
  EXPECT_TRUE(OpenHarness_nearColour(strip.at(X0 + 4, StripTop + Cell + Cell / 2), StripColour))
      << std::hex << strip.at(X0 + 4, StripTop + Cell + Cell / 2);
  // The bottom band: the strip's colour with a light chevron, not a tile.
  EXPECT_TRUE(OpenHarness_nearColour(strip.at(X0 + 4, SH - 8), StripColour)) << std::hex << strip.at(X0 + 4, SH - 8);
  Found chevron = find(strip, X0, SH - 16, SW, SH, white);
  EXPECT_GT(chevron.count, 15);
  EXPECT_LT(chevron.count, 24 * 8 / 2);

  // The popup beside the held slide shows its pictures; the strip's slides
  // still show behind it (slide 3's light thumbnail).
  for (uint32_t colour : {0xC0392Bu, 0x16A085u}) {
    Tile t = tile(popup, 0, StripTop, X0, SH, colour);
    EXPECT_NEAR(t.box.width(), 32, 3) << std::hex << colour;
    EXPECT_GE(t.sign, 40) << std::hex << colour << ": its sign";
  }
  EXPECT_GT(find(popup, X0, StripTop + 2 * Cell, SW, StripTop + 3 * Cell, white).count, 5000) << "slide 3";
  fs::remove_all(s.folder);
}

// End on a deck of more slides than the strip shows: the view shows the
// last one, and the slide strip glides on to it a while after the slide is
// drawn. The screen taken
// once the viewer has settled shows the strip at rest there: the last
// slide framed in full above the strip's bottom band, as it stays.
TEST(FileViewerDragPanel, EndFramesTheLastSlideInTheStripOnceSettled) {
  const int SW = 1024, SH = 768, X0 = SW - 160;
  const uint32_t Frame = 0x4A90D9;
  Session s;
  if (!start("pptx/shapes.pptx", "deck.pptx",
             {{"0 wait idle 120000", "+0 key down 0xF057", "+50 key up 0xF057", "+100 wait idle 60000",
               "+0 screenshot %s/end.png", "+3000 screenshot %s/later.png", "+0 exit"}},
             &s, SW, SH))
    GTEST_SKIP() << "no corpus";
  ASSERT_TRUE(WIFEXITED(s.run.status) && WEXITSTATUS(s.run.status) == 0) << s.run.out;
  EXPECT_EQ(OpenHarness_findings(s.run.out), "") << s.run.out;
  EXPECT_FALSE(OpenHarness_linesWith(s.run.out, {"FileViewer: page 6/6"}).empty()) << s.run.out;
  keep(s, {"end", "later"}, "slide-strip-end-");
  OpenHarness_Image end, later;
  ASSERT_TRUE(OpenHarness_readPng((s.folder / "end.png").string(), &end));
  ASSERT_TRUE(OpenHarness_readPng((s.folder / "later.png").string(), &later));
  Found frame = find(end, X0, StripTop, SW, SH, near(Frame));
  EXPECT_GT(frame.count, 300) << "the last slide's frame";
  EXPECT_GE(frame.top, SH - 16 - Cell) << "the strip's last cell";
  EXPECT_LE(frame.bottom, SH - 16) << "above the bottom band";
  // Nothing in the strip moved after the settled screen was taken.
  int moved = 0;
  for (int y = StripTop; y < SH; y++)
    for (int x = X0; x < SW; x++) moved += end.at(x, y) != later.at(x, y);
  EXPECT_EQ(moved, 0) << "pixels of the strip changed after the settled screen";
  fs::remove_all(s.folder);
}

} // namespace
