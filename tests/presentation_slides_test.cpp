// Every corpus presentation opened by the viewer process as an application
// opens it, with each of its slides laid out and drawn: the number of
// pages drawn is the number of slides the independent walker finds in the
// file's slide list, every slide has the deck's one size, and a deck's
// slides are not all blank. The decks of a suite open one after another in
// one viewer process, each failure naming its deck. With KELDA_VIEW_PNG
// naming a folder, the slides are kept there for a person to look at.
#include <gtest/gtest.h>
#include <stdio.h>

#include <string.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/open_harness.h"

namespace fs = std::filesystem;

namespace {

// The walker's slide lists of decks, by path: the entries of instance 0,
// or -1 where it stops (an encrypted or damaged file). One run of the
// walker reads them all.
std::map<std::string, int> walkerSlides(const std::vector<std::string> &paths) {
  std::string cmd = "/usr/bin/python3 " + std::string(KELDA_SOURCE_DIR) + "/libraries/powerpoint/tests/ppt_walker.py";
  for (const std::string &path : paths) cmd += " '" + path + "'";
  std::map<std::string, int> slides;
  FILE *p = popen((cmd + " 2>&1").c_str(), "r");
  if (p == nullptr) return slides;
  char line[512];
  std::string deck;
  while (fgets(line, sizeof line, p) != nullptr) {
    int instance = -1;
    if (strncmp(line, "FILE ", 5) == 0) {
      deck = line + 5;
      if (!deck.empty() && deck.back() == '\n') deck.pop_back();
      slides[deck] = 0;
    } else if (deck.empty() || slides[deck] < 0) {
      continue;
    } else if (sscanf(line, "SLIDE %d", &instance) == 1 && instance == 0) {
      slides[deck]++;
    } else if (strncmp(line, "ERROR", 5) == 0 || strncmp(line, "Traceback", 9) == 0) {
      slides[deck] = -1;
    }
  }
  pclose(p);
  return slides;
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

// The checks of one deck's drawn slides (slides: the walker's count).
void checkDeck(const OpenHarness_EachFile &r, const std::string &deck, int slides) {
  ASSERT_TRUE(r.ran) << "the viewer did not report the load\n" << r.trace;
  // Refused: the reader's own test lists why.
  if (r.loadCode != 0) return;
  ASSERT_EQ(r.pages, slides) << r.trace;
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
    keepPage(keep, page, deck, n);
  }
  // A deck whose slides hold no shape of their own, under a master whose
  // only text is empty placeholders and field marks, is rightly blank.
  static const std::set<std::string> blankDecks = {"WithMacros.ppt"};
  if (blankDecks.count(deck) != 0)
    EXPECT_FALSE(drawn) << "the master's field marks are drawn as text";
  else
    EXPECT_TRUE(drawn || r.pages == 0) << "every slide of the deck is one colour";
}

// The decks the walker reads, all in one viewer process.
TEST(PresentationSlides, EverySlideOfEveryDeckIsDrawn) {
  std::vector<std::string> all = decks();
  if (all.empty()) GTEST_SKIP() << "no corpus";
  if (system("/usr/bin/python3 -c 'import olefile' 2>/dev/null") != 0)
    GTEST_SKIP() << "python3-olefile is not installed";
  std::vector<std::string> paths;
  for (const std::string &deck : all) paths.push_back(std::string(KELDA_CORPUS_DIR) + "/ppt/" + deck);
  std::map<std::string, int> slides = walkerSlides(paths);
  std::vector<std::string> read;
  for (const std::string &path : paths)
    if (slides.count(path) != 0 && slides[path] >= 0) read.push_back(path);
  ASSERT_FALSE(read.empty()) << "the walker read no deck";
  OpenHarness_EachOptions options;
  options.pages = true;
  OpenHarness_EachBatch b = OpenHarness_frameworkEach(read, options);
  EXPECT_TRUE(b.stoppedIn.empty()) << "the viewer stopped while " << b.stoppedIn << " was open\n" << b.findings;
  EXPECT_TRUE(b.clean) << b.findings;
  for (const OpenHarness_EachFile &r : b.files) {
    std::string deck = fs::path(r.path).filename().string();
    SCOPED_TRACE(deck);
    checkDeck(r, deck, slides[r.path]);
  }
}

} // namespace

namespace {

// The slide counts of .pptx files by path (their p:sldId entries), -1 for
// one that is not a readable package; one run of Python reads them all.
std::map<std::string, int> pptxSlides(const std::vector<std::string> &paths) {
  std::string cmd = "/usr/bin/python3 -c \"import re,sys,zipfile\n"
                    "for f in sys.argv[1:]:\n"
                    "  try: print(len(re.findall(rb'<p:sldId ', zipfile.ZipFile(f).read('ppt/presentation.xml'))), f)\n"
                    "  except Exception: print(-1, f)\"";
  for (const std::string &path : paths) cmd += " '" + path + "'";
  std::map<std::string, int> slides;
  FILE *p = popen((cmd + " 2>/dev/null").c_str(), "r");
  if (p == nullptr) return slides;
  char line[1024];
  while (fgets(line, sizeof line, p) != nullptr) {
    int count = -1, used = 0;
    if (sscanf(line, "%d %n", &count, &used) != 1) continue;
    std::string path = line + used;
    if (!path.empty() && path.back() == '\n') path.pop_back();
    slides[path] = count;
  }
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

// Every slide of every corpus .pptx is laid out and drawn with the deck's
// one size, and the decks whose slides hold dark text show ink; the decks
// open one after another in one viewer process. The direct reader may
// refuse a deck (its own test lists why); the DOM-based reader
// ("OoxmlDirect" 0) reads them all.
void drawEverySlide(bool dom) {
  std::vector<std::string> paths;
  for (const std::string &deck : pptxDecks()) paths.push_back(std::string(KELDA_CORPUS_DIR) + "/pptx/" + deck);
  if (paths.empty()) GTEST_SKIP() << "no corpus";
  std::map<std::string, int> slides = pptxSlides(paths);
  std::vector<std::string> read;
  for (const std::string &path : paths) {
    // Not a readable package, or a macro-enabled presentation under a .pptx
    // name: no agent takes it (the readers' test checks that it is refused).
    if (slides.count(path) == 0 || slides[path] < 0 || fs::path(path).filename() == "keyframes.pptx") continue;
    read.push_back(path);
  }
  ASSERT_FALSE(read.empty()) << "no readable package";
  OpenHarness_EachOptions options;
  options.pages = true;
  if (dom) options.intSettings = {"OoxmlDirect=0"};
  OpenHarness_EachBatch b = OpenHarness_frameworkEach(read, options);
  EXPECT_TRUE(b.stoppedIn.empty()) << "the viewer stopped while " << b.stoppedIn << " was open\n" << b.findings;
  EXPECT_TRUE(b.clean) << b.findings;
  const char *keep = getenv("KELDA_VIEW_PNG");
  for (const OpenHarness_EachFile &r : b.files) {
    std::string deck = fs::path(r.path).filename().string();
    SCOPED_TRACE(deck);
    [&] {
      ASSERT_TRUE(r.ran) << "the viewer did not report the load\n" << r.trace;
      if (dom) {
        ASSERT_EQ(r.loadCode, 0) << r.trace;
      } else if (r.loadCode != 0) {
        return; // refused: the reader's own test lists why
      }
      ASSERT_EQ(r.pages, slides[r.path]) << r.trace;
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
    }();
  }
}

TEST(PptxSlides, EverySlideOfEveryDeckIsDrawn) { drawEverySlide(false); }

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
  std::vector<std::string> paths;
  for (const GoldenSlide &g : GoldenSlides) paths.push_back(std::string(KELDA_CORPUS_DIR) + "/pptx/" + g.deck);
  for (const std::string &path : paths)
    if (!fs::exists(path)) GTEST_SKIP() << "no corpus";
  OpenHarness_EachOptions options;
  options.pages = true;
  OpenHarness_EachBatch b = OpenHarness_frameworkEach(paths, options);
  ASSERT_EQ(b.files.size(), paths.size()) << b.output;
  EXPECT_TRUE(b.clean) << b.findings;
  for (size_t i = 0; i < paths.size(); i++) {
    const GoldenSlide &g = GoldenSlides[i];
    const OpenHarness_EachFile &r = b.files[i];
    SCOPED_TRACE(g.deck);
    ASSERT_TRUE(r.ran) << r.trace;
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
    for (size_t px = 0; px < (size_t)drawn.width * drawn.height; px++)
      for (int c = 0; c < 3; c++)
        if (abs((int)drawn.rgb[px * 3 + c] - (int)kept.rgb[px * 3 + c]) > 48) {
          differ++;
          break;
        }
    EXPECT_LE(differ * 50, (size_t)drawn.width * drawn.height)
        << differ << " of " << drawn.width * drawn.height << " pixels differ from " << g.golden;
  }
}

TEST(PptxSlidesDom, EverySlideOfEveryDeckIsDrawn) { drawEverySlide(true); }

} // namespace
