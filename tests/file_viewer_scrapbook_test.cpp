// A word dragged into the scrapbook and out again through the host's entry,
// headless, on a copy of the corpus's docx/sample.docx on a phone-sized
// screen (480 x 800): a double tap selects "Aenean", the selection blade's
// scrapbook option brings up the scrapbook blade, and the selection's scrap
// handle dragged onto the blade cuts the word out of the document into the
// scrapbook: its picture on the left page, its text on the right. The
// picture dragged up into the second paragraph pastes the word where it is
// let go (the caret stands a drag tail above the finger). The changes are
// saved on the way out and read back by python-docx. KELDA_OPEN_KEEP keeps
// the screenshots for a person to look at.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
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

const uint32_t LeftPage = 0xEFE7D2, RightPage = 0xFBF6E9;

// Dark pixels (text) in a box of the screenshot.
int ink(const OpenHarness_Image &png, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = y0; y <= y1; y++)
    for (int x = x0; x <= x1; x++) n += ((png.at(x, y) & 0xFF) < 0x80);
  return n;
}

TEST(FileViewerScrapbook, AWordDraggedIntoTheScrapbookAndOutAgain) {
  fs::path source = fs::path(KELDA_CORPUS_DIR) / "docx/sample.docx";
  if (access(source.c_str(), R_OK) != 0) GTEST_SKIP() << "no corpus";
  char dir[] = "/tmp/kelda-fvscrap-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  fs::path folder = dir;
  fs::copy_file(source, folder / "sample.docx");
  chmod((folder / "sample.docx").c_str(), 0644);
  // The lines after the viewer first settled (the document loaded, the top
  // bar hidden), each dt after the one before.
  ViewerScript events("wait idle 120000");
  auto at = [&](int dt, const std::string &what) { events.at(dt, what); };
  auto tap = [&](int dt, int x, int y) { events.tap(dt, x, y); };
  auto drag = [&](int x0, int y0, int x1, int y1) {
    at(500, "touch down 0 " + std::to_string(x0) + " " + std::to_string(y0));
    for (int i = 1; i <= 12; i++)
      at(80, "touch move 0 " + std::to_string(x0 + (x1 - x0) * i / 12) + " " + std::to_string(y0 + (y1 - y0) * i / 12));
    at(300, "touch up 0 " + std::to_string(x1) + " " + std::to_string(y1));
  };
  auto shoot = [&](const char *name) {
    at(1500, "wait idle 60000");
    at(0, "screenshot " + (folder / name).string());
  };
  // "Aenean" on the first paragraph's second line; the selection blade's
  // scrapbook option is its last.
  tap(0, 168, 190);
  tap(100, 168, 190);
  shoot("selected.png");
  tap(300, 432, 708);
  shoot("book.png");
  // The scrap handle hangs under the word; the blade's left page is below.
  drag(160, 259, 148, 707);
  shoot("dropped.png");
  // The picture taken up until the caret, 60 above the finger, stands
  // before "sodales" on the second paragraph's third line (y 292 to 304).
  drag(122, 698, 213, 358);
  shoot("pasted.png");
  // Leaving asks whether to keep the changes: "Save" is the sheet's right
  // button. The script then runs out, and the host's second exit request
  // must neither ask again nor keep the application from ending once saved.
  at(0, "exit");
  at(0, "wait idle 20000");
  at(0, "screenshot " + (folder / "ask.png").string());
  tap(0, 393, 763);
  std::string script = (folder / "script").string();
  EXPECT_TRUE(events.write(script));
  // Bounded: a viewer that never hears it may end waits for ever.
  ViewerRun run = ViewerRun_exec("/usr/bin/timeout", {"300", KELDA_START_VIEWER, "--headless", "--size", "480x800",
                                                      "--script", script, "sample.docx"},
                                 {"KELDA_DIRECTORY=" + folder.string(),
                                  std::string("KELDA_DIRECTORY_RO=") + KELDA_RESOURCE_DIR});
  // Ended by itself, once saved (timeout's status 124 otherwise).
  ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  EXPECT_EQ(OpenHarness_findings(run.out), "") << run.out;

  OpenHarness_Image book, dropped, pasted, selected;
  ASSERT_TRUE(OpenHarness_readPng((folder / "selected.png").string(), &selected));
  ASSERT_TRUE(OpenHarness_readPng((folder / "book.png").string(), &book));
  ASSERT_TRUE(OpenHarness_readPng((folder / "dropped.png").string(), &dropped));
  ASSERT_TRUE(OpenHarness_readPng((folder / "pasted.png").string(), &pasted));
  // The open book on the bottom edge, empty until the drop.
  EXPECT_TRUE(OpenHarness_nearColour(book.at(30, 780), LeftPage));
  EXPECT_TRUE(OpenHarness_nearColour(book.at(450, 780), RightPage));
  EXPECT_EQ(ink(book, 20, 620, 460, 780), 0);
  // After the drop: the word's picture on the left page, its text on the
  // right; the first paragraph's second line changed as the word left it.
  EXPECT_GT(ink(dropped, 20, 620, 230, 780), 20);
  EXPECT_GT(ink(dropped, 250, 620, 460, 780), 20);
  int moved = 0;
  for (int y = 185; y <= 200; y++)
    for (int x = 70; x <= 410; x++) moved += selected.at(x, y) != dropped.at(x, y);
  EXPECT_GT(moved, 100);
  // The picture is back at rest after the drag out, the scrap still kept,
  // and the word is in the line where it was dropped (a caret placed
  // upside down would put it in the last paragraph).
  EXPECT_GT(ink(pasted, 20, 620, 230, 780), 20);
  int changed = 0;
  for (int y = 292; y <= 304; y++)
    for (int x = 70; x <= 410; x++) changed += dropped.at(x, y) != pasted.at(x, y);
  EXPECT_GT(changed, 100);

  // Saved: the word left the first paragraph and stands before "sodales".
  bool docx = system("/usr/bin/python3 -c 'import docx' 2>/dev/null") == 0;
  std::string check = "/usr/bin/python3 -c \"import docx,sys; p=[x.text for x in docx.Document(sys.argv[1]).paragraphs]; "
                      "ok=len(p)==3 and 'Aenean non' not in p[0] and 'posuere. non ante.' in p[0] and "
                      "'scelerisque Aenean sodales,' in p[1] and 'Aenean' not in p[2]; "
                      "sys.exit(0 if ok else 3)\" " +
                      (folder / "sample.docx").string();
  if (docx) EXPECT_EQ(system(check.c_str()), 0);
  KeldaTest_dropFolder(folder);
  if (!docx) GTEST_SKIP() << "python3-docx is not installed";
}

} // namespace
