// The viewer across closing, turning and resizing, through the host's own
// entry, headless, on corpus documents (each test skips itself without
// them):
// - a document moved to page 3 and zoomed by a pinch, closed with the back
//   key and handed over again, opens on page 3 at that zoom and height,
//   its page edges where they were (the pinch left the pages in two
//   columns, page 3 against the left edge; an edition build with the
//   dashboard off, whose explorer keeps the document index);
// - a blade open over a word-processing document on a phone (480 x 800)
//   takes the turned screen's width and rests on its new bottom edge, the
//   document ending above it;
// - the handles of a word selected there follow the word to its place on
//   the turned screen;
// - a presentation with its slide strip shown follows a window resize (the
//   script's "resize"): the strip at the new right edge, the bar across the
//   new width; a size too small for the top strip is refused, and the
//   screen back at its first size is laid out as before.
// Screenshots are taken once the viewer reports itself idle; with
// KELDA_OPEN_KEEP their folder is kept for a person to look at.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "libraries/core/tests/support/test_folder.h"
#include "tests/open_harness.h"
#include "tests/viewer_run.h"
#include "tests/viewer_script.h"

namespace fs = std::filesystem;

namespace {

const uint32_t BladeBackground = 0x22303C; // a blade's background picture
const uint32_t Strip = 0x293442;           // the slide strip between its cells
const uint32_t Handle = 0x1871EF;          // the selection handles' blue

class FileViewerScreenChange : public ::testing::Test {
protected:
  void SetUp() override {
    char dir[] = "/tmp/kelda-fvscreen-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    folder = dir;
  }
  void TearDown() override { KeldaTest_dropFolder(folder); }
  // Copies a corpus document to target; false without the corpus.
  bool copy(const std::string &corpusFile, const fs::path &target) {
    fs::path source = fs::path(KELDA_CORPUS_DIR) / corpusFile;
    if (access(source.c_str(), R_OK) != 0) return false;
    fs::create_directories(target.parent_path());
    fs::copy_file(source, target);
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
    return true;
  }
  // Writes the script ("%s" is the folder) and runs the viewer with it.
  // Each line's time is on the test's clock, which the script's waits and
  // screenshots hold (ViewerScript).
  ViewerRun run(const std::vector<std::string> &lines, std::vector<std::string> args,
                const std::vector<std::string> &env) {
    ViewerScript script;
    for (std::string line : lines) {
      size_t at = line.find("%s");
      if (at != std::string::npos) line.replace(at, 2, folder.string());
      size_t blank = line.find(' ');
      script.line(atoi(line.substr(0, blank).c_str()), line.substr(blank + 1));
    }
    EXPECT_TRUE(script.write((folder / "script").string()));
    args.insert(args.begin(), {"300", KELDA_START_VIEWER, "--headless", "--script", (folder / "script").string()});
    // Bounded: a viewer that never hears its exit may wait for ever.
    return ViewerRun_exec("/usr/bin/timeout", args, env);
  }
  OpenHarness_Image shot(const std::string &name, const ViewerRun &r) {
    OpenHarness_Image image;
    EXPECT_TRUE(OpenHarness_readPng((folder / name).string(), &image)) << name << "\n" << r.out;
    return image;
  }
  fs::path folder;
};

// The zooms the viewer reported, in order.
std::vector<long> zooms(const std::string &out) {
  std::vector<long> z;
  for (const std::string &line : OpenHarness_linesWith(out, {"FileViewer: zoom "})) {
    size_t at = line.find("zoom ") + 5;
    if (line.find_first_not_of("0123456789abcdef", at) == std::string::npos) z.push_back(std::stol(line.substr(at), nullptr, 16));
  }
  return z;
}

bool paper(uint32_t c) { return (c & 0xFF) > 235 && (c >> 8 & 0xFF) > 235 && (c >> 16 & 0xFF) > 235; }
bool ink(uint32_t c) { return (c & 0xFF) < 120 && (c >> 8 & 0xFF) < 120 && (c >> 16 & 0xFF) < 120; }

// The first and last columns of the first stretch of paper on a row (-1
// without paper).
std::pair<int, int> paperAcross(const OpenHarness_Image &img, int y) {
  int first = 0;
  while (first < img.width && !paper(img.at(first, y))) first++;
  if (first == img.width) return {-1, -1};
  int last = first;
  while (last + 1 < img.width && paper(img.at(last + 1, y))) last++;
  return {first, last};
}

// Rows of type inside the paper's columns [x0, x1): 1 where a row has ink.
std::vector<int> typeRows(const OpenHarness_Image &img, int x0, int x1, int y0, int y1) {
  std::vector<int> rows;
  for (int y = y0; y < y1; y++) {
    int n = 0;
    for (int x = x0; x < x1; x++) n += ink(img.at(x, y));
    rows.push_back(n > 2);
  }
  return rows;
}

TEST_F(FileViewerScreenChange, AReopenedDocumentReturnsToThePageAndZoomItWasLeftAt) {
  fs::path home = folder / "home", document = home / "Documents" / "paper.pdf";
  if (!copy("pdf/tracemonkey.pdf", document)) GTEST_SKIP() << "no corpus";
  fs::create_directories(home / ".config" / "kelda");
  {
    // The settings: an edition build's dashboard off (UTF-16 with its mark).
    std::ofstream settings(home / ".config" / "kelda" / "property.dat", std::ios::binary);
    settings.put((char)0xFF).put((char)0xFE);
    for (char c : std::string("[default]\r\nQuarelConfigKyl_enableDashboard=0\r\n")) settings.put(c).put(0);
  }
  const std::string Escape = "0xF01B", PageDown = "0xF056";
  std::vector<std::string> lines = {"0 wait idle 120000", "0 invoke " + document.string(), "0 wait idle 120000"};
  for (int i = 0; i < 2; i++)
    lines.insert(lines.end(), {"0 key down " + PageDown, "0 key up " + PageDown, "0 wait idle 30000"});
  // Two fingers 100 apart move to 200 apart.
  lines.insert(lines.end(), {"0 touch down 0 462 420", "0 touch down 1 562 420"});
  for (int d = 60; d <= 100; d += 10)
    lines.insert(lines.end(), {"0 wait idle 2000", "0 touch move 0 " + std::to_string(512 - d) + " 420",
                               "0 touch move 1 " + std::to_string(512 + d) + " 420"});
  lines.insert(lines.end(), {"0 wait idle 2000", "0 touch up 0 412 420", "0 touch up 1 612 420", "0 wait idle 30000",
                             "0 screenshot %s/left.png", "0 key down " + Escape, "0 key up " + Escape,
                             "0 wait idle 30000", "0 invoke " + document.string(), "0 wait idle 60000",
                             "0 screenshot %s/reopened.png", "0 exit"});
  ViewerRun r = run(lines, {}, {"HOME=" + home.string(), "TZ=UTC", "KELDA_DIRECTORY=/",
                                std::string("KELDA_DIRECTORY_RO=") + KELDA_RESOURCE_DIR, "KELDA_START_EDITION=1"});
  ASSERT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0) << r.out;
  EXPECT_EQ(OpenHarness_findings(r.out), "") << r.out;

  const std::string loading = "FileViewer: loading file://localhost" + document.string() + "\n";
  size_t first = r.out.find(loading);
  ASSERT_NE(first, std::string::npos) << r.out;
  size_t second = r.out.find(loading, first + 1);
  ASSERT_NE(second, std::string::npos) << r.out;
  std::string one = r.out.substr(first, second - first), two = r.out.substr(second);
  ASSERT_NE(one.find("FileViewer: page 3/14"), std::string::npos) << one;
  // The zoom the pinch left, above the fit the document opened at.
  std::vector<long> before = zooms(one), after = zooms(two);
  ASSERT_GE(before.size(), 2u) << one;
  ASSERT_FALSE(after.empty()) << two;
  long pinched = before.back();
  size_t was = before.size() - 1;
  while (was > 0 && before[was] == pinched) was--;
  EXPECT_GT(pinched, before[was] + 0x1000) << one;
  // Opened again: on page 3 from the start, at the pinched zoom.
  EXPECT_EQ(after.back(), pinched) << two;
  std::vector<std::string> pages = OpenHarness_linesWith(two, {"FileViewer: page "});
  ASSERT_FALSE(pages.empty()) << two;
  EXPECT_EQ(pages.back(), "FileViewer: page 3/14") << two;
  // The page is placed as soon as it is laid out, in the handling of the
  // page list's news that first counts it (which reports page 1 a moment
  // before): the load is reported on page 3.
  size_t loaded = two.find("FileViewer: loaded ");
  ASSERT_NE(loaded, std::string::npos) << two;
  std::vector<std::string> early = OpenHarness_linesWith(two.substr(0, loaded), {"FileViewer: page "});
  ASSERT_FALSE(early.empty()) << two;
  EXPECT_EQ(early.back(), "FileViewer: page 3/14") << two;
  for (const std::string &line : early)
    if (line != "FileViewer: page 3/14") EXPECT_EQ(line.compare(0, 19, "FileViewer: page 1/"), 0) << line;

  // The screen shows the same part of page 3: the paper as wide and at the
  // same place, the rows of type at the same heights.
  OpenHarness_Image left = shot("left.png", r), reopened = shot("reopened.png", r);
  ASSERT_EQ(left.height, reopened.height);
  // Across a blank row of the page (its widest stretch of paper).
  int blank = 80;
  for (int y = 80; y < left.height; y++) {
    auto r = paperAcross(left, y), best = paperAcross(left, blank);
    if (r.second - r.first > best.second - best.first) blank = y;
  }
  auto a = paperAcross(left, blank), b = paperAcross(reopened, blank);
  ASSERT_GE(a.first, 0);
  ASSERT_GE(b.first, 0);
  EXPECT_NEAR(b.second - b.first, a.second - a.first, 8);
  EXPECT_NEAR(b.first, a.first, 4) << "the page's left edge moved sideways";
  EXPECT_NEAR(b.second, a.second, 4) << "the page's right edge moved sideways";
  std::vector<int> rowsLeft = typeRows(left, a.first, a.second, 80, left.height),
                   rowsReopened = typeRows(reopened, b.first, b.second, 80, reopened.height);
  int differ = 0, typed = 0;
  for (size_t i = 0; i < rowsLeft.size(); i++) differ += rowsLeft[i] != rowsReopened[i], typed += rowsLeft[i];
  EXPECT_GT(typed, 100);
  EXPECT_LT(differ, typed / 10) << "rows of type at other heights";
}

// A reader who swiped on to page 2 of a paper (each page fitted) and then
// turns or resizes the screen still reads page 2: the counter stays on it,
// and the screen shows the foot of page 1 above page 2's top edge (were it
// page 1, nothing but the background would stand above it).
TEST_F(FileViewerScreenChange, TheReadersPageOutlastsATurnAndAResize) {
  fs::path document = folder / "paper.pdf";
  if (!copy("pdf/tracemonkey.pdf", document)) GTEST_SKIP() << "no corpus";
  struct {
    const char *change;
    int width, height;
  } cases[] = {{"rotate 90", 768, 1024}, {"resize 1280 800", 1280, 800}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.change);
    // A short flick up the page: on to the next page.
    ViewerRun r = run({"0 wait idle 120000", "100 touch down 0 512 400", "101 touch move 0 512 376",
                       "102 touch move 0 512 352", "103 touch up 0 512 352", "600 wait idle 30000",
                       std::string("700 ") + c.change, "1000 wait idle 30000", "1000 screenshot %s/after.png",
                       "1000 exit"},
                      {"paper.pdf"},
                      {"KELDA_DIRECTORY=" + folder.string(), std::string("KELDA_DIRECTORY_RO=") + KELDA_RESOURCE_DIR});
    ASSERT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0) << r.out;
    EXPECT_EQ(OpenHarness_findings(r.out), "") << r.out;
    size_t changed = r.out.find("FileViewer: resize ");
    ASSERT_NE(changed, std::string::npos) << r.out;
    std::vector<std::string> before = OpenHarness_linesWith(r.out.substr(0, changed), {"FileViewer: page "}),
                             after = OpenHarness_linesWith(r.out.substr(changed), {"FileViewer: page "});
    ASSERT_FALSE(before.empty()) << r.out;
    EXPECT_EQ(before.back(), "FileViewer: page 2/14") << r.out;
    for (const std::string &line : after) EXPECT_EQ(line, "FileViewer: page 2/14") << r.out;
    OpenHarness_Image img = shot("after.png", r);
    ASSERT_EQ(img.width, c.width);
    ASSERT_EQ(img.height, c.height);
    // Down the middle: paper, a gap between the pages, then paper again
    // from a page's top edge in the upper part of the screen.
    int x = img.width / 2, y = 0;
    while (y < img.height / 3 && !paper(img.at(x, y))) y++;
    EXPECT_LT(y, 4) << "no page above the top edge";
    while (y < img.height / 3 && paper(img.at(x, y))) y++;
    int gap = y;
    while (y < img.height / 3 && !paper(img.at(x, y))) y++;
    EXPECT_GT(y, gap);
    EXPECT_LT(y, img.height / 3) << "no page's top edge in the upper part";
  }
}

// View > Rotate turns the host's screen with the application's: the
// screenshot (the host's buffer) is upright, 768 x 1024, the page is drawn
// across it with its type, the top bar spans the new width and the View
// popup has closed (nothing of it over the page's top); Rotate on the
// upright bar's second page turns it back to 1024 x 768. A text document
// made here.
TEST_F(FileViewerScreenChange, RotateFromTheViewPopupTurnsTheHostsScreen) {
  std::ofstream text(folder / "notes.txt");
  for (int i = 1; i <= 60; i++) text << "Line " << i << " of a plain text document to rotate.\n";
  text.close();
  // The bar comes with a tap on the top strip; View is its third option
  // and Rotate the first of its popup.
  ViewerScript script("wait idle 120000");
  script.tap(100, 512, 20);
  script.at(200, "wait idle 30000");
  script.tap(100, 240, 20);
  script.at(200, "wait idle 30000");
  script.tap(100, 160, 90);
  script.settledShot(2000, (folder / "turned.png").string(), 30000);
  // Upright, the bar stays; Rotate is the third option of its second page
  // (More, its fourth option).
  script.tap(100, 336, 20);
  script.at(200, "wait idle 30000");
  script.tap(100, 240, 20);
  script.settledShot(2000, (folder / "back.png").string(), 30000);
  script.at(0, "exit");
  ASSERT_TRUE(script.write((folder / "script").string()));
  ViewerRun r = ViewerRun_exec("/usr/bin/timeout",
                               {"300", KELDA_START_VIEWER, "--headless", "--script", (folder / "script").string(),
                                "notes.txt"},
                               {"KELDA_DIRECTORY=" + folder.string(),
                                std::string("KELDA_DIRECTORY_RO=") + KELDA_RESOURCE_DIR});
  ASSERT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0) << r.out;
  EXPECT_NE(r.out.find("FileViewer: resize 768 1024"), std::string::npos) << r.out;
  OpenHarness_Image turned = shot("turned.png", r), back = shot("back.png", r);
  ASSERT_EQ(turned.width, 768) << r.out;
  ASSERT_EQ(turned.height, 1024);
  EXPECT_EQ(back.width, 1024);
  EXPECT_EQ(back.height, 768);
  // The page across the upright screen, well below the bar, with type on
  // its upper half; the bar's dark strip reaches the right edge.
  std::pair<int, int> across = paperAcross(turned, 950);
  EXPECT_LT(across.first, 100) << across.first;
  EXPECT_GT(across.second, 668) << across.second;
  std::vector<int> rows = typeRows(turned, across.first, across.second, 130, 500);
  EXPECT_GT(std::count(rows.begin(), rows.end(), 1), 100);
  EXPECT_FALSE(paper(turned.at(760, 40))) << std::hex << turned.at(760, 40);
  // Where the popup stood under View, the page's blank top margin.
  int covered = 0;
  for (int y = 64; y <= 124; y++)
    for (int x = 110; x <= 370; x++) covered += turned.at(x, y) != 0xFFFFFF;
  EXPECT_EQ(covered, 0) << "the View popup stayed up";
  EXPECT_TRUE(paper(back.at(512, 700))) << std::hex << back.at(512, 700);
}

TEST_F(FileViewerScreenChange, AnOpenBladeFollowsARotationAndTheDocumentEndsAboveIt) {
  fs::path documents = folder / "documents";
  if (!copy("docx/sample.docx", documents / "sample.docx")) GTEST_SKIP() << "no corpus";
  // A double tap on "Aenean" selects it, and the selection blade comes up.
  // The taps come once the document has loaded and settled.
  std::vector<std::string> lines = {"0 wait idle 120000",       "0 touch down 0 168 190",   "60 touch up 0 168 190",
                                    "160 touch down 0 168 190", "220 touch up 0 168 190",   "1700 wait idle 60000",
                                    "1700 screenshot %s/upright.png", "1800 rotate 90",     "3300 wait idle 60000",
                                    "3300 screenshot %s/turned.png", "3400 exit"};
  ViewerRun r = run(lines, {"--size", "480x800", "sample.docx"},
                    {"KELDA_DIRECTORY=" + documents.string(), std::string("KELDA_DIRECTORY_RO=") + KELDA_RESOURCE_DIR});
  ASSERT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0) << r.out;
  EXPECT_EQ(OpenHarness_findings(r.out), "") << r.out;
  OpenHarness_Image upright = shot("upright.png", r), turned = shot("turned.png", r);
  ASSERT_EQ(upright.width, 480);
  ASSERT_EQ(turned.width, 800);
  ASSERT_EQ(turned.height, 480);
  // The blade's top on the upright screen: its background from there down.
  int top = upright.height - 1;
  while (top > 0 && OpenHarness_nearColour(upright.at(5, top - 1), BladeBackground)) top--;
  int height = upright.height - top;
  ASSERT_GT(height, 60);
  ASSERT_LT(height, 300);
  // Turned, it spans the new width and rests on the new bottom edge, as
  // tall as before.
  for (int x : {5, 400, 600, 795})
    for (int y : {turned.height - height + 2, turned.height - 2})
      EXPECT_TRUE(OpenHarness_nearColour(turned.at(x, y), BladeBackground))
          << x << "," << y << " " << std::hex << turned.at(x, y);
  // The page above it, with its type: the document ends at the blade.
  int x0 = paperAcross(turned, turned.height - height - 10).first;
  EXPECT_GT(x0, 0) << "no paper just above the blade";
  int typed = 0;
  for (int y = 0; y < turned.height - height; y++)
    for (int x = 0; x < turned.width; x++) typed += ink(turned.at(x, y));
  EXPECT_GT(typed, 1000);
}

// The formatting blade open over the page, the screen turns: once the
// viewer has settled, the page stays where the turn left it, above the
// blade, with its type in view.
TEST_F(FileViewerScreenChange, ATurnedPageComesToRestAboveTheFormattingBlade) {
  fs::path documents = folder / "documents";
  if (!copy("docx/sample.docx", documents / "sample.docx")) GTEST_SKIP() << "no corpus";
  // A double tap selects "Aenean"; the selection blade's first option opens
  // the formatting blade.
  std::vector<std::string> lines = {"0 wait idle 120000",       "20000 touch down 0 168 190", "20060 touch up 0 168 190",
                                    "20160 touch down 0 168 190", "20220 touch up 0 168 190", "21700 wait idle 60000",
                                    "22000 touch down 0 48 707",  "22060 touch up 0 48 707",  "23500 wait idle 60000",
                                    "23500 screenshot %s/upright.png", "23600 rotate 90",     "25100 wait idle 60000",
                                    "25100 screenshot %s/turned.png", "28000 wait idle 60000", "28000 screenshot %s/later.png",
                                    "28100 exit"};
  ViewerRun r = run(lines, {"--size", "480x800", "sample.docx"},
                    {"KELDA_DIRECTORY=" + documents.string(), std::string("KELDA_DIRECTORY_RO=") + KELDA_RESOURCE_DIR});
  ASSERT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0) << r.out;
  EXPECT_EQ(OpenHarness_findings(r.out), "") << r.out;
  OpenHarness_Image turned = shot("turned.png", r), later = shot("later.png", r);
  ASSERT_EQ(turned.width, 800);
  ASSERT_EQ(later.width, 800);
  // The blade's top on the turned screen.
  int top = turned.height - 1;
  while (top > 0 && OpenHarness_nearColour(turned.at(5, top - 1), BladeBackground)) top--;
  ASSERT_GT(top, 100);
  ASSERT_LT(top, turned.height - 60);
  for (const OpenHarness_Image *img : {&turned, &later}) {
    // Paper with type above the blade, the page's lower edge too.
    int typed = 0, paperRows = 0;
    for (int y = 0; y < top; y++) {
      int first = 0, last = img->width - 1;
      while (first < img->width && !paper(img->at(first, y))) first++;
      while (last > first && !paper(img->at(last, y))) last--;
      if (first == img->width) continue;
      paperRows++;
      for (int x = first; x <= last; x++) typed += ink(img->at(x, y));
    }
    EXPECT_GT(paperRows, top / 2) << "the page lies behind the blade";
    // (The document area keeps the hidden bar's strip, as at open: the
    // page fitted between it and the blade is a small one.)
    EXPECT_GT(typed, 150);
  }
  // Settled when the viewer said so: nothing moved afterwards.
  int differ = 0;
  for (int y = 0; y < later.height; y++)
    for (int x = 0; x < later.width; x++) differ += !OpenHarness_nearColour(later.at(x, y), turned.at(x, y));
  EXPECT_LT(differ, later.width * later.height / 200);
}

// The selection's tint over the page: light blue.
bool tint(uint32_t c) {
  int r = c >> 16 & 0xFF, b = c & 0xFF;
  return r >= 150 && r <= 235 && b >= 240 && b - r >= 15;
}

// The distance from (x, y) to the nearest pixel of the handles' blue above
// row bottom (a large number without any).
int toHandle(const OpenHarness_Image &img, int x, int y, int bottom) {
  int best = 1 << 20;
  for (int j = 0; j < bottom; j++)
    for (int i = 0; i < img.width; i++)
      if (OpenHarness_nearColour(img.at(i, j), Handle)) best = std::min(best, std::max(std::abs(i - x), std::abs(j - y)));
  return best;
}

TEST_F(FileViewerScreenChange, ASelectionsHandlesFollowItOntoTheTurnedScreen) {
  fs::path documents = folder / "documents";
  if (!copy("docx/sample.docx", documents / "sample.docx")) GTEST_SKIP() << "no corpus";
  // A double tap selects "Aenean"; the screen turns under the selection.
  // Each screenshot waits for the viewer to settle, the turned page's
  // glide to its place included.
  std::vector<std::string> lines = {"0 wait idle 120000",        "0 touch down 0 168 190",
                                    "60 touch up 0 168 190",     "160 touch down 0 168 190",
                                    "220 touch up 0 168 190",    "220 wait idle 60000",
                                    "220 screenshot %s/upright.png", "320 rotate 90",
                                    "320 wait idle 60000",       "320 screenshot %s/turned.png",
                                    "420 exit"};
  ViewerRun r = run(lines, {"--size", "480x800", "sample.docx"},
                    {"KELDA_DIRECTORY=" + documents.string(), std::string("KELDA_DIRECTORY_RO=") + KELDA_RESOURCE_DIR});
  ASSERT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0) << r.out;
  EXPECT_EQ(OpenHarness_findings(r.out), "") << r.out;
  for (const char *name : {"upright.png", "turned.png"}) {
    OpenHarness_Image img = shot(name, r);
    ASSERT_GT(img.width, 0);
    // Above the selection blade: the word's tint and the handles.
    int bottom = img.height - 140, l = img.width, t = img.height, rr = -1, b = -1;
    for (int y = 0; y < bottom; y++)
      for (int x = 0; x < img.width; x++)
        if (tint(img.at(x, y))) l = std::min(l, x), t = std::min(t, y), rr = std::max(rr, x), b = std::max(b, y);
    ASSERT_GE(rr, 0) << name << ": no selected word";
    EXPECT_LT(rr - l, 60) << name;
    // A handle at each end of the word: the start's at its top left, the
    // end's at its bottom right.
    EXPECT_LE(toHandle(img, l, t, bottom), 4) << name << ": no handle at the word's start " << l << "," << t;
    EXPECT_LE(toHandle(img, rr, b, bottom), 4) << name << ": no handle at the word's end " << rr << "," << b;
  }
}

// The tinted word's box above row bottom; x1 < 0 without one.
struct WordBox {
  int x0, y0, x1, y1;
};
WordBox selectedWord(const OpenHarness_Image &img, int bottom) {
  WordBox w = {img.width, img.height, -1, -1};
  for (int y = 0; y < bottom; y++)
    for (int x = 0; x < img.width; x++)
      if (tint(img.at(x, y))) w.x0 = std::min(w.x0, x), w.y0 = std::min(w.y0, y), w.x1 = std::max(w.x1, x), w.y1 = std::max(w.y1, y);
  return w;
}

// A finger drags the page up under a selected word: the handles go while
// it moves and come back at the word's ends where the page left it.
TEST_F(FileViewerScreenChange, ASelectionsHandlesLeaveDuringADragAndComeBackAtTheWord) {
  fs::path documents = folder / "documents";
  if (!copy("docx/sample.docx", documents / "sample.docx")) GTEST_SKIP() << "no corpus";
  std::vector<std::string> lines = {"0 wait idle 120000",          "20000 touch down 0 168 190", "20060 touch up 0 168 190",
                                    "20160 touch down 0 168 190",  "20220 touch up 0 168 190",   "21700 wait idle 60000",
                                    "21700 screenshot %s/selected.png", "24000 touch down 0 300 500", "24100 touch move 0 300 460",
                                    "24200 touch move 0 300 420",  "24300 touch move 0 300 380", "24800 screenshot %s/moving.png",
                                    "25500 touch up 0 300 380",    "25500 wait idle 60000",      "25500 screenshot %s/dragged.png",
                                    "25600 exit"};
  ViewerRun r = run(lines, {"--size", "480x800", "sample.docx"},
                    {"KELDA_DIRECTORY=" + documents.string(), std::string("KELDA_DIRECTORY_RO=") + KELDA_RESOURCE_DIR});
  ASSERT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0) << r.out;
  EXPECT_EQ(OpenHarness_findings(r.out), "") << r.out;
  OpenHarness_Image selected = shot("selected.png", r), moving = shot("moving.png", r), dragged = shot("dragged.png", r);
  ASSERT_GT(selected.width, 0);
  int bottom = selected.height - 140; // above the selection blade
  WordBox before = selectedWord(selected, bottom), during = selectedWord(moving, bottom), after = selectedWord(dragged, bottom);
  ASSERT_GE(before.x1, 0) << "no selected word";
  ASSERT_GE(during.x1, 0) << "the word lost its selection";
  ASSERT_GE(after.x1, 0) << "the word lost its selection";
  // The page went up (the short page as far as the top bar's strip it
  // left), the word with it.
  EXPECT_GE(before.y0 - after.y0, 40);
  EXPECT_GT(toHandle(moving, (during.x0 + during.x1) / 2, (during.y0 + during.y1) / 2, bottom), 60)
      << "handles shown while the finger moves";
  EXPECT_LE(toHandle(dragged, after.x0, after.y0, bottom), 4) << "no handle at the word's start " << after.x0 << "," << after.y0;
  EXPECT_LE(toHandle(dragged, after.x1, after.y1, bottom), 4) << "no handle at the word's end " << after.x1 << "," << after.y1;
}

TEST_F(FileViewerScreenChange, AWindowResizeMovesTheSlideStripAndATooSmallOneIsRefused) {
  fs::path documents = folder / "documents";
  if (!copy("pptx/shapes.pptx", documents / "deck.pptx")) GTEST_SKIP() << "no corpus";
  // A tap on the top strip brings the bar and the slide strip back.
  std::vector<std::string> lines = {"0 wait idle 120000",        "0 touch down 0 640 20", "0 touch up 0 640 20",
                                    "0 wait idle 30000",         "0 screenshot %s/wide.png", "0 resize 1024 700",
                                    "0 wait idle 30000",         "0 screenshot %s/smaller.png", "0 resize 1024 40",
                                    "0 wait idle 30000",         "0 resize 1280 800",     "0 wait idle 30000",
                                    "0 screenshot %s/again.png", "0 exit"};
  ViewerRun r = run(lines, {"--size", "1280x800", "deck.pptx"},
                    {"KELDA_DIRECTORY=" + documents.string(), std::string("KELDA_DIRECTORY_RO=") + KELDA_RESOURCE_DIR});
  ASSERT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0) << r.out;
  EXPECT_EQ(OpenHarness_findings(r.out), "") << r.out;
  EXPECT_EQ(OpenHarness_linesWith(r.out, {"FileViewer: resize"}),
            (std::vector<std::string>{"FileViewer: resize 1024 700", "FileViewer: resize 1024 40 refused",
                                      "FileViewer: resize 1280 800"}))
      << r.out;
  OpenHarness_Image wide = shot("wide.png", r), smaller = shot("smaller.png", r), again = shot("again.png", r);
  ASSERT_EQ(smaller.width, 1024);
  ASSERT_EQ(smaller.height, 700);
  // The strip's left edge on the row between its first two cells: 160
  // from the right edge, whatever the width.
  auto stripLeft = [](const OpenHarness_Image &img) {
    int x = img.width - 1;
    while (x > 0 && OpenHarness_nearColour(img.at(x - 1, 176), Strip)) x--;
    return x;
  };
  EXPECT_NEAR(stripLeft(wide), 1280 - 160, 4);
  EXPECT_NEAR(stripLeft(smaller), 1024 - 160, 4);
  // The strip reaches down to the new bottom edge (the gap under its fifth
  // cell); the bar spans the new width.
  EXPECT_TRUE(OpenHarness_nearColour(smaller.at(1015, 656), Strip)) << std::hex << smaller.at(1015, 656);
  EXPECT_TRUE(OpenHarness_nearColour(smaller.at(1000, 30), smaller.at(600, 30))) << std::hex << smaller.at(1000, 30);
  EXPECT_FALSE(OpenHarness_nearColour(smaller.at(1000, 30), Strip)) << std::hex << smaller.at(1000, 30);
  // Back at the first size the screen is laid out as it was.
  ASSERT_EQ(again.width, wide.width);
  ASSERT_EQ(again.height, wide.height);
  int differ = 0;
  for (int y = 0; y < wide.height; y++)
    for (int x = 0; x < wide.width; x++) differ += !OpenHarness_nearColour(again.at(x, y), wide.at(x, y));
  EXPECT_LT(differ, wide.width * wide.height / 100);
}

} // namespace
