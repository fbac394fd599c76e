// The UI gallery's "file viewer" screen run headless: a file-viewer control
// made through its UE2 handle fills the window beside a page control; the
// document loads with its page count and is drawn, a drag pans it, a
// search finds and marks a word, the page control shows the second page in
// its box, the screen turns, and a zoom, a copy and a paste through a clip
// come back as the handle's events and results.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/open_harness.h"
#include "tests/viewer_run.h"
#include "tests/viewer_script.h"

namespace fs = std::filesystem;

namespace {

// The screen's layout (tests/gallery_fileviewer.cpp): the page control's
// box at the right, the file viewer left of it.
const int BoxWidth = 200, BoxHeight = 260, BoxMargin = 10;

std::vector<std::string> viewerLines(const std::string &out) {
  std::vector<std::string> lines = OpenHarness_linesWith(out, {"Gallery: fileviewer "});
  for (std::string &line : lines) line.erase(0, 20);
  return lines;
}

bool has(const std::vector<std::string> &lines, const std::string &prefix) {
  for (const std::string &l : lines)
    if (l.compare(0, prefix.size(), prefix) == 0) return true;
  return false;
}

struct Box {
  int x0, y0, x1, y1; // x1, y1 excluded
};

// Pixels of a colour, not a grey: the search's highlight.
int tinted(const OpenHarness_Image &img, Box b) {
  int n = 0;
  for (int y = b.y0; y < b.y1; y++)
    for (int x = b.x0; x < b.x1; x++) {
      uint32_t c = img.at(x, y);
      int r = c >> 16 & 0xFF, g = c >> 8 & 0xFF, bl = c & 0xFF;
      int hi = std::max(r, std::max(g, bl)), lo = std::min(r, std::min(g, bl));
      if (hi - lo > 24) n++;
    }
  return n;
}

// Pixels of a colour, in the box.
int count(const OpenHarness_Image &img, Box b, bool (*match)(uint32_t)) {
  int n = 0;
  for (int y = b.y0; y < b.y1; y++)
    for (int x = b.x0; x < b.x1; x++) n += match(img.at(x, y)) ? 1 : 0;
  return n;
}
bool white(uint32_t c) { return c == 0xFFFFFF; }
bool ink(uint32_t c) { return (c >> 16 & 0xFF) < 128 && (c >> 8 & 0xFF) < 128 && (c & 0xFF) < 128; }

// The pixels of row y of a and row y2 of b that differ between x0 and x1.
long rowWrong(const OpenHarness_Image &a, int y, const OpenHarness_Image &b, int y2, int x0, int x1) {
  bool inside = x0 >= 0 && x1 <= a.width && x1 <= b.width && y >= 0 && y < a.height && y2 >= 0 && y2 < b.height;
  long wrong = 0;
  if (!inside) {
    for (int x = x0; x < x1; x++) wrong += a.at(x, y) != b.at(x, y2) ? 1 : 0;
    return wrong;
  }
  const uint8_t *p = &a.rgb[((size_t)y * a.width + x0) * 3], *q = &b.rgb[((size_t)y2 * b.width + x0) * 3];
  if (memcmp(p, q, (size_t)(x1 - x0) * 3) == 0) return 0;
  for (int x = x0; x < x1; x++, p += 3, q += 3) wrong += p[0] != q[0] || p[1] != q[1] || p[2] != q[2] ? 1 : 0;
  return wrong;
}

// The vertical shift d for which b's rows are a's rows moved by d over the
// part of the box both show, with the pixels that differ there; the shift
// with the fewest (the first of equals). A shift is given up once it has as
// many as the best so far.
std::pair<int, long> verticalShift(const OpenHarness_Image &a, const OpenHarness_Image &b, Box box) {
  std::pair<int, long> best = {0, -1};
  int h = box.y1 - box.y0;
  for (int d = -(h / 2); d <= h / 2; d++) {
    long wrong = 0;
    for (int y = box.y0; y < box.y1 && (best.second < 0 || wrong < best.second); y++) {
      int y2 = y + d;
      if (y2 < box.y0 || y2 >= box.y1) continue;
      wrong += rowWrong(a, y, b, y2, box.x0, box.x1);
    }
    if (best.second < 0 || wrong < best.second) best = {d, wrong};
  }
  return best;
}

struct Expect {
  int pages;        // the page count the document lays out to
  bool pans;        // taller than the view at its first zoom: a drag moves it
  const char *word; // a word on the first page, to search for
};

void runScreen(const fs::path &folder, const fs::path &file, const Expect &want) {
  // Each line counts from the end of the wait or screenshot before it.
  const std::string d = folder.string();
  ViewerScript s;
  s.line(3000, "wait idle 30000");
  s.line(3100, "screenshot " + d + "/before.png");
  // A one-finger drag upwards (moves within the drag threshold start it).
  s.line(3200, "touch down 0 300 400");
  for (int i = 1; i <= 5; i++) s.line(3200 + 100 * i, "touch move 0 300 " + std::to_string(400 - 10 * i));
  s.line(3800, "touch up 0 300 350");
  s.line(4500, "wait idle 30000");
  s.line(4600, "screenshot " + d + "/after.png");
  // Search for the word and go to its first match.
  auto key = [&](int ms, int code) {
    s.line(ms, "key down " + std::to_string(code));
    s.line(ms + 10, "key up " + std::to_string(code));
  };
  key(4700, 102);
  key(4800, 110);
  s.line(5500, "wait idle 30000");
  s.line(5600, "screenshot " + d + "/searched.png");
  // The page control shows the second page.
  key(5700, 112);
  s.line(6000, "wait idle 30000");
  s.line(6100, "screenshot " + d + "/paged.png");
  s.line(6200, "rotate 90");
  s.line(7000, "wait idle 30000");
  s.line(7100, "screenshot " + d + "/turned.png");
  // Zoom, then copy a selection and paste it back.
  key(7200, 122);
  s.line(7500, "wait idle 30000");
  s.line(7550, "screenshot " + d + "/zoomed.png");
  key(7600, 99);
  s.line(8000, "wait idle 30000");
  s.line(8500, "exit");
  std::string script = (folder / "script").string();
  ASSERT_TRUE(s.write(script));
  OpenHarness_Copy copy(file.parent_path().string()); // the viewer writes into its file folder
  ASSERT_FALSE(copy.folder.empty());
  ViewerRun run = ViewerRun_exec(KELDA_GALLERY_VIEWER, {"--headless", "--script", script},
                                 {"KELDA_GALLERY=fileviewer", "KELDA_DIRECTORY=" + copy.folder,
                                  "KELDA_GALLERY_FILE=" + file.filename().string(),
                                  std::string("KELDA_GALLERY_SEARCH=") + want.word});
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  EXPECT_EQ(run.out.find("Sanitizer"), std::string::npos) << run.out;
  std::vector<std::string> lines = viewerLines(run.out);
  ASSERT_FALSE(lines.empty()) << run.out;
  EXPECT_EQ(lines.front(), "ready") << run.out;
  for (const std::string &l : lines) EXPECT_EQ(l.find("failed"), std::string::npos) << l;
  // Loading, then the load's end with the document's page count.
  EXPECT_TRUE(has(lines, "loading")) << run.out;
  EXPECT_TRUE(has(lines, "progress ")) << run.out;
  EXPECT_TRUE(has(lines, "loaded pages " + std::to_string(want.pages) + "")) << run.out;
  EXPECT_FALSE(has(lines, "error ")) << run.out;
  EXPECT_TRUE(has(lines, "grid " + std::to_string(want.pages))) << run.out;

  OpenHarness_Image before, after, searched, paged, turned, zoomed;
  ASSERT_TRUE(OpenHarness_readPng(folder / "before.png", &before)) << run.out;
  ASSERT_TRUE(OpenHarness_readPng(folder / "after.png", &after)) << run.out;
  ASSERT_TRUE(OpenHarness_readPng(folder / "searched.png", &searched)) << run.out;
  ASSERT_TRUE(OpenHarness_readPng(folder / "paged.png", &paged)) << run.out;
  ASSERT_TRUE(OpenHarness_readPng(folder / "turned.png", &turned)) << run.out;
  ASSERT_TRUE(OpenHarness_readPng(folder / "zoomed.png", &zoomed)) << run.out;
  int W = before.width, H = before.height;
  Box view = {0, 0, W - BoxWidth - 2 * BoxMargin, H};
  Box box = {W - BoxWidth - BoxMargin, BoxMargin, W - BoxMargin, BoxMargin + BoxHeight};

  // The document is drawn in the viewer: white pages with ink on them.
  EXPECT_GT(count(before, view, white), view.x1 * H / 10) << run.out;
  EXPECT_GT(count(before, view, ink), 20) << run.out;

  // The drag pans: pan events from its start (0x10003) to its end
  // (0x10006), and the second picture is the first moved by the pan over
  // the part both show.
  bool started = false, ended = false;
  for (const std::string &l : lines) {
    if (l.compare(0, 4, "pan ") != 0) continue;
    started = started || l.find(" 65539") == l.size() - 6;
    ended = ended || l.find(" 65542") == l.size() - 6;
  }
  EXPECT_TRUE(started && ended) << run.out;
  std::pair<int, long> shift = verticalShift(before, after, view);
  EXPECT_EQ(shift.second, 0) << "shift " << shift.first;
  if (want.pans) EXPECT_LT(shift.first, 0) << "the content moves up with the finger";

  // The search reports its match and marks it on the page.
  EXPECT_TRUE(has(lines, "search 65536 ")) << run.out; // found
  EXPECT_EQ(tinted(before, view), 0);
  EXPECT_GT(tinted(searched, view), 4);

  // The page control shows the second page (a document of one page: its
  // only page) fitted in its box.
  if (want.pages > 1) {
    EXPECT_TRUE(has(lines, "page control 0 shows 1")) << run.out;
  } else {
    bool refused = false; // page 2 refused, page 1 shown
    for (const std::string &l : lines)
      refused = refused || (l.rfind("page control ", 0) == 0 && l.rfind("page control 0 ", 0) != 0 &&
                            l.size() > 8 && l.compare(l.size() - 8, 8, " shows 0") == 0);
    EXPECT_TRUE(refused) << run.out;
  }
  int x0 = box.x1, y0 = box.y1, x1 = box.x0, y1 = box.y0;
  for (int y = box.y0; y < box.y1; y++)
    for (int x = box.x0; x < box.x1; x++)
      if (white(paged.at(x, y))) x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
  // Fitted: the page fills the box along one side and stays inside it.
  EXPECT_TRUE(x1 - x0 >= BoxWidth - 4 || y1 - y0 >= BoxHeight - 4) << x0 << " " << y0 << " " << x1 << " " << y1;
  EXPECT_GT(count(paged, box, ink), 20);

  // The turned screen is upright, the document drawn in its new shape.
  EXPECT_TRUE(has(lines, "turned " + std::to_string(H) + " " + std::to_string(W))) << run.out;
  EXPECT_EQ(turned.width, H);
  EXPECT_EQ(turned.height, W);
  Box upright = {0, 0, H - BoxWidth - 2 * BoxMargin, W};
  EXPECT_GT(count(turned, upright, white), upright.x1 * W / 10);
  EXPECT_GT(count(turned, upright, ink), 20);

  // The zoom to 150 % comes back with its value, and the page stays in
  // view about the centre; the clip's copy and paste succeed.
  EXPECT_TRUE(has(lines, "zoom 98304 ")) << run.out;
  EXPECT_GT(count(zoomed, upright, white), upright.x1 * W / 4);
  EXPECT_TRUE(has(lines, "copy 0")) << run.out;
  EXPECT_TRUE(has(lines, "paste 0")) << run.out;
}

// Keeps the folder when KELDA_GALLERY_KEEP is set (to look at the pictures).
struct Folder {
  fs::path path;
  Folder() {
    char dir[] = "/tmp/ui-gallery-fv-XXXXXX";
    if (mkdtemp(dir) != nullptr) path = dir;
  }
  ~Folder() {
    if (!path.empty() && getenv("KELDA_GALLERY_KEEP") == nullptr) fs::remove_all(path);
  }
};

TEST(UiGalleryFileViewer, AGeneratedTextIsShownPannedSearchedAndTurned) {
  Folder folder;
  ASSERT_FALSE(folder.path.empty());
  // Two pages of text: 120 lines, the first page holding 66.
  std::ofstream text(folder.path / "two-pages.txt");
  for (int i = 0; i < 120; i++) text << "Line " << i << " of the long text: the quick brown fox jumps over the lazy dog.\n";
  text.close();
  runScreen(folder.path, folder.path / "two-pages.txt", {2, true, "fox"});
}

TEST(UiGalleryFileViewer, CorpusDocumentsOpenInTheControl) {
  fs::path corpus = KELDA_CORPUS_DIR;
  struct Case {
    const char *file;
    Expect want;
  };
  // Page counts: one page each (the PDF's page tree, the plain text's
  // length); the Word file's own count (docProps/app.xml) is 2.
  const Case cases[] = {
      {"txt/ascii.txt", {1, false, "ASCII"}},
      {"pdf/mixedfonts.pdf", {1, false, "Example"}},
      {"docx/doc-odd-even-hdrs.docx", {2, true, "Page"}},
  };
  bool any = false;
  for (const Case &c : cases) {
    fs::path file = corpus / c.file;
    if (!fs::exists(file)) continue;
    any = true;
    SCOPED_TRACE(c.file);
    Folder folder;
    ASSERT_FALSE(folder.path.empty());
    runScreen(folder.path, file, c.want);
  }
  if (!any) GTEST_SKIP() << "no corpus";
}

} // namespace
