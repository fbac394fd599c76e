// The UI gallery run headless: the runtime comes up in order, scripted
// input reaches the UI-event sinks, the "runtime" screen shows the
// framework's colour with its band, rotated on demand, and exit takes the
// runtime down in reverse.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/open_harness.h"
#include "tests/viewer_run.h"

namespace {

bool near(uint32_t got, uint32_t want) { return OpenHarness_nearColour(got, want); }

TEST(UiGallery, RuntimeScreenTakesInputAndRotates) {
  char dir[] = "/tmp/ui-gallery-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string folder = dir;
  std::string script = folder + "/script";
  FILE *f = fopen(script.c_str(), "w");
  ASSERT_NE(f, nullptr);
  fprintf(f,
          "4000 touch down 0 10 20\n"
          "4100 touch up 0 10 20\n"
          "4200 key down 97\n"
          "4300 key down 0xF052\n"
          "4400 key up 0xF052\n"
          "4800 screenshot %s/upright.png\n"
          "+700 rotate 90\n"
          "+1700 screenshot %s/turned.png\n"
          "+1000 exit\n",
          folder.c_str(), folder.c_str());
  fclose(f);
  ViewerRun run = ViewerRun_exec(KELDA_GALLERY_VIEWER, {"--headless", "--script", script},
                                 {"KELDA_GALLERY=runtime"});
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  EXPECT_EQ(run.out.find("Sanitizer"), std::string::npos) << run.out;

  std::vector<std::string> want = {
      "Runtime: Registry", "Runtime: UE2Event", "Runtime: ComponentManager", "Runtime: UIEvents",
      "Runtime: Screen", "Runtime: System", "Runtime: DocumentManager", "Runtime: AnimationEngine",
      "Runtime: DataProviderManager", "Runtime: ApplicationManager", "Runtime: UE2Client",
      "Gallery: screen runtime",
      "Gallery: pointer 0 10 20", "Gallery: pointer 2 10 20",
      "Gallery: key 97 1",
      "Gallery: key 65537 1", // the up arrow as the UI's cursor key
      "Gallery: key 65537 0",
      "Runtime: UE2Client down", "Runtime: ApplicationManager down",
      "Runtime: DataProviderManager down", "Runtime: AnimationEngine down",
      "Runtime: DocumentManager down",
      "Runtime: System down",
      "Runtime: Screen down", "Runtime: UIEvents down", "Runtime: ComponentManager down",
      "Runtime: UE2Event down", "Runtime: Registry down"};
  EXPECT_EQ(OpenHarness_linesWith(run.out, {"Runtime: ", "Gallery: "}), want) << run.out;

  OpenHarness_Image upright, turned;
  ASSERT_TRUE(OpenHarness_readPng(folder + "/upright.png", &upright)) << run.out;
  ASSERT_TRUE(OpenHarness_readPng(folder + "/turned.png", &turned)) << run.out;
  // Landscape first: the framework's grey over the band along the bottom
  // sixth (16-bit pixels keep five or six bits of each channel).
  EXPECT_GT(upright.width, upright.height);
  for (const OpenHarness_Image *png : {&upright, &turned}) {
    int w = png->width, h = png->height;
    EXPECT_TRUE(near(png->at(w / 2, h / 2), 0x808080u)) << std::hex << png->at(w / 2, h / 2);
    EXPECT_TRUE(near(png->at(w / 2, h - h / 6 - 3), 0x808080u));
    EXPECT_TRUE(near(png->at(w / 2, h - h / 6 + 3), 0x204080u)) << std::hex << png->at(w / 2, h - 3);
    EXPECT_TRUE(near(png->at(1, h - 2), 0x204080u));
  }
  // A quarter turn makes the screen portrait; the band follows the
  // screen's new bottom edge.
  EXPECT_LT(turned.width, turned.height);
  EXPECT_EQ(turned.width, upright.height);
  if (getenv("KELDA_GALLERY_KEEP") == nullptr) std::filesystem::remove_all(folder);
}

} // namespace
