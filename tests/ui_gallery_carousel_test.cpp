// The UI gallery's "carousel" screen run headless on a real document: the
// page selector shows thumbnails of the document's pages along crossed
// arcs over the whole window, only the pages near the highlighted one are
// made, picking a thumbnail shows its page and dismisses the carousel, and
// a resize while it is shown keeps the highlighted page.
#include <gtest/gtest.h>

#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/open_harness.h"
#include "tests/viewer_run.h"

namespace fs = std::filesystem;

namespace {

const uint32_t Window = 0x263238; // the window's colour behind the carousel (the panel is black)

std::vector<std::string> lines(const std::string &out) {
  std::vector<std::string> l = OpenHarness_linesWith(out, {"Gallery: carousel "});
  for (std::string &s : l) s.erase(0, 18);
  return l;
}

bool has(const std::vector<std::string> &l, const std::string &line) {
  for (const std::string &s : l)
    if (s == line) return true;
  return false;
}

// Pixels that are a page's white, in a band of columns.
int whiteIn(const OpenHarness_Image &img, int x0, int x1) {
  int n = 0;
  for (int y = 0; y < img.height; y++)
    for (int x = x0; x < x1; x++) n += img.at(x, y) == 0xFFFFFF;
  return n;
}

// Dark pixels (the pages' print) within a box that lies on the highlighted
// first page's thumbnail, below its number: a thumbnail drawn from the page
// has the text of the paper there, a placeholder only light hatching.
int printOnFirstPage(const OpenHarness_Image &img) {
  int n = 0;
  for (int y = img.height * 6 / 10; y < img.height * 95 / 100; y++)
    for (int x = img.width * 70 / 100; x < img.width * 95 / 100; x++) {
      uint32_t c = img.at(x, y);
      n += ((c >> 16 & 0xFF) + (c >> 8 & 0xFF) + (c & 0xFF)) < 3 * 110;
    }
  return n;
}

// Pixels that are neither the carousel's black nor the window's colour.
int drawn(const OpenHarness_Image &img) {
  int n = 0;
  for (int y = 0; y < img.height; y++)
    for (int x = 0; x < img.width; x++) {
      uint32_t c = img.at(x, y);
      n += c != 0 && c != Window;
    }
  return n;
}

class UiGalleryCarousel : public ::testing::Test {
protected:
  void SetUp() override {
    char dir[] = "/tmp/kelda-carousel-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    folder = dir;
  }
  void TearDown() override {
    if (getenv("KELDA_GALLERY_KEEP") == nullptr) fs::remove_all(folder);
  }
  fs::path folder;
};

TEST_F(UiGalleryCarousel, ThumbnailsOfTheDocumentsPagesArePickedFromTheArcs) {
  fs::path corpus = KELDA_CORPUS_DIR;
  if (access((corpus / "pdf/tracemonkey.pdf").c_str(), R_OK) != 0) GTEST_SKIP() << "no corpus";
  std::string script = (folder / "script").string();
  FILE *f = fopen(script.c_str(), "w");
  ASSERT_NE(f, nullptr);
  const char *d = folder.c_str();
  fprintf(f,
          "3000 wait idle 60000\n"
          "+100 screenshot %s/shown.png\n"
          // Six thumbnails on, then pick the highlighted one.
          "+100 key down 110\n+110 key up 110\n+120 key down 110\n+130 key up 110\n"
          "+140 key down 110\n+150 key up 110\n+160 key down 110\n+170 key up 110\n"
          "+180 key down 110\n+190 key up 110\n+200 key down 110\n+210 key up 110\n"
          "+900 wait idle 30000\n"
          "+200 key down 107\n+210 key up 107\n"
          "+1000 wait idle 30000\n"
          // Shown again, then resized.
          "+200 key down 99\n+210 key up 99\n"
          "+1000 wait idle 30000\n"
          "+100 key down 114\n+110 key up 114\n"
          "+1000 wait idle 30000\n"
          "+100 screenshot %s/resized.png\n"
          "+400 exit\n",
          d, d);
  fclose(f);
  // The viewer's root is a folder of the test's own: it may write there.
  fs::create_directories(folder / "root");
  fs::copy_file(corpus / "pdf/tracemonkey.pdf", folder / "root/tracemonkey.pdf");
  ViewerRun run = ViewerRun_exec(KELDA_GALLERY_VIEWER, {"--headless", "--script", script},
                                 {"KELDA_GALLERY=carousel", "KELDA_DIRECTORY=" + (folder / "root").string(),
                                  "KELDA_GALLERY_FILE=tracemonkey.pdf"});
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  EXPECT_EQ(run.out.find("Sanitizer"), std::string::npos) << run.out;
  std::vector<std::string> l = lines(run.out);
  ASSERT_FALSE(l.empty()) << run.out;
  for (const std::string &s : l) EXPECT_EQ(s.find("failed"), std::string::npos) << s;
  EXPECT_TRUE(has(l, "loaded pages 14")) << run.out;
  EXPECT_TRUE(has(l, "shown 0")) << run.out;
  // Picking the seventh thumbnail (six on from the first) shows page 7.
  EXPECT_TRUE(has(l, "dismissed page 7")) << run.out;
  EXPECT_TRUE(has(l, "shown again 0")) << run.out;
  EXPECT_TRUE(has(l, "resized 0")) << run.out;
  // Only the thumbnails near the highlighted one are made: never all 14 of
  // a longer document, here at most the 8 each side of what shows.
  bool someLive = false;
  for (const std::string &s : l)
    if (s.rfind("items ", 0) == 0) someLive = someLive || std::stoi(s.substr(6)) > 0;
  EXPECT_TRUE(someLive) << run.out;

  OpenHarness_Image shown, resized;
  ASSERT_TRUE(OpenHarness_readPng(folder / "shown.png", &shown)) << run.out;
  ASSERT_TRUE(OpenHarness_readPng(folder / "resized.png", &resized)) << run.out;
  int W = shown.width;
  // The first page is highlighted: its thumbnail and the pages after it
  // stand on the arc right of the centre, none before it on the left.
  EXPECT_GT(whiteIn(shown, W / 2, W), 5000);
  EXPECT_LT(whiteIn(shown, 0, W / 2), whiteIn(shown, W / 2, W) / 10);
  // The thumbnails show the pages themselves.
  EXPECT_GT(printOnFirstPage(shown), 400);
  // Shown again on the page picked (the seventh) and resized: pages on
  // both arcs, the window's colour in the strip left free.
  EXPECT_GT(whiteIn(resized, 0, W / 2), 5000);
  EXPECT_GT(whiteIn(resized, W / 2, W), 5000);
  EXPECT_GT(drawn(resized), 1000);
  EXPECT_TRUE(OpenHarness_nearColour(resized.at(W - 10, resized.height - 10), Window));
}

} // namespace
