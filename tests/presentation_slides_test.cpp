// Every corpus presentation opened by the viewer process as an application
// opens it, with each of its slides laid out and drawn: the number of
// pages drawn is the number of slides the independent walker finds in the
// file's slide list, every slide has the deck's one size, and a deck's
// slides are not all blank. With KELDA_VIEW_PNG naming a folder, the slides
// are kept there for a person to look at.
#include <gtest/gtest.h>
#include <stdio.h>

#include <string.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/open_harness.h"

namespace fs = std::filesystem;

namespace {

// The walker's slide list of a deck: the entries of instance 0, or -1 when
// it stops (an encrypted or damaged file).
int walkerSlides(const std::string &path) {
  std::string cmd = "/usr/bin/python3 " + std::string(KELDA_SOURCE_DIR) +
                    "/libraries/powerpoint/tests/ppt_walker.py '" + path + "' 2>&1";
  FILE *p = popen(cmd.c_str(), "r");
  if (p == nullptr) return -1;
  char line[512];
  int slides = 0;
  bool failed = false;
  while (fgets(line, sizeof line, p) != nullptr) {
    int instance = -1;
    if (sscanf(line, "SLIDE %d", &instance) == 1 && instance == 0) slides++;
    if (strncmp(line, "ERROR", 5) == 0 || strncmp(line, "Traceback", 9) == 0) failed = true;
  }
  pclose(p);
  return failed ? -1 : slides;
}

std::vector<std::string> decks() {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto &e : fs::directory_iterator(std::string(KELDA_CORPUS_DIR) + "/ppt", ec))
    if (e.path().extension() == ".ppt") out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// With KELDA_VIEW_PNG naming a folder (keep), page n of a deck is copied
// there for a person to look at.
void keepPage(const char *keep, const std::string &page, const std::string &deck, int n) {
  if (keep == nullptr) return;
  std::error_code ec;
  fs::copy_file(page, fs::path(keep) / (deck + "-" + std::to_string(n) + ".png"), fs::copy_options::overwrite_existing,
                ec);
}

class PresentationSlides : public ::testing::TestWithParam<std::string> {};

TEST_P(PresentationSlides, EverySlideIsDrawn) {
  std::string path = std::string(KELDA_CORPUS_DIR) + "/ppt/" + GetParam();
  if (system("/usr/bin/python3 -c 'import olefile' 2>/dev/null") != 0)
    GTEST_SKIP() << "python3-olefile is not installed";
  int slides = walkerSlides(path);
  if (slides < 0) GTEST_SKIP() << "the walker cannot read " << GetParam();
  OpenHarness_Options options;
  options.pages = true;
  OpenHarness_Result r = OpenHarness_open(path, options);
  ASSERT_TRUE(r.ran) << r.output;
  if (r.loadCode != 0) GTEST_SKIP() << "refused with " << r.loadCode << " (the reader's own test lists why)";
  EXPECT_TRUE(r.clean) << r.findings;
  ASSERT_EQ(r.pages, slides) << r.output;
  const char *keep = getenv("KELDA_VIEW_PNG");
  int width = 0, height = 0;
  bool drawn = false;
  for (int n = 1; n <= r.pages; n++) {
    std::string page = r.folder + "/page-" + std::to_string(n) + ".png";
    OpenHarness_Image image;
    ASSERT_TRUE(OpenHarness_readPng(page, &image)) << page;
    if (n == 1) {
      width = image.width;
      height = image.height;
    }
    EXPECT_EQ(image.width, width) << "slide " << n;
    EXPECT_EQ(image.height, height) << "slide " << n;
    std::set<uint32_t> colours;
    for (int y = 0; y < image.height && colours.size() < 2; y += 3)
      for (int x = 0; x < image.width && colours.size() < 2; x += 3) colours.insert(image.at(x, y));
    drawn = drawn || colours.size() > 1;
    keepPage(keep, page, GetParam(), n);
  }
  // A deck whose slides hold no shape of their own, under a master whose
  // only text is empty placeholders and field marks, is rightly blank.
  static const std::set<std::string> blankDecks = {"WithMacros.ppt"};
  if (blankDecks.count(GetParam()) != 0)
    EXPECT_FALSE(drawn) << "the master's field marks are drawn as text";
  else
    EXPECT_TRUE(drawn || r.pages == 0) << "every slide of the deck is one colour";
}

// Without the corpus there are no decks and the suite is empty.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(PresentationSlides);
INSTANTIATE_TEST_SUITE_P(Decks, PresentationSlides, ::testing::ValuesIn(decks()), [](const auto &info) {
  std::string name;
  for (char ch : info.param) name += isalnum((unsigned char)ch) ? ch : '_';
  return name;
});

} // namespace

namespace {

// The slide count of a .pptx (its p:sldId entries), or -1 when the file is
// not a readable package.
int pptxSlides(const std::string &path) {
  std::string cmd = "/usr/bin/python3 -c \"import re,sys,zipfile\n"
                    "z=zipfile.ZipFile(sys.argv[1])\n"
                    "print(len(re.findall(rb'<p:sldId ', z.read('ppt/presentation.xml'))))\" '" +
                    path + "' 2>/dev/null";
  FILE *p = popen(cmd.c_str(), "r");
  if (p == nullptr) return -1;
  int slides = -1;
  if (fscanf(p, "%d", &slides) != 1) slides = -1;
  pclose(p);
  return slides;
}

std::vector<std::string> pptxDecks() {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto &e : fs::directory_iterator(std::string(KELDA_CORPUS_DIR) + "/pptx", ec))
    if (e.path().extension() == ".pptx") out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// The pixels of a page that are not near white: where text, lines, fills
// and pictures are.
int inkOf(const OpenHarness_Image &image) {
  int ink = 0;
  for (int y = 0; y < image.height; y++)
    for (int x = 0; x < image.width; x++) {
      uint32_t v = image.at(x, y);
      ink += (v >> 16 & 255) < 224 || (v >> 8 & 255) < 224 || (v & 255) < 224;
    }
  return ink;
}

// Every slide of a corpus .pptx is laid out and drawn with the deck's one
// size, and the decks whose slides hold dark text show ink. The direct
// reader may refuse a deck (its own test lists why); the DOM-based reader
// ("OoxmlDirect" 0) reads them all.
void drawEverySlide(const std::string &deck, bool dom) {
  std::string path = std::string(KELDA_CORPUS_DIR) + "/pptx/" + deck;
  int slides = pptxSlides(path);
  if (slides < 0) GTEST_SKIP() << "not a readable package: " << deck;
  // A macro-enabled presentation under a .pptx name: no agent takes it
  // (the readers' test checks that it is refused).
  if (deck == "keyframes.pptx") GTEST_SKIP() << "no agent takes " << deck;
  OpenHarness_Options options;
  options.pages = true;
  if (dom) options.intSettings = {"OoxmlDirect=0"};
  OpenHarness_Result r = OpenHarness_open(path, options);
  ASSERT_TRUE(r.ran) << r.output;
  if (dom) {
    ASSERT_EQ(r.loadCode, 0) << r.output;
  } else if (r.loadCode != 0) {
    GTEST_SKIP() << "refused with " << r.loadCode << " (the reader's own test lists why)";
  }
  EXPECT_TRUE(r.clean) << r.findings;
  ASSERT_EQ(r.pages, slides) << r.output;
  const char *keep = getenv("KELDA_VIEW_PNG");
  int ink = 0;
  for (int n = 1; n <= r.pages; n++) {
    std::string page = r.folder + "/page-" + std::to_string(n) + ".png";
    OpenHarness_Image image;
    ASSERT_TRUE(OpenHarness_readPng(page, &image)) << page;
    ink += inkOf(image);
    keepPage(keep, page, (dom ? "dom-" : "") + deck, n);
  }
  // Decks of text (and a styled table) on white slides.
  for (const char *name : {"layouts.pptx", "table_test.pptx", "with_japanese.pptx", "txt-fit-text.pptx"})
    if (deck == name) {
      EXPECT_GT(ink, 500) << "nothing drawn on " << name;
    }
}

class PptxSlides : public ::testing::TestWithParam<std::string> {};

TEST_P(PptxSlides, EverySlideIsDrawn) { drawEverySlide(GetParam(), false); }

// Without the corpus there are no decks and the suite is empty.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(PptxSlides);
INSTANTIATE_TEST_SUITE_P(Decks, PptxSlides, ::testing::ValuesIn(pptxDecks()), [](const auto &info) {
  std::string name;
  for (char ch : info.param) name += isalnum((unsigned char)ch) ? ch : '_';
  return name;
});

} // namespace

namespace {

// Slides of corpus decks kept as loose golden images (tests/data): shapes,
// connectors, a picture and a styled table; fills of every kind with a
// picture fill; a background from the master. A pixel differs when a
// channel is more than 48 apart, and at most 2% of the pixels may. With
// KELDA_UPDATE_GOLDEN set the goldens are written from what is drawn.
struct GoldenSlide {
  const char *deck;
  int slide;
  const char *golden;
};

const GoldenSlide GoldenSlides[] = {
    {"shapes.pptx", 1, "pptx_shapes_1"},
    {"dml-fill.pptx", 1, "pptx_dml_fill_1"},
    {"backgrounds.pptx", 1, "pptx_backgrounds_1"},
};

TEST(PptxGolden, SlidesLookAsKept) {
  for (const GoldenSlide &g : GoldenSlides) {
    std::string path = std::string(KELDA_CORPUS_DIR) + "/pptx/" + g.deck;
    if (!fs::exists(path)) GTEST_SKIP() << "no corpus";
    OpenHarness_Options options;
    options.pages = true;
    OpenHarness_Result r = OpenHarness_open(path, options);
    ASSERT_TRUE(r.ran) << r.output;
    ASSERT_EQ(r.loadCode, 0) << g.deck;
    ASSERT_GE(r.pages, g.slide) << g.deck;
    std::string page = r.folder + "/page-" + std::to_string(g.slide) + ".png";
    std::string golden = std::string(KELDA_SOURCE_DIR) + "/tests/data/" + g.golden + ".png";
    if (getenv("KELDA_UPDATE_GOLDEN") != nullptr) {
      std::error_code ec;
      fs::copy_file(page, golden, fs::copy_options::overwrite_existing, ec);
      ASSERT_FALSE(ec) << golden;
    }
    OpenHarness_Image drawn, kept;
    ASSERT_TRUE(OpenHarness_readPng(page, &drawn)) << page;
    ASSERT_TRUE(OpenHarness_readPng(golden, &kept)) << golden;
    ASSERT_EQ(drawn.width, kept.width) << g.golden;
    ASSERT_EQ(drawn.height, kept.height) << g.golden;
    size_t differ = 0;
    for (size_t i = 0; i < (size_t)drawn.width * drawn.height; i++)
      for (int c = 0; c < 3; c++)
        if (abs((int)drawn.rgb[i * 3 + c] - (int)kept.rgb[i * 3 + c]) > 48) {
          differ++;
          break;
        }
    EXPECT_LE(differ * 50, (size_t)drawn.width * drawn.height)
        << differ << " of " << drawn.width * drawn.height << " pixels differ from " << g.golden;
  }
}

class PptxSlidesDom : public ::testing::TestWithParam<std::string> {};

TEST_P(PptxSlidesDom, EverySlideIsDrawn) { drawEverySlide(GetParam(), true); }

// Without the corpus there are no decks and the suite is empty.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(PptxSlidesDom);
INSTANTIATE_TEST_SUITE_P(Decks, PptxSlidesDom, ::testing::ValuesIn(pptxDecks()), [](const auto &info) {
  std::string name;
  for (char ch : info.param) name += isalnum((unsigned char)ch) ? ch : '_';
  return name;
});

} // namespace
