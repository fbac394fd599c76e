// A document opened on a landscape screen (1024 x 768) and turned to
// portrait ("rotate 90") is fitted to the portrait screen, through the
// host's own entry, headless, on corpus documents (skipping without them):
// a slide deck, a workbook and a picture take the zoom they have when they
// open on a portrait screen; the deck's slide lies left of the slide strip
// as on that screen. Turned back to landscape, a picture and a sheet take
// the zoom and the place they had at open. With KELDA_OPEN_KEEP the
// screenshots are kept.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "libraries/core/tests/support/test_folder.h"
#include "tests/open_harness.h"
#include "tests/viewer_run.h"
#include "tests/viewer_script.h"

namespace fs = std::filesystem;

namespace {

struct RefitCase {
  const char *corpusFile;
  const char *name;
  // The turned screen is the portrait start's, pixel for pixel (else the
  // document only shows as large, its place up or down may differ by the
  // top bar's height).
  bool sameScreen;
};

class FileViewerRefit : public ::testing::TestWithParam<RefitCase> {
protected:
  void SetUp() override {
    char dir[] = "/tmp/kelda-fvrefit-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    folder = dir;
  }
  void TearDown() override { KeldaTest_dropFolder(folder); }
  // Copies the case's corpus file into the documents folder; false
  // without the corpus.
  bool place() {
    fs::path source = fs::path(KELDA_CORPUS_DIR) / GetParam().corpusFile,
             target = folder / "documents" / GetParam().name;
    if (access(source.c_str(), R_OK) != 0) return false;
    fs::create_directories(target.parent_path());
    fs::copy_file(source, target);
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
    return true;
  }
  // Runs the viewer on the document at size ("WxH"): waits, takes
  // before.png, turns the screen to each rotation of turns waiting after
  // each, takes after.png.
  ViewerRun run(const std::string &tag, const std::string &size, std::vector<int> turns) {
    fs::path script = folder / (tag + ".script");
    std::ofstream out(script);
    out << "0 wait idle 120000\n0 screenshot " << (folder / (tag + "-before.png")).string() << "\n";
    for (int turn : turns) out << "0 rotate " << turn << "\n0 wait idle 60000\n";
    out << "0 screenshot " << (folder / (tag + "-after.png")).string() << "\n0 exit\n";
    out.close();
    std::vector<std::string> args = {"300",   KELDA_START_VIEWER, "--headless", "--script",
                                     script.string(), "--size", size, GetParam().name};
    return ViewerRun_exec("/usr/bin/timeout", args,
                          {"KELDA_DIRECTORY=" + (folder / "documents").string(),
                           std::string("KELDA_DIRECTORY_RO=") + KELDA_RESOURCE_DIR});
  }
  OpenHarness_Image shot(const std::string &name, const ViewerRun &r) {
    OpenHarness_Image image;
    EXPECT_TRUE(OpenHarness_readPng((folder / name).string(), &image)) << name << "\n" << r.out;
    return image;
  }
  fs::path folder;
};

// The zooms the viewer reported after the line holding mark (all of them
// with an empty mark), in order.
std::vector<long> zoomsAfter(const std::string &out, const std::string &mark) {
  size_t from = mark.empty() ? 0 : out.find(mark);
  std::vector<long> z;
  if (from == std::string::npos) return z;
  for (const std::string &line : OpenHarness_linesWith(out.substr(from), {"FileViewer: zoom "})) {
    size_t at = line.find("zoom ") + 5;
    if (line.find_first_not_of("0123456789abcdef", at) == std::string::npos)
      z.push_back(std::stol(line.substr(at), nullptr, 16));
  }
  return z;
}

// The longest run of document (not the background of the screen's bottom
// middle) down the middle column, and across the row through its middle.
struct Extent {
  int width = 0, height = 0;
};
Extent extent(const OpenHarness_Image &img) {
  uint32_t background = img.at(img.width / 2, img.height - 4);
  auto longest = [&](int n, auto at, int *middle) {
    int best = 0, run = 0;
    for (int i = 0; i < n; i++) {
      run = OpenHarness_nearColour(at(i), background) ? 0 : run + 1;
      if (run > best) best = run, *middle = i - run / 2;
    }
    return best;
  };
  Extent e;
  int y = 0, x = 0;
  e.height = longest(img.height, [&](int i) { return img.at(img.width / 2, i); }, &y);
  e.width = longest(img.width, [&](int i) { return img.at(i, y); }, &x);
  return e;
}

TEST_P(FileViewerRefit, ATurnedScreenFitsTheDocumentToItsNewWidth) {
  const RefitCase &c = GetParam();
  if (!place()) GTEST_SKIP() << "no corpus";

  ViewerRun turned = run("turned", "1024x768", {90});
  ASSERT_TRUE(WIFEXITED(turned.status) && WEXITSTATUS(turned.status) == 0) << turned.out;
  EXPECT_EQ(OpenHarness_findings(turned.out), "") << turned.out;
  ViewerRun upright = run("upright", "768x1024", {});
  ASSERT_TRUE(WIFEXITED(upright.status) && WEXITSTATUS(upright.status) == 0) << upright.out;

  std::vector<long> all = zoomsAfter(turned.out, ""), after = zoomsAfter(turned.out, "FileViewer: resize 768 1024");
  std::vector<long> portrait = zoomsAfter(upright.out, "");
  ASSERT_FALSE(all.empty()) << turned.out;
  ASSERT_FALSE(portrait.empty()) << upright.out;
  ASSERT_FALSE(after.empty()) << "no fit after the turn\n" << turned.out;
  OpenHarness_Image image = shot("turned-after.png", turned), start = shot("upright-after.png", upright);
  ASSERT_EQ(image.width, 768);
  ASSERT_EQ(image.height, 1024);
  EXPECT_EQ(after.back(), portrait.back()) << turned.out << upright.out;
  ASSERT_EQ(start.width, image.width);
  ASSERT_EQ(start.height, image.height);
  if (c.sameScreen) {
    // A deck: the slide left of the slide strip, beside the same thumbnails.
    int differ = 0;
    for (int y = 0; y < image.height; y++)
      for (int x = 0; x < image.width; x++) differ += !OpenHarness_nearColour(image.at(x, y), start.at(x, y));
    EXPECT_LT(differ, image.width * image.height / 100);
    return;
  }
  // As tall down the middle column and as wide across its middle row.
  Extent a = extent(image), b = extent(start);
  ASSERT_GT(a.height, 100);
  ASSERT_GT(a.width, 100);
  EXPECT_NEAR(a.height, b.height, 4);
  EXPECT_NEAR(a.width, b.width, 4);
}

INSTANTIATE_TEST_SUITE_P(Documents, FileViewerRefit,
                         ::testing::Values(RefitCase{"pptx/shapes.pptx", "deck.pptx", true},
                                           RefitCase{"xlsx/SampleSS.xlsx", "book.xlsx", false},
                                           RefitCase{"jpeg/Landscape_0.jpg", "picture.jpg", false}),
                         [](const ::testing::TestParamInfo<RefitCase> &info) {
                           std::string n = info.param.name;
                           return n.substr(0, n.find('.'));
                         });

// Turned to portrait and back, the document takes the zoom it was fitted
// at when it opened (the document area below the hidden bar's strip, as
// at open) and shows as it did then.
class FileViewerTurnBack : public FileViewerRefit {};

TEST_P(FileViewerTurnBack, BackInLandscapeTheDocumentHasItsOpeningFit) {
  if (!place()) GTEST_SKIP() << "no corpus";
  ViewerRun r = run("back", "1024x768", {90, 0});
  ASSERT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0) << r.out;
  EXPECT_EQ(OpenHarness_findings(r.out), "") << r.out;
  size_t turn = r.out.find("FileViewer: resize 768 1024");
  ASSERT_NE(turn, std::string::npos) << r.out;
  std::vector<long> open = zoomsAfter(r.out.substr(0, turn), ""),
                    back = zoomsAfter(r.out, "FileViewer: resize 1024 768");
  ASSERT_FALSE(open.empty()) << r.out;
  ASSERT_FALSE(back.empty()) << "no fit after the turn back\n" << r.out;
  EXPECT_EQ(back.back(), open.back()) << r.out;
  OpenHarness_Image before = shot("back-before.png", r), after = shot("back-after.png", r);
  ASSERT_EQ(after.width, 1024);
  ASSERT_EQ(after.height, 768);
  ASSERT_EQ(before.width, after.width);
  ASSERT_EQ(before.height, after.height);
  Extent a = extent(after), b = extent(before);
  EXPECT_NEAR(a.width, b.width, 4);
  // A page that runs past the screen's foot shows as much of itself as its
  // scroll leaves: its height is compared only where it ends on the screen.
  auto endsOnScreen = [](const OpenHarness_Image &img) {
    return OpenHarness_nearColour(img.at(img.width / 2, img.height - 4), img.at(img.width - 4, img.height / 2));
  };
  if (endsOnScreen(after) && endsOnScreen(before)) EXPECT_NEAR(a.height, b.height, 4);
}

INSTANTIATE_TEST_SUITE_P(Documents, FileViewerTurnBack,
                         ::testing::Values(RefitCase{"jpeg/flower2.jpg", "picture.jpg", false},
                                           RefitCase{"xlsx/SampleSS.xlsx", "book.xlsx", false}),
                         [](const ::testing::TestParamInfo<RefitCase> &info) {
                           std::string n = info.param.name;
                           return n.substr(0, n.find('.'));
                         });

} // namespace

namespace {

// A deck shown at its fit, left as it opened or moved by the user (End, a
// finger's drag up the slides), made smaller and back to its first size
// (the slide strip moving after each resize): the slides take the fit they
// had, left of the strip; but after a drag (whose slide then stands at
// the window's top) the screen is the one before the resizes.
struct ResizeBackCase {
  const char *name;
  std::vector<std::string> move; // script lines after the opening, each after the one before
  bool sameScreen;
};

class FileViewerResizeBack : public ::testing::TestWithParam<ResizeBackCase> {};

TEST_P(FileViewerResizeBack, TheDeckAfterAResizeAndBackShowsAsBefore) {
  fs::path source = fs::path(KELDA_CORPUS_DIR) / "ppt/alterman_security.ppt";
  if (access(source.c_str(), R_OK) != 0) GTEST_SKIP() << "no corpus";
  std::string dir = KeldaTest_makeFolder("fvresize-back-");
  ASSERT_NE(dir, "");
  fs::path folder = dir;
  fs::copy_file(source, folder / "deck.ppt");
  ViewerScript s("wait idle 120000");
  for (const std::string &line : GetParam().move) s.at(10, line);
  s.settledShot(10, (folder / "before.png").string(), 60000);
  s.at(10, "resize 900 700");
  s.at(10, "wait idle 60000");
  s.at(10, "resize 1024 768");
  s.settledShot(10, (folder / "back.png").string(), 60000);
  s.at(0, "exit");
  ASSERT_TRUE(s.write((folder / "script").string()));
  ViewerRun r = ViewerRun_exec(KELDA_START_VIEWER, {"--headless", "--script", (folder / "script").string(), "deck.ppt"},
                               {"HOME=/home", "KELDA_DIRECTORY=" + folder.string(),
                                std::string("KELDA_DIRECTORY_RO=") + KELDA_RESOURCE_DIR});
  ASSERT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0) << r.out;
  size_t resized = r.out.find("FileViewer: resize 900 700");
  ASSERT_NE(resized, std::string::npos) << r.out;
  std::vector<long> before = zoomsAfter(r.out.substr(0, resized), ""), back = zoomsAfter(r.out, "FileViewer: resize 1024 768");
  ASSERT_FALSE(before.empty() || back.empty()) << r.out;
  EXPECT_EQ(back.back(), before.back()) << r.out;
  if (!GetParam().sameScreen) {
    if (!HasFailure()) KeldaTest_dropFolder(folder);
    return;
  }
  OpenHarness_Image was, is;
  ASSERT_TRUE(OpenHarness_readPng((folder / "before.png").string(), &was)) << r.out;
  ASSERT_TRUE(OpenHarness_readPng((folder / "back.png").string(), &is)) << r.out;
  ASSERT_TRUE(was.width == is.width && was.height == is.height);
  long differ = 0;
  for (int y = 0; y < was.height; y++)
    for (int x = 0; x < was.width; x++) differ += !OpenHarness_nearColour(was.at(x, y), is.at(x, y));
  EXPECT_LT(differ, was.width * was.height / 500) << "the deck does not show as it did before the resizes";
  if (!HasFailure()) KeldaTest_dropFolder(folder);
}

INSTANTIATE_TEST_SUITE_P(
    Moves, FileViewerResizeBack,
    ::testing::Values(ResizeBackCase{"opened", {}, true},
                      ResizeBackCase{"end", {"key down 0xF057", "key up 0xF057"}, true},
                      ResizeBackCase{"dragged",
                                     {"touch down 0 400 600", "touch move 0 400 500", "touch move 0 400 400",
                                      "touch move 0 400 300", "wait idle 60000", "touch up 0 400 300"},
                                     false}),
    [](const ::testing::TestParamInfo<ResizeBackCase> &i) { return std::string(i.param.name); });

// The deck at its last slide zoomed out (Ctrl with minus), made smaller
// and back: Ctrl with 0 brings the fit it opened at back.
TEST(FileViewerResizeBackZoomed, CtrlWith0FitsADeckZoomedOutBeforeAResizeAndBack) {
  fs::path source = fs::path(KELDA_CORPUS_DIR) / "ppt/alterman_security.ppt";
  if (access(source.c_str(), R_OK) != 0) GTEST_SKIP() << "no corpus";
  std::string dir = KeldaTest_makeFolder("fvresize-zoomed-");
  ASSERT_NE(dir, "");
  fs::path folder = dir;
  fs::copy_file(source, folder / "deck.ppt");
  ViewerScript s("wait idle 120000");
  for (const char *line : {"key down 0xF057", "key up 0xF057", "wait idle 60000", "key down - ctrl", "key up - ctrl",
                           "wait idle 60000", "resize 900 700", "wait idle 60000", "resize 1024 768", "wait idle 60000",
                           "key down 0 ctrl", "key up 0 ctrl", "wait idle 60000"})
    s.at(10, line);
  s.at(0, "exit");
  ASSERT_TRUE(s.write((folder / "script").string()));
  ViewerRun r = ViewerRun_exec(KELDA_START_VIEWER, {"--headless", "--script", (folder / "script").string(), "deck.ppt"},
                               {"HOME=/home", "KELDA_DIRECTORY=" + folder.string(),
                                std::string("KELDA_DIRECTORY_RO=") + KELDA_RESOURCE_DIR});
  ASSERT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0) << r.out;
  size_t resized = r.out.find("FileViewer: resize 900 700");
  ASSERT_NE(resized, std::string::npos) << r.out;
  std::vector<long> opened = zoomsAfter(r.out.substr(0, r.out.find("FileViewer: page 23/23")), "");
  std::vector<long> last = zoomsAfter(r.out.substr(r.out.rfind("FileViewer: resize 1024 768")), "");
  ASSERT_FALSE(opened.empty() || last.empty()) << r.out;
  EXPECT_EQ(last.back(), opened.back()) << r.out;
  KeldaTest_dropFolder(folder);
}

} // namespace
