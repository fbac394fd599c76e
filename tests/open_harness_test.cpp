// The open harness end to end. On the test viewer over the framework, with
// the tests' blocks agent: a file it claims is loaded, laid out and drawn;
// files no agent claims, files that are not there and a file its agent
// refuses each end in their load code. Through the application: a text
// file is shown and the others end in the error the application reports.
// Every run shuts down with its memory returned and no sanitizer finding.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "libraries/core/agent_list.h"
#include "libraries/files/file.h"
#include "tests/open_harness.h"

namespace fs = std::filesystem;

namespace {

bool near(uint32_t a, uint32_t b) {
  for (int s = 0; s < 24; s += 8) {
    int d = (int)((a >> s) & 255) - (int)((b >> s) & 255);
    if (d > 12 || d < -12) return false;
  }
  return true;
}

class OpenHarness : public ::testing::Test {
protected:
  void SetUp() override {
    char tmpl[] = "/tmp/kelda-open-test-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override { fs::remove_all(dir); }
  std::string write(const std::string &name, const std::string &text) {
    std::ofstream(dir + "/" + name, std::ios::binary) << text;
    return dir + "/" + name;
  }
  std::string dir;
};

// A page of 3 x 2 inches with a red band and a blue square, at the
// screen's 170 dpi with the page's top-left corner at the screen's.
TEST_F(OpenHarness, AClaimedFileIsLoadedLaidOutAndDrawn) {
  std::string path = write("page one#1.blocks", // a name the URL must escape
                           "kelda-test-blocks\n"
                           "width:3in; height:2in; background-color:#ffffff\n"
                           "display:block; height:0.5in; background-color:#ff0000\n"
                           "display:block; margin-left:1in; width:0.5in; height:0.5in; background-color:#0000ff\n");
  OpenHarness_Options framework;
  framework.framework = true;
  OpenHarness_Result r = OpenHarness_open(path, framework);
  ASSERT_TRUE(r.ran) << r.output;
  ASSERT_TRUE(r.framework);
  // The engine the viewer's own entry started: a document engine and the
  // five placeholder pictures.
  EXPECT_NE(r.output.find("ViewGlue: engine 1 5"), std::string::npos) << r.output;
  EXPECT_EQ(r.loadCode, 0) << r.output;
  EXPECT_EQ(r.exitStatus, 0) << r.output;
  EXPECT_TRUE(r.clean) << r.findings << r.output;
  OpenHarness_Image page;
  ASSERT_TRUE(OpenHarness_readPng(r.png, &page)) << r.output;
  EXPECT_EQ(page.width, 640);
  EXPECT_EQ(page.height, 480);
  struct Probe {
    int x, y;
    uint32_t colour;
  } probes[] = {{5, 5, 0xFF0000},     {505, 80, 0xFF0000}, {5, 90, 0xFFFFFF},  {175, 90, 0x0000FF},
                {250, 165, 0x0000FF}, {165, 120, 0xFFFFFF}, {500, 330, 0xFFFFFF}, {600, 400, 0x808080}};
  for (const Probe &p : probes)
    EXPECT_TRUE(near(page.at(p.x, p.y), p.colour)) << p.x << "," << p.y << " " << std::hex << page.at(p.x, p.y);
}

// Each failure is the load's outcome: the engine shuts down cleanly after
// it, and the viewer's exit status says the file did not load.
TEST_F(OpenHarness, FailedLoadsReportTheirCode) {
  struct Case {
    const char *name;
    bool exists;
    std::string text;
    long code;
  } cases[] = {
      {"plain.bin", true, std::string("\x01\x02 not a format any agent here claims\n"), AgentList_Err_Unrecognised},
      {"missing.blocks", false, "", File_Err_Open},
      {"large.blocks", true, "kelda-test-blocks\n" + std::string(70 * 1024, 'x') + "\n", Error_BadArgument},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = c.exists ? write(c.name, c.text) : dir + "/" + c.name;
    OpenHarness_Options framework;
    framework.framework = true;
    OpenHarness_Result r = OpenHarness_open(path, framework);
    ASSERT_TRUE(r.ran) << r.output;
    EXPECT_EQ(r.loadCode, c.code) << r.output;
    EXPECT_EQ(r.exitStatus, 3) << r.output; // the file it was asked to open did not load
    EXPECT_TRUE(r.clean) << r.findings << r.output;
    EXPECT_FALSE(r.png.empty()) << r.output; // the screen without a document
  }
}

// Through the application: a text file is the document the viewer is
// invoked on and shows as a page; a file that is not there and one no
// agent claims end in the error the application reports, and the viewer
// still ends cleanly.
TEST_F(OpenHarness, TheApplicationShowsAFileOrReportsItsError) {
  std::string text;
  for (int i = 0; i < 30; i++) text += "Line " + std::to_string(i) + " of a note opened by the application.\n";
  struct Case {
    const char *name;
    bool exists;
    std::string text;
    bool loads;
  } cases[] = {
      {"note.txt", true, text, true},
      {"missing.txt", false, "", false},
      {"plain.bin", true, std::string("\x01\x02\x03 not a format any agent claims\n"), false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = c.exists ? write(c.name, c.text) : dir + "/" + c.name;
    OpenHarness_Result r = OpenHarness_open(path);
    ASSERT_TRUE(r.ran) << r.output;
    EXPECT_FALSE(r.framework);
    EXPECT_EQ(r.loadCode == 0, c.loads) << r.loadCode << "\n" << r.output;
    EXPECT_EQ(r.exitStatus, c.loads ? 0 : 3) << r.output;
    EXPECT_TRUE(r.clean) << r.findings << r.output;
    OpenHarness_Image screen;
    ASSERT_TRUE(OpenHarness_readPng(r.png, &screen)) << r.output;
    EXPECT_EQ(screen.width, 640);
    EXPECT_EQ(screen.height, 480);
    // The note's page: white paper at the middle of the screen; a failed
    // load's error sheet: light across the foot of the screen, where the
    // page's surround is dark.
    if (c.loads) EXPECT_EQ(screen.at(320, 300), 0xFFFFFFu);
    uint32_t foot = screen.at(100, 460);
    bool light = (foot >> 16) > 200 && ((foot >> 8) & 255) > 200 && (foot & 255) > 200;
    EXPECT_EQ(light, !c.loads) << std::hex << foot;
  }
}

// Many files in one application, each invoked in turn: a file that fails
// shows its error and the next one still opens, with its own screen.
TEST_F(OpenHarness, EachFileOfABatchOpensInTurn) {
  write("first.txt", "The first note.\n");
  write("broken.bin", std::string("\x01\x02\x03 not a format any agent claims\n"));
  write("last.txt", "The last note.\n");
  OpenHarness_Batch b = OpenHarness_openEach(dir, {{"first.txt", "", ""}, {"broken.bin", "", ""}, {"last.txt", "", ""}}, true);
  ASSERT_TRUE(b.ran) << b.output;
  EXPECT_TRUE(b.clean) << b.findings << b.output;
  ASSERT_EQ(b.files.size(), 3u);
  const long want[] = {0, -1, 0}; // -1: any error
  for (size_t i = 0; i < 3; i++) {
    const OpenHarness_Opened &o = b.files[i];
    SCOPED_TRACE(o.name);
    ASSERT_TRUE(o.ended) << o.trace << b.output;
    if (want[i] == 0) {
      EXPECT_EQ(o.loadCode, 0) << o.trace;
      OpenHarness_Image screen;
      EXPECT_TRUE(OpenHarness_readPng(o.png, &screen)) << o.trace;
    } else {
      EXPECT_NE(o.loadCode, 0) << o.trace;
      EXPECT_TRUE(o.png.empty());
    }
  }
}

// A viewer's file folder is a copy: the files of the folders named (not
// their sub-folders), writable as a person's own documents are even when
// the originals are not, and gone once the copy is.
TEST_F(OpenHarness, ACopyHoldsTheFolderFilesWritableAndGoesWithIt) {
  fs::create_directories(dir + "/pdf/nested");
  write("pdf/a.pdf", "%PDF-1.4\n");
  write("pdf/nested/b.pdf", "%PDF-1.4\n");
  write("top.txt", "not asked for\n");
  fs::permissions(dir + "/pdf/a.pdf", fs::perms::owner_read);
  std::string copied;
  {
    OpenHarness_Copy copy(dir, {"pdf"});
    ASSERT_FALSE(copy.folder.empty());
    copied = copy.folder;
    EXPECT_TRUE(fs::is_regular_file(copied + "/pdf/a.pdf"));
    EXPECT_NE(fs::status(copied + "/pdf/a.pdf").permissions() & fs::perms::owner_write, fs::perms::none);
    EXPECT_FALSE(fs::exists(copied + "/pdf/nested"));
    EXPECT_FALSE(fs::exists(copied + "/top.txt"));
  }
  EXPECT_FALSE(fs::exists(copied));
  EXPECT_TRUE(fs::is_regular_file(dir + "/pdf/a.pdf"));
  // A folder that is not there is no copy.
  OpenHarness_Copy none(dir, {"missing"});
  EXPECT_TRUE(none.folder.empty());
}

// The whole-screen counts the sweeps check pixels with: a 4 x 3 picture of
// white with a black pixel at (1, 1), one a step from white at (2, 1) and a
// red one at (3, 2).
TEST(OpenHarnessCounts, CountPixelsOfABoxAndTheDifferencesOfTwoPictures) {
  OpenHarness_Image white;
  white.width = 4, white.height = 3;
  white.rgb.assign(4 * 3 * 3, 255);
  OpenHarness_Image image = white;
  auto set = [&](int x, int y, uint32_t c) {
    uint8_t *p = &image.rgb[((size_t)y * 4 + x) * 3];
    p[0] = (uint8_t)(c >> 16), p[1] = (uint8_t)(c >> 8), p[2] = (uint8_t)c;
  };
  set(1, 1, 0x000000);
  set(2, 1, 0xF7F7F7);
  set(3, 2, 0xFF0000);
  const struct {
    int x0, y0, x1, y1, step, notNearWhite, black;
  } boxes[] = {{0, 0, 4, 3, 1, 2, 1},   {1, 1, 2, 2, 1, 1, 1},   {2, 1, 4, 3, 1, 1, 0},
               {0, 0, 4, 3, 2, 0, 1},   {-5, -5, 9, 9, 1, 2, 1}, {3, 0, 3, 3, 1, 0, 0}};
  for (const auto &b : boxes) {
    SCOPED_TRACE(testing::Message() << b.x0 << "," << b.y0 << " to " << b.x1 << "," << b.y1 << " step " << b.step);
    EXPECT_EQ(OpenHarness_countNotNear(image, 0xFFFFFF, b.x0, b.y0, b.x1, b.y1, b.step), b.notNearWhite);
    EXPECT_EQ(OpenHarness_countExactly(image, 0x000000, b.x0, b.y0, b.x1, b.y1), b.black);
  }
  EXPECT_EQ(OpenHarness_countDiffering(image, white), 2);
  EXPECT_EQ(OpenHarness_countDiffering(image, white, 2), 1);
  EXPECT_EQ(OpenHarness_countDiffering(image, image), 0);
  // Counting ends with the row that passes past: the count is exact up to it.
  EXPECT_EQ(OpenHarness_countDiffering(image, white, 0, 0), 1);
  EXPECT_EQ(OpenHarness_countDiffering(image, white, 0, 1), 2);
  EXPECT_EQ(OpenHarness_countDiffering(image, white, 2, 0), 1);
  OpenHarness_Image other = white;
  other.width = 3, other.height = 4;
  EXPECT_EQ(OpenHarness_countDiffering(image, other), 12);
}

} // namespace
