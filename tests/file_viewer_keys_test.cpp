// The device keys and the password question through the host's entry,
// headless and in a real window under Xvfb, on a copy of the corpus's RC4
// 128-bit PDF whose user password is "view" (tablet layout, 1024 x 768).
// Escape is the back key: it answers the password question (the load is
// refused and says so) and then the error message. Opened again, a tap on
// the question's field brings the on-screen keyboard, the dialog moves up
// above it, the letters typed go into the field and Return (headless) or OK
// (in the window) opens the document.
// F3, the search key, asks for the text to find, and back gives that up.
// The screenshots are kept with KELDA_OPEN_KEEP for a person to look at.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "apps/tablet-alien/src/tests/xvfb_server.h"
#include "libraries/core/tests/support/test_folder.h"
#include "tests/open_harness.h"
#include "tests/viewer_run.h"
#include "tests/viewer_script.h"

namespace fs = std::filesystem;

namespace {

const uint32_t Sheet = 0xF7F3F7; // the dialog's sheet
const uint32_t Paper = 0xFFFFFF;

int countNear(const OpenHarness_Image &image, int x0, int y0, int x1, int y1, uint32_t colour) {
  int n = 0;
  for (int y = y0; y <= y1; y++)
    for (int x = x0; x <= x1; x++)
      if (OpenHarness_nearColour(image.at(x, y), colour)) n++;
  return n;
}

class FileViewerKeys : public ::testing::Test {
protected:
  void SetUp() override {
    fs::path source = fs::path(KELDA_CORPUS_DIR) / "pdf/enc-R3,V2,U=view,O=master.pdf";
    if (access(source.c_str(), R_OK) != 0) GTEST_SKIP() << "no corpus";
    char dir[] = "/tmp/kelda-fvkeys-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    folder = dir;
    fs::copy_file(source, folder / "locked.pdf");
  }
  void TearDown() override { KeldaTest_dropFolder(folder); }
  OpenHarness_Image shot(const char *name) {
    OpenHarness_Image image;
    EXPECT_TRUE(OpenHarness_readPng((folder / name).string(), &image)) << name;
    return image;
  }
  // The password road; with display set the viewer opens a real window on
  // that X display instead of running headless. The typed password is
  // given with Return in the field, or with a tap on OK.
  void passwordRoad(const std::string &display, bool withReturn);
  fs::path folder;
};

void FileViewerKeys::passwordRoad(const std::string &display, bool withReturn) {
  // The lines after the viewer first settled, each dt after the one before.
  ViewerScript events("wait idle 60000");
  auto at = [&](int dt, const std::string &what) { events.at(dt, what); };
  auto press = [&](const std::string &key) {
    at(100, "key down " + key);
    at(50, "key up " + key);
  };
  auto tap = [&](int x, int y) {
    std::string p = std::to_string(x) + " " + std::to_string(y);
    at(100, "touch down 0 " + p);
    at(60, "touch up 0 " + p);
  };
  const std::string Escape = "0xF01B", F3 = "0xF0C0", Return = "0xF00D";
  // The question is given up with the back key; the error message that
  // follows goes with it too.
  at(0, "invoke locked.pdf");
  at(0, "wait idle 30000");
  press(Escape);
  at(0, "wait idle 30000");
  at(0, "screenshot " + (folder / "refused.png").string());
  press(Escape);
  at(0, "wait idle 30000");
  // Again, with the password typed into the field.
  at(0, "invoke locked.pdf");
  at(0, "wait idle 30000");
  tap(512, 640);
  at(0, "wait idle 30000");
  for (char c : std::string("view")) press(std::string(1, c));
  at(0, "wait idle 30000");
  at(0, "screenshot " + (folder / "typed.png").string());
  // Return in the field, or OK on the sheet raised above the keyboard.
  if (withReturn)
    press(Return);
  else
    tap(938, 474);
  // The whole document loads before the search (slowly on a loaded machine).
  at(0, "wait idle 60000");
  at(0, "screenshot " + (folder / "opened.png").string());
  // F3 is the search key: the search asks for its text; back gives it up.
  press(F3);
  at(0, "wait idle 30000");
  at(0, "screenshot " + (folder / "search.png").string());
  press(Escape);
  at(0, "wait idle 30000");
  at(0, "screenshot " + (folder / "searched.png").string());
  at(0, "exit");
  std::string script = (folder / "script").string();
  EXPECT_TRUE(events.write(script));
  std::vector<std::string> args = {"--script", script};
  std::vector<std::string> env = {"KELDA_DIRECTORY=" + folder.string(),
                                  std::string("KELDA_DIRECTORY_RO=") + KELDA_RESOURCE_DIR};
  if (display.empty())
    args.insert(args.begin(), "--headless");
  else
    env.push_back("DISPLAY=" + display);
  ViewerRun run = ViewerRun_exec(KELDA_START_VIEWER, args, env);
  ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  // Each wait ends once its question stands (the load behind it waits on
  // the answer); nothing is found.
  EXPECT_EQ(OpenHarness_findings(run.out), "") << run.out;

  // Two loads, each asking: the first refused, the second shown.
  const std::string url = "file://localhost/locked.pdf";
  size_t first = run.out.find("FileViewer: loading " + url + "\n");
  ASSERT_NE(first, std::string::npos) << run.out;
  size_t second = run.out.find("FileViewer: loading " + url + "\n", first + 1);
  ASSERT_NE(second, std::string::npos) << run.out;
  std::string one = run.out.substr(first, second - first), two = run.out.substr(second);
  EXPECT_NE(one.find("FileViewer: password asked"), std::string::npos) << one;
  EXPECT_NE(one.find("FileViewer: error "), std::string::npos) << one;
  EXPECT_NE(two.find("FileViewer: password asked"), std::string::npos) << two;
  EXPECT_NE(two.find("Host: keyboard shown (secret)"), std::string::npos) << two;
  EXPECT_EQ(two.find("FileViewer: error "), std::string::npos) << two;
  EXPECT_NE(two.find("FileViewer: loaded " + url + "\n"), std::string::npos) << two;

  // The refusal is said on the sheet at the bottom.
  OpenHarness_Image refused = shot("refused.png");
  EXPECT_GT(countNear(refused, 0, 630, 1023, 700, Sheet), 30000);
  // While typing, the sheet stands on the keyboard's top edge (two thirds
  // down) and the field shows four masked letters.
  OpenHarness_Image typed = shot("typed.png");
  EXPECT_GT(countNear(typed, 0, 420, 1023, 510, Sheet), 30000);
  EXPECT_LT(countNear(typed, 0, 520, 1023, 767, Sheet), 1000);
  // The first page, white, fills the middle of the screen.
  OpenHarness_Image opened = shot("opened.png");
  EXPECT_GT(countNear(opened, 300, 200, 700, 600, Paper), 150000);
  // The search's question stands on the bottom edge, and goes.
  EXPECT_GT(countNear(shot("search.png"), 0, 680, 1023, 700, Sheet), 15000);
  OpenHarness_Image searched = shot("searched.png");
  EXPECT_LT(countNear(searched, 0, 560, 1023, 767, Sheet), 1000);
  EXPECT_GT(countNear(searched, 300, 200, 700, 600, Paper), 150000);
}

TEST_F(FileViewerKeys, BackAnswersThePasswordQuestionAndTypingOpensTheDocument) { passwordRoad("", true); }

// The same road through a real window on an X server, drawn by the GPU.
TEST_F(FileViewerKeys, BackAnswersThePasswordQuestionAndTypingOpensTheDocumentInARealWindow) {
  if (!XvfbServer_available()) GTEST_SKIP() << "Xvfb is not installed";
  std::string display, error;
  pid_t server = XvfbServer_start("1024x768x24", &display, &error);
  ASSERT_GT(server, 0) << error;
  passwordRoad(display, false);
  XvfbServer_stop(server);
}

// A document opened with its password leaves no picture of its pages in
// the document index: its thumbnail stays the one the index made without
// the password, while a plain document opened the same way gets its
// picture.
TEST_F(FileViewerKeys, AProtectedDocumentKeepsNoThumbnail) {
  fs::path documents = folder / "home" / "Documents";
  fs::create_directories(folder / "home" / ".config" / "kelda");
  fs::create_directories(documents);
  fs::rename(folder / "locked.pdf", documents / "locked.pdf");
  std::ofstream(documents / "plain.txt") << "A plain document.\n";
  auto thumbnails = [&] {
    std::string query = "/usr/bin/python3 -c \"import sqlite3, hashlib; c = sqlite3.connect('" +
                        (folder / "home" / ".config" / "kelda" / "files.db").string() +
                        "'); print(*(n + ':' + hashlib.md5(b).hexdigest() for n, b in c.execute('SELECT name, thumb "
                        "FROM File JOIN Thumbnail ON File.id = Thumbnail.file_id ORDER BY name')))\" 2>&1";
    return ViewerRun_output(query);
  };
  auto runWith = [&](bool openLocked) {
    ViewerScript events("wait idle 60000");
    auto at = [&](int dt, const std::string &what) { events.at(dt, what); };
    auto tap = [&](int x, int y) {
      std::string p = std::to_string(x) + " " + std::to_string(y);
      at(100, "touch down 0 " + p);
      at(60, "touch up 0 " + p);
    };
    at(0, "wait idle 60000");
    if (openLocked) {
      at(0, "invoke home/Documents/locked.pdf");
      at(0, "wait idle 30000");
      tap(512, 640);
      at(0, "wait idle 30000");
      for (char c : std::string("view")) {
        at(100, std::string("key down ") + c);
        at(50, std::string("key up ") + c);
      }
      at(0, "wait idle 30000");
      tap(938, 474);
    } else {
      at(0, "invoke home/Documents/plain.txt");
    }
    at(0, "wait idle 60000");
    at(0, "exit");
    std::string script = (folder / "script").string();
    EXPECT_TRUE(events.write(script));
    return ViewerRun_exec(KELDA_START_VIEWER, {"--headless", "--script", script},
                          {"HOME=/home", "KELDA_DIRECTORY=" + folder.string(),
                           std::string("KELDA_DIRECTORY_RO=") + KELDA_RESOURCE_DIR});
  };
  ViewerRun plain = runWith(false);
  ASSERT_TRUE(WIFEXITED(plain.status) && WEXITSTATUS(plain.status) == 0) << plain.out;
  std::string before = thumbnails();
  ASSERT_NE(before.find("locked.pdf:"), std::string::npos) << before;
  ASSERT_NE(before.find("plain.txt:"), std::string::npos) << before;
  ViewerRun locked = runWith(true);
  ASSERT_TRUE(WIFEXITED(locked.status) && WEXITSTATUS(locked.status) == 0) << locked.out;
  ASSERT_NE(locked.out.find("FileViewer: loaded file://localhost/home/Documents/locked.pdf"), std::string::npos)
      << locked.out;
  EXPECT_EQ(thumbnails(), before);
}

} // namespace
