// A picture zoomed with the keys is drawn whole where the zoom puts it,
// through the application, headless at 1024 x 768: Ctrl with minus
// shrinks it and leaves nothing of the larger picture's box behind (no
// part of the grid cell that held it, painted in the strip colour, around
// the smaller picture), and Ctrl with plus grows it past the box it had
// (not clipped to that box). The pictures are BMP files the test writes (a
// small one the open shows at the largest zoom, a larger one fitted to the
// screen) and, when the corpus is there, a PNG of it and a PDF page
// zoomed in. The screen the wait after a zoom ends on is at rest: the
// view's glide back inside its bounds has ended. A failing case keeps its
// screenshots (before.png, after.png); with KELDA_OPEN_KEEP a passing one
// keeps them too.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "libraries/core/tests/support/test_folder.h"
#include "tests/open_harness.h"

namespace fs = std::filesystem;

namespace {

// The colour of the cells of the document's grid where no page covers
// them, and of the one-pixel outline drawn around a page's area.
const uint32_t Strip = 0x293442, Outline = 0x808080;

// A 24-bit BMP of width x height: red across, green down, blue 200 (far
// from the screen's dark background and from the strip colour).
bool writeBmp(const std::string &path, int width, int height) {
  FILE *f = fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const int stride = (width * 3 + 3) & ~3;
  const uint32_t size = 54 + (uint32_t)stride * height;
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; i++) fputc((v >> (8 * i)) & 0xFF, f);
  };
  auto u16 = [&](uint32_t v) {
    fputc(v & 0xFF, f);
    fputc((v >> 8) & 0xFF, f);
  };
  fputs("BM", f);
  u32(size), u32(0), u32(54);
  u32(40), u32((uint32_t)width), u32((uint32_t)height), u16(1), u16(24), u32(0), u32(size - 54);
  u32(2835), u32(2835), u32(0), u32(0);
  for (int y = height - 1; y >= 0; y--) { // bottom row first
    for (int x = 0; x < width; x++) {
      fputc(200, f);                                          // blue
      fputc(height > 1 ? y * 255 / (height - 1) : 0, f);      // green
      fputc(width > 1 ? x * 255 / (width - 1) : 0, f);        // red
    }
    for (int p = width * 3; p < stride; p++) fputc(0, f);
  }
  return fclose(f) == 0;
}

struct Box {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0; // x1, y1 exclusive
  int width() const { return x1 - x0; }
  int height() const { return y1 - y0; }
};

// The top bar and the file's title stand over the top of the screen (above
// a sixth of its height) as the file opens and may still after the key:
// the picture is looked for below them.
int top(const OpenHarness_Image &image) { return image.height / 6; }

// The box of the pixels from row top down that are neither the background
// colour (the colour at the left edge's middle) nor the outline's, leaving
// out the columns at the right edge where the scroll indicator may stand;
// and how many pixels there are the strip colour.
Box drawnBox(const OpenHarness_Image &image, int top, uint32_t background, int *strip) {
  Box b{image.width, image.height, 0, 0};
  *strip = 0;
  for (int y = top; y < image.height; y++)
    for (int x = 0; x < image.width - 12; x++) {
      uint32_t c = image.at(x, y);
      *strip += OpenHarness_nearColour(c, Strip);
      if (OpenHarness_nearColour(c, background) || OpenHarness_nearColour(c, Outline)) continue;
      b.x0 = std::min(b.x0, x), b.y0 = std::min(b.y0, y);
      b.x1 = std::max(b.x1, x + 1), b.y1 = std::max(b.y1, y + 1);
    }
  if (b.x1 >= image.width - 12) b.x1 = image.width; // reaches the right edge
  return b;
}

struct ZoomCase {
  const char *name;
  const char *corpusFile; // the picture from the corpus, or null for a fixture
  int width, height;      // the fixture's size
  bool in;                // Ctrl with plus, else Ctrl with minus
};

class FileViewerZoomRedraw : public ::testing::TestWithParam<ZoomCase> {
protected:
  void SetUp() override {
    char dir[] = "/tmp/kelda-fvzoom-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    folder = dir;
  }
  void TearDown() override {
    if (!HasFailure() && getenv("KELDA_OPEN_KEEP") == nullptr) KeldaTest_dropFolder(folder);
    else printf("kept for a look: %s\n", folder.c_str());
  }
  std::string folder;
};

TEST_P(FileViewerZoomRedraw, TheZoomedPictureIsDrawnWholeAndNothingOfItsOldBoxStays) {
  const ZoomCase &c = GetParam();
  std::string path;
  if (c.corpusFile != nullptr) {
    fs::path source = fs::path(KELDA_CORPUS_DIR) / c.corpusFile;
    if (access(source.c_str(), R_OK) != 0) GTEST_SKIP() << "no corpus file " << source;
    path = folder + "/" + source.filename().string();
    fs::copy_file(source, path);
  } else {
    path = folder + "/" + c.name + ".bmp";
    ASSERT_TRUE(writeBmp(path, c.width, c.height));
  }
  OpenHarness_Options o;
  o.width = 1024, o.height = 768;
  const std::string key = c.in ? "+ ctrl" : "- ctrl";
  o.then = "0 key down " + key + "\n0 key up " + key + "\n";
  OpenHarness_Result r = OpenHarness_open(path, o);
  ASSERT_TRUE(r.ran) << r.output;
  ASSERT_EQ(r.loadCode, 0) << r.output;
  EXPECT_TRUE(r.clean) << r.findings;
  OpenHarness_Image before, after;
  ASSERT_TRUE(OpenHarness_readPng(r.png, &before)) << r.output;
  ASSERT_TRUE(OpenHarness_readPng(r.thenPng, &after)) << r.output;
  fs::copy_file(r.png, folder + "/before.png"); // kept with the folder when the case fails
  fs::copy_file(r.thenPng, folder + "/after.png");
  const uint32_t background = before.at(0, before.height / 2);
  int stripBefore = 0, stripAfter = 0;
  Box b = drawnBox(before, top(before), background, &stripBefore),
      a = drawnBox(after, top(after), background, &stripAfter);
  ASSERT_GT(b.width(), 0) << "no picture on the first screen";
  ASSERT_GT(a.width(), 0) << "no picture after the zoom";
  EXPECT_EQ(stripBefore, 0) << "the strip colour shows around the picture as it opened";
  EXPECT_EQ(stripAfter, 0) << "the strip colour shows around the zoomed picture (the old box left drawn)";
  // A zoom step changes the size by a fifth or more; the picture fills
  // the screen where it grows past it (not only the box it had).
  if (c.in) {
    EXPECT_GE(a.width(), std::min(after.width, b.width() * 6 / 5)) << "the picture did not grow across";
    EXPECT_GE(a.height(), std::min(after.height - top(after), b.height() * 6 / 5))
        << "the picture did not grow down";
  } else {
    EXPECT_LE(a.width(), b.width() * 5 / 6) << "the drawn box did not shrink across";
    EXPECT_LE(a.height(), b.height() * 5 / 6) << "the drawn box did not shrink down";
    // Shrunk within the screen, the picture stays in the middle across.
    EXPECT_NEAR(a.x0 + a.x1, b.x0 + b.x1, 4) << "the smaller picture is not centred where the larger was";
  }
}

const ZoomCase Cases[] = {
    {"small_out", nullptr, 32, 32, false},
    {"large_in", nullptr, 300, 200, true},
    {"corpus_png_out", "png/basi0g08.png", 0, 0, false},
    {"corpus_pdf_in", "pdf/TAMReview.pdf", 0, 0, true},
};

INSTANTIATE_TEST_SUITE_P(Pictures, FileViewerZoomRedraw, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<ZoomCase> &i) { return std::string(i.param.name); });

// After Ctrl with plus the view glides back inside its bounds, a few
// pixels over a few hundred milliseconds: the screen the wait for idle
// gives is the one at rest, so that a second wait finds it unchanged below
// the top bar (whose hiding keeps its own time).
TEST_F(FileViewerZoomRedraw, TheScreenAZoomSettlesOnIsAtRestAfterItsGlide) {
  const std::string path = folder + "/small.bmp", first = folder + "/first.png";
  ASSERT_TRUE(writeBmp(path, 127, 64));
  OpenHarness_Options o;
  o.width = 1024, o.height = 768;
  o.then = "0 key down + ctrl\n0 key up + ctrl\n0 wait idle 30000\n0 screenshot " + first + "\n";
  OpenHarness_Result r = OpenHarness_open(path, o);
  ASSERT_TRUE(r.ran) << r.output;
  ASSERT_EQ(r.loadCode, 0) << r.output;
  EXPECT_TRUE(r.clean) << r.findings;
  OpenHarness_Image settled, again;
  ASSERT_TRUE(OpenHarness_readPng(first, &settled)) << r.output;
  ASSERT_TRUE(OpenHarness_readPng(r.thenPng, &again)) << r.output;
  fs::copy_file(r.thenPng, folder + "/again.png");
  EXPECT_EQ(OpenHarness_countDiffering(settled, again, top(settled)), 0)
      << "the screen moved on after the wait for idle ended";
}

} // namespace
