// The file viewer's start-up choices: the layout size a screen gets, the
// busy placeholder's path, the splash picture per screen, the splash
// layout and the version label.
#include <gtest/gtest.h>

#include <string>

#include "app/fileviewer/fileviewer_app.h"
#include "libraries/platform/memory/pal_mem.h"

namespace {

AlienScreenConfiguration screen(int w, int h, unsigned dpi, int physicalHeight = -1) {
  AlienScreenConfiguration c = {};
  c.quarelScreenWidth = w;
  c.quarelScreenHeight = h;
  c.physicalScreenWidth = w;
  c.physicalScreenHeight = physicalHeight < 0 ? h : physicalHeight;
  c.pixelsPerThousandInchesWidth = dpi * 1000;
  c.pixelsPerThousandInchesHeight = dpi * 1000;
  return c;
}

std::string take(char *text) {
  std::string s = text != nullptr ? text : "(null)";
  Pal_Mem_free(text);
  return s;
}

TEST(FileViewerStart, LayoutSizeFromTheScreen) {
  const struct {
    int w, h;
    unsigned dpi;
    int want;
  } rows[] = {
      {1024, 768, 96, 600},  {1024, 600, 170, 600}, {480, 800, 240, 480}, {1280, 800, 300, 480},
      {1440, 900, 300, 600}, {320, 240, 160, 240},  {480, 320, 160, 320}, {640, 430, 160, 320},
  };
  for (const auto &r : rows) {
    AlienScreenConfiguration c = screen(r.w, r.h, r.dpi);
    EXPECT_EQ(UE2FileViewer_layoutSize(&c, &c), r.want) << r.w << "x" << r.h << "@" << r.dpi;
  }
  // A screen 430 high whose panel is 480 high gets the 480 layout.
  AlienScreenConfiguration tall = screen(640, 430, 160, 480);
  EXPECT_EQ(UE2FileViewer_layoutSize(&tall, &tall), 480);
  EXPECT_STREQ(UE2FileViewer_themePackage(600), "carbon-blue-tablet.mcf");
  EXPECT_STREQ(UE2FileViewer_themePackage(480), "carbon-blue-480.mcf");
}

TEST(FileViewerStart, BusyPlaceholderJoinsWithOneSlash) {
  EXPECT_EQ(take(UE2FileViewer_busyPlaceholder("/res/", 480)), "res/carbon-blue-480.mcf/busy-background.png");
  EXPECT_EQ(take(UE2FileViewer_busyPlaceholder("/res", 480)), "res/carbon-blue-480.mcf/busy-background.png");
  EXPECT_EQ(take(UE2FileViewer_busyPlaceholder("", 600)), "/carbon-blue-tablet.mcf/busy-background.png");
}

TEST(FileViewerSplash, PictureForTheScreen) {
  const char *p = "/r/carbon-blue-tablet.mcf/splash-screen-portrait.jpg";
  const char *l = "/r/carbon-blue-tablet.mcf/splash-screen-landscape.jpg";
  EXPECT_EQ(take(UE2FileViewerApp_splashPicture(p, l, 768, 1024)),
            "/r/carbon-blue-tablet.mcf/xga-splash-screen-portrait.jpg");
  EXPECT_EQ(take(UE2FileViewerApp_splashPicture(p, l, 1024, 768)),
            "/r/carbon-blue-tablet.mcf/xga-splash-screen-landscape.jpg");
  EXPECT_EQ(take(UE2FileViewerApp_splashPicture(p, l, 1024, 600)), l);
  EXPECT_EQ(take(UE2FileViewerApp_splashPicture(p, l, 600, 1024)), p);
  EXPECT_EQ(take(UE2FileViewerApp_splashPicture(p, l, 600, 600)), p);
}

TEST(FileViewerSplash, LayoutScalesOnlyOutsideEightyFiveToHundred) {
  UE2FileViewerApp_SplashLayout out;
  // Needs 90 %: stays at its natural size.
  UE2FileViewerApp_splashLayout(900, 540, 1, 1000, 600, 100, 20, 80, 10, 6, &out);
  EXPECT_EQ(out.scaled, 0);
  EXPECT_EQ(out.width, 1000);
  EXPECT_EQ(out.originX, 500);
  // Needs 50 %: half its size, origin at a quarter of the natural size.
  UE2FileViewerApp_splashLayout(500, 300, 1, 1000, 600, 100, 20, 80, 10, 6, &out);
  EXPECT_EQ(out.scaled, 1);
  EXPECT_EQ(out.width, 500);
  EXPECT_EQ(out.height, 300);
  EXPECT_EQ(out.originX, 250);
  EXPECT_EQ(out.originY, 150);
  EXPECT_EQ(out.x, 250);
  EXPECT_EQ(out.y, 150);
  EXPECT_EQ(out.versionX, 10);
  EXPECT_EQ(out.versionY, 300 - 20 - 6);
  EXPECT_EQ(out.noticeX, 100 + 20);
  // A portrait picture on a landscape screen at 0° lays out as 270°.
  UE2FileViewerApp_splashLayout(1024, 600, 1, 600, 1024, 100, 20, 80, 10, 6, &out);
  EXPECT_EQ(out.rotation, 4);
  EXPECT_EQ(out.degrees, 270);
  EXPECT_EQ(out.scaled, 0);
  EXPECT_EQ(out.versionX, 1024 - 20 - 6);
  EXPECT_EQ(out.versionY, 600 - 100 - 10);
  EXPECT_EQ(out.noticeY, 600 - 100 - 10 - 80 - 10);
  // Larger than the picture on both sides: scaled up.
  UE2FileViewerApp_splashLayout(2000, 1200, 1, 1000, 600, 100, 20, 80, 10, 6, &out);
  EXPECT_EQ(out.scaled, 1);
  EXPECT_EQ(out.width, 2000);
  // 180°: labels along the top, right-aligned.
  UE2FileViewerApp_splashLayout(1000, 600, 3, 1000, 600, 100, 20, 80, 10, 6, &out);
  EXPECT_EQ(out.versionX, 1000 - 100 - 10);
  EXPECT_EQ(out.noticeX, 1000 - 100 - 10 - 80 - 10);
  EXPECT_EQ(out.versionY, 6 + 20);
}

TEST(FileViewerSplash, VersionLabelNeedsItsNameAndAnAtSign) {
  const struct {
    const char *text, *want;
  } rows[] = {
      {"KELDA-VERSION-01Kelda Viewer@1.0.0@2026-12@core", "Kelda Viewer 1.0.0"},
      {"KELDA-VERSION-01Viewer@2.1", "Viewer 2.1"},
      {"KELDA-VERSION-01", ""},           // no 17th character
      {"short@1@2", ""},                  // the "@" comes before the 17th character
      {"KELDA-VERSION-01Viewer", ""},     // no "@" at all
      {"KELDA-VERSION-01A very long product name indeed@9.9.9@", "A very long product name indeed"},
      {nullptr, ""},
  };
  for (const auto &r : rows) {
    char out[32];
    memset(out, 'x', sizeof out);
    UE2FileViewerApp_splashVersion(r.text, out);
    EXPECT_STREQ(out, r.want) << (r.text != nullptr ? r.text : "null");
  }
}

} // namespace
