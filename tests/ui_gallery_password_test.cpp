// The UI gallery's "password" screen run headless over a protected corpus
// PDF (RC4, user password "view"): the engine's question for the password
// reaches the application's input request, whose answer opens the
// document; a wrong answer brings the question back, and giving it up
// leaves the document unopened.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "libraries/core/tests/support/test_folder.h"
#include "tests/open_harness.h"
#include "tests/viewer_run.h"

namespace {

const char *File = "enc-R3,V2,U=view,O=master.pdf";

struct Opened {
  ViewerRun run;
  std::vector<std::string> lines;
};

Opened open(const std::string &folder, const char *password) {
  std::string script = "4000 wait idle 20000\n"
                       "+0 screenshot " + folder + "/open.png\n"
                       "+1000 exit\n";
  std::string path = folder + "/script";
  FILE *f = fopen(path.c_str(), "w");
  if (f != nullptr) {
    fputs(script.c_str(), f);
    fclose(f);
  }
  Opened r;
  OpenHarness_Copy copy(KELDA_CORPUS_DIR, {"pdf"}); // the viewer writes into its file folder
  r.run = ViewerRun_exec(KELDA_GALLERY_VIEWER, {"--headless", "--script", path},
                         {"KELDA_GALLERY=password", "KELDA_DIRECTORY=" + copy.folder + "/pdf",
                          std::string("KELDA_GALLERY_FILE=") + File,
                          std::string("KELDA_GALLERY_PASSWORD=") + password});
  r.lines = OpenHarness_linesWith(r.run.out, {"Gallery: password "});
  for (std::string &l : r.lines) l.erase(0, l.find("Gallery: password ") + 18);
  return r;
}

TEST(UiGalleryPassword, TheInputRequestAnswersTheDocumentsPassword) {
  struct stat st;
  if (stat((std::string(KELDA_CORPUS_DIR) + "/pdf/" + File).c_str(), &st) != 0)
    GTEST_SKIP() << "the corpus is absent";
  std::string folder = KeldaTest_makeFolder("ui-gallery-password-");
  ASSERT_NE(folder, "");

  Opened right = open(folder, "view");
  EXPECT_TRUE(WIFEXITED(right.run.status) && WEXITSTATUS(right.run.status) == 0) << right.run.out;
  EXPECT_EQ(right.run.out.find("Sanitizer"), std::string::npos) << right.run.out;
  EXPECT_EQ(right.run.out.find("failed"), std::string::npos) << right.run.out;
  EXPECT_EQ(right.lines, (std::vector<std::string>{"ready", "asked default=-", "answered", "loaded pages 30"}))
      << right.run.out;
  OpenHarness_Image png;
  ASSERT_TRUE(OpenHarness_readPng(folder + "/open.png", &png)) << right.run.out;
  // The label says so: white words on its dark band.
  int white = 0;
  for (int y = 10; y < 90; y++)
    for (int x = 20; x < 700; x++) white += OpenHarness_nearColour(png.at(x, y), 0xFFFFFF) ? 1 : 0;
  EXPECT_GT(white, 1500);
  EXPECT_TRUE(OpenHarness_nearColour(png.at(900, 15), 0x263238));

  Opened wrong = open(folder, "guess");
  EXPECT_TRUE(WIFEXITED(wrong.run.status) && WEXITSTATUS(wrong.run.status) == 0) << wrong.run.out;
  ASSERT_GE(wrong.lines.size(), 6u) << wrong.run.out;
  EXPECT_EQ(std::vector<std::string>(wrong.lines.begin(), wrong.lines.begin() + 5),
            (std::vector<std::string>{"ready", "asked default=-", "answered", "asked default=-", "answered"}))
      << wrong.run.out;
  EXPECT_EQ(wrong.lines[5].compare(0, 6, "error "), 0) << wrong.run.out;
  KeldaTest_dropFolder(folder);
}

} // namespace
