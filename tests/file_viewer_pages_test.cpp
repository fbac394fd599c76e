// The file viewer's page grid shows the pages of pictures, slides and
// sheets, not only those of flowing documents: a picture made here (so that
// something runs without the corpus) and a corpus picture, deck and
// workbook are opened headless through the host's entry, and once the load
// has settled the window must show the page's content (ink, not only the
// surround, the picture page's grey or a blank page). The pages reported
// while loading are checked too: a deck reports its slides.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "libraries/core/tests/support/test_folder.h"
#include "tests/open_harness.h"
#include "tests/viewer_run.h"
#include "tests/viewer_script.h"

namespace fs = std::filesystem;

namespace {

const uint32_t Surround = 0x3C3F41; // the document view's colour around the pages
const uint32_t PictureGrey = 0x808080; // a picture document's page

// A 24-bit bitmap of w x h: red with a blue band across its middle third.
void writeBitmap(const fs::path &path, int w, int h) {
  const int row = (w * 3 + 3) & ~3;
  const uint32_t size = 54 + (uint32_t)(row * h);
  std::vector<unsigned char> b(size, 0);
  auto put32 = [&](int at, uint32_t v) {
    for (int i = 0; i < 4; i++) b[(size_t)at + i] = (unsigned char)(v >> (8 * i));
  };
  b[0] = 'B', b[1] = 'M';
  put32(2, size);
  put32(10, 54);
  put32(14, 40);
  put32(18, (uint32_t)w);
  put32(22, (uint32_t)h);
  b[26] = 1, b[28] = 24;
  put32(34, (uint32_t)(row * h));
  put32(38, 2835), put32(42, 2835);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      unsigned char *p = &b[54 + (size_t)y * row + (size_t)x * 3]; // blue, green, red
      bool band = y >= h / 3 && y < 2 * h / 3;
      p[0] = band ? 255 : 0, p[1] = 0, p[2] = band ? 0 : 255;
    }
  std::ofstream(path, std::ios::binary).write((const char *)b.data(), (std::streamsize)b.size());
}

// Pixels that are content: not the surround, not a picture page's grey,
// not white and not the light grey of a page's outline.
int inkPixels(const OpenHarness_Image &shot) {
  int n = 0;
  for (int y = 0; y < shot.height; y++)
    for (int x = 0; x < shot.width; x++) {
      uint32_t c = shot.at(x, y);
      if (OpenHarness_nearColour(c, Surround) || OpenHarness_nearColour(c, PictureGrey) ||
          OpenHarness_nearColour(c, 0xFFFFFF))
        continue;
      int r = c >> 16 & 0xFF, g = c >> 8 & 0xFF, bl = c & 0xFF;
      bool lightGrey = r > 150 && g > 150 && bl > 150;
      if (!lightGrey) n++;
    }
  return n;
}

// Pixels near a colour.
int pixelsNear(const OpenHarness_Image &shot, uint32_t colour) {
  int n = 0;
  for (int y = 0; y < shot.height; y++)
    for (int x = 0; x < shot.width; x++)
      if (OpenHarness_nearColour(shot.at(x, y), colour)) n++;
  return n;
}

struct Case {
  const char *name;
  const char *file;   // under the corpus; null: the picture made here
  int pages;          // the page count the load reports
};
void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

class FileViewerPages : public ::testing::TestWithParam<Case> {
protected:
  void SetUp() override {
    char dir[] = "/tmp/kelda-fvpages-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    folder = dir;
  }
  void TearDown() override { KeldaTest_dropFolder(folder); }
  fs::path folder;
};

TEST_P(FileViewerPages, ThePageGridShowsThePagesContent) {
  const Case &c = GetParam();
  fs::path documents = folder / "documents";
  fs::create_directory(documents);
  std::string file;
  if (c.file == nullptr) {
    file = "made.bmp";
    writeBitmap(documents / file, 96, 64);
  } else {
    fs::path corpus = fs::path(KELDA_CORPUS_DIR) / c.file;
    if (access(corpus.c_str(), R_OK) != 0) GTEST_SKIP() << "no corpus";
    file = corpus.filename().string();
    fs::copy_file(corpus, documents / file);
  }
  std::string shotPath = (folder / "shown.png").string();
  {
    std::ofstream out(folder / "script");
    // Settled, and the title lozenge shown for five seconds from the load's
    // start (over the page's top once the top bar has hidden) gone.
    out << "0 wait idle 120000\n+10000 screenshot " << shotPath << "\n+0 wait idle 60000\n+0 exit\n";
  }
  ViewerRun run = ViewerRun_exec(KELDA_START_VIEWER, {"--headless", "--script", (folder / "script").string(), file},
                                 {"KELDA_DIRECTORY=" + documents.string(),
                                  std::string("KELDA_DIRECTORY_RO=") + KELDA_RESOURCE_DIR});
  ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  EXPECT_EQ(OpenHarness_findings(run.out), "") << run.out;
  ASSERT_NE(run.out.find("FileViewer: loaded file://localhost/" + file), std::string::npos) << run.out;
  EXPECT_EQ(OpenHarness_count(run.out, "FileViewer: error"), 0) << run.out;
  EXPECT_NE(run.out.find("FileViewer: page 1/" + std::to_string(c.pages)), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("FileViewer: page 1/0\n"), std::string::npos) << run.out;

  OpenHarness_Image shot;
  ASSERT_TRUE(OpenHarness_readPng(shotPath, &shot)) << run.out;
  if (getenv("KELDA_OPEN_KEEP") != nullptr) fs::copy_file(shotPath, folder / (std::string(c.name) + ".png"));
  EXPECT_GT(inkPixels(shot), 150) << "the page area shows no content";
  if (c.file == nullptr) {
    // The picture's own colours, both of them.
    EXPECT_GT(pixelsNear(shot, 0xFF0000), 100);
    EXPECT_GT(pixelsNear(shot, 0x0000FF), 50);
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, FileViewerPages,
                         ::testing::Values(Case{"made_bmp", nullptr, 1}, Case{"png", "png/F-exif-chunk-early.png", 1},
                                           Case{"pptx", "pptx/SampleShow.pptx", 2},
                                           Case{"xlsx", "xlsx/SampleSS.xlsx", 3}),
                         [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

// A plain text of 300 numbered lines is cut into pages of 66 lines, and
// each page is one page of the view: five pages, the second starting at
// line 67, not a page of 64 lines and another of the 2 left over. Paging
// down reaches every page as it loads.
TEST_F(FileViewerPages, TextPagesAreFull) {
  fs::path documents = folder / "documents";
  fs::create_directory(documents);
  {
    std::ofstream text(documents / "lines.txt");
    for (int i = 1; i <= 300; i++) text << "line " << i << "\n";
  }
  {
    std::ostringstream out;
    out << "0 wait idle 120000\n";
    for (int page = 1; page <= 5; page++) {
      int t = page * 100;
      out << t << " screenshot " << (folder / ("page" + std::to_string(page) + ".png")).string() << "\n";
      if (page < 5)
        out << t + 1 << " key down 0xF056\n" << t + 2 << " key up 0xF056\n" << t + 3 << " wait idle 60000\n";
    }
    out << "501 exit\n";
    ASSERT_TRUE(ViewerScript::fromClock(out.str()).write((folder / "script").string()));
  }
  ViewerRun run =
      ViewerRun_exec(KELDA_START_VIEWER, {"--headless", "--script", (folder / "script").string(), "lines.txt"},
                     {"KELDA_DIRECTORY=" + documents.string(),
                      std::string("KELDA_DIRECTORY_RO=") + KELDA_RESOURCE_DIR});
  ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  EXPECT_EQ(OpenHarness_findings(run.out), "") << run.out;
  std::vector<std::string> pages = OpenHarness_linesWith(run.out, {"FileViewer: page "});
  ASSERT_FALSE(pages.empty()) << run.out;
  EXPECT_EQ(pages.back(), "FileViewer: page 5/5") << run.out;
  // Outside a spreadsheet the page counter counts the pages.
  std::vector<std::string> counter = OpenHarness_linesWith(run.out, {"FileViewer: counter "});
  ASSERT_FALSE(counter.empty()) << run.out;
  EXPECT_EQ(counter.back(), "FileViewer: counter 5/5") << run.out;
  EXPECT_EQ(OpenHarness_count(run.out, "FileViewer: page 2/5"), 1) << run.out;
  if (getenv("KELDA_OPEN_KEEP") != nullptr)
    for (int page = 1; page <= 5; page++) {
      std::string name = "page" + std::to_string(page) + ".png";
      fs::copy_file(folder / name, "/tmp/text-" + name, fs::copy_options::overwrite_existing);
    }
}

// A long plain text (600 pages) is reported loaded once the pages around
// its first are in, while the rest still load behind it: it is reported
// loaded once only, before the text is read to its end (the pages laid out
// by then are a few, not the 600), and End then reaches its last page,
// which the page counter counts.
TEST_F(FileViewerPages, ALongTextLoadsBehindItsFirstPageAndEndReachesItsLastPage) {
  fs::path documents = folder / "documents";
  fs::create_directory(documents);
  {
    std::ofstream text(documents / "long.txt");
    for (int i = 1; i <= 600 * 66 - 30; i++) text << "line " << i << "\n";
  }
  {
    std::ofstream out(folder / "script");
    out << "0 wait idle 120000\n+10 key down 0xF057\n+10 key up 0xF057\n+100 wait idle 120000\n+0 exit\n";
  }
  ViewerRun run =
      ViewerRun_exec(KELDA_START_VIEWER, {"--headless", "--script", (folder / "script").string(), "long.txt"},
                     {"KELDA_DIRECTORY=" + documents.string(),
                      std::string("KELDA_DIRECTORY_RO=") + KELDA_RESOURCE_DIR});
  ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  EXPECT_EQ(OpenHarness_findings(run.out), "") << run.out;
  EXPECT_EQ(OpenHarness_count(run.out, "FileViewer: loaded "), 1) << run.out;
  EXPECT_EQ(OpenHarness_count(run.out, " did not open"), 0) << run.out;
  size_t loaded = run.out.find("FileViewer: loaded ");
  ASSERT_NE(loaded, std::string::npos) << run.out;
  std::vector<std::string> early = OpenHarness_linesWith(run.out.substr(0, loaded), {"FileViewer: page "});
  ASSERT_FALSE(early.empty()) << run.out;
  int shown = 0, known = 0;
  ASSERT_EQ(sscanf(early.back().c_str(), "FileViewer: page %d/%d", &shown, &known), 2) << early.back();
  EXPECT_LT(known, 20) << "pages laid out when the load was reported";
  std::vector<std::string> pages = OpenHarness_linesWith(run.out, {"FileViewer: page "});
  ASSERT_FALSE(pages.empty()) << run.out;
  EXPECT_EQ(pages.back(), "FileViewer: page 600/600") << run.out;
  std::vector<std::string> counter = OpenHarness_linesWith(run.out, {"FileViewer: counter "});
  ASSERT_FALSE(counter.empty()) << run.out;
  EXPECT_EQ(counter.back(), "FileViewer: counter 600/600") << run.out;
}

} // namespace
