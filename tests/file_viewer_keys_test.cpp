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

#include <algorithm>
#include <mutex>
#include <filesystem>
#include <atomic>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "apps/tablet-alien/src/tests/xvfb_server.h"
#include "libraries/core/tests/support/test_folder.h"
#include "tests/made_documents.h"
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

// The desktop's view keys on a document of six pages (made here), headless:
// End goes to the last page and Home to the first; Ctrl with plus zooms in,
// Ctrl with 0 fits the page again and Ctrl with minus zooms out, none of
// them typing into the document. In a real window, Ctrl with the wheel
// zooms in for a turn away from the user and out for one towards.
class DesktopKeys : public ::testing::Test {
protected:
  void SetUp() override {
    char dir[] = "/tmp/kelda-fvdesk-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    folder = dir;
    std::string body;
    for (int i = 1; i <= 6; i++) {
      body += "<w:p><w:r><w:rPr><w:sz w:val=\"96\"/></w:rPr><w:t>Page " + std::to_string(i) + "</w:t></w:r></w:p>";
      if (i < 6) body += "<w:p><w:r><w:br w:type=\"page\"/></w:r></w:p>";
    }
    std::ofstream(folder / "six.docx", std::ios::binary) << MadeDocuments_wordPackage(body);
    fs::create_directories(folder / "home");
  }
  void TearDown() override {
    if (!HasFailure()) KeldaTest_dropFolder(folder);
    else printf("kept for a look: %s\n", folder.string().c_str());
  }
  // The zoom values the trace gives after the document loaded, in order.
  static std::vector<long> zooms(const std::string &out) {
    std::vector<long> z;
    size_t from = out.find("FileViewer: loaded ");
    for (size_t at = out.find("FileViewer: zoom ", from); from != std::string::npos && at != std::string::npos;
         at = out.find("FileViewer: zoom ", at + 1))
      z.push_back(strtol(out.c_str() + at + 17, nullptr, 16));
    return z;
  }
  fs::path folder;
};

TEST_F(DesktopKeys, HomeEndAndCtrlWithPlusMinusAndZeroMoveAndZoomTheView) {
  ViewerScript s("wait idle 120000");
  const struct {
    const char *key, *shot;
  } steps[] = {{"0xF057", "end"}, {"0xF050", "home"}, {"+ ctrl", "in"}, {"0 ctrl", "fit"}, {"- ctrl", "out"}};
  for (const auto &k : steps) {
    s.at(10, std::string("key down ") + k.key);
    s.at(10, std::string("key up ") + k.key);
    s.settledShot(10, (folder / (std::string(k.shot) + ".png")).string(), 30000);
  }
  s.at(0, "exit");
  ASSERT_TRUE(s.write((folder / "script").string()));
  ViewerRun run = ViewerRun_exec(KELDA_START_VIEWER, {"--headless", "--script", (folder / "script").string(), "six.docx"},
                                 {"HOME=/home", "KELDA_DIRECTORY=" + folder.string(),
                                  std::string("KELDA_DIRECTORY_RO=") + KELDA_RESOURCE_DIR});
  ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  EXPECT_EQ(OpenHarness_findings(run.out), "") << run.out;
  // Nothing was typed: no edit to leave unsaved.
  EXPECT_EQ(OpenHarness_count(run.out, "were left unsaved"), 0) << run.out;
  std::string after = run.out.substr(run.out.find("FileViewer: loaded "));
  size_t last = after.find("FileViewer: page 6/6"), first = after.find("FileViewer: page 1/6", last);
  EXPECT_NE(last, std::string::npos) << run.out;
  EXPECT_NE(first, std::string::npos) << run.out;
  // In, back to the fit, out below it.
  std::vector<long> z = zooms(run.out);
  ASSERT_GE(z.size(), 3u) << run.out;
  long fit = z[z.size() - 2], in = z[z.size() - 3], out = z.back();
  EXPECT_GT(in, fit) << run.out;
  EXPECT_LT(out, fit) << run.out;
  // The last page's number on the screen after End, the first's after Home.
  OpenHarness_Image end, home;
  ASSERT_TRUE(OpenHarness_readPng((folder / "end.png").string(), &end));
  ASSERT_TRUE(OpenHarness_readPng((folder / "home.png").string(), &home));
  EXPECT_NE(OpenHarness_ocr((folder / "end.png").string(), 255, 55, 240, 60).find("Page 6"), std::string::npos);
  EXPECT_NE(OpenHarness_ocr((folder / "home.png").string(), 255, 45, 240, 60).find("Page 1"), std::string::npos);
}

TEST_F(DesktopKeys, CtrlWithTheWheelZoomsInARealWindow) {
  if (!XvfbServer_available() || access("/usr/bin/xdotool", X_OK) != 0) GTEST_SKIP() << "Xvfb or xdotool missing";
  // A notch away from the user, then two towards, each once the view
  // settled after the one before.
  const char *const shots[] = {"shown", "in", "back", "out"};
  ViewerScript s;
  s.settledShot(0, (folder / "shown.png").string(), 480000);
  for (int i = 1; i < 4; i++) s.settledShot(3000, (folder / (std::string(shots[i]) + ".png")).string(), 120000);
  s.at(0, "exit");
  ASSERT_TRUE(s.write((folder / "script").string()));
  std::string display, error;
  pid_t server = XvfbServer_start("1280x1024x24", &display, &error);
  ASSERT_GT(server, 0) << error;
  const std::string x = "export DISPLAY=" + display + "; W=$(xdotool search --sync --name Viewer | head -1); ";
  std::atomic<bool> wheeled{false};
  std::thread wheel;
  bool started = false;
  ViewerRun run = ViewerRun_exec(
      KELDA_START_VIEWER, {"--script", (folder / "script").string(), "six.docx"},
      {"DISPLAY=" + display, "HOME=/home", "KELDA_DIRECTORY=" + folder.string(),
       std::string("KELDA_DIRECTORY_RO=") + KELDA_RESOURCE_DIR},
      [&](const std::string &line) {
        if (started || line.find("FileViewer: loaded") == std::string::npos) return;
        started = true;
        wheel = std::thread([&] {
          auto shown = [&](const char *name) {
            fs::path shot = folder / (std::string(name) + ".png");
            for (int i = 0; i < 2400 && !fs::exists(shot); i++) usleep(50000);
            return fs::exists(shot);
          };
          bool ok = shown("shown") && system((x + "xdotool mousemove --window $W 500 400").c_str()) == 0;
          for (int i = 0; ok && i < 3; i++)
            ok = system((x + "xdotool keydown ctrl click " + (i == 0 ? "4" : "5") + " keyup ctrl").c_str()) == 0 &&
                 shown(shots[i + 1]);
          wheeled = ok;
        });
      });
  if (wheel.joinable()) wheel.join();
  XvfbServer_stop(server);
  EXPECT_TRUE(wheeled);
  ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  // The page grows with the notch away (about the pointer, so its first
  // line leaves the screen's top), comes back with the first towards, and
  // the second makes it narrower than at first.
  int type[4] = {}, width[4] = {};
  for (int i = 0; i < 4; i++) {
    OpenHarness_Image img;
    ASSERT_TRUE(OpenHarness_readPng((folder / (std::string(shots[i]) + ".png")).string(), &img)) << shots[i];
    int left = -1, right = -1;
    for (int c = 0; c < img.width; c++)
      if (img.at(c, img.height / 2) == 0xFFFFFFu) {
        width[i]++;
        if (left < 0) left = c;
        right = c;
      }
    // Rows of the page's top third with black type on them.
    for (int y = 0; y < img.height / 3 && left >= 0; y++) {
      bool ink = false;
      for (int c = left; c <= right && !ink; c++) ink = (img.at(c, y) & 0xFFFFFF) < 0x404040;
      type[i] += ink;
    }
  }
  EXPECT_GT(type[0], 5) << "no type on the page as first shown";
  EXPECT_GT(width[1], width[0] + 50) << run.out;
  EXPECT_LT(width[2], width[1] - 50) << run.out;
  EXPECT_GT(type[2], 5) << "no type on the page after the first notch towards";
  EXPECT_LT(width[3], width[0] - 50) << run.out;
}

} // namespace

namespace {

// Long documents (made here): End shows the last page and stays there, on a
// second press too, and Home goes back to the first, headless; in a real
// window a resize after End leaves the last page drawn. The pages say
// their number in large type at their top.
class LongDocumentKeys : public ::testing::Test {
protected:
  struct Document {
    std::string name;
    int pages;
  };
  void SetUp() override {
    char dir[] = "/tmp/kelda-fvlong-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    folder = dir;
    for (const Document &d : documents) make(folder / d.name, d.pages);
    fs::create_directories(folder / "home");
  }
  void TearDown() override {
    if (!HasFailure() && getenv("KELDA_OPEN_KEEP") == nullptr) KeldaTest_dropFolder(folder);
    else printf("kept for a look: %s\n", folder.string().c_str());
  }
  int resizeEachFromOutsideAfterEnd(const std::vector<std::string> &files);
  std::string shotName(size_t document, const char *step) const {
    return (folder / (std::to_string(document) + "-" + step + ".png")).string();
  }
  // The page numbers the trace reports after the document's load, in order.
  static std::vector<std::string> pagesAfterLoad(const std::string &trace) {
    std::vector<std::string> pages;
    size_t from = trace.find("FileViewer: loaded ");
    for (size_t at = trace.find("FileViewer: page ", from); from != std::string::npos && at != std::string::npos;
         at = trace.find("FileViewer: page ", at + 1))
      pages.push_back(trace.substr(at + 17, trace.find('\n', at) - at - 17));
    return pages;
  }
  // The X server's picture of the window $W (x sets it) as raw pixels,
  // dumped with xwd to path: true with image set when it was read whole. A
  // dump, neither encoded nor compressed, costs the X server's copy alone.
  static bool readWindow(const std::string &x, const std::string &path, OpenHarness_Image *image) {
    if (system((x + "xwd -silent -id $W -out '" + path + "'").c_str()) != 0) return false;
    // Read whole, and the pixels turned below with plain byte moves: this
    // code is built unoptimised, and a dump is megabytes.
    std::vector<uint8_t> d;
    if (FILE *f = fopen(path.c_str(), "rb")) {
      if (fseek(f, 0, SEEK_END) == 0 && ftell(f) > 0) {
        d.resize((size_t)ftell(f));
        rewind(f);
        if (fread(d.data(), 1, d.size(), f) != d.size()) d.clear();
      }
      fclose(f);
    }
    // The header's words are big-endian, whatever the pixels' order.
    auto word = [&](size_t at) {
      return at + 4 <= d.size() ? (uint32_t)d[at] << 24 | (uint32_t)d[at + 1] << 16 | (uint32_t)d[at + 2] << 8 | d[at + 3]
                                : 0u;
    };
    const uint32_t headerSize = word(0), width = word(16), height = word(20), msbFirst = word(28),
                   bitsPerPixel = word(44), bytesPerLine = word(48), colours = word(76);
    const uint32_t masks[3] = {word(56), word(60), word(64)};
    // Version 7, ZPixmap, 32 bits a pixel, each mask one whole byte of them.
    if (word(4) != 7 || word(8) != 2 || bitsPerPixel != 32 || width == 0 || height == 0 || width > 8192 ||
        height > 8192 || bytesPerLine < width * 4)
      return false;
    int at[3]; // where each channel's byte sits in a pixel's four
    for (int c = 0; c < 3; c++) {
      int shift = masks[c] != 0 ? __builtin_ctz(masks[c]) : 0;
      if (masks[c] == 0 || shift % 8 != 0 || (masks[c] >> shift) != 0xFF) return false;
      at[c] = msbFirst ? 3 - shift / 8 : shift / 8;
    }
    const uint64_t pixels = (uint64_t)headerSize + (uint64_t)colours * 12;
    if (pixels + (uint64_t)bytesPerLine * height > d.size()) return false;
    image->width = (int)width;
    image->height = (int)height;
    image->rgb.resize((size_t)width * height * 3);
    uint8_t *out = image->rgb.data();
    const int r = at[0], g = at[1], b = at[2];
    for (uint32_t y = 0; y < height; y++) {
      const uint8_t *row = d.data() + pixels + (size_t)y * bytesPerLine, *end = row + (size_t)width * 4;
      for (; row < end; row += 4, out += 3) {
        out[0] = row[r];
        out[1] = row[g];
        out[2] = row[b];
      }
    }
    return true;
  }
  // Pure black pixels in the screen's middle, where the page stands.
  static int blackInTheMiddle(const OpenHarness_Image &image) {
    int n = 0;
    for (int y = image.height / 4; y < image.height * 3 / 4; y++)
      for (int x = image.width / 4; x < image.width * 3 / 4; x++) n += (image.at(x, y) & 0xFFFFFF) == 0;
    return n;
  }
  // A document of pages that say their number in large type.
  static void make(const fs::path &path, int pages) {
    std::vector<std::string> texts;
    for (int i = 1; i <= pages; i++) texts.push_back("Page " + std::to_string(i));
    if (path.extension() == ".pdf") {
      std::ofstream(path, std::ios::binary) << MadeDocuments_pdf(texts);
      return;
    }
    std::string body;
    for (int i = 0; i < pages; i++) {
      body += "<w:p><w:r><w:rPr><w:sz w:val=\"144\"/></w:rPr><w:t>" + texts[i] + "</w:t></w:r></w:p>";
      if (i + 1 < pages) body += "<w:p><w:r><w:br w:type=\"page\"/></w:r></w:p>";
    }
    std::ofstream(path, std::ios::binary) << MadeDocuments_wordPackage(body);
  }
  fs::path folder;
  const std::vector<Document> documents = {{"long.pdf", 28}, {"longer.pdf", 70}, {"long.docx", 30}};
};

TEST_F(LongDocumentKeys, EndShowsTheLastPageAndHomeTheFirst) {
  const std::string End = "0xF057", Home = "0xF050";
  ViewerScript s("wait idle 120000");
  for (size_t i = 0; i < documents.size(); i++) {
    s.at(0, "invoke " + documents[i].name);
    s.at(0, "wait idle 120000");
    for (const auto &[key, step] : {std::pair{End, "end"}, {End, "again"}, {Home, "home"}}) {
      s.at(10, "key down " + key);
      s.at(10, "key up " + key);
      s.settledShot(10, shotName(i, step), 30000);
    }
  }
  s.at(0, "exit");
  ASSERT_TRUE(s.write((folder / "script").string()));
  ViewerRun run = ViewerRun_exec(KELDA_START_VIEWER, {"--headless", "--script", (folder / "script").string()},
                                 {"HOME=/home", "KELDA_DIRECTORY=" + folder.string(),
                                  std::string("KELDA_DIRECTORY_RO=") + KELDA_RESOURCE_DIR});
  ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  EXPECT_EQ(OpenHarness_findings(run.out), "") << run.out;
  for (size_t i = 0; i < documents.size(); i++) {
    const Document &d = documents[i];
    SCOPED_TRACE(d.name);
    size_t from = run.out.find("FileViewer: loading file://localhost/" + d.name + "\n");
    ASSERT_NE(from, std::string::npos) << run.out;
    size_t to = i + 1 < documents.size() ? run.out.find("FileViewer: loading file://localhost/" + documents[i + 1].name)
                                         : std::string::npos;
    std::string trace = run.out.substr(from, to == std::string::npos ? std::string::npos : to - from);
    // End makes the last page current once, a second End leaves it, and
    // Home comes back to the first: no page in between.
    const std::string last = std::to_string(d.pages) + "/" + std::to_string(d.pages), first = "1/" + std::to_string(d.pages);
    EXPECT_EQ(pagesAfterLoad(trace), (std::vector<std::string>{last, first})) << trace;
    // The screen shows the page the counter says.
    const std::string lastText = "Page " + std::to_string(d.pages);
    EXPECT_NE(OpenHarness_ocr(shotName(i, "end"), 280, 0, 460, 300).find(lastText), std::string::npos);
    EXPECT_NE(OpenHarness_ocr(shotName(i, "again"), 280, 0, 460, 300).find(lastText), std::string::npos);
    std::string home = OpenHarness_ocr(shotName(i, "home"), 280, 0, 460, 300);
    EXPECT_NE(home.find("Page 1"), std::string::npos) << home;
  }
}


// Memory runs out as End turns a long PDF to its last page (every engine
// allocation refused for some redraws, while the far pages are read, laid
// out and drawn): nothing crashes or reads freed memory, the viewer says
// memory ran out, and once memory is back Home and End again draw the
// first and the last page.
TEST_F(LongDocumentKeys, MemoryRunningOutAsEndDrawsTheLastPageIsSaidAndSurvived) {
  const std::string End = "0xF057", Home = "0xF050";
  const Document &d = documents[1];
  ViewerScript s("wait idle 120000");
  s.at(0, "invoke " + d.name);
  s.at(0, "wait idle 120000");
  for (const auto &[key, step] : {std::pair{End, "exhausted"}, {Home, "home"}, {End, "end"}}) {
    s.at(10, "key down " + key);
    s.at(10, "key up " + key);
    // Laying the far pages out again once memory is back takes minutes
    // on two cores shared with other work.
    s.settledShot(10, shotName(1, step), 150000);
  }
  s.at(0, "exit");
  ASSERT_TRUE(s.write((folder / "script").string()));
  ViewerRun run = ViewerRun_exec(KELDA_START_VIEWER, {"--headless", "--script", (folder / "script").string()},
                                 {"HOME=/home", "KELDA_DIRECTORY=" + folder.string(), "KELDA_START_PAGE_EXHAUST=12",
                                  std::string("KELDA_DIRECTORY_RO=") + KELDA_RESOURCE_DIR});
  ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  EXPECT_EQ(OpenHarness_findings(run.out), "") << run.out;
  size_t back = run.out.find("Start: memory back, ");
  ASSERT_NE(back, std::string::npos) << run.out;
  EXPECT_GT(strtoul(run.out.c_str() + back + 20, nullptr, 10), 0u) << run.out;
  EXPECT_NE(run.out.find("FileViewer: error 65544"), std::string::npos) << "no memory warning\n" << run.out;
  // Below the strip that says memory ran out.
  std::string home = OpenHarness_ocr(shotName(1, "home"), 280, 90, 460, 210);
  EXPECT_NE(home.find("Page 1"), std::string::npos) << home;
  std::string end = OpenHarness_ocr(shotName(1, "end"), 280, 90, 460, 210);
  EXPECT_NE(end.find("Page " + std::to_string(d.pages)), std::string::npos) << end;
}

// Memory that runs out by itself: a real paper repeated into 280 pages
// under a host cap lowered to 12 MiB, End, Home and End. Memory runs out
// while far pages are read and drawn; nothing crashes or reads freed
// memory, and the run either reaches the pages asked for or says the
// document is too large and exits 3.
TEST_F(LongDocumentKeys, ALowMemoryCapRunningOutAsFarPagesAreDrawnIsSurvived) {
  fs::path paper = fs::path(KELDA_CORPUS_DIR) / "pdf/tracemonkey.pdf";
  if (!fs::exists(paper) || system("qpdf --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "no corpus or no qpdf";
  std::string command = "qpdf --empty --pages";
  for (int i = 0; i < 20; i++) command += " '" + paper.string() + "'";
  command += " -- '" + (folder / "paper.pdf").string() + "' > /dev/null 2>&1";
  ASSERT_EQ(system(command.c_str()), 0);
  const std::string End = "0xF057", Home = "0xF050";
  ViewerScript s("wait idle 300000");
  for (const std::string &key : {End, Home, End}) {
    s.at(10, "key down " + key);
    s.at(10, "key up " + key);
    s.at(10, "wait idle 300000");
  }
  s.at(0, "exit");
  ASSERT_TRUE(s.write((folder / "script").string()));
  ViewerRun run = ViewerRun_exec(KELDA_START_VIEWER, {"--headless", "--script", (folder / "script").string(), "paper.pdf"},
                                 {"HOME=/home", "KELDA_DIRECTORY=" + folder.string(), "KELDA_START_MEMORY_CAP=12",
                                  std::string("KELDA_DIRECTORY_RO=") + KELDA_RESOURCE_DIR});
  ASSERT_TRUE(WIFEXITED(run.status)) << run.out;
  EXPECT_EQ(OpenHarness_findings(run.out), "") << run.out;
  EXPECT_NE(run.out.find("FileViewer: error 65544"), std::string::npos) << "memory did not run out\n" << run.out;
  if (WEXITSTATUS(run.status) == 0) {
    // Home and End at the end (the first End may meet a count still
    // growing, or pages given back and counted again).
    std::vector<std::string> pages = pagesAfterLoad(run.out);
    ASSERT_GE(pages.size(), 3u) << run.out;
    EXPECT_EQ(std::vector<std::string>(pages.end() - 2, pages.end()), (std::vector<std::string>{"1/280", "280/280"}))
        << run.out;
  } else {
    EXPECT_EQ(WEXITSTATUS(run.status), 3) << run.out;
    EXPECT_NE(run.out.find("Error_OutOfMemory"), std::string::npos) << run.out;
  }
}

// In a real window, a resize after End draws the last page: its number on
// the screen, and no black where the page stands.
TEST_F(LongDocumentKeys, AResizeAfterEndDrawsTheLastPageInARealWindow) {
  if (!XvfbServer_available()) GTEST_SKIP() << "Xvfb is not installed";
  ViewerScript s("wait idle 120000");
  s.at(10, "key down 0xF057");
  s.at(10, "key up 0xF057");
  s.settledShot(10, shotName(0, "end"), 30000);
  s.at(10, "resize 900 700");
  s.settledShot(10, shotName(0, "resized"), 30000);
  s.at(0, "exit");
  ASSERT_TRUE(s.write((folder / "script").string()));
  std::string display, error;
  pid_t server = XvfbServer_start("1280x1024x24", &display, &error);
  ASSERT_GT(server, 0) << error;
  ViewerRun run = ViewerRun_exec(KELDA_START_VIEWER, {"--script", (folder / "script").string(), documents[0].name},
                                 {"DISPLAY=" + display, "HOME=/home", "KELDA_DIRECTORY=" + folder.string(),
                                  std::string("KELDA_DIRECTORY_RO=") + KELDA_RESOURCE_DIR});
  XvfbServer_stop(server);
  ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  EXPECT_EQ(OpenHarness_findings(run.out), "") << run.out;
  const std::string lastText = "Page " + std::to_string(documents[0].pages);
  for (const char *step : {"end", "resized"}) {
    SCOPED_TRACE(step);
    OpenHarness_Image image;
    ASSERT_TRUE(OpenHarness_readPng(shotName(0, step), &image)) << run.out;
    std::string text = OpenHarness_ocr(shotName(0, step), 200, 0, 500, 300);
    EXPECT_NE(text.find(lastText), std::string::npos) << text;
    EXPECT_LT(blackInTheMiddle(image), image.width * image.height / 40);
  }
}

// A window resized from outside after End, as a window manager resizes it
// (xdotool on the X window, no window manager), shows the last page drawn:
// the X server's picture of the window, read back while nothing else asks
// the viewer for a frame, has the page where it stands and not black. A
// 28-page PDF, a 300-page .docx and the corpus's 99-page .doc, one viewer
// (each document invoked in turn); the window goes back to its first size
// before the next.
TEST_F(LongDocumentKeys, AResizeFromOutsideAfterEndDrawsTheLastPage) {
  if (!XvfbServer_available() || access("/usr/bin/xdotool", X_OK) != 0 || access("/usr/bin/xwd", X_OK) != 0 ||
      access("/usr/bin/convert", X_OK) != 0)
    GTEST_SKIP() << "Xvfb, xdotool, xwd or convert missing";
  std::vector<Document> shown = {{"long.pdf", 28}, {"hundreds.docx", 300}};
  make(folder / "hundreds.docx", 300);
  fs::path corpus = fs::path(KELDA_CORPUS_DIR) / "doc/Bug50955.doc";
  if (access(corpus.c_str(), R_OK) == 0) {
    fs::copy_file(corpus, folder / "Bug50955.doc");
    shown.push_back({"Bug50955.doc", 99});
  }
  // Each document: End, then a screenshot the test waits for before it
  // resizes the window; then the script leaves the viewer alone (a wait for
  // a file asks for no frame, as a wait for idle or a screenshot would)
  // until the test, its reading of the X server's picture done and the
  // window back at its first size, leaves the file go-<i>.
  auto go = [&](size_t i) { return folder / ("go-" + std::to_string(i)); };
  ViewerScript s("wait idle 120000");
  for (size_t i = 0; i < shown.size(); i++) {
    if (i > 0) {
      s.at(10, "invoke " + shown[i].name);
      s.at(0, "wait idle 120000");
    }
    s.at(10, "key down 0xF057");
    s.at(10, "key up 0xF057");
    s.settledShot(10, shotName(i, "end"), 60000);
    s.at(0, "wait file 120000 " + go(i).string());
  }
  s.at(10, "exit");
  ASSERT_TRUE(s.write((folder / "script").string()));
  std::string display, error;
  pid_t server = XvfbServer_start("1280x1024x24", &display, &error);
  ASSERT_GT(server, 0) << error;
  const std::string x = "export DISPLAY=" + display + "; W=$(xdotool search --sync --name Viewer | head -1); ";
  // Whether the X server's picture of the window shows a page in its middle
  // without black where it stands.
  auto drawn = [&](const OpenHarness_Image &image) {
    if (image.width != 900 || image.height != 700) return false;
    int paper = 0;
    for (int y = 175; y < 525; y++)
      for (int c = 225; c < 675; c++) paper += OpenHarness_nearColour(image.at(c, y), 0xFFFFFF);
    return paper > 450 * 350 / 4 && blackInTheMiddle(image) < 900 * 700 / 40;
  };
  std::vector<int> pictured(shown.size(), 0);
  std::thread outside([&] {
    // Once the test gives up on a document, the script goes on past every
    // wait left.
    size_t next = 0;
    auto release = [&](size_t upTo) {
      for (; next < upTo; next++) std::ofstream(go(next)) << "go\n";
    };
    for (size_t i = 0; i < shown.size(); release(++i)) {
      fs::path end = shotName(i, "end");
      for (int k = 0; k < 3000 && !fs::exists(end); k++) usleep(50000);
      if (!fs::exists(end) || system((x + "xdotool windowsize --sync $W 900 700").c_str()) != 0)
        return release(shown.size());
      // Read back until the page is drawn and the picture holds still (a
      // refit may be under way); the picture it ends on is kept as a PNG.
      std::string dump = (folder / (std::to_string(i) + "-window.xwd")).string();
      std::vector<uint8_t> before;
      for (int k = 0; k < 25 && !pictured[i]; k++) {
        if (k > 0) usleep(300000);
        OpenHarness_Image now;
        if (!readWindow(x, dump, &now)) continue;
        pictured[i] = drawn(now) && now.rgb == before ? 1 : 0;
        before = now.rgb;
      }
      std::string png = (folder / (std::to_string(i) + "-window.png")).string();
      if (pictured[i] && system(("convert 'xwd:" + dump + "' 'png24:" + png + "'").c_str()) != 0)
        fprintf(stderr, "no PNG of %s\n", dump.c_str());
      if (system((x + "xdotool windowsize --sync $W 1024 768").c_str()) != 0) return release(shown.size());
    }
  });
  ViewerRun run = ViewerRun_exec(KELDA_START_VIEWER, {"--script", (folder / "script").string(), shown[0].name},
                                 {"DISPLAY=" + display, "HOME=/home", "KELDA_DIRECTORY=" + folder.string(),
                                  std::string("KELDA_DIRECTORY_RO=") + KELDA_RESOURCE_DIR});
  outside.join();
  XvfbServer_stop(server);
  ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  EXPECT_EQ(OpenHarness_findings(run.out), "") << run.out;
  for (size_t i = 0; i < shown.size(); i++) {
    SCOPED_TRACE(shown[i].name);
    const std::string last = std::to_string(shown[i].pages) + "/" + std::to_string(shown[i].pages);
    EXPECT_NE(run.out.find("FileViewer: page " + last), std::string::npos) << run.out;
    EXPECT_TRUE(pictured[i]) << "the X server shows no page after the resize";
  }
  // The made pages say their number on the window.
  for (size_t i = 0; i < 2; i++)
    if (pictured[i]) {
      std::string png = (folder / (std::to_string(i) + "-window.png")).string();
      OpenHarness_Image image;
      ASSERT_TRUE(OpenHarness_readPng(png, &image));
      int left = 0, right = image.width - 1;
      while (left < right && !OpenHarness_nearColour(image.at(left, 400), 0xFFFFFF)) left++;
      while (right > left && !OpenHarness_nearColour(image.at(right, 400), 0xFFFFFF)) right--;
      // The rows of the first line of type on the page.
      auto ink = [&](int y) {
        for (int c = left; c <= right; c++)
          if (OpenHarness_nearColour(image.at(c, y), 0x000000)) return true;
        return false;
      };
      int top = 0;
      while (top < 500 && !ink(top)) top++;
      int bottom = top;
      while (bottom < 600 && ink(bottom)) bottom++;
      std::string text = OpenHarness_ocr(png, left, top > 10 ? top - 10 : 0, right - left, bottom - top + 20);
      EXPECT_NE(text.find("Page " + std::to_string(shown[i].pages)), std::string::npos) << text;
    }
}

// Corpus documents in one viewer in a real window (one private Xvfb, each
// document invoked in turn): End, then the window resized from outside
// (xdotool, no window manager; between 1024 x 768 and 900 x 700 in turn)
// while the script waits for the test, asking the viewer for nothing; the
// X server's picture of the window, read back until it holds still, shows
// the page drawn: not black where the page stands; and once the viewer
// has settled at that size (a strip's thumbnails drawn again, say), the
// window shows the frame the viewer itself then takes of its page.
// Documents of one page, and those that do not open, are passed by without
// a resize. The viewer ends cleanly. The number of documents of more than
// one page.
int LongDocumentKeys::resizeEachFromOutsideAfterEnd(const std::vector<std::string> &files) {
  fs::path corpus = KELDA_CORPUS_DIR;
  // The viewer writes into its file folder: it reads copies.
  for (const std::string &f : files) {
    fs::create_directories((folder / "corpus" / f).parent_path());
    fs::copy_file(corpus / f, folder / "corpus" / f);
    fs::permissions(folder / "corpus" / f, fs::perms::owner_read | fs::perms::owner_write);
  }
  // Each document: End, its screen settled and taken (the test's sign that
  // End is done), then the test's turn until it leaves the file go-<i>;
  // then, settled at the size the window has, the viewer's own frame, and
  // the test's turn again (the window read back) until it leaves back-<i>.
  auto go = [&](size_t i) { return folder / ("go-" + std::to_string(i)); };
  auto back = [&](size_t i) { return folder / ("back-" + std::to_string(i)); };
  auto own = [&](size_t i) { return (folder / (std::to_string(i) + "-own.png")).string(); };
  ViewerScript s("wait idle 120000");
  for (size_t i = 0; i < files.size(); i++) {
    // A scene of a few hundred pages counts them for a minute or more on
    // two loaded cores before its screen holds still.
    s.at(10, "invoke corpus/" + files[i]);
    s.at(0, "wait idle 240000");
    s.at(10, "key down 0xF057");
    s.at(10, "key up 0xF057");
    s.settledShot(10, shotName(i, "end"), 60000);
    s.at(0, "wait file 120000 " + go(i).string());
    s.settledShot(0, own(i), 120000);
    s.at(0, "wait file 120000 " + back(i).string());
  }
  s.at(10, "exit");
  EXPECT_TRUE(s.write((folder / "script").string()));
  // The page count each document's trace last gave, as the lines come.
  std::mutex m;
  std::vector<int> counts(files.size(), 0);
  int current = -1;
  auto onLine = [&](const std::string &line) {
    static const std::string Loading = "FileViewer: loading ", Page = "FileViewer: page ";
    std::lock_guard<std::mutex> hold(m);
    size_t at = line.find(Loading);
    if (at != std::string::npos) {
      current++;
      return;
    }
    at = line.find(Page);
    int page = 0, count = 0;
    if (at != std::string::npos && current >= 0 && current < (int)files.size() &&
        sscanf(line.c_str() + at + Page.size(), "%d/%d", &page, &count) == 2)
      counts[current] = count;
  };
  std::string display, error;
  pid_t server = XvfbServer_start("1280x1024x24", &display, &error);
  EXPECT_GT(server, 0) << error;
  if (server <= 0) return 0;
  const std::string x = "export DISPLAY=" + display + "; W=$(xdotool search --sync --name Viewer | head -1); ";
  struct Pictured {
    bool resized = false, drawn = false;
    int width = 0, height = 0;
    OpenHarness_Image window; // the X server's picture once the viewer had settled
  };
  std::vector<Pictured> pictured(files.size());
  std::atomic<bool> done{false};
  std::thread outside([&] {
    bool large = true;
    for (size_t i = 0; i < files.size() && !done; i++) {
      fs::path end = shotName(i, "end");
      for (int k = 0; k < 7200 && !done && !fs::exists(end); k++) usleep(50000);
      int count = 0;
      {
        std::lock_guard<std::mutex> hold(m);
        count = counts[i];
      }
      if (count > 1) {
        large = !large;
        const int w = large ? 1024 : 900, h = large ? 768 : 700;
        Pictured &p = pictured[i];
        p.width = w;
        p.height = h;
        p.resized = system((x + "xdotool windowsize --sync $W " + std::to_string(w) + " " + std::to_string(h)).c_str()) == 0;
        // Read back until the picture holds still and shows no black where
        // the page stands.
        std::string dump = (folder / (std::to_string(i) + "-window.xwd")).string();
        std::vector<uint8_t> before;
        for (int k = 0; k < 25 && p.resized && !p.drawn; k++) {
          if (k > 0) usleep(200000);
          OpenHarness_Image now;
          if (!readWindow(x, dump, &now)) continue;
          p.drawn = now.width == w && now.height == h && now.rgb == before &&
                    blackInTheMiddle(now) < w * h / 40;
          before = now.rgb;
        }
        std::ofstream(go(i)) << "go\n";
        // The viewer settles (a slow core may still draw what the resize
        // asked for when the picture above held still) and takes its own
        // frame; the window then shows it, read back until it holds still
        // (the frame is taken as it is put).
        for (int k = 0; k < 7200 && !done && !fs::exists(own(i)); k++) usleep(50000);
        before.clear();
        for (int k = 0; k < 25 && fs::exists(own(i)); k++) {
          if (k > 0) usleep(200000);
          if (!readWindow(x, dump, &p.window)) continue;
          if (p.window.rgb == before) break;
          before = p.window.rgb;
        }
      } else {
        std::ofstream(go(i)) << "go\n";
      }
      std::ofstream(back(i)) << "back\n";
    }
  });
  // The title and page lozenges and the top bar go soon after they show:
  // each wait still waits for them to go.
  ViewerRun run = ViewerRun_exec(KELDA_START_VIEWER, {"--script", (folder / "script").string()},
                                 {"DISPLAY=" + display, "HOME=/home", "KELDA_DIRECTORY=" + folder.string(),
                                  std::string("KELDA_DIRECTORY_RO=") + KELDA_RESOURCE_DIR, "KELDA_START_CHROME_MS=100"},
                                 onLine);
  done = true;
  outside.join();
  XvfbServer_stop(server);
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  EXPECT_EQ(OpenHarness_findings(run.out), "") << run.out;
  int multiPage = 0;
  for (size_t i = 0; i < files.size(); i++) {
    if (counts[i] <= 1) continue;
    SCOPED_TRACE(files[i]);
    multiPage++;
    const Pictured &p = pictured[i];
    EXPECT_TRUE(p.resized) << "the window was not resized";
    EXPECT_TRUE(p.drawn) << "the X server shows black where the page stands after the resize";
    // What the X server showed is the viewer's own frame of its page.
    const OpenHarness_Image &window = p.window;
    OpenHarness_Image frame;
    if (window.width == 0 || !OpenHarness_readPng(own(i), &frame)) {
      ADD_FAILURE() << "no picture of the window, or none of the viewer's own";
      continue;
    }
    EXPECT_TRUE(frame.width == p.width && frame.height == p.height && window.width == p.width &&
                window.height == p.height);
    if (HasFailure()) continue;
    int differ = 0;
    for (int y = 0; y < frame.height; y++)
      for (int c = 0; c < frame.width; c++) differ += !OpenHarness_nearColour(window.at(c, y), frame.at(c, y));
    EXPECT_LT(differ, frame.width * frame.height / 20) << "the window shows another picture than the viewer drew";
  }
  return multiPage;
}

// A workbook of three sheets, End and a resize from outside, and then a
// sheet of one page opened after it: the placeholder under the new sheet's
// tiles reaches far off the window, and the window draws it without its
// place overflowing.
TEST_F(LongDocumentKeys, AResizeFromOutsideAfterEndOnAWorkbookAndTheNextOne) {
  const std::vector<std::string> files = {"xls/HyperlinksOnManySheets.xls", "xls/SharedFormulaTest.xls"};
  for (const std::string &f : files)
    if (access((fs::path(KELDA_CORPUS_DIR) / f).c_str(), R_OK) != 0) GTEST_SKIP() << "no corpus";
  if (!XvfbServer_available() || access("/usr/bin/xdotool", X_OK) != 0 || access("/usr/bin/xwd", X_OK) != 0)
    GTEST_SKIP() << "Xvfb, xdotool or xwd missing";
  EXPECT_GE(resizeEachFromOutsideAfterEnd(files), 1);
}

// Over every corpus document of the formats that show pages (feeds and 3D
// scenes among them; the one that asks for a password left out), the
// outside resize after End draws the page of each that shows more than
// one, in one viewer for each share of them (every Shares-th from the
// share-th on), the shares side by side.
class LongDocumentCorpusResize : public LongDocumentKeys, public ::testing::WithParamInterface<int> {
public:
  static const int Shares = 8;
};

TEST_P(LongDocumentCorpusResize, AResizeFromOutsideAfterEndDrawsEveryMultiPageDocument) {
  fs::path corpus = KELDA_CORPUS_DIR;
  if (!fs::is_regular_file(corpus / "MANIFEST.tsv")) GTEST_SKIP() << "no corpus at " << corpus;
  if (!XvfbServer_available() || access("/usr/bin/xdotool", X_OK) != 0 || access("/usr/bin/xwd", X_OK) != 0)
    GTEST_SKIP() << "Xvfb, xdotool or xwd missing";
  const std::vector<std::string> formats = {"atom", "dae", "pdf", "doc", "docx", "ppt", "pptx", "hwp", "xls", "xlsx", "txt"};
  std::vector<std::string> files;
  std::ifstream in(corpus / "MANIFEST.tsv");
  int n = 0;
  for (std::string line; std::getline(in, line);) {
    std::string path = line.substr(0, line.find('\t'));
    std::string format = path.substr(0, path.find('/'));
    if (std::find(formats.begin(), formats.end(), format) == formats.end() || !fs::is_regular_file(corpus / path) ||
        path == "pdf/enc-R3,V2,U=view,O=master.pdf")
      continue;
    if (n++ % Shares == GetParam()) files.push_back(path);
  }
  int multiPage = resizeEachFromOutsideAfterEnd(files);
  printf("Outside resize after End: %zu documents, %d of more than one page\n", files.size(), multiPage);
  EXPECT_GT(multiPage, 2);
}

INSTANTIATE_TEST_SUITE_P(Documents, LongDocumentCorpusResize, ::testing::Range(0, LongDocumentCorpusResize::Shares));

} // namespace
