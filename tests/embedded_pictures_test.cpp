// Metafile pictures inside Office documents, drawn end to end: the page
// that holds one shows the picture's ink, in its colours, not a blank
// page nor a black block.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "tests/open_harness.h"

namespace {

struct Ink {
  int ink = 0;      // pixels not near white
  int black = 0;    // pixels near black
  int coloured = 0; // pixels whose channels differ widely (neither grey nor black)
};

Ink inkOf(const OpenHarness_Image &image) {
  Ink k;
  for (int y = 0; y < image.height; y++)
    for (int x = 0; x < image.width; x++) {
      uint32_t v = image.at(x, y);
      int r = v >> 16 & 255, g = v >> 8 & 255, b = v & 255;
      int hi = r > g ? (r > b ? r : b) : (g > b ? g : b), lo = r < g ? (r < b ? r : b) : (g < b ? g : b);
      k.ink += hi < 224 || lo < 224;
      k.black += hi < 48;
      k.coloured += hi - lo > 64;
    }
  return k;
}

struct Case {
  const char *file; // under the corpus
  int page;         // the page that holds the picture
  int minInk;       // pixels the picture draws at the least
  bool coloured;    // the picture is in colour
};

// equation.doc: a page whose only content is an EMF equation (black text
// on white). pictures.ppt slide 5: an EMF wrench in orange and blue.
const Case Cases[] = {
    {"doc/equation.doc", 1, 60, false},
    {"ppt/pictures.ppt", 5, 2000, true},
};

TEST(EmbeddedPictures, EmfPicturesAreDrawnInTheirFrames) {
  for (const Case &c : Cases) {
    SCOPED_TRACE(c.file);
    std::string path = std::string(KELDA_CORPUS_DIR) + "/" + c.file;
    if (access(path.c_str(), R_OK) != 0) GTEST_SKIP() << "no corpus";
    OpenHarness_Options options;
    options.pages = true;
    OpenHarness_Result r = OpenHarness_open(path, options);
    ASSERT_TRUE(r.ran) << r.output;
    ASSERT_EQ(r.loadCode, 0) << r.output;
    EXPECT_TRUE(r.clean) << r.findings;
    ASSERT_GE(r.pages, c.page) << r.output;
    OpenHarness_Image image;
    std::string page = r.folder + "/page-" + std::to_string(c.page) + ".png";
    ASSERT_TRUE(OpenHarness_readPng(page, &image)) << page;
    Ink k = inkOf(image);
    int all = image.width * image.height;
    EXPECT_GT(k.ink, c.minInk) << "nothing drawn";
    EXPECT_LT(k.black, all / 10) << "a black block";
    if (c.coloured) EXPECT_GT(k.coloured, k.ink / 4) << "the picture's colours";
  }
}

} // namespace
