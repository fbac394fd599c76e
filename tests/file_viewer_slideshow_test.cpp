// The slideshow and help through the host's real entry on a wide tablet
// screen (1280 × 800), headless. A corpus deck of ten slides is shown from
// the top bar's view popup: the first slide fills the screen's height between
// black bars; a tap moves on through a dissolve, of which a frame is caught
// part-way (neither the old slide nor the new one); a swipe to the right
// goes back a slide; taps past the last slide
// show the end screen, whose message stands alone on black, and one more tap
// leaves the show for the document view. Help from the file popup opens the
// help document the build packs, the deck's slide strip gone. Screenshots are taken once the viewer
// reports itself idle, except the frames caught during the dissolve.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "libraries/core/tests/support/test_folder.h"
#include "tests/open_harness.h"
#include "tests/viewer_run.h"

namespace fs = std::filesystem;

namespace {

const int W = 1280, H = 800;
const int BarY = 20, File = 144, View = 336, PopupY = 90, SlideShow = 376, Help = 362;
const uint32_t Surround = 0x3C3F41;

std::vector<std::string> tap(int x, int y, bool idle = true) {
  std::string at = std::to_string(x) + " " + std::to_string(y);
  std::vector<std::string> lines = {"0 touch down 0 " + at, "0 touch up 0 " + at};
  if (idle) lines.push_back("0 wait idle 30000");
  return lines;
}

// A new folder holding the corpus deck as "deck.pptx"; empty without the
// corpus.
fs::path makeFolder() {
  fs::path corpus = fs::path(KELDA_CORPUS_DIR) / "pptx/layouts.pptx";
  if (access(corpus.c_str(), R_OK) != 0) return {};
  char dir[] = "/tmp/kelda-fvshow-XXXXXX";
  if (mkdtemp(dir) == nullptr) return {};
  fs::path folder = dir;
  fs::copy_file(corpus, folder / "deck.pptx");
  return folder;
}

ViewerRun runSteps(const fs::path &folder, const std::vector<std::vector<std::string>> &steps) {
  std::ofstream script(folder / "script");
  for (const auto &step : steps)
    for (std::string line : step) {
      size_t at = line.find("%s");
      if (at != std::string::npos) line.replace(at, 2, folder.string());
      script << line << "\n";
    }
  script.close();
  return ViewerRun_exec(KELDA_START_VIEWER,
                        {"--headless", "--size", std::to_string(W) + "x" + std::to_string(H), "--script",
                         (folder / "script").string(), "deck.pptx"},
                        {"KELDA_DIRECTORY=" + folder.string(), std::string("KELDA_DIRECTORY_RO=") + KELDA_RESOURCE_DIR});
}

OpenHarness_Image shot(const fs::path &folder, const std::string &name) {
  OpenHarness_Image image;
  EXPECT_TRUE(OpenHarness_readPng((folder / (name + ".png")).string(), &image)) << name;
  return image;
}

int count(const OpenHarness_Image &a, int x0, int y0, int x1, int y1, bool (*keep)(uint32_t)) {
  int n = 0;
  for (int y = y0; y < y1; y++)
    for (int x = x0; x < x1; x++) n += keep(a.at(x, y));
  return n;
}
bool black(uint32_t c) { return OpenHarness_nearColour(c, 0x000000); }
bool light(uint32_t c) { return (c & 0xFF) > 200 && (c >> 8 & 0xFF) > 200 && (c >> 16 & 0xFF) > 200; }
bool dark(uint32_t c) { return (c & 0xFF) < 100 && (c >> 8 & 0xFF) < 100 && (c >> 16 & 0xFF) < 100; }

// Pixels of the slide's area where picture a differs from b.
int differing(const OpenHarness_Image &a, const OpenHarness_Image &b) {
  int n = 0;
  for (int y = 0; y < H; y += 2)
    for (int x = 200; x < W - 200; x += 2) n += !OpenHarness_nearColour(a.at(x, y), b.at(x, y));
  return n;
}

// Pixels that match neither picture: a frame between the two.
int between(const OpenHarness_Image &mid, const OpenHarness_Image &a, const OpenHarness_Image &b) {
  int n = 0;
  for (int y = 0; y < H; y += 2)
    for (int x = 200; x < W - 200; x += 2)
      n += !OpenHarness_nearColour(mid.at(x, y), a.at(x, y)) && !OpenHarness_nearColour(mid.at(x, y), b.at(x, y));
  return n;
}

void keep(const fs::path &folder, const std::vector<std::string> &names) {
  const char *to = getenv("KELDA_VIEW_PNG");
  if (to == nullptr) return;
  for (const std::string &name : names)
    if (fs::exists(folder / (name + ".png")))
      fs::copy_file(folder / (name + ".png"), fs::path(to) / ("slideshow-" + name + ".png"),
                    fs::copy_options::overwrite_existing);
}

TEST(FileViewerSlideshow, TapsAdvanceThroughATransitionToTheEndScreenAndOut) {
  fs::path folder = makeFolder();
  if (folder.empty()) GTEST_SKIP() << "no corpus";
  std::vector<std::vector<std::string>> steps = {
      {"0 wait idle 120000"}, tap(W / 2, BarY), tap(View, BarY), tap(SlideShow, PopupY),
      {"0 screenshot %s/first.png"},
      // Frames right after the tap, some within the half-second dissolve.
      // The tap takes a while to reach the show and its first frame to be
      // drawn, much longer on a loaded machine, where each screenshot's
      // redraw takes longer too and holds the engine's threads back: enough
      // frames to reach into the dissolve there.
      tap(W / 2, H / 2, false)};
  std::vector<std::string> frames;
  for (int i = 0; i < 48; i++) frames.push_back("mid" + std::to_string(i));
  for (const std::string &frame : frames) steps.push_back({"0 screenshot %s/" + frame + ".png"});
  steps.push_back({"0 wait idle 30000", "0 screenshot %s/second.png"});
  // A swipe to the right goes back to the first slide, and is no tap. The
  // engine merges moves queued together, so the finger's moves are spaced
  // as a person's are: each is handled before the next.
  std::vector<std::string> swipe = {"0 touch down 0 300 400"};
  for (int x = 400; x <= 800; x += 100) {
    swipe.push_back("0 touch move 0 " + std::to_string(x) + " 400");
    swipe.push_back("0 wait idle 5000");
  }
  swipe.push_back("0 touch up 0 800 400");
  swipe.push_back("0 wait idle 30000");
  swipe.push_back("0 screenshot %s/back.png");
  steps.push_back(swipe);
  for (int i = 0; i < 10; i++) steps.push_back(tap(100, 100)); // slides 2 to 10, then the end screen
  steps.push_back({"0 screenshot %s/end.png"});
  steps.push_back(tap(W / 2, H / 2));
  steps.push_back({"0 screenshot %s/after.png", "0 exit"});
  ViewerRun run = runSteps(folder, steps);
  ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  EXPECT_EQ(OpenHarness_findings(run.out), "") << run.out;
  EXPECT_EQ(OpenHarness_linesWith(run.out, {"top bar action"}), (std::vector<std::string>{"top bar action 122"}))
      << run.out;

  OpenHarness_Image first = shot(folder, "first"), second = shot(folder, "second"), end = shot(folder, "end"),
                    after = shot(folder, "after"), back = shot(folder, "back");
  // A 4:3 slide fills the height, centred between black bars; the chrome is gone.
  EXPECT_EQ(count(first, 0, 0, 100, H, black), 100 * H);
  EXPECT_EQ(count(first, W - 100, 0, W, H, black), 100 * H);
  EXPECT_GT(count(first, 200, 100, W - 200, H - 100, light), 500000);
  // The tap showed the second slide.
  EXPECT_GT(differing(first, second), 1000);
  int part = 0;
  for (const std::string &name : frames) {
    OpenHarness_Image mid = shot(folder, name);
    if (mid.width == W) part = std::max(part, between(mid, first, second));
  }
  EXPECT_GT(part, 200) << "no frame of the dissolve between the two slides";
  // The backward swipe showed the first slide again.
  EXPECT_LT(differing(first, back), 50) << "the swipe did not go back to the first slide";
  EXPECT_GT(differing(second, back), 1000);
  // The end screen: black but for its message across the middle.
  EXPECT_EQ(count(end, 0, 0, W, 300, black), W * 300);
  EXPECT_EQ(count(end, 0, 500, W, H, black), W * 300);
  EXPECT_GT(count(end, 0, 350, W, 450, light), 200);
  // Out of the show: the document view with its surround again.
  EXPECT_TRUE(OpenHarness_nearColour(after.at(20, H / 2), Surround));
  keep(folder, {"first", "second", "back", "end", "after"});
  keep(folder, frames);
  KeldaTest_dropFolder(folder);
}

TEST(FileViewerSlideshow, HelpOpensTheHelpDocument) {
  fs::path folder = makeFolder();
  if (folder.empty()) GTEST_SKIP() << "no corpus";
  std::vector<std::vector<std::string>> steps = {
      {"0 wait idle 120000"}, tap(W / 2, BarY), tap(File, BarY), tap(Help, PopupY),
      {"0 wait idle 60000", "0 screenshot %s/help.png", "0 exit"}};
  ViewerRun run = runSteps(folder, steps);
  ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  EXPECT_EQ(OpenHarness_findings(run.out), "") << run.out;
  EXPECT_EQ(OpenHarness_linesWith(run.out, {"top bar action"}), (std::vector<std::string>{"top bar action 119"}))
      << run.out;
  std::vector<std::string> loaded = OpenHarness_linesWith(run.out, {"FileViewer: loaded"});
  ASSERT_EQ(loaded.size(), 2u) << run.out;
  EXPECT_NE(loaded[1].find("help.mcf/help.pdf"), std::string::npos) << loaded[1];
  // The guide's first page: dark heading and lines on a white page.
  OpenHarness_Image help = shot(folder, "help");
  EXPECT_GT(count(help, 0, 0, W, H, light), 200000);
  EXPECT_GT(count(help, 0, 0, W, H, dark), 2000);
  // The deck's slide strip went with the deck: the surround shows at the right.
  EXPECT_TRUE(OpenHarness_nearColour(help.at(W - 40, H / 2), Surround)) << std::hex << help.at(W - 40, H / 2);
  keep(folder, {"help"});
  KeldaTest_dropFolder(folder);
}

} // namespace
