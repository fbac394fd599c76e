// The desktop's view keys over every corpus document that opens, through
// the application: one viewer per format opens each file in turn, as the
// corpus sweep does, and once it shows presses End, Home, Page Down, Page
// Up, Ctrl with plus, Ctrl with minus and Ctrl with 0, each once the view
// has settled, the screen resized after each (between 1024 x 768 and
// 900 x 700 in turn, from the size the file opened at, which is the size
// the file before it ended at). End makes the last page current (the
// trace's counter N/N) and shows another screen than the first page's, Home comes
// back to the first, Page Down and Page Up move one page each way (a
// workbook's pages are its sheets: there Page Down scrolls the sheet),
// Ctrl with plus zooms in, Ctrl with minus out and Ctrl with 0 fits the
// page again, each changing the screen; every resize leaves the page drawn
// (no black block where the page stood). A file that is refused, asks for
// a password or shows no page is skipped with its reason, as is a check
// that cannot apply (a workbook whose sheets draw alike, a picture shown
// at the largest zoom already), and each format prints what was swept and
// what was skipped. Skipped when the corpus is absent.
//
// FileViewerPaging pages through every document of more than one page (but
// a workbook's, whose Page Down scrolls its sheet): a first viewer opens
// the files of a format (or of a share of them: a format whose pages are
// many is split) in turn to learn their page counts, a second opens each
// document of more than one page and presses Page Down once for each page
// after the first: each page becomes current in turn up to the last one's
// counter, and as many presses of Page Up bring it back to page 1 the same
// way.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "libraries/core/tests/support/test_folder.h"
#include "tests/open_harness.h"

namespace fs = std::filesystem;

namespace {

struct Step {
  const char *name, *key;
};
// In order; the screen has the size the file opened at for the first, the
// other size for the second and so on in turn, and is resized to the other
// size after each.
const Step Steps[] = {{"end", "0xF057"}, {"home", "0xF050"}, {"down", "0xF056"}, {"up", "0xF055"},
                      {"in", "+ ctrl"},  {"out", "- ctrl"},  {"fit", "0 ctrl"}};
enum { End, Home, Down, Up, In, Out, Fit, StepCount };

const char *const AsksForPassword[] = {"pdf/enc-R3,V2,U=view,O=master.pdf"};

// The pages made current after a trace's load, from its "page
// <n>/<count>" lines: a line that keeps the page only counts pages laid out
// behind the load (a tall sheet's later pages).
std::vector<int> pagesAfterLoad(const std::string &trace, int *count) {
  static const std::string Page = "FileViewer: page ";
  std::vector<int> pages;
  *count = 0;
  int current = 0;
  size_t loaded = trace.find("FileViewer: loaded ");
  for (size_t at = trace.find(Page); at != std::string::npos; at = trace.find(Page, at + 1)) {
    int page = 0, n = 0;
    if (sscanf(trace.c_str() + at + Page.size(), "%d/%d", &page, &n) != 2) continue;
    if (n > *count) *count = n;
    if (loaded != std::string::npos && at > loaded && page != current) pages.push_back(page);
    current = page;
  }
  return pages;
}

// The "zoom <hex>" values of a trace after its load, in order, and the
// last one before it ends (the zoom the document was shown at).
std::vector<long> zoomsAfterLoad(const std::string &trace) {
  static const std::string Zoom = "FileViewer: zoom ";
  std::vector<long> zooms;
  size_t loaded = trace.find("FileViewer: loaded ");
  for (size_t at = trace.find(Zoom, loaded); loaded != std::string::npos && at != std::string::npos;
       at = trace.find(Zoom, at + 1))
    zooms.push_back(strtol(trace.c_str() + at + Zoom.size(), nullptr, 16));
  return zooms;
}

long loadedZoom(const std::string &trace) {
  static const std::string Zoom = "FileViewer: zoom ";
  size_t loaded = trace.find("FileViewer: loaded ");
  size_t at = loaded != std::string::npos ? trace.rfind(Zoom, loaded) : std::string::npos;
  return at != std::string::npos ? strtol(trace.c_str() + at + Zoom.size(), nullptr, 16) : 0;
}

// The "zoom <hex>" values of a trace after its n-th resize (from 1) and
// before the next one.
std::vector<long> zoomsAfterResize(const std::string &trace, int n) {
  static const std::string Resize = "FileViewer: resize ", Zoom = "FileViewer: zoom ";
  size_t from = trace.find("FileViewer: loaded ");
  for (int k = 0; k < n && from != std::string::npos; k++) from = trace.find(Resize, from + 1);
  std::vector<long> zooms;
  if (from == std::string::npos) return zooms;
  size_t to = trace.find(Resize, from + 1);
  for (size_t at = trace.find(Zoom, from); at != std::string::npos && at < to; at = trace.find(Zoom, at + 1))
    zooms.push_back(strtol(trace.c_str() + at + Zoom.size(), nullptr, 16));
  return zooms;
}

// The largest zoom the view takes (8 times), in the trace's 16.16 units.
const long MaxZoom = 0x80000;

// Whether the screen's middle is one colour all over: a blank page, whose
// zoom shows nowhere on the screen.
bool blank(const OpenHarness_Image &image) {
  uint32_t c = image.at(image.width / 2, image.height / 2);
  const int x0 = image.width / 4, y0 = image.height / 4, x1 = image.width * 3 / 4, y1 = image.height * 3 / 4;
  const int n = ((x1 - x0 + 1) / 2) * ((y1 - y0 + 1) / 2);
  return OpenHarness_countNotNear(image, c, x0, y0, x1, y1, 2) < n / 100;
}

std::string joined(const std::vector<int> &v) {
  std::string s;
  for (int i : v) s += (s.empty() ? "" : ",") + std::to_string(i);
  return s;
}

// Whether the screen shows something not of the background colour (the
// page), looked for row by row from the top.
bool showsPage(const OpenHarness_Image &image, uint32_t background) {
  for (int y = 0; y < image.height; y++)
    if (OpenHarness_countNotNear(image, background, 0, y, image.width, y + 1) > 0) return true;
  return false;
}

// The share of the rows of the screen's middle half that are black over
// half their width or more.
double blackRows(const OpenHarness_Image &image) {
  int rows = 0, black = 0;
  for (int y = image.height / 4; y < image.height * 3 / 4; y++, rows++)
    black += OpenHarness_countExactly(image, 0, 0, y, image.width, y + 1) * 2 >= image.width;
  return rows > 0 ? (double)black / rows : 0;
}

// Pixels that differ between two screens of one size, from row top down,
// counted until more than past are found (past and more are all a check
// asks).
// The title and page counter lozenges, which fade on their own time, reach
// row LozengesEnd (below a sixth of a 700-pixel screen's height).
const int LozengesEnd = 140;
int differingPixels(const OpenHarness_Image &a, const OpenHarness_Image &b, int past, int top = 0) {
  return OpenHarness_countDiffering(a, b, top, past);
}

// The manifest's files of one format, in its order.
std::vector<std::string> filesOf(const fs::path &corpus, const std::string &format) {
  std::vector<std::string> files;
  std::ifstream in(corpus / "MANIFEST.tsv");
  std::string line;
  while (std::getline(in, line)) {
    std::string path = line.substr(0, line.find('\t'));
    if (path.rfind(format + "/", 0) == 0 && fs::is_regular_file(corpus / path)) files.push_back(path);
  }
  return files;
}

class FileViewerKeySweep : public ::testing::TestWithParam<const char *> {
protected:
  void TearDown() override {
    if (folder.empty()) return;
    if (!HasFailure() && getenv("KELDA_OPEN_KEEP") == nullptr) KeldaTest_dropFolder(folder);
    else printf("kept for a look: %s\n", folder.c_str());
  }
  std::string shot(size_t file, int step, bool resized) const {
    return folder + "/" + std::to_string(file) + "-" + Steps[step].name + (resized ? "-r" : "") + ".png";
  }
  std::string folder;
};

TEST_P(FileViewerKeySweep, TheViewKeysMoveAndZoomEveryDocumentAndAResizeLeavesItDrawn) {
  fs::path corpus = KELDA_CORPUS_DIR;
  if (!fs::is_regular_file(corpus / "MANIFEST.tsv")) GTEST_SKIP() << "no corpus at " << corpus;
  const std::string format = GetParam();
  std::vector<std::string> files = filesOf(corpus, format);
  if (files.empty()) GTEST_SKIP() << "no " << format << " files";
  char dir[] = "/tmp/kelda-keysweep-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  folder = dir;
  const bool workbook = format == "xls" || format == "xlsx";
  std::vector<OpenHarness_File> each;
  // Each file opens at the size the one before it ended at, and its steps
  // resize between that size and the other one: no resize back, nor a wait
  // for it, between two files.
  bool large = true;
  for (size_t i = 0; i < files.size(); i++) {
    bool password = false;
    for (const char *f : AsksForPassword) password |= files[i] == f;
    std::string after;
    for (int s = 0; s < StepCount; s++) {
      after += std::string("0 key down ") + Steps[s].key + "\n0 key up " + Steps[s].key + "\n0 wait idle 30000\n";
      after += "0 screenshot " + shot(i, s, false) + "\n";
      large = !large;
      after += large ? "0 resize 1024 768\n" : "0 resize 900 700\n";
      after += "0 wait idle 30000\n0 screenshot " + shot(i, s, true) + "\n";
    }
    // The password question is given up: the file is skipped.
    each.push_back({files[i], password ? "0 touch down 0 782 730\n0 touch up 0 782 730\n" : "", after, true});
  }
  OpenHarness_Batch run = OpenHarness_openEach(corpus.string(), each, true);
  ASSERT_TRUE(run.ran) << run.output;
  EXPECT_TRUE(run.clean) << run.findings << run.output;
  int swept = 0, multiPage = 0;
  std::ostringstream skipped, alike, largest;
  // Every file's screens are read into the same pictures: a fresh picture
  // for each of them costs more than its read.
  OpenHarness_Image first, shots[StepCount], resized[StepCount];
  for (size_t i = 0; i < run.files.size(); i++) {
    const OpenHarness_Opened &o = run.files[i];
    SCOPED_TRACE(o.name);
    const std::string name = fs::path(o.name).filename().string();
    int count = 0;
    std::vector<int> pages = pagesAfterLoad(o.trace, &count);
    if (!o.ended || o.loadCode != 0) {
      std::ostringstream code;
      code << std::hex << o.loadCode;
      bool password = false;
      for (const char *f : AsksForPassword) password |= o.name == f;
      skipped << " " << name << " ("
              << (password ? "asks for a password, given up"
                           : o.ended ? "refused, error 0x" + code.str() : "its load did not end")
              << ")";
      continue;
    }
    if (count == 0) {
      skipped << " " << name << " (shows no page)";
      continue;
    }
    ASSERT_TRUE(OpenHarness_readPng(o.png, &first)) << o.trace;
    for (int s = 0; s < StepCount; s++) {
      ASSERT_TRUE(OpenHarness_readPng(shot(i, s, false), &shots[s])) << Steps[s].name << "\n" << o.trace;
      ASSERT_TRUE(OpenHarness_readPng(shot(i, s, true), &resized[s])) << Steps[s].name << "\n" << o.trace;
    }
    swept++;
    multiPage += count > 1;
    // The pages made current, in order: End's, Home's, Page Down's and
    // Page Up's (no page moves for a single page, and none for Page Down
    // in a workbook), and none on a resize or a zoom.
    std::vector<int> expected;
    if (count > 1) expected = workbook ? std::vector<int>{count, 1} : std::vector<int>{count, 1, 2, 1};
    EXPECT_EQ(joined(pages), joined(expected)) << o.trace;
    const int screen = first.width * first.height;
    const bool firstBlank = blank(first);
    // The least share of a screen that counts as a move and as a change.
    const int moves = screen / 200, changes = screen / 1000;
    // End shows another screen than the first page's, and so does Page Down.
    if (count > 1) {
      const bool moved = differingPixels(shots[End], first, moves) > moves;
      if (!moved && workbook) alike << " " << name;
      if (!workbook) EXPECT_TRUE(moved) << "End showed the first page's screen";
      if (!workbook) EXPECT_GT(differingPixels(shots[Down], first, moves), moves) << "Page Down did not move";
    }
    // Ctrl with plus (at the opening size) takes the zoom the trace reports
    // above the load's; it, Ctrl with minus (at the other size) and Ctrl with
    // 0 (at the opening size, fitting the page zoomed out before) each change
    // the screen they start from (the one before them, resized to their
    // size; a blank page shows no zoom). Zoomed out, the screen's left edge is the
    // background.
    const uint32_t background = shots[Out].at(0, shots[Out].height / 2);
    std::vector<long> zooms = zoomsAfterLoad(o.trace);
    ASSERT_FALSE(zooms.empty()) << o.trace;
    const long loadZoom = loadedZoom(o.trace);
    if (loadZoom >= MaxZoom) {
      largest << " " << name;
    } else {
      EXPECT_GT(*std::max_element(zooms.begin(), zooms.end()), loadZoom) << "no zoom above the load's\n" << o.trace;
      if (!firstBlank)
        EXPECT_GT(differingPixels(shots[In], resized[Up], changes), changes) << "Ctrl with plus did not change the screen";
    }
    const int outChanges = shots[Out].width * shots[Out].height / 1000; // at the other size
    if (!firstBlank)
      EXPECT_GT(differingPixels(shots[Out], resized[In], outChanges), outChanges)
          << "Ctrl with minus did not change the screen";
    // (A resize may have fitted the page already: then Ctrl with 0 shows
    // the load's screen again, but for the title and page counter that the
    // load put over its top; or, where the page moves by itself (a picture
    // that plays, a scene) or Ctrl with minus came back to the fit (the
    // page zoomed out no further than that), the trace says that the page
    // was at the load's zoom before Ctrl with 0 and that Ctrl with 0 left
    // it there.)
    std::vector<long> aroundFit = zoomsAfterResize(o.trace, Fit);
    const bool fittedAlready = aroundFit.size() >= 2 && aroundFit.back() == loadZoom &&
                               std::abs(aroundFit[aroundFit.size() - 2] - loadZoom) * 256 <= loadZoom;
    if (!firstBlank)
      EXPECT_TRUE(differingPixels(shots[Fit], resized[Out], changes) > changes ||
                  differingPixels(shots[Fit], first, screen / 50, LozengesEnd) < screen / 50 || fittedAlready)
          << "Ctrl with 0 neither changed the screen nor showed the load's\n" << o.trace;
    // Every resize leaves the page drawn: something besides the background,
    // and no more rows black across than before it (a page left undrawn
    // is a black block; black type or a dark picture are there before).
    // A blank page zoomed in over the whole screen shows nothing but its own
    // colour, which may be the colour sampled as the background: drawn all
    // the same (the page counter and title, which would differ from it,
    // may have faded by then on a slow machine).
    const uint32_t pageColour = first.at(first.width / 2, first.height / 2);
    for (int s = 0; s < StepCount; s++) {
      const OpenHarness_Image &before = shots[s], &after = resized[s];
      EXPECT_TRUE(showsPage(after, background) ||
                  (firstBlank && blank(after) &&
                   OpenHarness_nearColour(after.at(after.width / 2, after.height / 2), pageColour)))
          << "no page after the resize that followed " << Steps[s].name;
      // (A share of black rows within the margin needs no look at before.)
      const double black = blackRows(after);
      if (black > 0.25)
        EXPECT_LE(black, blackRows(before) + 0.25) << "black after the resize that followed " << Steps[s].name;
    }
  }
  printf("Key sweep %s: %zu files, %d swept (%d of more than one page), skipped:%s\n", format.c_str(), files.size(),
         swept, multiPage, skipped.str().empty() ? " none" : skipped.str().c_str());
  // A workbook whose sheets are drawn alike (empty ones) shows the same
  // screen on its last sheet: its counter alone tells End took.
  // A picture small enough to be shown at the largest zoom has no zoom
  // above it to go to.
  if (!largest.str().empty())
    printf("Key sweep %s: Ctrl with plus not tried, shown at the largest zoom already:%s\n", format.c_str(),
           largest.str().c_str());
  if (!alike.str().empty()) printf("Key sweep %s: last sheet drawn as the first:%s\n", format.c_str(), alike.str().c_str());
}

INSTANTIATE_TEST_SUITE_P(Formats, FileViewerKeySweep,
                         ::testing::Values("atom", "bmp", "dae", "doc", "docx", "emf", "fax", "gif", "hwp", "ico",
                                           "jpeg", "pdf", "png", "ppt", "pptx", "txt", "wbmp", "wmf", "xls", "xlsx",
                                           "zip"),
                         [](const ::testing::TestParamInfo<const char *> &i) { return std::string(i.param); });

// One format's files, or the share-th of shares of them (every shares-th
// from the share-th on).
struct Paging {
  const char *format;
  int share, shares;
};
void PrintTo(const Paging &p, std::ostream *os) { *os << p.format << " " << p.share << "/" << p.shares; }

class FileViewerPaging : public ::testing::TestWithParam<Paging> {};

TEST_P(FileViewerPaging, PageDownCrossesEveryPageToTheLastAndPageUpBackToTheFirst) {
  fs::path corpus = KELDA_CORPUS_DIR;
  if (!fs::is_regular_file(corpus / "MANIFEST.tsv")) GTEST_SKIP() << "no corpus at " << corpus;
  const Paging &param = GetParam();
  std::vector<OpenHarness_File> each;
  std::vector<std::string> files = filesOf(corpus, param.format);
  for (size_t i = param.share; i < files.size(); i += param.shares) {
    bool password = false;
    for (const char *f : AsksForPassword) password |= files[i] == f;
    if (!password) each.push_back({files[i], "", "", false});
  }
  if (each.empty()) GTEST_SKIP() << "no " << param.format << " files";
  // The counter is what is read, so the screen is small, which draws each
  // page the sooner.
  OpenHarness_Batch opened = OpenHarness_openEach(corpus.string(), each, false, 320, 240);
  ASSERT_TRUE(opened.ran) << opened.output;
  EXPECT_TRUE(opened.clean) << opened.findings << opened.output;
  // The engine keeps eight key presses waiting: a wait follows every eighth.
  std::vector<OpenHarness_File> paged;
  std::vector<int> counts;
  for (const OpenHarness_Opened &o : opened.files) {
    int count = 0;
    pagesAfterLoad(o.trace, &count);
    if (!o.ended || o.loadCode != 0 || count < 2) continue;
    std::string presses;
    for (const char *key : {"0xF056", "0xF055"}) {
      for (int k = 1; k < count; k++) {
        presses += std::string("0 key down ") + key + "\n0 key up " + key + "\n";
        if (k % 8 == 0) presses += "0 wait idle 30000\n";
      }
      presses += "0 wait idle 30000\n";
    }
    paged.push_back({o.name, "", presses, true});
    counts.push_back(count);
  }
  if (paged.empty()) GTEST_SKIP() << "no " << param.format << " document of more than one page";
  OpenHarness_Batch paging = OpenHarness_openEach(corpus.string(), paged, false, 320, 240);
  ASSERT_TRUE(paging.ran) << paging.output;
  EXPECT_TRUE(paging.clean) << paging.findings << paging.output;
  for (size_t i = 0; i < paging.files.size(); i++) {
    const OpenHarness_Opened &o = paging.files[i];
    SCOPED_TRACE(o.name);
    int count = 0;
    std::vector<int> pages = pagesAfterLoad(o.trace, &count);
    ASSERT_TRUE(o.ended && o.loadCode == 0) << o.trace;
    EXPECT_EQ(count, counts[i]) << o.trace;
    std::vector<int> expected;
    for (int p = 2; p <= counts[i]; p++) expected.push_back(p);
    for (int p = counts[i] - 1; p >= 1; p--) expected.push_back(p);
    EXPECT_EQ(joined(pages), joined(expected)) << o.trace;
  }
  printf("Paging %s: %zu documents paged through to their last page and back\n", param.format, paged.size());
}

// The formats whose documents may have pages, but the workbooks; the 3D
// scenes' pages are many, and slow to draw: they are split in six.
INSTANTIATE_TEST_SUITE_P(Formats, FileViewerPaging,
                         ::testing::Values(Paging{"atom", 0, 1}, Paging{"dae", 0, 6}, Paging{"dae", 1, 6},
                                           Paging{"dae", 2, 6}, Paging{"dae", 3, 6}, Paging{"dae", 4, 6},
                                           Paging{"dae", 5, 6}, Paging{"doc", 0, 1}, Paging{"docx", 0, 1},
                                           Paging{"fax", 0, 1}, Paging{"gif", 0, 1}, Paging{"hwp", 0, 1},
                                           Paging{"pdf", 0, 1}, Paging{"ppt", 0, 1}, Paging{"pptx", 0, 1},
                                           Paging{"txt", 0, 1}, Paging{"zip", 0, 1}),
                         [](const ::testing::TestParamInfo<Paging> &i) {
                           return std::string(i.param.format) +
                                  (i.param.shares > 1 ? "_" + std::to_string(i.param.share) : std::string());
                         });

} // namespace
