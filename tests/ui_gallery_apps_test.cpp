// The UI gallery's "apps" screen run headless: the gallery is a UE2
// application with its model, theme and strings; a rotation reaches its
// resize handler with the new size, the on-screen keyboard gives the
// active rectangle, the switch key changes the foreground application, and
// the French locale gives French strings.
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

bool has(const std::vector<std::string> &lines, const std::string &line) {
  for (const std::string &l : lines)
    if (l == line) return true;
  return false;
}

bool near(uint32_t got, uint32_t want) { return OpenHarness_nearColour(got, want); }

struct AppsRun {
  std::string folder;
  ViewerRun result;
  std::vector<std::string> lines;
};

AppsRun runApps(const char *locale, const std::string &events) {
  AppsRun r;
  char dir[] = "/tmp/ui-gallery-apps-XXXXXX";
  EXPECT_NE(mkdtemp(dir), nullptr);
  r.folder = dir;
  std::string script = r.folder + "/script";
  FILE *f = fopen(script.c_str(), "w");
  EXPECT_NE(f, nullptr);
  std::string text = events;
  for (size_t at; (at = text.find("$DIR")) != std::string::npos;) text.replace(at, 4, r.folder);
  fputs(text.c_str(), f);
  fclose(f);
  // The engine's folder holds a copy of the gallery's resources.
  std::filesystem::copy(std::string(KELDA_SOURCE_DIR) + "/tests/data/gallery", r.folder + "/gallery",
                        std::filesystem::copy_options::recursive);
  r.result = ViewerRun_exec(KELDA_GALLERY_VIEWER, {"--headless", "--script", script},
                            {"KELDA_GALLERY=apps", "KELDA_DIRECTORY=" + r.folder,
                             "KELDA_GALLERY_RESOURCES=/gallery", std::string("KELDA_GALLERY_LOCALE=") + locale});
  EXPECT_TRUE(WIFEXITED(r.result.status) && WEXITSTATUS(r.result.status) == 0) << r.result.out;
  EXPECT_EQ(r.result.out.find("Sanitizer"), std::string::npos) << r.result.out;
  r.lines = OpenHarness_linesWith(r.result.out, {"Gallery: apps "});
  return r;
}

TEST(UiGalleryApps, TheGalleryRunsAsAnApplication) {
  AppsRun r = runApps("en-gb",
                  "4000 screenshot $DIR/upright.png\n"
                  "+500 rotate 90\n"
                  "+1500 screenshot $DIR/turned.png\n"
                  "+500 keyboard show\n"
                  "+1500 screenshot $DIR/keyboard.png\n"
                  "+500 key down s\n"
                  "+600 key up s\n"
                  "+1000 key down a\n"
                  "+1200 key down 0xE001\n"
                  "+1300 key up 0xE001\n"
                  "+1800 exit\n");
  const std::vector<std::string> &lines = r.lines;
  // Model, theme and strings, then both applications start, the second
  // last and in front.
  std::vector<std::string> first(lines.begin(), lines.begin() + std::min<size_t>(lines.size(), 9));
  EXPECT_EQ(first, (std::vector<std::string>{
                       "Gallery: apps string 1 Gallery", "Gallery: apps string 2 Hello, applications",
                       "Gallery: apps model 640 64 200",
                       "Gallery: apps definition BEGIN;id=1;position=0,0;size=-100,-100:window",
                       "Gallery: apps gallery start", "Gallery: apps gallery foreground",
                       "Gallery: apps second start", "Gallery: apps second foreground",
                       "Gallery: apps gallery background"}))
      << r.result.out;
  // The rotation reaches the resize handler with the portrait size.
  bool resized = false;
  for (const std::string &l : lines)
    if (l.rfind("Gallery: apps resize 2 ", 0) == 0) {
      int w = 0, h = 0, rotation = 0;
      ASSERT_EQ(sscanf(l.c_str(), "Gallery: apps resize 2 %dx%d %d", &w, &h, &rotation), 3) << l;
      EXPECT_LT(w, h) << l;
      EXPECT_GE(rotation, 1) << l; // the host turns the screen by its size
      resized = true;
    }
  EXPECT_TRUE(resized) << r.result.out;
  EXPECT_TRUE(has(lines, "Gallery: apps string 3 Turned to 90 degrees")) << r.result.out;
  // The keyboard and the active rectangle above it.
  EXPECT_TRUE(has(lines, "Gallery: apps keyboard 1 1")) << r.result.out;
  bool rectangle = false;
  for (const std::string &l : lines) rectangle = rectangle || l.rfind("Gallery: apps rectangle ", 0) == 0;
  EXPECT_TRUE(rectangle) << r.result.out;
  // The switch key (on key-down) brings the gallery back in front; its
  // key-up and other keys go to the main panel.
  // The screenshot key is taken on key-up: its key-down goes to the panel.
  std::vector<std::string> last(lines.end() - std::min<size_t>(lines.size(), 6), lines.end());
  EXPECT_EQ(last, (std::vector<std::string>{"Gallery: apps gallery foreground", "Gallery: apps second background",
                                            "Gallery: apps key 115 0", "Gallery: apps key 97 1",
                                            "Gallery: apps key 57345 1",
                                            "Gallery: apps screenshot screengrab.bmp"}))
      << r.result.out;
  // A picture of the screen as it stands (portrait now).
  FILE *bmp = fopen((r.folder + "/screengrab.bmp").c_str(), "rb");
  ASSERT_NE(bmp, nullptr);
  unsigned char header[54] = {};
  EXPECT_EQ(fread(header, 1, sizeof header, bmp), sizeof header);
  fclose(bmp);
  EXPECT_EQ(header[0], 'B');
  EXPECT_EQ(header[1], 'M');
  int bw = header[18] | header[19] << 8, bh = header[22] | header[23] << 8;
  EXPECT_LT(bw, bh);

  OpenHarness_Image upright, turned, keyboard;
  ASSERT_TRUE(OpenHarness_readPng(r.folder + "/upright.png", &upright)) << r.result.out;
  ASSERT_TRUE(OpenHarness_readPng(r.folder + "/turned.png", &turned)) << r.result.out;
  ASSERT_TRUE(OpenHarness_readPng(r.folder + "/keyboard.png", &keyboard)) << r.result.out;
  EXPECT_GT(upright.width, upright.height);
  EXPECT_LT(turned.width, turned.height);
  for (const OpenHarness_Image *png : {&upright, &turned, &keyboard}) {
    int w = png->width, h = png->height;
    // The model's window colour in the middle, the band at the top: its
    // colour 0xE0A020 shaded by the theme's alpha 200 over black.
    EXPECT_TRUE(near(png->at(w / 2, h / 2), 0x3060a0u)) << std::hex << png->at(w / 2, h / 2);
    EXPECT_TRUE(near(png->at(w / 2, 2), 0xB07E19u)) << std::hex << png->at(w / 2, 2);
  }
  // The keyboard's part of the screen is grey.
  EXPECT_TRUE(near(keyboard.at(keyboard.width / 2, keyboard.height - 2), 0x808080u))
      << std::hex << keyboard.at(keyboard.width / 2, keyboard.height - 2);
  if (getenv("KELDA_GALLERY_KEEP") == nullptr) std::filesystem::remove_all(r.folder);
}

TEST(UiGalleryApps, TheFrenchLocaleGivesFrenchStrings) {
  AppsRun r = runApps("fr-fr", "4000 rotate 90\n5000 exit\n");
  EXPECT_TRUE(has(r.lines, "Gallery: apps string 1 Galerie")) << r.result.out;
  EXPECT_TRUE(has(r.lines, "Gallery: apps string 2 Bonjour, applications")) << r.result.out;
  EXPECT_TRUE(has(r.lines, "Gallery: apps string 3 Tournée de 90 degrés")) << r.result.out;
  std::filesystem::remove_all(r.folder);
}

} // namespace
