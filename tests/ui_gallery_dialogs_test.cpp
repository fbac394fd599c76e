// The UI gallery's "dialogs" screen run headless: a message dialog of
// three buttons and the find-and-replace dialog side by side, and the
// viewer's question built from its resource file under them, each centred
// in its place. KELDA_KEEP_SHOTS keeps the
// screenshot's folder; KELDA_VIEW_PNG names a folder for a copy to look at.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/open_harness.h"
#include "tests/viewer_run.h"

namespace gallery_dialogs {

namespace fs = std::filesystem;

std::vector<std::string> dialogLines(const std::string &out) {
  std::vector<std::string> lines = OpenHarness_linesWith(out, {"Gallery: dialogs "});
  for (std::string &line : lines) line.erase(0, line.find("Gallery: dialogs ") + 17);
  return lines;
}

// Reads "W H" after a trace line's name.
bool sizeOf(const std::vector<std::string> &lines, const std::string &name, int *w, int *h) {
  for (const std::string &l : lines)
    if (l.rfind(name + " ", 0) == 0) return sscanf(l.c_str() + name.size() + 1, "%d %d", w, h) == 2;
  return false;
}

TEST(UiGalleryDialogs, MessageReplaceAndResourceDialogsAsAPersonSeesThem) {
  char dir[] = "/tmp/ui-gallery-dialogs-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string folder = dir;
  fs::copy(std::string(KELDA_SOURCE_DIR) + "/tests/data/dialogs", folder + "/dialogs", fs::copy_options::recursive);
  fs::copy_file(std::string(KELDA_SOURCE_DIR) + "/app/fileviewer/resources/model/fileviewer-dialog.rsc",
                folder + "/dialogs/fileviewer-dialog.rsc");
  const int W = 1280, H = 900, Half = W / 2, Top = 2 * H / 3;
  // A first run finds the dialogs' sizes; the taps go to their buttons.
  std::string script = "4000 wait idle 20000\n"
                       "+0 screenshot " + folder + "/dialogs.png\n"
                       "+500 exit\n";
  FILE *f = fopen((folder + "/script").c_str(), "w");
  ASSERT_NE(f, nullptr);
  fputs(script.c_str(), f);
  fclose(f);
  ViewerRun run = ViewerRun_exec(KELDA_GALLERY_VIEWER,
                                 {"--headless", "--size", std::to_string(W) + "x" + std::to_string(H), "--script",
                                  folder + "/script"},
                                 {"KELDA_GALLERY=dialogs", "KELDA_DIRECTORY=" + folder});
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  EXPECT_EQ(run.out.find("Sanitizer"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("failed"), std::string::npos) << run.out;
  std::vector<std::string> lines = dialogLines(run.out);
  ASSERT_FALSE(lines.empty()) << run.out;
  EXPECT_EQ(lines.back(), "ready") << run.out;
  int mw = 0, mh = 0, rw = 0, rh = 0, qw = 0, qh = 0;
  ASSERT_TRUE(sizeOf(lines, "message", &mw, &mh)) << run.out;
  ASSERT_TRUE(sizeOf(lines, "replace", &rw, &rh)) << run.out;
  ASSERT_TRUE(sizeOf(lines, "resource", &qw, &qh)) << run.out;
  // The message: 360 of content in a border of 16 each side; the replace
  // dialog taller than it, its two labels and fields over the buttons.
  EXPECT_EQ(mw, 360 + 32);
  EXPECT_GT(rh, mh);
  EXPECT_EQ(qh, 150);

  OpenHarness_Image png;
  ASSERT_TRUE(OpenHarness_readPng(folder + "/dialogs.png", &png)) << run.out;
  ASSERT_EQ(png.width, W);
  // Each dialog's body is light against the dark window, centred in its
  // third; the corners of the thirds stay dark.
  auto light = [&](uint32_t c) { return ((c >> 16 & 0xFF) + (c >> 8 & 0xFF) + (c & 0xFF)) / 3 > 200; };
  EXPECT_TRUE(light(png.at(Half / 2, (Top - mh) / 2 + 8))) << std::hex << png.at(Half / 2, (Top - mh) / 2 + 8);
  EXPECT_TRUE(light(png.at(Half + Half / 2, (Top - rh) / 2 + 8)));
  EXPECT_TRUE(light(png.at(W / 2, Top + (H / 3 - qh) / 2 + 8)));
  EXPECT_FALSE(light(png.at(5, 5)));
  EXPECT_FALSE(light(png.at(W - 5, Top - 5)));
  // The message dialog's row of buttons under its text.
  EXPECT_FALSE(light(png.at(Half / 2, (Top + mh) / 2 - 16 - 8 - 28)));
  // The texts are dark on the light bodies: the message over its buttons,
  // the replace dialog's heading over its search field.
  auto darkIn = [&](int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; y++)
      for (int x = x0; x < x1; x++) {
        uint32_t c = png.at(x, y);
        n += ((c >> 16 & 0xFF) + (c >> 8 & 0xFF) + (c & 0xFF)) / 3 < 100;
      }
    return n;
  };
  EXPECT_GT(darkIn(Half / 2 - mw / 2, (Top - mh) / 2, Half / 2 + mw / 2, Top / 2), 40);
  EXPECT_GT(darkIn(Half + Half / 2 - rw / 2, (Top - rh) / 2, Half + Half / 2 + rw / 2, (Top - rh) / 2 + 44), 40);

  const char *keep = getenv("KELDA_VIEW_PNG");
  if (keep != nullptr) fs::copy_file(folder + "/dialogs.png", fs::path(keep) / "dialogs.png",
                                     fs::copy_options::overwrite_existing);
  if (getenv("KELDA_KEEP_SHOTS") == nullptr) fs::remove_all(folder);
}

} // namespace gallery_dialogs
