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

#include "tests/made_documents.h"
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

namespace {

const char *const DeckNs = "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
                           "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
                           "xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"";
const char *const RelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

std::string rels(const std::vector<std::vector<std::string>> &entries) {
  std::string body;
  for (const auto &e : entries)
    body += "<Relationship Id=\"" + e[0] + "\" Type=\"" + RelNs + e[1] + "\" Target=\"" + e[2] + "\"/>";
  return "<?xml version=\"1.0\"?><Relationships "
         "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
         body + "</Relationships>";
}

std::string slidePart(const std::string &root, const std::string &tree, const std::string &after = "") {
  return "<?xml version=\"1.0\"?><" + root + " " + DeckNs +
         "><p:cSld><p:spTree><p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>"
         "<p:grpSpPr/>" +
         tree + "</p:spTree></p:cSld>" + after + "</" + root + ">";
}

std::string stops(const std::vector<std::pair<int, std::string>> &list) {
  std::string s = "<a:gsLst>";
  for (const auto &g : list)
    s += "<a:gs pos=\"" + std::to_string(g.first) + "\"><a:srgbClr val=\"" + g.second + "\"/></a:gs>";
  return s + "</a:gsLst>";
}

const std::string CirclePath =
    "<a:path path=\"circle\"><a:fillToRect l=\"50000\" t=\"50000\" r=\"50000\" b=\"50000\"/></a:path>";

// A rectangle at (x, y) of w by h inches.
std::string box(int id, double x, double y, double w, double h, const std::string &fill) {
  auto emu = [](double inches) { return std::to_string((long)(inches * 914400)); };
  return "<p:sp><p:nvSpPr><p:cNvPr id=\"" + std::to_string(id) + "\" name=\"R" + std::to_string(id) +
         "\"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr><a:xfrm><a:off x=\"" + emu(x) + "\" y=\"" + emu(y) +
         "\"/><a:ext cx=\"" + emu(w) + "\" cy=\"" + emu(h) +
         "\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom>" + fill + "</p:spPr></p:sp>";
}

// A 10 x 7.5 inch slide: a 3-inch square in a radial gradient, white at
// its centre and blue at its edge (0.5, 0.5); a black-to-white linear
// gradient (5, 0.5, 4.5 x 1); red to green by the middle (5, 2, 4.5 x 1);
// and a chart (0.5, 4, 9 x 3) whose chart area runs from black to white
// and whose plot area is in the radial gradient, with one series of zero.
std::string gradientDeck() {
  std::string tree =
      box(2, 0.5, 0.5, 3, 3,
          "<a:gradFill>" + stops({{0, "FFFFFF"}, {100000, "0000FF"}}) + CirclePath + "</a:gradFill>") +
      box(3, 5, 0.5, 4.5, 1,
          "<a:gradFill>" + stops({{0, "000000"}, {100000, "FFFFFF"}}) + "<a:lin ang=\"0\" scaled=\"1\"/></a:gradFill>") +
      box(4, 5, 2, 4.5, 1,
          "<a:gradFill>" + stops({{0, "FF0000"}, {50000, "00FF00"}}) + "<a:lin ang=\"0\" scaled=\"1\"/></a:gradFill>") +
      "<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=\"5\" name=\"Chart\"/><p:cNvGraphicFramePr/><p:nvPr/>"
      "</p:nvGraphicFramePr><p:xfrm><a:off x=\"457200\" y=\"3657600\"/><a:ext cx=\"8229600\" cy=\"2743200\"/>"
      "</p:xfrm><a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/chart\">"
      "<c:chart xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" r:id=\"rIdC\"/>"
      "</a:graphicData></a:graphic></p:graphicFrame>";
  std::string chart =
      "<?xml version=\"1.0\"?><c:chartSpace xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" "
      "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><c:chart><c:autoTitleDeleted val=\"1\"/>"
      "<c:plotArea><c:barChart><c:barDir val=\"col\"/><c:grouping val=\"clustered\"/><c:ser><c:idx val=\"0\"/>"
      "<c:order val=\"0\"/><c:val><c:numRef><c:f>Sheet1!$B$2</c:f><c:numCache><c:ptCount val=\"1\"/>"
      "<c:pt idx=\"0\"><c:v>0</c:v></c:pt></c:numCache></c:numRef></c:val></c:ser><c:axId val=\"1\"/>"
      "<c:axId val=\"2\"/></c:barChart><c:catAx><c:axId val=\"1\"/><c:delete val=\"1\"/><c:crossAx val=\"2\"/>"
      "</c:catAx><c:valAx><c:axId val=\"2\"/><c:delete val=\"1\"/><c:crossAx val=\"1\"/></c:valAx><c:spPr>"
      "<a:gradFill>" +
      stops({{0, "FFFFFF"}, {100000, "0000FF"}}) + CirclePath +
      "</a:gradFill></c:spPr></c:plotArea><c:plotVisOnly val=\"1\"/></c:chart><c:spPr><a:gradFill>" +
      stops({{0, "000000"}, {100000, "FFFFFF"}}) + "<a:lin ang=\"0\" scaled=\"1\"/></a:gradFill></c:spPr></c:chartSpace>";
  std::string theme = std::string("<?xml version=\"1.0\"?><a:theme ") + DeckNs +
                      " name=\"T\"><a:themeElements><a:clrScheme name=\"C\"><a:dk1><a:srgbClr val=\"000000\"/></a:dk1>"
                      "<a:lt1><a:srgbClr val=\"FFFFFF\"/></a:lt1></a:clrScheme><a:fontScheme name=\"F\"><a:majorFont>"
                      "<a:latin typeface=\"Arial\"/></a:majorFont><a:minorFont><a:latin typeface=\"Arial\"/>"
                      "</a:minorFont></a:fontScheme><a:fmtScheme name=\"M\"/></a:themeElements></a:theme>";
  const std::string ct = "application/vnd.openxmlformats-officedocument.";
  std::string types =
      "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
      "<Override PartName=\"/ppt/presentation.xml\" ContentType=\"" + ct + "presentationml.presentation.main+xml\"/>"
      "<Override PartName=\"/ppt/slides/slide1.xml\" ContentType=\"" + ct + "presentationml.slide+xml\"/>"
      "<Override PartName=\"/ppt/slideMasters/slideMaster1.xml\" ContentType=\"" + ct + "presentationml.slideMaster+xml\"/>"
      "<Override PartName=\"/ppt/slideLayouts/slideLayout1.xml\" ContentType=\"" + ct + "presentationml.slideLayout+xml\"/>"
      "<Override PartName=\"/ppt/theme/theme1.xml\" ContentType=\"" + ct + "theme+xml\"/>"
      "<Override PartName=\"/ppt/charts/chart1.xml\" ContentType=\"" + ct + "drawingml.chart+xml\"/></Types>";
  std::string master = slidePart("p:sldMaster", "",
                                 "<p:clrMap bg1=\"lt1\" tx1=\"dk1\" bg2=\"lt2\" tx2=\"dk2\" accent1=\"accent1\"/>"
                                 "<p:sldLayoutIdLst><p:sldLayoutId id=\"2147483649\" r:id=\"rId1\"/></p:sldLayoutIdLst>");
  std::string presentation = std::string("<?xml version=\"1.0\"?><p:presentation ") + DeckNs +
                             "><p:sldMasterIdLst><p:sldMasterId id=\"2147483648\" r:id=\"rIdM\"/></p:sldMasterIdLst>"
                             "<p:sldIdLst><p:sldId id=\"256\" r:id=\"rIdS\"/></p:sldIdLst><p:sldSz cx=\"9144000\" "
                             "cy=\"6858000\"/></p:presentation>";
  return MadeDocuments_zip({
      {"[Content_Types].xml", types},
      {"_rels/.rels", rels({{"rId1", "officeDocument", "ppt/presentation.xml"}})},
      {"ppt/presentation.xml", presentation},
      {"ppt/_rels/presentation.xml.rels", rels({{"rIdM", "slideMaster", "slideMasters/slideMaster1.xml"},
                                                {"rIdT", "theme", "theme/theme1.xml"},
                                                {"rIdS", "slide", "slides/slide1.xml"}})},
      {"ppt/theme/theme1.xml", theme},
      {"ppt/slideMasters/slideMaster1.xml", master},
      {"ppt/slideMasters/_rels/slideMaster1.xml.rels", rels({{"rId1", "slideLayout", "../slideLayouts/slideLayout1.xml"},
                                                             {"rId2", "theme", "../theme/theme1.xml"}})},
      {"ppt/slideLayouts/slideLayout1.xml", slidePart("p:sldLayout", "")},
      {"ppt/slideLayouts/_rels/slideLayout1.xml.rels",
       rels({{"rId1", "slideMaster", "../slideMasters/slideMaster1.xml"}})},
      {"ppt/slides/slide1.xml", slidePart("p:sld", tree)},
      {"ppt/slides/_rels/slide1.xml.rels", rels({{"rId1", "slideLayout", "../slideLayouts/slideLayout1.xml"},
                                                 {"rIdC", "chart", "../charts/chart1.xml"}})},
      {"ppt/charts/chart1.xml", chart},
  });
}

int red(uint32_t c) { return (int)(c >> 16 & 0xFF); }
int green(uint32_t c) { return (int)(c >> 8 & 0xFF); }

// The gradient fills of a made slide and of its chart ramp smoothly: each
// channel moves one way along the ramp in small steps, a mid-ramp pixel
// lies between the two stops, and the chart's areas are in their
// gradients (a chart drew none of them: its areas were clear).
TEST(PptxGradients, RampsRunSmoothlyOnSlidesAndCharts) {
  char dir[] = "/tmp/kelda-gradients-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  fs::path folder = dir;
  {
    FILE *f = fopen((folder / "gradients.pptx").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::string deck = gradientDeck();
    fwrite(deck.data(), 1, deck.size(), f);
    fclose(f);
  }
  OpenHarness_EachOptions options;
  options.pages = true;
  OpenHarness_EachBatch b = OpenHarness_frameworkEach({(folder / "gradients.pptx").string()}, options);
  ASSERT_EQ(b.files.size(), 1u) << b.output;
  EXPECT_TRUE(b.clean) << b.findings;
  const OpenHarness_EachFile &r = b.files[0];
  ASSERT_TRUE(r.ran) << r.trace;
  ASSERT_EQ(r.loadCode, 0) << r.trace;
  ASSERT_EQ(r.pages, 1) << r.trace;
  std::string page = r.folder + "/page-1.png";
  keepPage(getenv("KELDA_VIEW_PNG"), page, "gradients", 1);
  OpenHarness_Image image;
  ASSERT_TRUE(OpenHarness_readPng(page, &image)) << page;
  const double scale = image.width / 10.0; // pixels an inch
  auto at = [&](double x, double y) { return image.at((int)(x * scale), (int)(y * scale)); };
  // The channel of the pixels from (x0, y) to (x1, y), in inches, n steps.
  auto line = [&](double x0, double x1, double y, int (*channel)(uint32_t)) {
    std::vector<int> v;
    for (int i = 0; i <= 40; i++) v.push_back(channel(at(x0 + (x1 - x0) * i / 40, y)));
    return v;
  };
  // Rising (or falling) by steps of at most a fifth of the range, give or
  // take a screen's rounding.
  auto smooth = [](const std::vector<int> &v, bool rising) {
    for (size_t i = 1; i < v.size(); i++) {
      int step = rising ? v[i] - v[i - 1] : v[i - 1] - v[i];
      if (step < -8 || step > 51) return false;
    }
    return true;
  };
  // The radial square: from its centre to its right edge red (and green)
  // fall away from white, and half-way out it is between the two.
  std::vector<int> radial = line(2.0, 3.45, 2.0, red);
  EXPECT_GT(radial.front(), 230);
  EXPECT_LT(radial.back(), 120);
  EXPECT_TRUE(smooth(radial, false)) << ::testing::PrintToString(radial);
  int middle = radial[radial.size() / 2];
  EXPECT_GT(middle, 60);
  EXPECT_LT(middle, 230);
  // Black to white, left to right.
  std::vector<int> grey = line(5.05, 9.45, 1.0, green);
  EXPECT_LT(grey.front(), 30);
  EXPECT_GT(grey.back(), 225);
  EXPECT_TRUE(smooth(grey, true)) << ::testing::PrintToString(grey);
  EXPECT_NEAR(grey[grey.size() / 2], 128, 30);
  // Red to green over the first half, then green.
  std::vector<int> half = line(5.05, 9.45, 2.5, red);
  EXPECT_GT(half.front(), 225);
  EXPECT_TRUE(smooth(half, false)) << ::testing::PrintToString(half);
  EXPECT_NEAR(red(at(5 + 4.5 / 4, 2.5)), 128, 40);
  EXPECT_LT(red(at(7.5, 2.5)), 16);
  EXPECT_GT(green(at(8.5, 2.5)), 240);
  // The chart area along its top: black at the left to white at the right.
  std::vector<int> area = line(0.55, 9.45, 4.05, green);
  EXPECT_LT(area.front(), 40) << ::testing::PrintToString(area);
  EXPECT_GT(area.back(), 215) << ::testing::PrintToString(area);
  EXPECT_TRUE(smooth(area, true)) << ::testing::PrintToString(area);
  // The plot area about the chart's middle: white there, bluer outwards.
  uint32_t centre = at(5.0, 5.5), side = at(3.0, 5.5);
  EXPECT_GT(red(centre), 200) << std::hex << centre;
  EXPECT_LT(red(side) + 30, red(centre)) << std::hex << side << " " << centre;
  EXPECT_GT((int)(side & 0xFF), red(side) + 30) << std::hex << side;
  std::error_code ec;
  fs::remove_all(folder, ec);
}

} // namespace
