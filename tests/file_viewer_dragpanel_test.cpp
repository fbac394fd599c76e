// The viewer's page strips driven through the host's real entry, headless:
// a spreadsheet's sheet tabs under the top bar switch the sheet shown, and
// a presentation's slide strip reorders the deck by dragging slide 2 to
// place 5, which the saved file keeps; on a phone the slide strip comes down
// behind the top bar. Corpus documents; each test skips
// itself without them (the drag panel's own tests cover the behaviour over
// small fixtures). Screenshots are taken after the screen settles; with
// KELDA_VIEW_PNG naming a folder they are kept there.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/open_harness.h"
#include "tests/viewer_run.h"

namespace fs = std::filesystem;

namespace {

const int W = 1280, H = 800;

std::vector<std::string> tap(int x, int y) {
  std::string at = std::to_string(x) + " " + std::to_string(y);
  return {"0 touch down 0 " + at, "0 touch up 0 " + at, "0 wait idle 30000"};
}

// The slide strip at the right: 160 wide, cells of 120 under the bar.
const int StripTop = 56, Cell = 120;
// "%Yn" is the middle of slide n in the strip, "%Mk" step k of 12 from
// slide 2 to slide 5.
std::string expand(std::string line) {
  size_t at = line.find("%Y");
  if (at != std::string::npos) {
    int n = std::stoi(line.substr(at + 2));
    line = line.substr(0, at) + std::to_string(StripTop + (n - 1) * Cell + Cell / 2);
  }
  at = line.find("%M");
  if (at != std::string::npos) {
    int k = std::stoi(line.substr(at + 2));
    line = line.substr(0, at) + std::to_string(StripTop + Cell + Cell / 2 + k * 3 * Cell / 12);
  }
  return line;
}

struct Session {
  fs::path folder, document;
  ViewerRun run;
};

// Copies the corpus document into a fresh folder and runs the viewer on it
// with the script's steps ("%s" is the folder); withIndex makes the folder
// of the document index first.
bool start(const std::string &corpusFile, const std::string &name,
           const std::vector<std::vector<std::string>> &steps, Session *s, int width = W, int height = H,
           bool withIndex = false) {
  fs::path corpus = fs::path(KELDA_CORPUS_DIR) / corpusFile;
  if (access(corpus.c_str(), R_OK) != 0) return false;
  char dir[] = "/tmp/kelda-fvdrag-XXXXXX";
  if (mkdtemp(dir) == nullptr) return false;
  s->folder = dir;
  s->document = s->folder / name;
  fs::copy_file(corpus, s->document);
  fs::permissions(s->document, fs::perms::owner_read | fs::perms::owner_write);
  // The document index lives in the host's settings folder, which the
  // viewer reaches under its root.
  const char *home = getenv("HOME"), *config = getenv("XDG_CONFIG_HOME");
  std::string settings = config != nullptr && config[0] == '/' ? std::string(config) + "/kelda"
                         : home != nullptr && home[0] == '/'   ? std::string(home) + "/.config/kelda"
                                                               : "";
  if (withIndex && !settings.empty()) fs::create_directories(s->folder / settings.substr(1));
  std::ofstream script(s->folder / "script");
  for (const auto &step : steps)
    for (std::string line : step) {
      size_t at = line.find("%s");
      if (at != std::string::npos) line.replace(at, 2, s->folder.string());
      script << expand(line) << "\n";
    }
  script.close();
  s->run = ViewerRun_exec(KELDA_START_VIEWER,
                          {"--headless", "--size", std::to_string(width) + "x" + std::to_string(height), "--script",
                           (s->folder / "script").string(), s->document.filename().string()},
                          {"KELDA_DIRECTORY=" + s->folder.string(),
                           std::string("KELDA_DIRECTORY_RO=") + KELDA_RESOURCE_DIR});
  return true;
}

void keep(const Session &s, const std::vector<std::string> &shots, const std::string &prefix) {
  const char *folder = getenv("KELDA_VIEW_PNG");
  if (folder == nullptr) return;
  for (const std::string &shot : shots)
    if (fs::exists(s.folder / (shot + ".png")))
      fs::copy_file(s.folder / (shot + ".png"), fs::path(folder) / (prefix + shot + ".png"),
                    fs::copy_options::overwrite_existing);
}

// The workbook opens as on a device whose document index can be made (the
// index folder under the viewer's root), editable; the tapped tab becomes
// the light active one and its name stays readable, dark on it.
TEST(FileViewerDragPanel, SheetTabsSwitchTheSheet) {
  Session s;
  std::vector<std::vector<std::string>> steps = {{"0 wait idle 120000"}, tap(W / 2, 20), {"0 screenshot %s/tabs.png"},
                                                 tap(150, 76), {"0 screenshot %s/second.png"}, {"0 exit"}};
  if (!start("xlsx/SampleSS.xlsx", "book.xlsx", steps, &s, W, H, true)) GTEST_SKIP() << "no corpus";
  ASSERT_TRUE(WIFEXITED(s.run.status) && WEXITSTATUS(s.run.status) == 0) << s.run.out;
  EXPECT_EQ(OpenHarness_findings(s.run.out), "") << s.run.out;
  std::vector<std::string> pages = OpenHarness_linesWith(s.run.out, {"FileViewer: page "});
  ASSERT_FALSE(pages.empty()) << s.run.out;
  EXPECT_EQ(pages.back(), "FileViewer: page 2/3") << s.run.out;
  OpenHarness_Image second;
  ASSERT_TRUE(OpenHarness_readPng((s.folder / "second.png").string(), &second));
  int light = 0, dark = 0;
  for (int y = 60; y < 92; y++)
    for (int x = 100; x < 200; x++) {
      uint32_t c = second.at(x, y);
      int grey = ((c >> 16 & 0xFF) + (c >> 8 & 0xFF) + (c & 0xFF)) / 3;
      light += grey > 220;
      dark += grey < 100;
    }
  EXPECT_GT(light, 1000) << "the active tab";
  EXPECT_GT(dark, 30) << "its name";
  keep(s, {"tabs", "second"}, "sheets-");
  fs::remove_all(s.folder);
}

// The deck's pages as the engine read them back, drawn to pictures.
std::vector<OpenHarness_Image> pagesOf(const OpenHarness_Result &r) {
  std::vector<OpenHarness_Image> pages;
  for (int n = 1; n <= r.pages; n++) {
    OpenHarness_Image page;
    if (!OpenHarness_readPng((fs::path(r.png).parent_path() / ("page-" + std::to_string(n) + ".png")).string(),
                             &page))
      break;
    pages.push_back(page);
  }
  return pages;
}

bool same(const OpenHarness_Image &a, const OpenHarness_Image &b) {
  return a.width == b.width && a.height == b.height && a.rgb == b.rgb;
}

TEST(FileViewerDragPanel, DraggingSlideTwoToFiveReordersTheSavedDeck) {
  Session s;
  // A press held on slide 2 starts the drag; the touch then moves down to
  // slide 5 and lets go. Script times count from the start: the deck has
  // long loaded by then. The file popup's save keeps the new order.
  std::vector<std::string> drag = {"15000 touch down 0 1200 %Y2"};
  for (int k = 0; k <= 12; k++)
    drag.push_back(std::to_string(16500 + 100 * k) + " touch move 0 1200 %M" + std::to_string(k));
  drag.push_back("18000 touch up 0 1200 %Y5");
  drag.push_back("18000 wait idle 30000");
  // The save asks first: its "Save" button is the sheet's rightmost.
  std::vector<std::string> save = {"18000 touch down 0 144 20", "18000 touch up 0 144 20", "18000 wait idle 30000",
                                   "18000 touch down 0 42 90",  "18000 touch up 0 42 90",  "18000 wait idle 30000",
                                   "18000 touch down 0 1194 762", "18000 touch up 0 1194 762", "18000 wait idle 30000"};
  if (!start("pptx/shapes.pptx", "deck.pptx",
             {{"0 wait idle 120000"}, tap(W / 2, 20), {"0 screenshot %s/strip.png"}, drag,
              {"18000 screenshot %s/moved.png"}, save, {"18000 exit"}},
             &s))
    GTEST_SKIP() << "no corpus";
  ASSERT_TRUE(WIFEXITED(s.run.status) && WEXITSTATUS(s.run.status) == 0) << s.run.out;
  EXPECT_EQ(OpenHarness_findings(s.run.out), "") << s.run.out;
  EXPECT_EQ(OpenHarness_linesWith(s.run.out, {"top bar action"}), (std::vector<std::string>{"top bar action 109"}))
      << s.run.out;
  keep(s, {"strip", "moved"}, "slides-");

  // Read back by the engine: the saved deck's slides are the original's
  // in the order 1, 3, 4, 5, 2, 6.
  OpenHarness_Options all;
  all.pages = true;
  OpenHarness_Result before = OpenHarness_open(std::string(KELDA_CORPUS_DIR) + "/pptx/shapes.pptx", all);
  OpenHarness_Result after = OpenHarness_open(s.document.string(), all);
  std::vector<OpenHarness_Image> original = pagesOf(before), saved = pagesOf(after);
  ASSERT_EQ(original.size(), 6u) << before.output;
  ASSERT_EQ(saved.size(), 6u) << after.output;
  const int order[] = {1, 3, 4, 5, 2, 6};
  for (int i = 0; i < 6; i++) EXPECT_TRUE(same(saved[i], original[order[i] - 1])) << "saved slide " << i + 1;
  EXPECT_FALSE(same(saved[1], original[1]));
  fs::remove_all(s.folder);
}

// On a phone the slide strip comes down from above the screen behind the
// top bar: no frame of its way down covers the bar's right-hand options,
// and it settles under the bar.
TEST(FileViewerDragPanel, OnAPhoneTheSlideStripComesDownBehindTheTopBar) {
  const int PW = 480, PH = 800;
  const uint32_t Bar = 0x182831, Strip = 0x7B7D7B;
  Session s;
  std::vector<std::string> frames;
  std::vector<std::string> open = {"0 touch down 0 432 20", "0 touch up 0 432 20"}; // the bar's slides option
  for (int k = 0; k < 4; k++) {
    frames.push_back("f" + std::to_string(k));
    open.push_back("0 screenshot %s/" + frames.back() + ".png");
  }
  open.push_back("0 wait idle 30000");
  frames.push_back("f4");
  open.push_back("0 screenshot %s/f4.png");
  if (!start("pptx/shapes.pptx", "deck.pptx",
             {{"0 wait idle 120000"}, tap(PW / 2, 20), open, {"9000 screenshot %s/settled.png", "9000 exit"}}, &s,
             PW, PH))
    GTEST_SKIP() << "no corpus";
  ASSERT_TRUE(WIFEXITED(s.run.status) && WEXITSTATUS(s.run.status) == 0) << s.run.out;
  EXPECT_EQ(OpenHarness_findings(s.run.out), "") << s.run.out;
  EXPECT_EQ(OpenHarness_linesWith(s.run.out, {"top bar action"}), (std::vector<std::string>{"top bar action 114"}))
      << s.run.out;
  for (const std::string &name : frames) {
    OpenHarness_Image frame;
    ASSERT_TRUE(OpenHarness_readPng((s.folder / (name + ".png")).string(), &frame)) << name;
    for (int x : {330, 400, 470})
      EXPECT_TRUE(OpenHarness_nearColour(frame.at(x, 48), Bar)) << name << " x " << x << " " << std::hex << frame.at(x, 48);
  }
  OpenHarness_Image settled;
  ASSERT_TRUE(OpenHarness_readPng((s.folder / "settled.png").string(), &settled));
  EXPECT_TRUE(OpenHarness_nearColour(settled.at(470, 48), Bar)) << std::hex << settled.at(470, 48);
  EXPECT_TRUE(OpenHarness_nearColour(settled.at(470, 300), Strip)) << std::hex << settled.at(470, 300);
  frames.push_back("settled");
  keep(s, frames, "phone-slides-");
  fs::remove_all(s.folder);
}

} // namespace
