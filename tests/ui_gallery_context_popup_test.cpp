// The UI gallery's "contextpopup" and "scrapbook" screens run headless with
// the viewer's own model: four context popups beside their selections, at
// both window edges, with every name of the currency wheel whole, and the
// scrapbook blade holding a scrap, as a person sees them. KELDA_KEEP_SHOTS keeps the screenshots' folder.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/open_harness.h"
#include "tests/viewer_run.h"

namespace gallery_context_popup {

// The numbers after "<screen> <prefix>" in the run's trace, or none.
std::vector<int> numbers(const std::string &out, const std::string &screen, const std::string &prefix) {
  std::string start = "Gallery: " + screen + " " + prefix;
  for (const std::string &line : OpenHarness_linesWith(out, {start})) {
    std::istringstream in(line.substr(line.find(start) + start.size()));
    std::vector<int> v;
    for (int n; in >> n;) v.push_back(n);
    return v;
  }
  return {};
}

double grey(uint32_t c) { return ((c & 0xFF) + (c >> 8 & 0xFF) + (c >> 16 & 0xFF)) / 3.0; }

// Runs a screen in a window of size and reads its screenshot; the folder
// it ran in.
std::string shoot(const std::string &screen, const std::string &size, ViewerRun *run, OpenHarness_Image *png) {
  char dir[] = "/tmp/ui-gallery-contextpopup-XXXXXX";
  if (mkdtemp(dir) == nullptr) return "";
  std::string folder = dir;
  std::filesystem::copy(std::string(KELDA_SOURCE_DIR) + "/app/fileviewer/resources/model", folder + "/contextpopup",
                        std::filesystem::copy_options::recursive);
  // The controls' pictures, which the model names under the application's
  // own folder.
  std::filesystem::copy(std::string(KELDA_SOURCE_DIR) + "/app/blades/resources/images", folder + "/contextpopup",
                        std::filesystem::copy_options::recursive | std::filesystem::copy_options::skip_existing);
  std::string script = "0 wait idle 30000\n"
                       "+0 screenshot " + folder + "/" + screen + ".png\n"
                       "+100 exit\n";
  std::string path = folder + "/script";
  FILE *f = fopen(path.c_str(), "w");
  if (f == nullptr) return "";
  fputs(script.c_str(), f);
  fclose(f);
  *run = ViewerRun_exec(KELDA_GALLERY_VIEWER, {"--headless", "--size", size, "--script", path},
                        {"KELDA_GALLERY=" + screen, "KELDA_DIRECTORY=" + folder});
  OpenHarness_readPng(folder + "/" + screen + ".png", png);
  return folder;
}

void done(const std::string &folder) {
  if (getenv("KELDA_KEEP_SHOTS") == nullptr) std::filesystem::remove_all(folder);
}

TEST(UiGalleryContextPopup, PopupsStandBesideTheirSelectionsAtBothEdges) {
  ViewerRun run;
  OpenHarness_Image png;
  std::string folder = shoot("contextpopup", "1024x600", &run, &png);
  ASSERT_FALSE(folder.empty());
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  EXPECT_EQ(run.out.find("Sanitizer"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("failed"), std::string::npos) << run.out;
  ASSERT_EQ(png.width, 1024) << run.out;
  struct Expect {
    const char *name;
    int pages;
    bool above;
  } expects[] = {{"text", 1, true}, {"font", 2, true}, {"cells", 3, true}, {"line", 2, true}};
  for (const Expect &x : expects) {
    std::vector<int> p = numbers(run.out, "contextpopup", std::string("popup ") + x.name + " ");
    std::vector<int> s = numbers(run.out, "contextpopup", std::string("selection ") + x.name + " ");
    ASSERT_EQ(p.size(), 5u) << x.name << run.out;
    ASSERT_EQ(s.size(), 4u) << x.name << run.out;
    EXPECT_EQ(p[4], x.pages) << x.name;
    // Inside the window, 10 from its sides, clear of the top area.
    EXPECT_GE(p[0], 10) << x.name;
    EXPECT_LE(p[0] + p[2], 1024 - 10) << x.name;
    EXPECT_GE(p[1], 56) << x.name;
    // Above the selection, the arrow's tip 16 above its top; across it.
    if (x.above) EXPECT_EQ(p[1] + p[3], s[1] - 16) << x.name;
    EXPECT_LT(p[0], s[0] + s[2]) << x.name;
    EXPECT_GT(p[0] + p[2], s[0]) << x.name;
    // The popup's light body shows inside its box.
    EXPECT_GT(grey(png.at(p[0] + 6, p[1] + 6)), 200.0) << x.name;
  }
  // At the edges the popups keep 10 from the side.
  EXPECT_EQ(numbers(run.out, "contextpopup", "popup text ")[0], 10);
  std::vector<int> font = numbers(run.out, "contextpopup", "popup font ");
  ASSERT_EQ(font.size(), 5u);
  EXPECT_EQ(font[0] + font[2], 1024 - 10);
  done(folder);
}

// The cells popup's currency wheel shows every name whole: measured at the
// wheel's own label style, each keeps within 156 pixels, clear of the rims
// of its 175-wide rows.
TEST(UiGalleryContextPopup, EveryCurrencyNameFitsTheWheel) {
  ViewerRun run;
  OpenHarness_Image png;
  std::string folder = shoot("contextpopup", "1024x600", &run, &png);
  ASSERT_FALSE(folder.empty());
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  const std::string start = "Gallery: contextpopup currency ";
  std::vector<std::string> lines = OpenHarness_linesWith(run.out, {start});
  EXPECT_EQ(lines.size(), 23u) << run.out;
  for (const std::string &line : lines) {
    std::istringstream in(line.substr(line.find(start) + start.size()));
    int width = 0, room = 0;
    std::string name;
    ASSERT_TRUE(in >> width >> room) << line;
    std::getline(in >> std::ws, name);
    EXPECT_GT(width, 0) << name;
    EXPECT_LE(width, 156) << name;
    EXPECT_GE(room, 156) << name;
  }
  done(folder);
}

// The text popup's section buttons right of its bold, italic and underline
// keys, the icon beside each deeper page's title (font, number format,
// line colour) and the number-format page's tick box show their pictures:
// a tile in the button's colour with a lighter sign on it, not a plain
// square. Between two buttons the popup's body shows.
TEST(UiGalleryContextPopup, SectionButtonsAndPageIconsShowPictures) {
  ViewerRun run;
  OpenHarness_Image png;
  std::string folder = shoot("contextpopup", "1024x600", &run, &png);
  ASSERT_FALSE(folder.empty());
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  ASSERT_EQ(png.width, 1024) << run.out;
  const uint32_t Button = 0x4FA3E0, PageIcon = 0x4FC3F7, TickBox = 0x546E7A, PopupBody = 0xF2F4F7;
  struct Kind {
    const char *name;
    uint32_t colour;
    int size;
    size_t least;
  } kinds[] = {{"section button", Button, 40, 5}, {"page icon", PageIcon, 20, 3}, {"tick box", TickBox, 18, 1}};
  for (const Kind &k : kinds) {
    std::vector<OpenHarness_Tile> found = OpenHarness_tiles(png, k.colour, k.size);
    EXPECT_GE(found.size(), k.least) << k.name;
    for (const OpenHarness_Tile &tile : found) {
      EXPECT_LT(tile.share, 0.9) << k.name << " at " << tile.l << " " << tile.t;
      int light = 0;
      for (int y = tile.t; y <= tile.b; y++)
        for (int x = tile.l; x <= tile.r; x++) light += grey(png.at(x, y)) > grey(k.colour) + 60.0;
      EXPECT_GT(light, (tile.r - tile.l + 1) * (tile.b - tile.t + 1) / 20) << k.name << " at " << tile.l;
    }
    if (k.colour != Button) continue;
    // The buttons in one row, left to right: the gap between neighbours.
    for (size_t i = 0; i + 1 < found.size(); i++)
      for (size_t j = 0; j < found.size(); j++)
        if (found[j].t == found[i].t && found[j].l > found[i].r && found[j].l - found[i].r < 12) {
          int x = (found[i].r + found[j].l) / 2, y = (found[i].t + found[i].b) / 2;
          EXPECT_TRUE(OpenHarness_nearColour(png.at(x, y), PopupBody)) << "gap at " << x << " " << y;
        }
  }
  done(folder);
}

TEST(UiGalleryContextPopup, TheScrapbookShowsTheScrapOnAnOpenBook) {
  ViewerRun run;
  OpenHarness_Image png;
  std::string folder = shoot("scrapbook", "480x800", &run, &png);
  ASSERT_FALSE(folder.empty());
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  EXPECT_EQ(run.out.find("Sanitizer"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("failed"), std::string::npos) << run.out;
  ASSERT_EQ(png.width, 480) << run.out;
  std::vector<int> blade = numbers(run.out, "scrapbook", "blade ");
  std::vector<int> picture = numbers(run.out, "scrapbook", "picture ");
  std::vector<int> text = numbers(run.out, "scrapbook", "text ");
  ASSERT_EQ(blade.size(), 2u) << run.out;
  ASSERT_EQ(picture.size(), 4u) << run.out;
  ASSERT_EQ(text.size(), 4u) << run.out;
  EXPECT_EQ(blade[0] + blade[1], 800);
  // The picture on the left half, the text on the right, both on the blade.
  EXPECT_LT(picture[0] + picture[2] / 2, 240);
  EXPECT_GE(text[0], 240);
  EXPECT_GE(picture[1], blade[0]);
  EXPECT_GE(text[1], blade[0]);
  // The clip's picture is white paper with dark words, on the shaded left
  // page; the right page is lighter.
  int paper = 0, words = 0;
  for (int y = picture[1]; y < picture[1] + picture[3]; y++)
    for (int x = picture[0]; x < picture[0] + picture[2]; x++) {
      paper += OpenHarness_nearColour(png.at(x, y), 0xFFFFFF);
      words += grey(png.at(x, y)) < 80.0;
    }
  EXPECT_GT(paper, picture[2] * picture[3] / 3);
  EXPECT_GT(words, 500);
  EXPECT_TRUE(OpenHarness_nearColour(png.at(20, blade[0] + 14), 0xEFE7D2));
  EXPECT_TRUE(OpenHarness_nearColour(png.at(460, blade[0] + 14), 0xFBF6E9));
  done(folder);
}

} // namespace gallery_context_popup
