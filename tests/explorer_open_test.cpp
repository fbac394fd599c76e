// Documents opened from the explorer as a person opens them, through the
// host's own entry, headless, in one viewer: from the dashboard's Folders
// tile to home, into my documents, then for each document its entry, its
// information view (whose preview shows the pages: a two-page document its
// two pages side by side) and a tap on the preview's page, which opens the
// document on its first page; the document view's Back returns to my
// documents for the next one. The documents cover every format the viewer
// reads, with one, two, three and many pages, every two-page document of
// the corpus among them (made documents stand in when the corpus is absent).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "libraries/core/tests/support/test_folder.h"
#include "tests/dashboard_road.h"
#include "tests/made_documents.h"
#include "tests/open_harness.h"
#include "tests/viewer_run.h"
#include "tests/viewer_script.h"

namespace fs = std::filesystem;

namespace {

const uint32_t Bar = 0x1B1D20;      // the information view's action bar
const uint32_t Surround = 0x3C3F41; // the document view's colour around the pages
// My documents' grid on the default screen: three columns of 320 × 72
// cells, 8 apart, under the bars and the tab band.
int cellX(int i) { return 8 + (i % 3) * 328 + 160; }
int cellY(int i) { return 56 + 64 + 8 + (i / 3) * 80 + 36; }
// The document view's Back, the top bar's first button.
const int BackX = 48, BackY = 28;
// A two-page document shows its pages side by side: the first one's middle.
const int FirstOfTwoX = 264;

// Pages, each with its number in large type.
std::string pages(int n) {
  std::string body;
  for (int i = 1; i <= n; i++) {
    body += "<w:p><w:r><w:rPr><w:sz w:val=\"96\"/></w:rPr><w:t>Page " + std::to_string(i) + "</w:t></w:r></w:p>";
    if (i < n) body += "<w:p><w:r><w:br w:type=\"page\"/></w:r></w:p>";
  }
  return MadeDocuments_wordPackage(body);
}

struct Entry {
  std::string name; // in my documents
  int pages;        // what the loaded document counts
};

// The number of the last page count the trace gives between the load of
// name and its end ("FileViewer: page <current>/<count>"), with the current
// page last given; false when the document did not load.
bool loaded(const std::string &out, const std::string &name, int *current, int *count) {
  std::string url = "file://localhost/home/Documents/" + name;
  size_t from = out.find("FileViewer: loading " + url + "\n");
  size_t to = out.find("FileViewer: loaded " + url + "\n", from == std::string::npos ? 0 : from);
  if (from == std::string::npos || to == std::string::npos) return false;
  *current = *count = -1;
  for (size_t at = out.find("FileViewer: page ", from); at != std::string::npos && at < to;
       at = out.find("FileViewer: page ", at + 1))
    if (sscanf(out.c_str() + at, "FileViewer: page %d/%d", current, count) != 2) *current = *count = -1;
  return true;
}

int countNear(const OpenHarness_Image &image, uint32_t colour, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = y0; y < y1; y++)
    for (int x = x0; x < x1; x++) n += OpenHarness_nearColour(image.at(x, y), colour);
  return n;
}

// Pixels of the box not near the colour at (x, y) of the same picture.
int unlike(const OpenHarness_Image &image, int x, int y, int x0, int y0, int x1, int y1) {
  return (x1 - x0) * (y1 - y0) - countNear(image, image.at(x, y), x0, y0, x1, y1);
}

class ExplorerOpen : public ::testing::Test {
protected:
  void SetUp() override {
    char dir[] = "/tmp/kelda-explorer-open-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    folder = dir;
    documents = folder / "files" / "home" / "Documents";
    fs::create_directories(documents);
  }
  void TearDown() override {
    if (!HasFailure() && getenv("KELDA_OPEN_KEEP") == nullptr) KeldaTest_dropFolder(folder);
    else printf("kept for a look: %s\n", folder.string().c_str());
  }
  // Copies a corpus document into my documents; false when it is absent.
  bool corpus(const std::string &path, const std::string &as = "") {
    fs::path from = fs::path(KELDA_CORPUS_DIR) / path;
    if (!fs::is_regular_file(from)) return false;
    fs::copy_file(from, documents / (as.empty() ? from.filename() : fs::path(as)));
    return true;
  }
  fs::path folder, documents;

  // Runs the script in the viewer, which must end well, and checks that
  // the information view it shot in info shows the second document's two
  // pages side by side.
  void runShowingTheSecond(ViewerScript &s, const std::string &info, ViewerRun *run) {
    ASSERT_TRUE(s.write((folder / "script").string()));
    *run = ViewerRun_exec(KELDA_START_VIEWER, {"--headless", "--script", (folder / "script").string()},
                          {"HOME=/home", "TZ=UTC", "KELDA_DIRECTORY=" + (folder / "files").string(),
                           std::string("KELDA_DIRECTORY_RO=") + KELDA_RESOURCE_DIR});
    ASSERT_TRUE(WIFEXITED(run->status) && WEXITSTATUS(run->status) == 0) << run->out;
    EXPECT_EQ(OpenHarness_findings(run->out), "") << run->out;
    OpenHarness_Image shown;
    ASSERT_TRUE(OpenHarness_readPng(info, &shown));
    int py = DashboardRoad_InfoPageY;
    EXPECT_GT(unlike(shown, 512, 232, FirstOfTwoX - 40, py - 40, FirstOfTwoX + 40, py + 40), 80 * 80 / 2);
    EXPECT_GT(unlike(shown, 512, 232, 1024 - FirstOfTwoX - 40, py - 40, 1024 - FirstOfTwoX + 40, py + 40),
              80 * 80 / 2);
  }
};

TEST_F(ExplorerOpen, EveryDocumentOpensFromItsInformationViewOnItsFirstPage) {
  std::vector<Entry> entries = {{"made-one.docx", 1}, {"made-two.docx", 2}, {"made-three.docx", 3},
                                {"made-six.docx", 6}, {"notes.txt", 1}};
  for (const Entry &e : entries)
    if (e.name != "notes.txt") std::ofstream(documents / e.name, std::ios::binary) << pages(e.pages);
  std::ofstream(documents / "notes.txt") << "Notes opened from the explorer\n";
  // The corpus: its two-page documents, two-page and three-page cuts of a
  // long PDF beside it whole, and one document of each other format.
  const std::vector<std::pair<std::string, int>> fromCorpus = {
      {"doc/Lists.doc", 2},          {"ppt/basic_test_ppt_file.ppt", 2}, {"pptx/SampleShow.pptx", 2},
      {"pdf/TAMReview.pdf", 23},     {"xls/SimpleChart.xls", 3},         {"xlsx/SampleSS.xlsx", 3},
      {"hwp/basicsReport.hwp", 7},   {"pptx/backgrounds.pptx", 4},       {"jpeg/cat.jpg", 1},
      {"wmf/2doorvan.wmf", 1},       {"emf/SimpleEMF_windows.emf", 1}};
  for (const auto &[path, count] : fromCorpus)
    if (corpus(path)) entries.push_back({fs::path(path).filename().string(), count});
  if (fs::is_regular_file(documents / "TAMReview.pdf")) {
    for (int n : {2, 3}) {
      std::string cut = "qpdf '" + (documents / "TAMReview.pdf").string() + "' --pages . 1-" + std::to_string(n) +
                        " -- '" + (documents / ("cut-" + std::to_string(n) + ".pdf")).string() + "'";
      ASSERT_EQ(system(cut.c_str()), 0) << cut;
      entries.push_back({"cut-" + std::to_string(n) + ".pdf", n});
    }
  }
  // The explorer lists my documents by name, whatever the case.
  auto lower = [](std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return (char)tolower(c); });
    return s;
  };
  std::sort(entries.begin(), entries.end(), [&](const Entry &a, const Entry &b) { return lower(a.name) < lower(b.name); });
  ASSERT_LE(entries.size(), 18u); // six rows of the grid on the screen

  ViewerScript s("wait idle 60000");
  s.tap(10, DashboardRoad_FoldersX, DashboardRoad_FoldersY);
  s.at(10, "wait idle 60000");
  s.tap(10, cellX(0), cellY(0)); // my documents
  s.at(10, "wait idle 60000");
  for (size_t i = 0; i < entries.size(); i++) {
    std::string stem = (folder / std::to_string(i)).string();
    s.tap(10, cellX((int)i), cellY((int)i));
    s.settledShot(10, stem + "-info.png");
    s.tap(10, entries[i].pages == 2 ? FirstOfTwoX : DashboardRoad_InfoPageX, DashboardRoad_InfoPageY);
    s.settledShot(10, stem + "-document.png");
    s.tap(10, BackX, BackY);
    s.at(10, "wait idle 60000");
  }
  s.at(10, "exit");
  ASSERT_TRUE(s.write((folder / "script").string()));

  // The title lozenge and the top bar that hides by itself go soon after
  // each opening: each wait still waits for them to go.
  ViewerRun run = ViewerRun_exec(KELDA_START_VIEWER, {"--headless", "--script", (folder / "script").string()},
                                 {"HOME=/home", "TZ=UTC", "KELDA_DIRECTORY=" + (folder / "files").string(),
                                  std::string("KELDA_DIRECTORY_RO=") + KELDA_RESOURCE_DIR, "KELDA_START_CHROME_MS=100"});
  ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  EXPECT_EQ(OpenHarness_findings(run.out), "") << run.out;
  // No failure said on the debug output: the ones expected on this road
  // (focus on a listing not yet shown, no stale copy of edits to delete)
  // are named so where they happen.
  EXPECT_EQ(OpenHarness_count(run.out, "): error 0x"), 0) << run.out;

  for (size_t i = 0; i < entries.size(); i++) {
    const Entry &e = entries[i];
    SCOPED_TRACE(e.name);
    int current = 0, count = 0;
    ASSERT_TRUE(loaded(run.out, e.name, &current, &count)) << run.out;
    EXPECT_EQ(count, e.pages);
    EXPECT_EQ(current, 1);
    OpenHarness_Image info, document;
    std::string stem = (folder / std::to_string(i)).string();
    ASSERT_TRUE(OpenHarness_readPng(stem + "-info.png", &info));
    ASSERT_TRUE(OpenHarness_readPng(stem + "-document.png", &document));
    // The information view, its action bar along the bottom and its page
    // preview standing out from the view's background (the first of two
    // pages, or the page in the carousel's middle).
    EXPECT_GT(countNear(info, Bar, 0, 700, 1024, 768), 1024 * 40);
    int px = e.pages == 2 ? FirstOfTwoX : DashboardRoad_InfoPageX, py = DashboardRoad_InfoPageY;
    EXPECT_GT(unlike(info, 512, 232, px - 40, py - 40, px + 40, py + 40), 80 * 80 / 2);
    if (e.pages == 2) EXPECT_GT(unlike(info, 512, 232, 1024 - px - 40, py - 40, 1024 - px + 40, py + 40), 80 * 80 / 2);
    // Then the document view: no action bar any more, the page in the
    // middle of the window (not the view's surround), the surround around it
    // unless the page fills the width.
    EXPECT_LT(countNear(document, Bar, 0, 700, 1024, 768), 1024 * 4);
    EXPECT_LT(countNear(document, Surround, 412, 300, 612, 500), 200 * 200 / 2);
  }
}

} // namespace

namespace {

// A second entry chosen while the first one's choice still flashes (its
// tap 100 ms after the first's, the flash lasting 150 ms from the first's
// release): the first choice is given up and the second document is the
// one whose information view shows, and which opens from it.
TEST_F(ExplorerOpen, AnEntryChosenWhileAnotherFlashesIsTheOneOpened) {
  std::ofstream(documents / "a-one.docx", std::ios::binary) << pages(1);
  std::ofstream(documents / "b-two.docx", std::ios::binary) << pages(2);
  const std::string info = (folder / "info.png").string(), document = (folder / "document.png").string();
  ViewerScript s("wait idle 60000");
  s.tap(10, DashboardRoad_FoldersX, DashboardRoad_FoldersY);
  s.at(10, "wait idle 60000");
  s.tap(10, cellX(0), cellY(0)); // my documents
  s.at(10, "wait idle 60000");
  const std::string first = std::to_string(cellX(0)) + " " + std::to_string(cellY(0));
  const std::string second = std::to_string(cellX(1)) + " " + std::to_string(cellY(1));
  s.at(10, "touch down 0 " + first);
  s.at(40, "touch up 0 " + first);
  s.at(60, "touch down 0 " + second);
  s.at(40, "touch up 0 " + second);
  s.settledShot(10, info);
  s.tap(10, FirstOfTwoX, DashboardRoad_InfoPageY);
  s.settledShot(10, document);
  s.at(10, "exit");
  ViewerRun run;
  ASSERT_NO_FATAL_FAILURE(runShowingTheSecond(s, info, &run));
  // Its first page opens it, on page 1 of 2; the first document never loads.
  int current = 0, count = 0;
  ASSERT_TRUE(loaded(run.out, "b-two.docx", &current, &count)) << run.out;
  EXPECT_EQ(current, 1);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(OpenHarness_count(run.out, "FileViewer: loading "), 1) << run.out;
}

} // namespace

namespace {

// Escape pressed while a document opens from its information view (its
// preview tapped, the view going over into the document) gives the opening
// up and returns to my documents at once, so that another entry chosen
// there as soon after is the one whose information view shows, and which
// opens from it. Escape 150 ms after the tap, the entry 450 ms after that.
TEST_F(ExplorerOpen, EscapeWhileADocumentOpensFromItsInformationViewReturnsForAnotherChoice) {
  std::ofstream(documents / "a-one.docx", std::ios::binary) << pages(1);
  std::ofstream(documents / "b-two.docx", std::ios::binary) << pages(2);
  const std::string info = (folder / "info.png").string(), document = (folder / "document.png").string();
  ViewerScript s("wait idle 60000");
  s.tap(10, DashboardRoad_FoldersX, DashboardRoad_FoldersY);
  s.at(10, "wait idle 60000");
  s.tap(10, cellX(0), cellY(0)); // my documents
  s.at(10, "wait idle 60000");
  s.tap(10, cellX(0), cellY(0)); // a-one.docx
  s.at(10, "wait idle 60000");
  s.tap(10, DashboardRoad_InfoPageX, DashboardRoad_InfoPageY);
  s.at(90, "key down 0xF01B");
  s.at(30, "key up 0xF01B");
  s.tap(390, cellX(1), cellY(1)); // b-two.docx
  s.settledShot(10, info);
  s.tap(10, FirstOfTwoX, DashboardRoad_InfoPageY);
  s.settledShot(10, document);
  s.at(10, "exit");
  ViewerRun run;
  ASSERT_NO_FATAL_FAILURE(runShowingTheSecond(s, info, &run));
  // Its first page opens it, on page 1 of 2, after the first document.
  int current = 0, count = 0;
  ASSERT_TRUE(loaded(run.out, "b-two.docx", &current, &count)) << run.out;
  EXPECT_EQ(current, 1);
  EXPECT_EQ(count, 2);
  EXPECT_LT(run.out.find("FileViewer: loading file://localhost/home/Documents/a-one.docx"),
            run.out.find("FileViewer: loading file://localhost/home/Documents/b-two.docx"))
      << run.out;
  // The document view's surround, with the bar above it.
  OpenHarness_Image opened;
  ASSERT_TRUE(OpenHarness_readPng(document, &opened));
  EXPECT_GT(countNear(opened, Surround, 0, 100, 100, 700), 100 * 600 / 2);
}

// A second entry chosen while the first one's information view is on its
// way (the flash over, the listing still drawn fading out under it): the
// later document is the one whose information view shows, and the first
// never loads. Each case taps its second entry so many milliseconds after
// the first's press, then goes back to my documents through the
// breadcrumb for the next.
TEST_F(ExplorerOpen, AnEntryChosenWhileTheListingGoesIsTheOneOpened) {
  struct Case {
    int afterMs;        // the second press, after the first's
    int first, second;  // the entries, in my documents' grid
  };
  const Case cases[] = {{250, 0, 1}, {400, 0, 2}};
  std::ofstream(documents / "a-one.docx", std::ios::binary) << pages(1);
  std::ofstream(documents / "b-two.docx", std::ios::binary) << pages(2);
  std::ofstream(documents / "c-two.docx", std::ios::binary) << pages(2);
  const std::string names[] = {"a-one.docx", "b-two.docx", "c-two.docx"};
  ViewerScript s("wait idle 60000");
  s.tap(10, DashboardRoad_FoldersX, DashboardRoad_FoldersY);
  s.at(10, "wait idle 60000");
  s.tap(10, cellX(0), cellY(0)); // my documents
  s.at(10, "wait idle 60000");
  for (size_t i = 0; i < std::size(cases); i++) {
    const Case &c = cases[i];
    const std::string first = std::to_string(cellX(c.first)) + " " + std::to_string(cellY(c.first));
    const std::string second = std::to_string(cellX(c.second)) + " " + std::to_string(cellY(c.second));
    s.at(10, "touch down 0 " + first);
    s.at(60, "touch up 0 " + first);
    s.at(c.afterMs - 60, "touch down 0 " + second);
    s.at(50, "touch up 0 " + second);
    s.settledShot(10, (folder / ("info-" + std::to_string(i) + ".png")).string());
    s.tap(10, 218, 31); // the breadcrumb's Documents
    s.at(10, "wait idle 60000");
  }
  s.at(10, "exit");
  ASSERT_TRUE(s.write((folder / "script").string()));
  ViewerRun run = ViewerRun_exec(KELDA_START_VIEWER, {"--headless", "--script", (folder / "script").string()},
                                 {"HOME=/home", "TZ=UTC", "KELDA_DIRECTORY=" + (folder / "files").string(),
                                  std::string("KELDA_DIRECTORY_RO=") + KELDA_RESOURCE_DIR});
  ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  EXPECT_EQ(OpenHarness_findings(run.out), "") << run.out;
  EXPECT_EQ(OpenHarness_count(run.out, "): error 0x"), 0) << run.out;
  // Only the later documents load, each once, in turn.
  EXPECT_EQ(OpenHarness_count(run.out, "FileViewer: loading "), (int)std::size(cases)) << run.out;
  EXPECT_EQ(OpenHarness_count(run.out, "loading file://localhost/home/Documents/a-one.docx"), 0) << run.out;
  size_t at = 0;
  for (size_t i = 0; i < std::size(cases); i++) {
    SCOPED_TRACE(cases[i].afterMs);
    const std::string later = names[cases[i].second];
    at = run.out.find("FileViewer: loading file://localhost/home/Documents/" + later + "\n", at);
    EXPECT_NE(at, std::string::npos) << run.out;
    // Its information view shows its two pages side by side.
    OpenHarness_Image shown;
    ASSERT_TRUE(OpenHarness_readPng((folder / ("info-" + std::to_string(i) + ".png")).string(), &shown));
    int py = DashboardRoad_InfoPageY;
    EXPECT_GT(unlike(shown, 512, 232, FirstOfTwoX - 40, py - 40, FirstOfTwoX + 40, py + 40), 80 * 80 / 2);
    EXPECT_GT(unlike(shown, 512, 232, 1024 - FirstOfTwoX - 40, py - 40, 1024 - FirstOfTwoX + 40, py + 40),
              80 * 80 / 2);
  }
}

} // namespace

namespace {

// The explorer's screen a wait for idle ends on is at rest: the breadcrumb
// and the sort tabs have slid into place, so that the screen 300 ms later
// is the same, on home and on my documents.
TEST_F(ExplorerOpen, AWaitForIdleEndsWithTheBreadcrumbAndTheTabsAtRest) {
  std::ofstream(documents / "a-one.docx", std::ios::binary) << pages(1);
  ViewerScript s("wait idle 60000");
  s.tap(10, DashboardRoad_FoldersX, DashboardRoad_FoldersY);
  s.settledShot(10, (folder / "home-0.png").string());
  s.at(300, "screenshot " + (folder / "home-1.png").string());
  s.tap(10, cellX(0), cellY(0)); // my documents
  s.settledShot(10, (folder / "documents-0.png").string());
  s.at(300, "screenshot " + (folder / "documents-1.png").string());
  s.at(10, "exit");
  ASSERT_TRUE(s.write((folder / "script").string()));
  ViewerRun run = ViewerRun_exec(KELDA_START_VIEWER, {"--headless", "--script", (folder / "script").string()},
                                 {"HOME=/home", "TZ=UTC", "KELDA_DIRECTORY=" + (folder / "files").string(),
                                  std::string("KELDA_DIRECTORY_RO=") + KELDA_RESOURCE_DIR});
  ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  for (const char *screen : {"home", "documents"}) {
    SCOPED_TRACE(screen);
    OpenHarness_Image settled, later;
    ASSERT_TRUE(OpenHarness_readPng((folder / (std::string(screen) + "-0.png")).string(), &settled));
    ASSERT_TRUE(OpenHarness_readPng((folder / (std::string(screen) + "-1.png")).string(), &later));
    int differ = 0;
    for (int y = 0; y < settled.height; y++)
      for (int x = 0; x < settled.width; x++) differ += !OpenHarness_nearColour(settled.at(x, y), later.at(x, y));
    EXPECT_EQ(differ, 0);
  }
}

} // namespace
