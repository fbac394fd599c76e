// The UI gallery's "selection" screen run headless: a text range shows a
// handle standing above its start, one hanging below its end and the drag
// tail down to the scrap handle; a rotatable box shows its four corner
// handles and the rotation handle, and no more.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "libraries/core/tests/support/test_folder.h"
#include "tests/open_harness.h"
#include "tests/viewer_run.h"

namespace {

const uint32_t HandleColour = 0x1A73E8;

struct Probe {
  int x, y;
  bool handle; // the handle's colour is there (for the drag tail, a thin translucent line: blue over the page)
  const char *what;
};

bool shows(uint32_t c, const char *what) {
  if (std::string(what) == "drag tail") return (int)(c & 0xFF) > (int)(c >> 16 & 0xFF) + 50;
  return OpenHarness_nearColour(c, HandleColour);
}

void checkScreen(const char *kind, const std::vector<Probe> &probes) {
  char dir[] = "/tmp/ui-gallery-selection-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string folder = dir, shot = folder + "/" + kind + ".png", path = folder + "/script";
  FILE *f = fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  // The handles fly in for 200 ms; the screen stays busy until they land.
  fprintf(f, "0 wait idle 60000\n+500 wait idle 20000\n+0 screenshot %s\n+100 exit\n", shot.c_str());
  fclose(f);
  ViewerRun run = ViewerRun_exec(KELDA_GALLERY_VIEWER, {"--headless", "--script", path},
                                 {"KELDA_GALLERY=selection", std::string("KELDA_GALLERY_SELECTION=") + kind,
                                  "KELDA_DIRECTORY=" + folder,
                                  std::string("KELDA_DIRECTORY_RO=") + KELDA_RESOURCE_DIR});
  ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  EXPECT_EQ(OpenHarness_findings(run.out), "") << run.out;
  std::vector<std::string> lines = OpenHarness_linesWith(run.out, {"Gallery: selection "});
  for (std::string &l : lines) l.erase(0, l.find("Gallery: selection ") + 19);
  // Shown, handles wanted, not a caret.
  ASSERT_EQ(lines, (std::vector<std::string>{"state 17", "ready"})) << run.out;
  OpenHarness_Image image;
  ASSERT_TRUE(OpenHarness_readPng(shot, &image)) << run.out;
  for (const Probe &p : probes)
    EXPECT_EQ(shows(image.at(p.x, p.y), p.what), p.handle)
        << kind << ": " << p.what << " at " << p.x << "," << p.y;
  KeldaTest_dropFolder(folder);
}

TEST(UiGallerySelection, ARangeShowsItsTwoHandlesAndTheDragTail) {
  // The range runs from (300, 200) to (520, 236); its anchor is (410, 250).
  checkScreen("range", {{300, 192, true, "start handle above the start"},
                        {300, 208, false, "nothing below the start"},
                        {520, 244, true, "end handle below the end"},
                        {520, 228, false, "nothing above the end"},
                        {520, 192, false, "no third corner"},
                        {300, 244, false, "no fourth corner"},
                        {410, 280, true, "drag tail"},
                        {410, 322, true, "scrap handle"}});
}

TEST(UiGallerySelection, ARotatableBoxShowsFourCornersAndTheRotationHandle) {
  // The box runs from (300, 300) to (560, 460).
  checkScreen("box", {{300, 292, true, "first corner"},
                      {560, 468, true, "opposite corner"},
                      {560, 292, true, "third corner"},
                      {300, 468, true, "fourth corner"},
                      {430, 292, true, "rotation handle"},
                      {430, 490, true, "drag tail"},
                      {365, 292, false, "nothing between the handles"}});
}

} // namespace
