// A chosen document's information view through the host's own entry,
// headless, on a fixed clock, with the visual explorer on and a home that
// has no settings folder yet: from the dashboard to my documents, a tap on
// a five-page document slides the information view in, with the
// document's location in the breadcrumb along its top, and fills its page
// strip; up over the pages brings the calendar, which a tap flips, and
// down over it the pages again; a tap on the current page grows it into
// the document view, which shows the document; the back key returns to the
// explorer, its breadcrumb under its buttons again. Once in an English
// locale, once in a Japanese one whose run turns the screen a quarter
// during the show, which ends it with every part in place. The index the
// explorer made holds the document's row with the fixed access time and a
// thumbnail that decodes as a picture of its recorded size (the first
// page's snapshot, stored as JPEG and of the page's shape, once the
// document has been open).
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "libraries/core/tests/support/test_folder.h"
#include "tests/dashboard_road.h"
#include "tests/made_documents.h"
#include "tests/open_harness.h"
#include "tests/viewer_run.h"

namespace fs = std::filesystem;

namespace {

const int64_t Clock = 1797000000;   // the fixed wall clock (2026-12-10)
const uint32_t Bar = 0x1B1D20;      // the information view's action bar
const uint32_t Surround = 0x3C3F41; // the document view's colour around the pages
const uint32_t Edited = 0xDCBBA0;   // the calendar's "EDITED" label
const uint32_t House = 0xEFEFF7;    // the breadcrumb's home button
// My documents' cell and, inside, the document's (the first of each grid).
const int CellX = 170, CellY = 156;
// The information view's Delete, the third of its action bar's buttons.
const int DeleteX = 608, DeleteY = 724;

// Five pages, each with its number in large type.
std::string fivePages() {
  std::string body;
  for (int i = 1; i <= 5; i++) {
    body += "<w:p><w:r><w:rPr><w:sz w:val=\"96\"/></w:rPr><w:t>Page " + std::to_string(i) + "</w:t></w:r></w:p>";
    if (i < 5) body += "<w:p><w:r><w:br w:type=\"page\"/></w:r></w:p>";
  }
  return MadeDocuments_wordPackage(body);
}

// Pixels of the box whose blue is under 100: text on paper.
int ink(const OpenHarness_Image &image, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = y0; y < y1; y++)
    for (int x = x0; x < x1; x++) n += (image.at(x, y) & 0xFF) < 100;
  return n;
}

int countNear(const OpenHarness_Image &image, uint32_t colour, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = y0; y < y1; y++)
    for (int x = x0; x < x1; x++) n += OpenHarness_nearColour(image.at(x, y), colour);
  return n;
}

void touch(std::ofstream &out, int *t, int x, int y) {
  out << ++*t << " touch down 0 " << x << " " << y << "\n";
  out << ++*t << " touch up 0 " << x << " " << y << "\n";
}

// A finger drawn upright from y0 to y1 in four steps; each step waits for
// the application, as time passes between a finger's moves (moves queued
// together are merged into one).
void swipe(std::ofstream &out, int *t, int x, int y0, int y1) {
  out << ++*t << " touch down 0 " << x << " " << y0 << "\n";
  for (int k = 1; k <= 4; k++)
    out << ++*t << " touch move 0 " << x << " " << y0 + (y1 - y0) * k / 4 << "\n" << ++*t << " wait idle 5000\n";
  out << ++*t << " touch up 0 " << x << " " << y1 << "\n";
}

void shot(std::ofstream &out, int *t, const fs::path &png) {
  out << ++*t << " wait idle 60000\n" << *t << " screenshot " << png.string() << "\n";
}

class DocInfoRoad : public ::testing::Test {
protected:
  void SetUp() override {
    char dir[] = "/tmp/kelda-docinfo-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    folder = dir;
    root = folder / "files";
    fs::create_directories(root / "home" / "Documents");
    fs::path five = root / "home" / "Documents" / "five.docx";
    std::ofstream(five, std::ios::binary) << fivePages();
    // Edited a day before the clock.
    ASSERT_EQ(system(("touch -d @" + std::to_string(Clock - 86400) + " '" + five.string() + "'").c_str()), 0);
  }
  void TearDown() override { KeldaTest_dropFolder(folder); }

  ViewerRun start(const std::string &lang) {
    return ViewerRun_exec(KELDA_START_VIEWER, {"--headless", "--script", (folder / "script").string()},
                          {"HOME=/home", "TZ=UTC", "LANG=" + lang, "KELDA_FIXED_TIME=" + std::to_string(Clock),
                           "KELDA_DIRECTORY=" + root.string(), "KELDA_START_INFO_VIEW=1",
                           std::string("KELDA_DIRECTORY_RO=") + KELDA_RESOURCE_DIR});
  }

  // The index's rows for the document: "<accessTime> <pageCount>" and, for
  // its thumbnail, "<thumbWidth> <thumbHeight> <format> <width> <height>"
  // as the blob decodes.
  std::string index() {
    std::string query = "/usr/bin/python3 -c \"import sqlite3, io; from PIL import Image; c = sqlite3.connect('" +
                        (root / "home" / ".config" / "kelda" / "files.db").string() +
                        "'); f = c.execute(\\\"SELECT id FROM File WHERE name = 'five.docx'\\\").fetchone()[0]; "
                        "print(*c.execute('SELECT accessTime, pageCount FROM Document WHERE file_id = ?', (f,))"
                        ".fetchone()); w, h, b = c.execute('SELECT thumbWidth, thumbHeight, thumb FROM Thumbnail "
                        "WHERE file_id = ?', (f,)).fetchone(); i = Image.open(io.BytesIO(b)); "
                        "print(w, h, i.format, *i.size)\" 2>&1";
    FILE *p = popen(query.c_str(), "r");
    std::string rows;
    char line[1024];
    while (p != nullptr && fgets(line, sizeof line, p) != nullptr) rows += line;
    if (p != nullptr) pclose(p);
    return rows;
  }

  // opened: the document went into the document view, which records its
  // pages and the access time.
  void checkIndex(bool opened) {
    std::string rows = index();
    if (opened) EXPECT_NE(rows.find(std::to_string(Clock) + " 5\n"), std::string::npos) << rows;
    // A picture of its recorded size: the page's snapshot (JPEG) once the
    // document has been open, else the placeholder the explorer seeded.
    std::smatch m;
    ASSERT_TRUE(std::regex_search(rows, m, std::regex(R"((\d+) (\d+) (PNG|JPEG) (\d+) (\d+))"))) << rows;
    if (opened) EXPECT_EQ(m.str(3), "JPEG") << rows;
    EXPECT_EQ(m.str(1), m.str(4)) << rows;
    EXPECT_EQ(m.str(2), m.str(5)) << rows;
    EXPECT_GT(std::stoi(m.str(1)), 0) << rows;
    // The snapshot has the page's shape: a portrait page (A4 or Letter, 1.29
    // to 1.42 times as tall as wide) gives a portrait picture.
    if (opened) {
      double aspect = std::stod(m.str(2)) / std::stod(m.str(1));
      EXPECT_GT(aspect, 1.25) << rows;
      EXPECT_LT(aspect, 1.46) << rows;
    }
  }

  fs::path folder, root;
};

TEST_F(DocInfoRoad, TheViewShowsThePagesAndThePageGrowsIntoTheDocument) {
  int t = 0;
  std::ofstream script(folder / "script");
  script << DashboardRoad_toExplorer(&t);
  script << ++t << " wait idle 30000\n";
  touch(script, &t, CellX, CellY); // my documents
  script << ++t << " wait idle 30000\n";
  touch(script, &t, CellX, CellY); // the document
  shot(script, &t, folder / "info.png");
  script << ++t << " exit\n";
  script.close();
  // The strip's place comes from the first run's trace; the second taps it.
  ViewerRun first = start("en_GB.UTF-8");
  ASSERT_TRUE(WIFEXITED(first.status) && WEXITSTATUS(first.status) == 0) << first.out;
  EXPECT_EQ(OpenHarness_findings(first.out), "") << first.out;
  std::smatch at;
  ASSERT_TRUE(std::regex_search(first.out, at, std::regex(R"(Start: info view preview \d+ \d+ strip (\d+) (\d+))")))
      << first.out;
  std::smatch preview;
  ASSERT_TRUE(std::regex_search(first.out, preview, std::regex(R"(Start: info view preview (\d+) (\d+))")));
  int previewX = std::stoi(preview[1]), previewY = std::stoi(preview[2]);
  int stripX = std::stoi(at[1]), stripY = std::stoi(at[2]);
  OpenHarness_Image info;
  ASSERT_TRUE(OpenHarness_readPng((folder / "info.png").string(), &info)) << first.out;
  const int W = info.width, H = info.height;
  // The action bar along the bottom, the first page's text in the strip.
  EXPECT_GT(countNear(info, Bar, 0, H - 60, W, H - 20), W * 20);
  EXPECT_GT(ink(info, W / 4, 240, W * 3 / 4, H - 100), 100);
  // The breadcrumb with the document's location along the top, above the
  // location panel, on the view's ground.
  const uint32_t ground = info.at(W - 4, 30);
  EXPECT_GT(W * 56 - countNear(info, ground, 0, 0, W, 56), W * 5) << std::hex << ground;

  t = 0;
  fs::remove_all(root / "home" / ".config");
  script.open(folder / "script");
  script << DashboardRoad_toExplorer(&t);
  script << ++t << " wait idle 30000\n";
  touch(script, &t, CellX, CellY);
  script << ++t << " wait idle 30000\n";
  touch(script, &t, CellX, CellY);
  script << ++t << " wait idle 60000\n";
  // Up over the pages brings the calendar in (the screen is wider than
  // tall); a tap on it flips it, and down over it brings the pages back.
  swipe(script, &t, stripX, stripY + 100, stripY - 100);
  shot(script, &t, folder / "calendar.png");
  touch(script, &t, previewX, previewY);
  shot(script, &t, folder / "flipped.png");
  swipe(script, &t, previewX, previewY - 100, previewY + 100);
  shot(script, &t, folder / "pages.png");
  touch(script, &t, stripX, stripY); // the current page
  shot(script, &t, folder / "document.png");
  script << ++t << " key down 0xF01B\n" << ++t << " key up 0xF01B\n";
  shot(script, &t, folder / "explorer.png");
  script << ++t << " exit\n";
  script.close();
  ViewerRun run = start("en_GB.UTF-8");
  ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  EXPECT_EQ(OpenHarness_findings(run.out), "") << run.out;
  EXPECT_NE(run.out.find("FileViewer: loaded file://localhost/home/Documents/five.docx"), std::string::npos) << run.out;
  // The calendar in place of the pages, its labels down the right; the
  // flip shows its other face, the same labels on another ground; the
  // pages come back where they were.
  OpenHarness_Image calendar, flipped, pages;
  ASSERT_TRUE(OpenHarness_readPng((folder / "calendar.png").string(), &calendar)) << run.out;
  ASSERT_TRUE(OpenHarness_readPng((folder / "flipped.png").string(), &flipped)) << run.out;
  ASSERT_TRUE(OpenHarness_readPng((folder / "pages.png").string(), &pages)) << run.out;
  const int faceX0 = W / 8, faceX1 = W * 3 / 4, faceY0 = H / 4, faceY1 = H * 3 / 4;
  for (const OpenHarness_Image *face : {&calendar, &flipped}) {
    EXPECT_GT(countNear(*face, Edited, W * 3 / 4, 0, W, H), 2000);
    EXPECT_EQ(countNear(*face, 0xFFFFFF, faceX0, faceY0, faceX1, faceY1), 0);
  }
  int changed = 0;
  for (int y = faceY0; y < faceY1; y++)
    for (int x = faceX0; x < faceX1; x++) changed += !OpenHarness_nearColour(calendar.at(x, y), flipped.at(x, y));
  EXPECT_GT(changed, (faceX1 - faceX0) * (faceY1 - faceY0) * 9 / 10);
  EXPECT_EQ(countNear(pages, Edited, W * 3 / 4, 0, W, H), 0);
  EXPECT_GT(countNear(pages, 0xFFFFFF, faceX0, faceY0, faceX1, faceY1), 10000);
  OpenHarness_Image document, explorer;
  ASSERT_TRUE(OpenHarness_readPng((folder / "document.png").string(), &document)) << run.out;
  ASSERT_TRUE(OpenHarness_readPng((folder / "explorer.png").string(), &explorer)) << run.out;
  // The document view: paper in the middle, the surround at the sides.
  EXPECT_TRUE(OpenHarness_nearColour(document.at(W / 2, H / 2), 0xFFFFFF)) << std::hex << document.at(W / 2, H / 2);
  EXPECT_TRUE(OpenHarness_nearColour(document.at(4, H / 2), Surround)) << std::hex << document.at(4, H / 2);
  // Back in the explorer: no action bar, no paper; the breadcrumb, its
  // home button's house at its left end, lies under the explorer's
  // buttons again, not where the information view had it.
  EXPECT_LT(countNear(explorer, Bar, 0, H - 60, W, H - 20), W);
  EXPECT_FALSE(OpenHarness_nearColour(explorer.at(W / 2, H / 2), 0xFFFFFF));
  EXPECT_GT(countNear(explorer, House, 0, 56, 48, 100), 200);
  EXPECT_EQ(countNear(explorer, House, 0, 0, 48, 56), 0);
  checkIndex(true);
}

TEST_F(DocInfoRoad, AQuarterTurnDuringTheShowEndsItWithEveryPartInPlace) {
  int t = 0;
  std::ofstream script(folder / "script");
  script << DashboardRoad_toExplorer(&t);
  script << ++t << " wait idle 30000\n";
  touch(script, &t, CellX, CellY);
  script << ++t << " wait idle 30000\n";
  touch(script, &t, CellX, CellY);
  script << ++t + 100 << " rotate 90\n";
  t += 100;
  shot(script, &t, folder / "turned.png");
  script << ++t << " exit\n";
  script.close();
  ViewerRun run = start("ja_JP.UTF-8");
  ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  EXPECT_EQ(OpenHarness_findings(run.out), "") << run.out;
  OpenHarness_Image turned;
  ASSERT_TRUE(OpenHarness_readPng((folder / "turned.png").string(), &turned)) << run.out;
  const int W = turned.width, H = turned.height;
  ASSERT_LT(W, H); // portrait
  // Every part where the portrait layout puts it: the bar along the bottom,
  // the page in the strip, the location and metadata boxes above it.
  EXPECT_GT(countNear(turned, Bar, 0, H - 60, W, H - 20), W * 20);
  EXPECT_GT(ink(turned, W / 4, H / 4, W * 3 / 4, H - 100), 100);
  EXPECT_GT(countNear(turned, 0x7B7D7B, 0, 0, W, H / 4), 5000);
  checkIndex(false);
}

// In the product's own configuration (no test setting) a chosen document
// shows its information view: the action bar along the bottom with a word
// under each picture, the three boxes of times and size inside the screen.
// Its Delete asks Yes or No; Yes takes the file off the disk and brings
// the listing back without it.
TEST_F(DocInfoRoad, TheProductShowsTheViewAndItsDeleteDeletes) {
  int t = 0;
  std::ofstream script(folder / "script");
  script << DashboardRoad_toExplorer(&t);
  script << ++t << " wait idle 30000\n";
  touch(script, &t, CellX, CellY); // my documents
  script << ++t << " wait idle 30000\n";
  touch(script, &t, CellX, CellY); // the document
  shot(script, &t, folder / "info.png");
  touch(script, &t, DeleteX, DeleteY);
  shot(script, &t, folder / "question.png");
  touch(script, &t, 1024 - 16 - 70, 768 - 16 - 22); // Yes
  shot(script, &t, folder / "deleted.png");
  script << ++t << " exit\n";
  script.close();
  ViewerRun run = ViewerRun_exec(KELDA_START_VIEWER, {"--headless", "--script", (folder / "script").string()},
                                 {"HOME=/home", "TZ=UTC", "KELDA_FIXED_TIME=" + std::to_string(Clock),
                                  "KELDA_DIRECTORY=" + root.string(),
                                  std::string("KELDA_DIRECTORY_RO=") + KELDA_RESOURCE_DIR});
  ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  EXPECT_EQ(OpenHarness_findings(run.out), "") << run.out;
  OpenHarness_Image info, deleted;
  ASSERT_TRUE(OpenHarness_readPng((folder / "info.png").string(), &info)) << run.out;
  ASSERT_TRUE(OpenHarness_readPng((folder / "deleted.png").string(), &deleted));
  const int W = info.width, H = info.height;
  EXPECT_GT(countNear(info, Bar, 0, H - 60, W, H - 20), W * 20) << "no action bar";
  std::string bar = OpenHarness_ocr((folder / "info.png").string(), 380, H - 30, 264, 28, 300);
  for (const char *word : {"Copy", "Rename", "Delete"}) EXPECT_NE(bar.find(word), std::string::npos) << bar;
  // The boxes end short of the right edge: the view's ground shows there.
  const uint32_t ground = info.at(W - 4, 30);
  EXPECT_EQ(countNear(info, ground, W - 12, 150, W, 210), 12 * 60) << std::hex << info.at(W - 4, 180);
  std::string question = (folder / "question.png").string();
  EXPECT_NE(OpenHarness_ocr(question, 24, 630, 480, 32, 200).find("Delete five"), std::string::npos)
      << OpenHarness_ocr(question, 24, 630, 480, 32, 200);
  EXPECT_FALSE(fs::exists(root / "home" / "Documents" / "five.docx"));
  // Back on the listing, now empty: no cell where the document was.
  EXPECT_LT(countNear(deleted, Bar, 0, H - 60, W, H - 20), W * 20) << "the view stayed";
  EXPECT_EQ(OpenHarness_count(run.out, "FileViewer: loaded file://localhost/home/Documents/five.docx"), 1) << run.out;
}

} // namespace
