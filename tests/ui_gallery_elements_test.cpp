// The UI gallery's "elements" screen run headless through the host's real
// entry: a corpus picture named "res://app/jpeg/cat.jpg" reaches a panel
// through a bitmap and a background element and sizes it, "res://model/"
// resolves against the system model's root, and a name that climbs with
// ".." stays under its root.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>

#include "tests/open_harness.h"
#include "tests/viewer_run.h"

namespace {

TEST(UiGalleryElements, CorpusPictureOnAPanelThroughResourceNames) {
  std::string corpus = KELDA_CORPUS_DIR;
  if (!std::filesystem::exists(corpus + "/jpeg/cat.jpg")) GTEST_SKIP() << "corpus absent";
  corpus = std::filesystem::canonical(corpus).string();
  char dir[] = "/tmp/ui-gallery-elements-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string folder = dir;
  std::string script = folder + "/script";
  FILE *f = fopen(script.c_str(), "w");
  ASSERT_NE(f, nullptr);
  fprintf(f,
          "3900 wait idle 30000\n"
          "+100 screenshot %s/shown.png\n"
          "+500 exit\n",
          folder.c_str());
  fclose(f);
  std::string root = "file://root" + corpus + "/";
  ViewerRun run = ViewerRun_exec(KELDA_GALLERY_VIEWER, {"--headless", "--script", script},
                                 {"KELDA_GALLERY=elements", "KELDA_GALLERY_RESOURCES=" + root});
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  EXPECT_EQ(run.out.find("Sanitizer"), std::string::npos) << run.out;
  EXPECT_EQ(OpenHarness_count(run.out, "Gallery: elements ready"), 1) << run.out;
  // The picture came through the "res" name: 320 × 240, ready, no error;
  // the panel took its size plus the padding on each side.
  EXPECT_NE(run.out.find("Gallery: elements path res://root" + corpus + "/jpeg/cat.jpg"), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("Gallery: elements picture 320x240 status d error 0 panel 332x252"), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("Gallery: elements inside res://root" + corpus + "/etc/passwd"), std::string::npos)
      << run.out;
  size_t model = run.out.find("Gallery: elements model res://");
  EXPECT_NE(model, std::string::npos) << run.out;
  if (model != std::string::npos)
    EXPECT_NE(run.out.find("/images/frame.png", model), std::string::npos) << run.out;

  OpenHarness_Image shown;
  ASSERT_TRUE(OpenHarness_readPng(folder + "/shown.png", &shown)) << run.out;
  // The photograph covers the panel the picture sized (40, 40, 332 × 252)
  // and nothing beyond it; it is not flat.
  const uint32_t back = 0x203040;
  EXPECT_TRUE(OpenHarness_nearColour(shown.at(900, 700), back)) << std::hex << shown.at(900, 700);
  EXPECT_FALSE(OpenHarness_nearColour(shown.at(41, 41), back)) << std::hex << shown.at(41, 41);
  EXPECT_FALSE(OpenHarness_nearColour(shown.at(370, 290), back)) << std::hex << shown.at(370, 290);
  EXPECT_TRUE(OpenHarness_nearColour(shown.at(375, 150), back)) << std::hex << shown.at(375, 150);
  EXPECT_TRUE(OpenHarness_nearColour(shown.at(200, 295), back)) << std::hex << shown.at(200, 295);
  uint32_t a = shown.at(100, 100), b = shown.at(300, 250);
  EXPECT_NE(a, b);
  // The alpha picture's panel has its red border.
  EXPECT_TRUE(OpenHarness_nearColour(shown.at(502, 100), 0xE03030)) << std::hex << shown.at(502, 100);
  if (!HasFailure()) std::filesystem::remove_all(folder);
}

} // namespace
