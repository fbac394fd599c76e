// The UI gallery's "formatblades" and "lineblades" screens run headless:
// the align, opacity, cell dimensions and colour picker blades, the line
// thickness, type and capping blades, and the formatting blades (of a
// word-processing document, with the colour and font blades it opens, and
// of a presentation) and the spreadsheet text blade, as a person sees them.
// KELDA_KEEP_SHOTS keeps the screenshots' folder.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/open_harness.h"
#include "tests/viewer_run.h"

namespace gallery_format_blades {

std::vector<std::string> screenLines(const std::string &out, const std::string &screen) {
  std::string prefix = "Gallery: " + screen + " ";
  std::vector<std::string> lines = OpenHarness_linesWith(out, {prefix});
  for (std::string &line : lines) line.erase(0, line.find(prefix) + prefix.size());
  return lines;
}

int channel(uint32_t rgb, int shift) { return (int)((rgb >> shift) & 0xFF); }

// The rows from y0 to y1 (excluded) at x where a light line is drawn.
std::vector<int> lineRows(const OpenHarness_Image &png, int x, int y0, int y1) {
  std::vector<int> rows;
  for (int y = y0; y < y1; y++)
    if (channel(png.at(x, y), 16) > 0x90) rows.push_back(y);
  return rows;
}

// Runs a screen and reads its screenshot; the folder it ran in. With
// viewerModel the screen takes the viewer's own UI model and the controls'
// pictures in place of the gallery's plain colours.
std::string shoot(const std::string &screen, ViewerRun *run, OpenHarness_Image *png, bool viewerModel = false) {
  char dir[] = "/tmp/ui-gallery-blades-XXXXXX";
  if (mkdtemp(dir) == nullptr) return "";
  std::string folder = dir;
  std::filesystem::create_directories(folder + "/formatblades");
  std::filesystem::copy(std::string(KELDA_SOURCE_DIR) + "/tests/data/formatblades", folder + "/formatblades",
                        std::filesystem::copy_options::recursive);
  if (viewerModel) {
    for (const char *from : {"/app/fileviewer/resources/model", "/app/blades/resources/images"})
      std::filesystem::copy(std::string(KELDA_SOURCE_DIR) + from, folder + "/formatblades",
                            std::filesystem::copy_options::recursive |
                                std::filesystem::copy_options::overwrite_existing);
  }
  std::string script = "4000 wait idle 20000\n"
                       "+0 screenshot " + folder + "/" + screen + ".png\n"
                       "+1000 exit\n";
  std::string path = folder + "/script";
  FILE *f = fopen(path.c_str(), "w");
  if (f == nullptr) return "";
  fputs(script.c_str(), f);
  fclose(f);
  *run = ViewerRun_exec(KELDA_GALLERY_VIEWER, {"--headless", "--size", "1024x600", "--script", path},
                        {"KELDA_GALLERY=" + screen, "KELDA_DIRECTORY=" + folder,
                         std::string("KELDA_GALLERY_FORMATBLADES_MODEL=") +
                             (viewerModel ? "fileviewer.model" : "formatblades.model")});
  OpenHarness_readPng(folder + "/" + screen + ".png", png);
  return folder;
}

void done(const std::string &folder) {
  if (getenv("KELDA_KEEP_SHOTS") == nullptr) std::filesystem::remove_all(folder);
}

TEST(UiGalleryFormatBlades, AlignOpacityCellAndColourBlades) {
  ViewerRun run;
  OpenHarness_Image png;
  std::string folder = shoot("formatblades", &run, &png);
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  EXPECT_EQ(run.out.find("Sanitizer"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("failed"), std::string::npos) << run.out;
  EXPECT_EQ(screenLines(run.out, "formatblades"),
            (std::vector<std::string>{"blade Align Blade y 8 h 90", "blade Opacity Slider Blade y 106 h 90",
                                      "blade Cell Dimensions Blade y 204 h 150",
                                      "blade Colour Picker Blade y 362 h 130", "ready"}))
      << run.out;
  ASSERT_EQ(png.width, 1024) << run.out;
  ASSERT_EQ(png.height, 600);
  // Align: centre across and bottom down shown pressed (amber), left not.
  for (int x : {102, 352}) {
    EXPECT_GT(channel(png.at(x, 52), 16), 0xE0) << x << " " << std::hex << png.at(x, 52);
    EXPECT_GT(channel(png.at(x, 52), 8), 0xA0) << x << " " << std::hex << png.at(x, 52);
  }
  EXPECT_LT(channel(png.at(40, 52), 16), 0x80) << std::hex << png.at(40, 52);
  // The merge button shows its pressed picture (amber) from the model.
  uint32_t merge = png.at(984, 52);
  EXPECT_GT(channel(merge, 16), 0xE0) << std::hex << merge;
  EXPECT_GT(channel(merge, 8), 0xA0) << std::hex << merge;
  // Opacity at 70 %: the thumb seven tenths along, not at three tenths.
  EXPECT_EQ(png.at(643, 150), 0xFFFFFFu);
  EXPECT_NE(png.at(300, 150), 0xFFFFFFu);
  // Cell sizes: the width's thumb further left than the height's.
  EXPECT_EQ(png.at(370, 248), 0xFFFFFFu);
  EXPECT_NE(png.at(370, 310), 0xFFFFFFu);
  EXPECT_EQ(png.at(472, 310), 0xFFFFFFu);
  // The colour picker's swatch #0070C0 under its opacity slider.
  uint32_t blue = png.at(372, 452);
  EXPECT_GT(channel(blue, 0), 0xB0) << std::hex << blue;
  EXPECT_LT(channel(blue, 16), 0x20) << std::hex << blue;
  done(folder);
}

TEST(UiGalleryFormatBlades, LineThicknessTypeAndCappingBlades) {
  ViewerRun run;
  OpenHarness_Image png;
  std::string folder = shoot("lineblades", &run, &png);
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  EXPECT_EQ(run.out.find("Sanitizer"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("failed"), std::string::npos) << run.out;
  EXPECT_EQ(screenLines(run.out, "lineblades"),
            (std::vector<std::string>{"blade LineThicknessBlade y 8 h 170", "blade LineTypeBlade y 186 h 170",
                                      "blade LineCappingBlade y 364 h 170", "ready"}))
      << run.out;
  ASSERT_EQ(png.width, 1024) << run.out;
  // Thickness: 1 pt, 1.5 pt (the chosen row, centred) and 2.25 pt drawn
  // two, three and four rows thick.
  EXPECT_EQ(lineRows(png, 500, 40, 66), (std::vector<int>{52, 53}));
  EXPECT_EQ(lineRows(png, 500, 66, 114), (std::vector<int>{91, 92, 93}));
  EXPECT_EQ(lineRows(png, 500, 114, 150), (std::vector<int>{131, 132, 133, 134}));
  // The solid line chosen in the type wheel; a cap wheel on each half.
  EXPECT_EQ(lineRows(png, 500, 250, 290).size(), 3u);
  EXPECT_EQ(lineRows(png, 300, 430, 470).size(), 3u);
  EXPECT_EQ(lineRows(png, 800, 430, 470).size(), 3u);
  EXPECT_EQ(lineRows(png, 512, 430, 470).size(), 0u); // the gap between them
  done(folder);
}

TEST(UiGalleryFormatBlades, LineBladesWithTheViewersOwnPictures) {
  ViewerRun run;
  OpenHarness_Image png;
  std::string folder = shoot("lineblades", &run, &png, true);
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  EXPECT_EQ(run.out.find("Sanitizer"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("failed"), std::string::npos) << run.out;
  ASSERT_EQ(png.width, 1024) << run.out;
  // Between the samples the wheel's own dark shows, not a grey behind
  // each sample's clear picture; the drum's shade darkens the wheel's top
  // edge.
  uint32_t wheel = png.at(500, 60), edge = png.at(30, 24);
  EXPECT_LT(channel(wheel, 16) + channel(wheel, 8) + channel(wheel, 0), 0x60 * 3) << std::hex << wheel;
  EXPECT_LT(channel(edge, 0), channel(wheel, 0) - 0x10) << std::hex << edge << " " << wheel;
  // The chosen row's band, ruled top and bottom in a brighter blue.
  uint32_t rule = png.at(500, 88), band = png.at(500, 100);
  EXPECT_GT(channel(rule, 0), channel(band, 0) + 0x40) << std::hex << rule << " " << band;
  EXPECT_GT(channel(band, 0), channel(wheel, 0) + 0x30) << std::hex << band << " " << wheel;
  // The type wheel's row under the solid line is dashed: light and dark
  // alternate along it.
  int changes = 0;
  for (int x = 40; x < 980; x++)
    changes += (channel(png.at(x, 356), 16) > 0x90) != (channel(png.at(x + 1, 356), 16) > 0x90);
  EXPECT_GT(changes, 20);
  // The round cap at the start of the first capping row, over the wheel.
  EXPECT_GT(channel(png.at(80, 444), 16), 0x90) << std::hex << png.at(80, 444);
  EXPECT_LT(channel(png.at(30, 444), 16), 0x40) << std::hex << png.at(30, 444);
  done(folder);
}

TEST(UiGalleryFormatBlades, CellSizesInTheirFieldsWithTheViewersOwnPictures) {
  ViewerRun run;
  OpenHarness_Image png;
  std::string folder = shoot("formatblades", &run, &png, true);
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  EXPECT_EQ(run.out.find("failed"), std::string::npos) << run.out;
  ASSERT_EQ(png.width, 1024) << run.out;
  // Each size slider runs along its field: the field's light grey-blue
  // fills the stretched middle (no grey panel, no blade showing through),
  // the white thumb stands out from it and the tag on the left is dark.
  for (int y : {300, 404}) {
    uint32_t field = png.at(600, y);
    EXPECT_GT(channel(field, 0), 0xC0) << y << " " << std::hex << field;
    EXPECT_GT(channel(field, 0), channel(field, 16) + 0x08) << y << " " << std::hex << field;
    EXPECT_LT(channel(png.at(130, y), 16), 0x60) << y << " " << std::hex << png.at(130, y);
  }
  EXPECT_EQ(png.at(370, 312), 0xFFFFFFu);
  done(folder);
}

// Amber: an option shown on.
bool amber(uint32_t rgb) { return channel(rgb, 16) > 0xE0 && channel(rgb, 8) > 0xA0 && channel(rgb, 0) < 0x60; }

TEST(UiGalleryFormatBlades, FormattingAndSpreadsheetTextBlades) {
  ViewerRun run;
  OpenHarness_Image png;
  std::string folder = shoot("textblades", &run, &png);
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  EXPECT_EQ(run.out.find("Sanitizer"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("failed"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("no "), std::string::npos) << run.out;
  EXPECT_EQ(screenLines(run.out, "textblades"),
            (std::vector<std::string>{"blade Formatting Blade y 8 h 90", "blade Colour Picker Blade y 106 h 70",
                                      "blade Font Name Size Blade y 184 h 170", "blade Formatting Blade y 362 h 90",
                                      "blade Spreadsheet Text Format Blade y 460 h 90", "ready"}))
      << run.out;
  ASSERT_EQ(png.width, 1024) << run.out;
  // The formatting blade on one row: the four options from the left (text
  // colour red first), the alignment with centre chosen, then bold on and
  // italic and underline off at the right edge.
  EXPECT_GT(channel(png.at(60, 37), 16), 0xD0);
  EXPECT_LT(channel(png.at(60, 37), 8), 0x60);
  EXPECT_FALSE(amber(png.at(634, 52))) << std::hex << png.at(634, 52);
  EXPECT_TRUE(amber(png.at(692, 52))) << std::hex << png.at(692, 52);
  EXPECT_FALSE(amber(png.at(750, 52))) << std::hex << png.at(750, 52);
  EXPECT_TRUE(amber(png.at(824, 52))) << std::hex << png.at(824, 52);
  EXPECT_FALSE(amber(png.at(904, 52))) << std::hex << png.at(904, 52);
  EXPECT_FALSE(amber(png.at(984, 52))) << std::hex << png.at(984, 52);
  // The text colour #0070C0 framed as chosen in the picker.
  uint32_t frame = png.at(355, 120);
  EXPECT_GT(channel(frame, 16), channel(frame, 0) + 0x30) << std::hex << frame;
  // In a presentation the list option (brown in full) is greyed in the
  // second place, the font option (blue) takes the third, and the right
  // alignment is chosen.
  uint32_t list = png.at(180, 392), font = png.at(300, 392);
  EXPECT_LT(channel(list, 16) - channel(list, 0), 0x10) << std::hex << list;
  EXPECT_GT(channel(font, 0), channel(font, 16) + 0x40) << std::hex << font;
  EXPECT_TRUE(amber(png.at(750, 406))) << std::hex << png.at(750, 406);
  EXPECT_FALSE(amber(png.at(692, 406))) << std::hex << png.at(692, 406);
  // The spreadsheet text blade: italic and underline on, bold off.
  EXPECT_FALSE(amber(png.at(824, 504))) << std::hex << png.at(824, 504);
  EXPECT_TRUE(amber(png.at(904, 504))) << std::hex << png.at(904, 504);
  EXPECT_TRUE(amber(png.at(984, 504))) << std::hex << png.at(984, 504);
  done(folder);
}

} // namespace gallery_format_blades
