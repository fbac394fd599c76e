// The UI gallery's "ue2" screen run headless: the controls window driven
// through UE2 handles, the window made as the file viewer makes its own.
// Taps select the button and step the check box, a key press reaches the
// key target through its filter (another key does not), backspace reaches
// the window through its three-key filter, a tap on the label moves it
// through one property cache, a tap on the hide button hides the faint
// panel (whose hide handler answers), a hold and a move drag a button out
// of its place in a panel, and "Next" and "Back" switch the window's
// screen. The panels, buttons and labels come from a UI model the test
// writes. Each handler writes a trace line on the UE2 event thread; the
// screenshots show the panels (bordered, at 50 %, at alpha 128) and what
// the handlers changed.
#include <gtest/gtest.h>

#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "apps/tablet-alien/src/tests/xvfb_server.h"
#include "tests/open_harness.h"
#include "tests/viewer_run.h"
#include "tests/viewer_script.h"

namespace gallery_ue2 {

bool near(uint32_t got, uint32_t want) { return OpenHarness_nearColour(got, want); }

std::vector<std::string> ue2Lines(const std::string &out) {
  std::vector<std::string> lines = OpenHarness_linesWith(out, {"Gallery: ue2 "});
  for (std::string &line : lines) line.erase(0, line.find("Gallery: ue2 ") + 13);
  return lines;
}

// The gallery's UI model, tests/data/ue2/ue2.model (a run finds it at
// "/ue2" under the engine's folder), gives places, sizes, colours, the
// frame's border, the half-size panel's scale (percent) and the faint
// panel's alpha. Button 40,40 240×64; label 320,40 360×64; (check box
// 40,140 240×52, in code); key target 40,240 in a panel 20,220 280×92 with
// a 4 px border; drag source 40,340 in a panel 20,320 600×92; hide button
// 720,40 200×64; a panel 720,160 200×100 at 50 %; a panel 720,300 200×100
// at alpha 128; "Next" 720,440 200×64. The second screen: a label 40,40
// 600×64 and "Back" 40,440 200×64 over green.
void writeModel(const std::string &folder) {
  std::filesystem::copy(std::string(KELDA_SOURCE_DIR) + "/tests/data/ue2", folder + "/ue2",
                        std::filesystem::copy_options::recursive);
}

// The screen settled (and shot to start, when given), then the strokes at
// their pace and the screen settled again and shot to after.
ViewerScript strokesScript(const std::string &start, const std::string &after) {
  ViewerScript events("wait idle 60000");
  if (!start.empty()) events.at(0, "screenshot " + start);
  events.at(300, "touch down 0 160 72");
  events.at(50, "touch up 0 160 72");
  events.at(450, "touch down 0 160 166");
  events.at(50, "touch up 0 160 166");
  events.at(450, "key down 97");
  events.at(50, "key up 97");
  events.at(50, "key down 61523"); // right: the one key the target takes
  events.at(50, "key up 61523");
  events.at(50, "key down 61448"); // backspace: one the window takes
  events.at(50, "key up 61448");
  events.at(250, "touch down 0 400 72");
  events.at(50, "touch up 0 400 72");
  events.at(150, "touch down 0 800 72"); // the hide button
  events.at(50, "touch up 0 800 72");
  events.settledShot(250, after);
  return events;
}

// A colour as the 5-6-5 screen holds it.
uint32_t q565(uint32_t rgb) {
  uint32_t r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
  r >>= 3, g >>= 2, b >>= 3;
  r = r << 3 | r >> 2, g = g << 2 | g >> 4, b = b << 3 | b >> 2;
  return r << 16 | g << 8 | b;
}
// src over dst at alpha (of 255), on the screen's colours.
uint32_t blend(uint32_t src, uint32_t dst, uint32_t alpha) {
  src = q565(src), dst = q565(dst);
  uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    uint32_t s = (src >> shift) & 0xFF, d = (dst >> shift) & 0xFF;
    out |= ((s * alpha + d * (255 - alpha) + 127) / 255) << shift;
  }
  return q565(out);
}
bool within(uint32_t got, uint32_t want, int tolerance) {
  for (int shift = 0; shift < 24; shift += 8) {
    int a = (int)((got >> shift) & 0xFF), b = (int)((want >> shift) & 0xFF);
    if (a - b > tolerance || b - a > tolerance) return false;
  }
  return true;
}

TEST(UiGalleryUE2, HandlersAnswerThroughHandles) {
  char dir[] = "/tmp/ui-gallery-ue2-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string folder = dir;
  // Each screenshot waits for the screen to settle; the strokes keep their
  // pace.
  ViewerScript events = strokesScript(folder + "/start.png", folder + "/after.png");
  // Held, then moved: a drag of the last button.
  events.at(300, "touch down 0 160 366");
  events.at(600, "touch move 0 161 366");
  events.at(100, "touch move 0 200 366");
  events.at(100, "touch up 0 200 366");
  events.settledShot(700, folder + "/dragged.png");
  // "Next", then "Back".
  events.at(500, "touch down 0 820 472");
  events.at(50, "touch up 0 820 472");
  events.settledShot(450, folder + "/second.png");
  events.at(500, "touch down 0 140 472");
  events.at(50, "touch up 0 140 472");
  events.settledShot(450, folder + "/back.png");
  events.at(100, "exit");
  std::string path = folder + "/script";
  ASSERT_TRUE(events.write(path));

  writeModel(folder);
  ViewerRun run = ViewerRun_exec(KELDA_GALLERY_VIEWER, {"--headless", "--script", path},
                                 {"KELDA_GALLERY=ue2", "KELDA_DIRECTORY=" + folder});
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  EXPECT_EQ(run.out.find("Sanitizer"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("failed"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("still busy"), std::string::npos) << run.out;
  std::vector<std::string> lines = ue2Lines(run.out);
  const std::vector<std::string> expected = {"ready",
                                             "select id=7",
                                             "checkstate id=12 v=2",
                                             "key id=5 0xFFFF04 down",
                                             "key id=5 0xFFFF04 up",
                                             "window key 0xFFFF08 down",
                                             "window key 0xFFFF08 up",
                                             "batch id=3 x=360 y=50",
                                             "select id=23",
                                             "hide id=22",
                                             "drag start id=9",
                                             "drag child id=9 kind=4",
                                             "screen 2",
                                             "screen 1",
                                             "gone"};
  size_t at = 0;
  for (const std::string &want : expected) {
    size_t found = at;
    while (found < lines.size() && lines[found] != want) found++;
    EXPECT_LT(found, lines.size()) << "missing or out of order: " << want << "\n" << run.out;
    if (found < lines.size()) at = found + 1;
  }
  // The filtered key reached no handler; the label moved once.
  int keys = 0, windowKeys = 0, batches = 0;
  for (const std::string &l : lines) {
    keys += l.rfind("key ", 0) == 0;
    windowKeys += l.rfind("window key ", 0) == 0;
    batches += l.rfind("batch ", 0) == 0;
  }
  EXPECT_EQ(keys, 2) << run.out;
  EXPECT_EQ(windowKeys, 2) << run.out; // 'a' and right are not the window's
  EXPECT_EQ(batches, 1) << run.out;
  // The dock heard its child's drag start too.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "drag child id=9 kind=1"), lines.end()) << run.out;

  OpenHarness_Image start, after, dragged, second, back;
  ASSERT_TRUE(OpenHarness_readPng(folder + "/start.png", &start)) << run.out;
  ASSERT_TRUE(OpenHarness_readPng(folder + "/after.png", &after));
  ASSERT_TRUE(OpenHarness_readPng(folder + "/dragged.png", &dragged));
  ASSERT_TRUE(OpenHarness_readPng(folder + "/second.png", &second));
  ASSERT_TRUE(OpenHarness_readPng(folder + "/back.png", &back));
  EXPECT_TRUE(near(start.at(600, 600), 0x263238));  // the window
  EXPECT_TRUE(near(start.at(44, 44), 0x1565C0));    // the button
  EXPECT_TRUE(near(start.at(324, 44), 0x37474F));   // the label where it was made
  EXPECT_TRUE(near(start.at(44, 144), 0xFFB300));   // indeterminate
  // The bordered panel round the key target.
  EXPECT_TRUE(near(start.at(21, 260), 0xFFD54F));
  EXPECT_TRUE(near(start.at(298, 260), 0xFFD54F));
  EXPECT_TRUE(near(start.at(26, 226), 0x455A64));
  EXPECT_TRUE(near(start.at(44, 244), 0x00838F));
  // The panel at 50 % covers 720,160 to 820,210, and nothing beyond.
  for (auto [x, y] : {std::pair{721, 161}, std::pair{818, 208}}) EXPECT_TRUE(near(start.at(x, y), 0x00897B)) << x;
  for (auto [x, y] : {std::pair{822, 170}, std::pair{730, 212}, std::pair{900, 250}})
    EXPECT_TRUE(near(start.at(x, y), 0x263238)) << x << "," << y;
  // The panel at alpha 128 over the backdrop, within 2.
  for (auto [x, y] : {std::pair{722, 302}, std::pair{918, 398}})
    EXPECT_TRUE(within(start.at(x, y), blend(0xE53935, 0x263238, 128), 2))
        << std::hex << start.at(x, y) << " " << blend(0xE53935, 0x263238, 128);
  EXPECT_TRUE(near(start.at(922, 350), 0x263238));
  EXPECT_TRUE(near(after.at(800, 350), 0x263238)); // hidden
  EXPECT_TRUE(near(after.at(44, 44), 0x2E7D32));    // selected
  EXPECT_TRUE(near(after.at(44, 144), 0x9E9E9E));   // unchecked
  // The label moved to 360,50 and resized to 300×54 in one batch.
  EXPECT_TRUE(near(after.at(324, 44), 0x263238));
  EXPECT_TRUE(near(after.at(364, 54), 0x5D4037));
  EXPECT_TRUE(near(after.at(656, 100), 0x5D4037));
  EXPECT_TRUE(near(after.at(664, 54), 0x263238));
  // Dragged 40 px to the right inside its panel.
  EXPECT_TRUE(near(start.at(24, 324), 0x4E342E));
  EXPECT_TRUE(near(dragged.at(44, 344), 0x4E342E));
  EXPECT_TRUE(near(dragged.at(84, 344), 0x6A1B9A));
  // The second screen in place of the first, then the first again.
  EXPECT_TRUE(near(second.at(600, 600), 0x1B5E20));
  EXPECT_TRUE(near(second.at(44, 44), 0x37474F));
  EXPECT_TRUE(near(second.at(44, 444), 0x1565C0));
  EXPECT_TRUE(near(second.at(724, 444), 0x1B5E20)); // "Next" went with its screen
  EXPECT_TRUE(near(back.at(724, 444), 0xEF6C00));
  EXPECT_TRUE(near(back.at(600, 600), 0x263238));
  EXPECT_TRUE(near(back.at(84, 344), 0x6A1B9A));
  std::string cleanup = "rm -rf '" + folder + "'";
  if (!HasFailure()) EXPECT_EQ(system(cleanup.c_str()), 0);
}

// Runs the gallery with args and the extra environment, handing each line
// of its output to onLine as it comes (the program waits meanwhile only if
// onLine blocks). The output and the wait status.
ViewerRun runReading(const std::vector<std::string> &args, const std::vector<std::string> &extra,
                     const std::function<void(const std::string &)> &onLine) {
  return ViewerRun_exec(KELDA_GALLERY_VIEWER, args, extra, onLine);
}

int shell(const std::string &command) { return system(command.c_str()); }

// Pixels of two pictures differing by more than fuzz percent, as
// ImageMagick's compare counts them; -1 when it cannot tell.
long differingPixels(const std::string &a, const std::string &b, int fuzz) {
  std::string command = "MAGICK_THREAD_LIMIT=1 OMP_THREAD_LIMIT=1 compare -metric AE -fuzz " + std::to_string(fuzz) + "% '" + a + "' '" + b + "' null: 2>&1";
  FILE *p = popen(command.c_str(), "r");
  if (p == nullptr) return -1;
  char text[64] = {};
  size_t n = fread(text, 1, sizeof text - 1, p);
  pclose(p);
  char *end = text;
  long count = strtol(text, &end, 10);
  return n > 0 && end != text ? count : -1; // compare's complaints are not counts
}

// The same window in a real X server, driven by real pointer and key
// events (xdotool): the handlers answer as headless, the host's PNG agrees
// with the headless one and with what the X server shows (import), and
// the control layer's own screenshot (a BMP) is the host's PNG.
TEST(UiGalleryUE2, ARealWindowAnswersRealPointerAndKeys) {
  if (!XvfbServer_available() || access("/usr/bin/xdotool", X_OK) != 0 || access("/usr/bin/import", X_OK) != 0)
    GTEST_SKIP() << "Xvfb, xdotool or ImageMagick is not installed";
  char dir[] = "/tmp/ui-gallery-ue2-x11-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string folder = dir;
  // The same state headless, for the comparison.
  ViewerScript headlessEvents = strokesScript("", folder + "/headless.png");
  headlessEvents.at(100, "exit");
  std::string headless = headlessEvents.text();
  // In the window: xdotool acts once the screen is ready; the host's
  // screenshot and the control layer's follow once the last stroke has
  // been handled (the test leaves the file "driven" then) and the screen
  // has settled, and the viewer exits once the test has read the X
  // server's picture (the file "read").
  std::string windowed = "0 wait file 120000 " + folder + "/driven\n"
                         "+0 wait idle 30000\n"
                         "+0 screenshot " + folder + "/host.png\n"
                         "+100 key down 115\n"
                         "+150 key up 115\n"
                         "+150 wait file 120000 " + folder + "/read\n"
                         "+0 exit\n";
  for (auto [name, text] : {std::pair{"headless", headless}, std::pair{"windowed", windowed}}) {
    FILE *f = fopen((folder + "/" + name).c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs(text.c_str(), f);
    fclose(f);
  }
  writeModel(folder);
  ViewerRun first = ViewerRun_exec(KELDA_GALLERY_VIEWER, {"--headless", "--script", folder + "/headless"},
                                   {"KELDA_GALLERY=ue2", "KELDA_DIRECTORY=" + folder});
  ASSERT_TRUE(WIFEXITED(first.status) && WEXITSTATUS(first.status) == 0) << first.out;

  std::string display, error;
  pid_t server = XvfbServer_start("1280x1024x24", &display, &error);
  ASSERT_GT(server, 0) << error;
  std::string x = "DISPLAY=" + display + " ";
  bool drove = false, captured = false;
  ViewerRun run = runReading(
      {"--script", folder + "/windowed"},
      {"DISPLAY=" + display, "KELDA_GALLERY=ue2", "KELDA_DIRECTORY=" + folder, "KELDA_GALLERY_SHOT=shot.bmp"},
      [&](const std::string &line) {
        if (line.find("Gallery: ue2 ready") != std::string::npos) {
          // The places of the headless strokes, then the key the target takes
          // and one it does not.
          std::string w = "$(xdotool search --sync --name Viewer | head -1)";
          drove = shell("export " + x + "; W=" + w + "; " +
                        "xdotool mousemove --window $W 160 72 click 1 && "
                        "xdotool mousemove --window $W 160 166 click 1 && "
                        "xdotool key --window $W a Right BackSpace && "
                        "xdotool mousemove --window $W 400 72 click 1 && "
                        "xdotool mousemove --window $W 800 72 click 1") == 0;
        } else if (line.find("Gallery: ue2 hide id=22") != std::string::npos) {
          std::ofstream(folder + "/driven") << "driven\n";
        } else if (line.find("Gallery: ue2 shot") != std::string::npos) {
          captured = shell(x + "import -window \"$(" + x + "xdotool search --name Viewer | head -1)\" '" + folder +
                           "/window.png'") == 0;
          std::ofstream(folder + "/read") << "read\n";
        }
      });
  XvfbServer_stop(server);
  EXPECT_TRUE(drove);
  EXPECT_TRUE(captured);
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  EXPECT_EQ(run.out.find("Sanitizer"), std::string::npos) << run.out;
  std::vector<std::string> lines = ue2Lines(run.out);
  const std::vector<std::string> expected = {"ready",        "rollover id=7",          "select id=7",
                                             "rollout id=7", "checkstate id=12 v=2",   "key id=5 0xFFFF04 down",
                                             "key id=5 0xFFFF04 up", "window key 0xFFFF08 down",
                                             "batch id=3 x=360 y=50", "select id=23", "hide id=22", "shot", "gone"};
  size_t at = 0;
  for (const std::string &want : expected) {
    size_t found = at;
    while (found < lines.size() && lines[found] != want) found++;
    EXPECT_LT(found, lines.size()) << "missing or out of order: " << want << "\n" << run.out;
    if (found < lines.size()) at = found + 1;
  }
  // The host's picture is the headless one; the X server shows it.
  std::string host = folder + "/host.png";
  EXPECT_EQ(differingPixels(host, folder + "/headless.png", 2), 0);
  EXPECT_EQ(differingPixels(host, folder + "/window.png", 2), 0);
  // The control layer's BMP of the same frame, pixel by pixel.
  std::string check = "/usr/bin/python3 -c \"import sys; from PIL import Image, ImageChops; "
                      "a = Image.open(sys.argv[1]).convert('RGB'); b = Image.open(sys.argv[2]).convert('RGB'); "
                      "sys.exit(0 if a.size == b.size and ImageChops.difference(a, b).getbbox() is None else 1)\" '" +
                      folder + "/shot.bmp' '" + host + "'";
  EXPECT_EQ(shell(check), 0);
  if (!HasFailure()) EXPECT_EQ(shell("rm -rf '" + folder + "'"), 0);
}

} // namespace gallery_ue2
