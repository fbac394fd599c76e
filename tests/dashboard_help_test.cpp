// What a new user meets on the dashboard's help page and in the save-as
// chooser, through the host's own entry, headless on the default 1024 x 768
// screen, each screenshot after the application's idle report. Online help
// and Support hand their web addresses to the system's launcher (a stand-in
// on PATH that says what it was given); with no launcher on PATH the tap
// answers with a message naming the address instead of doing nothing. The
// big help tile at the top of the help page opens the help document. The
// save-as chooser of a user without a Documents folder opens on the home
// folder, its Cancel and Save options showing their signs, and Save writes
// the document there.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "libraries/core/tests/support/test_folder.h"
#include "tests/made_documents.h"
#include "tests/open_harness.h"
#include "tests/viewer_run.h"

namespace fs = std::filesystem;

namespace {

// The help page is the carousel's first: its heading tile in the middle of
// the carousel, its actions (online help, getting started, support) in
// the row under it.
const int HeadingX = 512, HeadingY = 195, ActionY = 405, OnlineHelpX = 170, SupportX = 852;
// The message sheet that slides up to the bottom of the screen, light on
// the dashboard's dark ground.
const int SheetX = 300, SheetY = 690;

double grey(uint32_t c) { return ((c & 0xFF) + (c >> 8 & 0xFF) + (c >> 16 & 0xFF)) / 3.0; }

struct Script {
  std::string text = "0 wait idle 60000\n";
  void tap(int x, int y) {
    std::string at = std::to_string(x) + " " + std::to_string(y);
    text += "0 touch down 0 " + at + "\n0 touch up 0 " + at + "\n0 wait idle 30000\n";
  }
  void shot(const fs::path &png) { text += "0 screenshot " + png.string() + "\n"; }
};

class DashboardHelp : public ::testing::Test {
protected:
  void SetUp() override {
    char pattern[] = "/tmp/kelda-dashboard-help-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder = pattern;
    root = folder / "files";
    fs::create_directories(root / "home" / ".config" / "kelda");
    fs::create_directories(folder / "bin");
  }
  void TearDown() override { KeldaTest_dropFolder(folder); }
  ViewerRun run(const Script &script, const std::string &path, const std::vector<std::string> &args = {}) {
    std::ofstream(folder / "script") << script.text << "0 exit\n";
    std::vector<std::string> all = {"--headless", "--script", (folder / "script").string()};
    all.insert(all.end(), args.begin(), args.end());
    ViewerRun r = ViewerRun_exec(KELDA_START_VIEWER, all,
                                 {"HOME=/home", "TZ=UTC", "PATH=" + path, "KELDA_DIRECTORY=" + root.string(),
                                  std::string("KELDA_DIRECTORY_RO=") + KELDA_RESOURCE_DIR});
    EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0) << r.out;
    EXPECT_EQ(OpenHarness_findings(r.out), "") << r.out;
    EXPECT_EQ(r.out.find("still busy when the wait for idle ended"), std::string::npos) << r.out;
    return r;
  }
  OpenHarness_Image png(const std::string &name, const ViewerRun &r) {
    OpenHarness_Image image;
    EXPECT_TRUE(OpenHarness_readPng((folder / name).string(), &image)) << name << "\n" << r.out;
    return image;
  }
  fs::path folder, root;
};

TEST_F(DashboardHelp, OnlineHelpAndSupportOpenTheirPagesOrSaySoWithoutABrowser) {
  // The system's launcher: says what it was asked to open.
  std::ofstream(folder / "bin" / "xdg-open") << "#!/bin/sh\necho \"launched $1\"\n";
  fs::permissions(folder / "bin" / "xdg-open", fs::perms::owner_all);
  fs::create_directories(folder / "nobin");
  struct Case {
    int x;
    const char *shot;
    const char *address; // the start of the address the tile opens
  };
  const Case cases[] = {{OnlineHelpX, "online", "http://docs.kelda.invalid/docs/user-guide/"},
                        {SupportX, "support", "http://docs.kelda.invalid/support"}};
  for (const Case &c : cases) {
    for (bool launcher : {true, false}) {
      SCOPED_TRACE(std::string(c.shot) + (launcher ? " with a launcher" : " without one"));
      std::string name = std::string(c.shot) + (launcher ? "-launched.png" : "-refused.png");
      Script s;
      s.tap(c.x, ActionY);
      s.shot(folder / name);
      ViewerRun r = run(s, (folder / (launcher ? "bin" : "nobin")).string());
      OpenHarness_Image image = png(name, r);
      if (launcher) {
        EXPECT_EQ(OpenHarness_count(r.out, std::string("launched ") + c.address), 1) << r.out;
        EXPECT_EQ(OpenHarness_count(r.out, "launched "), 1) << r.out;
        // The launcher took it: no message, the dashboard's dark ground.
        EXPECT_LT(grey(image.at(SheetX, SheetY)), 100.0);
        EXPECT_LT(grey(image.at(40, SheetY)), 100.0);
      } else {
        // The tap answers: the sheet stands at the bottom, over the tiles.
        EXPECT_GT(grey(image.at(SheetX, SheetY)), 200.0);
        EXPECT_GT(grey(image.at(40, SheetY)), 200.0);
      }
    }
  }
}

TEST_F(DashboardHelp, TheBigHelpTileOpensTheHelpDocument) {
  Script s;
  s.tap(HeadingX, HeadingY);
  s.shot(folder / "help.png");
  ViewerRun r = run(s, (folder / "bin").string());
  EXPECT_EQ(OpenHarness_count(r.out, "FileViewer: loaded file://resource/help.mcf/help.pdf"), 1) << r.out;
  // The document's page in the middle of the screen, where the dashboard's
  // dark carousel stood.
  OpenHarness_Image help = png("help.png", r);
  EXPECT_TRUE(OpenHarness_nearColour(help.at(512, 400), 0xFFFFFF)) << std::hex << help.at(512, 400);
  EXPECT_TRUE(OpenHarness_nearColour(help.at(700, 300), 0xFFFFFF)) << std::hex << help.at(700, 300);
}

// Getting started opens the bundled guide with its slide strip down the
// right edge: each slide's number stands in the strip left of its
// thumbnail, none over the thumbnail (where it hid the first letters of
// the slide's title).
TEST_F(DashboardHelp, TheGuidesSlideNumbersStandBesideTheirThumbnails) {
  const int GettingStartedX = 512, StripX = 864;
  const uint32_t Slide = 0xEFF3FF, Number = 0x8C9AA5; // a slide's ground, a number's label
  Script s;
  s.tap(GettingStartedX, ActionY);
  s.shot(folder / "guide.png");
  ViewerRun r = run(s, (folder / "bin").string());
  EXPECT_EQ(OpenHarness_count(r.out, "FileViewer: loaded file://resource/help.mcf/getting-started.pptx"), 1) << r.out;
  OpenHarness_Image guide = png("guide.png", r);
  ASSERT_EQ(guide.width, 1024);
  // The thumbnails: runs of rows holding the slide's ground in the strip,
  // each with the columns it spans.
  struct Thumb {
    int x0 = 1 << 30, x1 = -1, y0 = -1, y1 = -1;
  };
  std::vector<Thumb> thumbs;
  bool in = false;
  for (int y = 56; y < guide.height; y++) {
    int first = -1, last = -1;
    for (int x = StripX + 4; x < guide.width; x++)
      if (OpenHarness_nearColour(guide.at(x, y), Slide)) {
        if (first < 0) first = x;
        last = x;
      }
    bool slide = last - first > 60;
    if (slide && !in) thumbs.push_back(Thumb{}), thumbs.back().y0 = y;
    if (slide) {
      Thumb &t = thumbs.back();
      t.x0 = std::min(t.x0, first), t.x1 = std::max(t.x1, last), t.y1 = y;
    }
    in = slide;
  }
  ASSERT_EQ(thumbs.size(), 4u);
  // A number's label: a solid block of its colour (the thumbnails' grey
  // type is no block). The first slide's stands on the highlight's own
  // colour, so that the second slide's thumbnail gives the strip's left
  // edge of the thumbnails.
  auto label = [&](int x, int y) {
    for (int j = -2; j <= 2; j++)
      for (int i = -2; i <= 2; i++)
        if (!OpenHarness_nearColour(guide.at(x + i, y + j), Number)) return false;
    return true;
  };
  const int left = thumbs[1].x0;
  for (size_t i = 0; i < thumbs.size(); i++) {
    SCOPED_TRACE("slide " + std::to_string(i + 1));
    const Thumb &t = thumbs[i];
    int over = 0, beside = 0;
    for (int y = t.y0 + 2; y <= t.y1 - 2; y++)
      for (int x = StripX + 2; x < guide.width - 2; x++)
        if (label(x, y)) (x >= left && x <= t.x1 ? over : beside)++;
    EXPECT_EQ(over, 0) << "a number over the thumbnail at " << left << "," << t.y0;
    if (i > 0) EXPECT_GT(beside, 20) << "no number beside the thumbnail";
  }
}

TEST_F(DashboardHelp, SaveAsWithoutADocumentsFolderOpensOnHomeAndSavesThere) {
  // The document at the file folder's top; the home folder has no
  // Documents.
  std::ofstream(root / "letter.docx", std::ios::binary)
      << MadeDocuments_wordPackage("<w:p><w:r><w:t>A letter to save elsewhere</w:t></w:r></w:p>");
  // The bar, its file option, the popup's save-as option; then the blade's
  // save option.
  const int BarY = 20, File = 144, PopupY = 90, SaveAsX = 122, BladeY = 676, CancelX = 325, SaveX = 698;
  Script s;
  s.text = "0 wait idle 120000\n";
  s.tap(512, BarY);
  s.tap(File, BarY);
  s.tap(SaveAsX, PopupY);
  s.shot(folder / "chooser.png");
  s.tap(SaveX, BladeY);
  s.shot(folder / "saved.png");
  ViewerRun r = run(s, (folder / "bin").string(), {"letter.docx"});
  EXPECT_FALSE(fs::exists(root / "home" / "Documents"));
  // Saved into the home folder, the document's own text.
  fs::path saved = root / "home" / "letter.docx";
  ASSERT_TRUE(fs::exists(saved)) << r.out;
  std::string xml = ViewerRun_output("/usr/bin/unzip -p '" + saved.string() + "' word/document.xml");
  EXPECT_NE(xml.find("A letter to save elsewhere"), std::string::npos) << xml;
  // The chooser lists nothing in home (its one folder, .config, is hidden
  // as every name that starts with a dot), and its Cancel and Save options
  // show their signs (white strokes on the tile).
  OpenHarness_Image chooser = png("chooser.png", r);
  EXPECT_TRUE(OpenHarness_nearColour(chooser.at(200, 220), chooser.at(200, 400))) << std::hex << chooser.at(200, 220);
  for (int x : {CancelX, SaveX}) {
    int sign = 0;
    for (int y = BladeY - 20; y <= BladeY + 20; y++)
      for (int dx = -20; dx <= 20; dx++) sign += grey(chooser.at(x + dx, y)) > 220;
    EXPECT_GT(sign, 40) << "option at " << x;
  }
}

// The guide opened from Getting started is fitted beside its slide strip
// and stands below the top bar, as when it is opened directly, and a tap on
// a slide in the strip shows that slide there. The deck loaded and was
// fitted before the strip narrowed the document area and before the page
// grid held its slides: the fit was made for the whole width, its moves
// centred the empty grid off the column (a tap then showed slide 4 half way
// down), and the slides stood from the top of the screen, under the bar.
TEST_F(DashboardHelp, ASlideTappedInTheGuidesStripIsTheSlideShownBesideTheStrip) {
  const int GettingStartedX = 512, ThumbX = 955, SecondThumbY = 235, SlideX = 840;
  // The bar's bottom edge, and a 4:3 slide fitted to the 864 px beside the
  // strip.
  const int BarBottom = 56, SlideHeight = 648;
  const uint32_t Slide = 0xEFF3FF;
  Script s;
  s.tap(GettingStartedX, ActionY);
  s.shot(folder / "open.png");
  s.tap(ThumbX, SecondThumbY);
  s.shot(folder / "second.png");
  ViewerRun r = run(s, (folder / "bin").string());
  EXPECT_EQ(OpenHarness_count(r.out, "FileViewer: loaded file://resource/help.mcf/getting-started.pptx"), 1) << r.out;
  std::vector<std::string> zooms = OpenHarness_linesWith(r.out, {"FileViewer: zoom "});
  ASSERT_FALSE(zooms.empty()) << r.out;
  EXPECT_EQ(zooms.back(), "FileViewer: zoom 821b") << r.out;
  std::vector<std::string> pages = OpenHarness_linesWith(r.out, {"FileViewer: page "});
  ASSERT_FALSE(pages.empty()) << r.out;
  EXPECT_EQ(pages.back(), "FileViewer: page 2/4") << r.out;
  // Each screenshot: one slide from the bar's edge down to its own bottom
  // edge, then the document's ground.
  for (const char *name : {"open.png", "second.png"}) {
    SCOPED_TRACE(name);
    OpenHarness_Image image = png(name, r);
    ASSERT_EQ(image.width, 1024);
    ASSERT_EQ(image.height, 768);
    int bottom = BarBottom + 4;
    while (bottom < image.height && OpenHarness_nearColour(image.at(SlideX, bottom), Slide)) bottom++;
    EXPECT_NEAR(bottom, BarBottom + SlideHeight, 3) << "the slide's bottom edge";
  }
}

} // namespace
